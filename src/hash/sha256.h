// SHA-256 (FIPS 180) context and one-shot digest.
#pragma once
#include "base/types.h"

#include <vector>

namespace authlib {

class SHA256_CTX {
public:
    SHA256_CTX();
    void clear();

    u8 data[64];
    u32 datalen;
    u32 bitlen[2];               // bits in completed blocks, low word first
    u32 state[8];
    std::vector<u32> k;          // this context's copy of the round constants
    const u32* k_table;          // points into k; null when the copy could not be made
};

}  // namespace authlib

void sha256_clear_checked(authlib::SHA256_CTX* ctx);
i32 sha256_update(authlib::SHA256_CTX* ctx, const u8* data, u32 len);
i32 sha256_final(authlib::SHA256_CTX* ctx, u8 digest[32]);
void sha256_transform(authlib::SHA256_CTX* ctx, const u8 block[64]);
i32 sha256_buffer(const u8* data, u64 len, u8 digest[32]);
