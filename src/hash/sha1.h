// SHA-1 (FIPS 180) incremental context and one-shot digest.
#pragma once
#include "base/types.h"
#include "hash/hex_text.h"

namespace authlib {

// Field order is part of the record layout other code embeds.
struct SHA1_CTX {
    u32 count[2];   // message length in bytes, low word first
    u32 state[5];   // chaining words H0..H4
    u8 buffer[64];  // the current, incomplete block
};

}  // namespace authlib

i32 sha1_init(authlib::SHA1_CTX* ctx);
i32 sha1_update(authlib::SHA1_CTX* ctx, const u8* data, u32 len);
// Like sha1_update but takes any length; lengths of 4 GiB and more are fed in pieces.
i32 sha1_update64(authlib::SHA1_CTX* ctx, const u8* data, u64 len);
i32 sha1_final(u8 digest[20], authlib::SHA1_CTX* ctx);
void sha1_transform(authlib::SHA1_CTX* ctx, const u8 block[64]);
i32 sha1_buffer(const u8* data, u32 len, u8 digest[20]);

// The portable compression, always available; sha1_update picks a faster one when the CPU has it.
void sha1_compress_portable(u32 state[5], const u8* blocks, u64 nblocks);
// True when this process uses the processor's SHA instructions for SHA-1.
bool sha1_uses_cpu_extensions();
// Lets tests force the portable path (false) or restore automatic choice (true); SHA-256 follows the same switch.
void sha1_allow_cpu_extensions(bool allow);
