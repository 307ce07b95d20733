// Digest bytes as hexadecimal text and little-endian word packing.
#include "hash/hex_text.h"

// Writes lowercase hex into out and returns out so calls can be chained; with blank_between it
// puts one space between bytes, so {0xAB, 0x01} gives "ab 01" and without it "ab01". A null
// pointer or len of zero or less leaves out empty.
std::string& bytes_to_hex_string(std::string& out, const u8* data, i32 len, bool blank_between)
{
    static const char digits[] = "0123456789abcdef";
    out.clear();
    if (!data || len <= 0) return out;
    out.reserve(static_cast<size_t>(len) * (blank_between ? 3 : 2));
    for (i32 i = 0; i < len; ++i) {
        if (blank_between && i) out.push_back(' ');
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xF]);
    }
    return out;
}

// Reads len bytes as little-endian words, so bytes 04 03 02 01 give 0x01020304. Trailing bytes
// that do not fill a word are skipped, so len 6 yields one word.
void decode_le_words(u32* out, const u8* in, u32 len)
{
    for (u32 i = 0, j = 0; j + 4 <= len; ++i, j += 4)
        out[i] = static_cast<u32>(in[j]) | static_cast<u32>(in[j + 1]) << 8 |
                 static_cast<u32>(in[j + 2]) << 16 | static_cast<u32>(in[j + 3]) << 24;
}

void encode_le_words(u8* out, const u32* in, u32 len)
{
    for (u32 i = 0, j = 0; j + 4 <= len; ++i, j += 4) {
        out[j] = static_cast<u8>(in[i]);
        out[j + 1] = static_cast<u8>(in[i] >> 8);
        out[j + 2] = static_cast<u8>(in[i] >> 16);
        out[j + 3] = static_cast<u8>(in[i] >> 24);
    }
}

// Writes each word high byte first, so 0x01020304 becomes 01 02 03 04. As in the little-endian
// version, len counts bytes and a remainder below four is not written.
void encode_be_words(u8* out, const u32* in, u32 len)
{
    for (u32 i = 0, j = 0; j + 4 <= len; ++i, j += 4) {
        out[j] = static_cast<u8>(in[i] >> 24);
        out[j + 1] = static_cast<u8>(in[i] >> 16);
        out[j + 2] = static_cast<u8>(in[i] >> 8);
        out[j + 3] = static_cast<u8>(in[i]);
    }
}
