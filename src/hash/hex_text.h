// Digest bytes as hexadecimal text and little-endian word packing.
#pragma once
#include "base/types.h"

#include <string>

std::string& bytes_to_hex_string(std::string& out, const u8* data, i32 len, bool blank_between);
void decode_le_words(u32* out, const u8* in, u32 len);
void encode_le_words(u8* out, const u32* in, u32 len);
void encode_be_words(u8* out, const u32* in, u32 len);

// Feeds a length of any size to a 32-bit update function in pieces below 4 GiB (whole blocks each).
template <typename Ctx, typename Update>
i32 update_in_pieces(Ctx* ctx, const u8* data, u64 len, Update update)
{
    if (!ctx || !data || len == 0) return 0;
    const u64 piece = 0x40000000;
    while (len) {
        const u32 n = static_cast<u32>(len < piece ? len : piece);
        update(ctx, data, n);
        data += n;
        len -= n;
    }
    return 1;
}
