// MD5 and SHA-1 of the same bytes in one pass over them.
#pragma once
#include "base/types.h"
#include "hash/md5.h"
#include "hash/sha1.h"

// Adds the same bytes to an MD5 and a SHA-1 context, as md5_update and sha1_update would. While both
// stand at a block boundary the two compressions run block by block side by side, so the processor
// overlaps MD5's long chain of dependent additions with the SHA-1 instructions.
void md5_sha1_update(authlib::MD5_CTX* md5, authlib::SHA1_CTX* sha1, const u8* data, u32 len);
