// Base64 encoding and decoding, and random bytes, numbers and texts from the C library's generator.
#include "nv/nv_base64.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// The position in this string is the six-bit value a character encodes.
const char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Set by the first random_number call, so the C generator is seeded once per process.
bool g_seeded = false;

bool b64_alphabet_char(u8 c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// '=' is kept next to the alphabet so decoding still sees padding. Whitespace, line breaks and
// every other byte are dropped.
bool b64_kept(u8 c) { return b64_alphabet_char(c) || c == '='; }

}  // namespace

u8 base64_char_value(u32 c)
{
    const u8 b = static_cast<u8>(c);
    if (b >= 'A' && b <= 'Z') return static_cast<u8>(b - 'A');
    if (b >= 'a' && b <= 'z') return static_cast<u8>(b - 'a' + 26);
    if (b >= '0' && b <= '9') return static_cast<u8>(b - '0' + 52);
    if (b == '+') return 62;
    // '=' and every byte outside the alphabet also give 63. Decoding tests for '=' itself before
    // it uses these bits.
    return 63;
}

bool is_base64_text(const u8* text, u32 len, bool check_chars)
{
    if (!text || len < 4) return false;
    // The padding test goes by len mod 3. For a length of 8 the rest is 2 and the last character
    // must be '='; for a rest of 1, one of the last two must be.
    const u32 r = len % 3;
    if (r == 2 && text[len - 1] != '=') return false;
    if (r == 1 && text[len - 1] != '=' && text[len - 2] != '=') return false;
    if (!check_chars) return true;
    // Only the first len - r characters are checked, so the padded tail is not held to the
    // alphabet.
    for (u32 i = 0; i < len - r; ++i) {
        if (!b64_alphabet_char(text[i])) return false;
    }
    return true;
}

bool base64_encode(const u8* data, i32 len, std::vector<char>& out, bool wrap, bool add_nul, bool crlf)
{
    out.clear();
    if (!data || len <= 0) return false;
    // Four characters for each started group of three bytes: 5 bytes give 8 characters. The
    // reserve adds two per 76 characters for line breaks, plus room for the final CRLF and NUL.
    const u64 chars = (static_cast<u64>(len) + 2) / 3 * 4;
    try {
        out.reserve(static_cast<size_t>(chars + chars / 76 * 2 + 3));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const u64 n = static_cast<u64>(len);
    u64 i = 0;
    u32 column = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes form a 24-bit value cut into four six-bit indices. "Man" (0x4D 0x61 0x6E)
        // gives 0x4D616E, indices 19, 22, 5, 46, which is "TWFu".
        const u32 v = static_cast<u32>(data[i]) << 16 | static_cast<u32>(data[i + 1]) << 8 | data[i + 2];
        out.push_back(k_alphabet[(v >> 18) & 63]);
        out.push_back(k_alphabet[(v >> 12) & 63]);
        out.push_back(k_alphabet[(v >> 6) & 63]);
        out.push_back(k_alphabet[v & 63]);
        column += 4;
        // The column reaches 76 after 19 groups, where it resets. A line break is written only
        // when crlf is also set.
        if (wrap && column >= 73) {
            column = 0;
            if (crlf) {
                out.push_back('\r');
                out.push_back('\n');
            }
        }
    }
    const u64 rest = n - i;
    // One leftover byte yields two characters and "==". 'M' gives indices 19 and 16, which is
    // "TQ==".
    if (rest == 1) {
        const u32 v = static_cast<u32>(data[i]) << 16;
        out.push_back(k_alphabet[(v >> 18) & 63]);
        out.push_back(k_alphabet[(v >> 12) & 63]);
        out.push_back('=');
        out.push_back('=');
    } else if (rest == 2) {
        const u32 v = static_cast<u32>(data[i]) << 16 | static_cast<u32>(data[i + 1]) << 8;
        out.push_back(k_alphabet[(v >> 18) & 63]);
        out.push_back(k_alphabet[(v >> 12) & 63]);
        out.push_back(k_alphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    // The closing CRLF depends only on crlf, whether or not lines were wrapped.
    if (crlf) {
        out.push_back('\r');
        out.push_back('\n');
    }
    if (add_nul) out.push_back('\0');
    return true;
}

bool base64_decode(const u8* text, i32 len, std::vector<u8>& out)
{
    if (!text || len == 0) return false;
    // A negative length is refused, so the cast to size_t below never sees one.
    if (len < 0) return false;
    std::vector<u8> kept;
    std::vector<u8> bytes;
    try {
        kept.reserve(static_cast<size_t>(len));
        // A NUL ends the text even before len characters have been read.
        for (i32 i = 0; i < len && text[i] != 0; ++i)
            if (b64_kept(text[i])) kept.push_back(text[i]);
        bytes.reserve(kept.size() / 4 * 3 + 3);
        // A short last group decodes what it holds: missing characters count as padding, never as stale values.
        for (size_t g = 0; g < kept.size(); g += 4) {
            const size_t have = std::min<size_t>(4, kept.size() - g);
            // A group of two characters gives one byte and a group of three gives two. For "TWE",
            // c3 counts as '=', and the bytes are 19<<2|22>>4 = 'M' and (22<<4|4>>2)&0xFF = 'a'.
            if (have < 2) break;  // a single character carries less than one byte
            const u8 c0 = kept[g], c1 = kept[g + 1];
            const u8 c2 = have > 2 ? kept[g + 2] : '=';
            const u8 c3 = have > 3 ? kept[g + 3] : '=';
            const u32 v0 = base64_char_value(c0), v1 = base64_char_value(c1);
            const u32 v2 = base64_char_value(c2), v3 = base64_char_value(c3);
            bytes.push_back(static_cast<u8>(v0 << 2 | v1 >> 4));
            if (c2 != '=') bytes.push_back(static_cast<u8>((v1 << 4 | v2 >> 2) & 0xFF));
            if (c3 != '=') bytes.push_back(static_cast<u8>((v2 << 6 | v3) & 0xFF));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The caller's vector is replaced only on success, so a failed allocation leaves it as it was.
    out.swap(bytes);
    return true;
}

u8 random_number(u8 a, u8 b)
{
    if (!g_seeded) {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        // The seed is taken from the microsecond part of the current time.
        std::srand(static_cast<unsigned>(tv.tv_usec));
        g_seeded = true;
    }
    // The bounds may come in either order: random_number(9, 1) draws from 1..9 like
    // random_number(1, 9).
    const u32 lo = a < b ? a : b, hi = a < b ? b : a;
    // hi - lo + 1 is at least 1 and at most 256, so the remainder never divides by zero.
    return static_cast<u8>(lo + static_cast<u32>(std::rand()) % (hi - lo + 1));
}

u32 random_uint32()
{
    u32 v = 0;
    // Four random bytes are shifted in, and the first one drawn ends up as the top byte.
    for (int i = 0; i < 4; ++i) v = v << 8 | random_number(0, 255);
    return v;
}

namespace {

template <typename Pick>
std::string random_text(i32 n, Pick pick)
{
    std::string s;
    for (i32 i = 0; i < n; ++i) s.push_back(pick());
    return s;
}

bool is_hex_char(u8 c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_alnum_char(u8 c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string random_printable_string(i32 n)
{
    // 33..126 covers the printable ASCII characters without the space.
    return random_text(n, [] { return static_cast<char>(random_number(33, 126)); });
}

std::string random_upper_string(i32 n)
{
    return random_text(n, [] { return static_cast<char>(random_number('A', 'Z')); });
}

std::string random_hex_string(i32 n)
{
    return random_text(n, [] {
        u8 c;
        // Draws are made from '0'..'f' (55 values) and repeated until one of the 16 lowercase hex
        // digits comes up, so the text never holds capitals.
        do c = random_number(48, 102);
        while (!is_hex_char(c));
        return static_cast<char>(c);
    });
}

std::string random_alnum_string(i32 n)
{
    return random_text(n, [] {
        u8 c;
        // Of the 75 values in '0'..'z', 62 are digits or letters; the others, such as ':' or '[',
        // are drawn again.
        do c = random_number(48, 122);
        while (!is_alnum_char(c));
        return static_cast<char>(c);
    });
}

std::string random_digit_string(i32 n)
{
    // The first character is 1..9, so the number never starts with zero. Even for n of 0 or less,
    // one digit is returned.
    std::string s(1, static_cast<char>(random_number('1', '9')));
    if (n > 1) s += random_text(n - 1, [] { return static_cast<char>(random_number('0', '9')); });
    return s;
}

void random_printable_string(std::string& out, i32 n) { out = random_printable_string(n); }
void random_alnum_string(std::string& out, i32 n) { out = random_alnum_string(n); }
void random_digit_string(std::string& out, i32 n) { out = random_digit_string(n); }
