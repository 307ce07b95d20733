// Small text helpers of the image readers: UTF-16LE names to UTF-8 and case-blind ASCII comparison.
#pragma once
#include "common/types.h"

#include <string>

namespace pe_text {

// Calls emit(code point) for each character of UTF-16LE bytes up to the first zero unit;
// unpaired surrogates become U+FFFD.
template <typename Emit>
void decode_utf16le(const u8* data, size_t bytes, Emit emit)
{
    const size_t units = bytes / 2;
    for (size_t i = 0; i < units; ++i) {
        u32 c = static_cast<u32>(data[2 * i]) | (static_cast<u32>(data[2 * i + 1]) << 8);
        if (c == 0) break;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const u32 d = static_cast<u32>(data[2 * i + 2]) | (static_cast<u32>(data[2 * i + 3]) << 8);
            if (d >= 0xDC00 && d <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        emit(c);
    }
}

inline std::string utf16le_to_utf8(const u8* data, size_t bytes)
{
    std::string out;
    decode_utf16le(data, bytes, [&out](u32 c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    });
    return out;
}

// One code point per wide character.
inline std::wstring utf16le_to_wide(const u8* data, size_t bytes)
{
    std::wstring out;
    decode_utf16le(data, bytes, [&out](u32 c) { out += static_cast<wchar_t>(c); });
    return out;
}

// Equal ignoring ASCII case; a null text equals only another null text.
inline bool equal_nocase(const char* a, const char* b)
{
    if (!a || !b) return a == b;
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
        if (x == 0) return true;
    }
}

}  // namespace pe_text
