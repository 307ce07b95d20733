// Adler-32 (RFC 1950) context and combination, a fast string hash and block helpers.
#pragma once
#include "base/types.h"

#include <string>

namespace authlib {

class ADLER32_CTX {
public:
    ADLER32_CTX() = default;

    u32 value = 0;      // b << 16 | a
    u8 initialised = 0;
    std::string text;   // "0x" and eight digits after adler32_final
};

}  // namespace authlib

i32 adler32_init(authlib::ADLER32_CTX* ctx);
i32 adler32_update(u32* value, const u8* data, i32 len);
u32 adler32_final(authlib::ADLER32_CTX* ctx);
u32 adler32(const u8* data, u64 len);
u32 adler32_combine(u32 adler1, u32 adler2, i64 len2);

u32 super_fast_hash(const u8* data, i32 len);
u32 rotl32(u32 value, i32 n);
i32 xor_3_blocks16(u8 out[16], const u8 a[16], const u8 b[16], const u8 c[16]);
