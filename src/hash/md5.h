// MD5 (RFC 1321) incremental context and one-shot digest.
#pragma once
#include "base/types.h"
#include "hash/hex_text.h"

namespace authlib {

// Field order is part of the record layout other code embeds.
struct MD5_CTX {
    u32 state[4];   // chaining words A, B, C, D
    u32 count[2];   // message length in bits, low word first
    u8 buffer[64];  // the current, incomplete block
};

}  // namespace authlib

void md5_init(authlib::MD5_CTX* ctx);
i32 md5_init_checked(authlib::MD5_CTX* ctx);
i32 md5_update(authlib::MD5_CTX* ctx, const u8* data, u32 len);
// Like md5_update but takes any length; lengths of 4 GiB and more are fed in pieces.
i32 md5_update64(authlib::MD5_CTX* ctx, const u8* data, u64 len);
i32 md5_final(u8 digest[16], authlib::MD5_CTX* ctx);
void md5_transform(u32 state[4], const u8 block[64]);
i32 md5_buffer(const u8* data, u32 len, u8 digest[16]);
