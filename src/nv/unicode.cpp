// Conversions between UTF-8, UTF-16 and wide text, byte-order marks and the checked path encodings.
#include "nv/unicode.h"

#include <climits>
#include <cstring>

namespace {

// Reads unit i of a little-endian UTF-16 buffer that may sit at any alignment.
inline u16 unit_at(const u8* bytes, u64 i)
{
    // The low byte comes first. Bytes 41 00 give unit 0x0041 regardless of the buffer's alignment
    // or the host order.
    return static_cast<u16>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

// Decodes UTF-8 and hands each code point to `put`; false at the first invalid or cut-off sequence.
template <typename Put>
bool decode_utf8(const std::string& text, Put put)
{
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // The lead byte picks how many continuation bytes follow and which low bits it
        // contributes. For C3 A9, lead C3 gives cp 3 and one extra byte.
        const u8 lead = static_cast<u8>(text[i]);
        u32 cp;
        size_t extra;
        if (lead < 0x80) {
            cp = lead;
            extra = 0;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            cp = lead & 0x1Fu;
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            cp = lead & 0x0Fu;
            extra = 2;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            cp = lead & 0x07u;
            extra = 3;
        } else {
            // Continuation bytes (0x80 to 0xBF) and F8 to FF as lead bytes stop decoding.
            return false;
        }
        // Written as n - i - 1 so the test cannot overflow: i < n holds here, and a sequence cut
        // off by the end of text fails.
        if (extra > n - i - 1) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const u8 c = static_cast<u8>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            // Each continuation adds six bits. For C3 A9, (3 << 6) | 0x29 gives 0xE9.
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Overlong forms and values up to 0x1FFFFF are passed on as decoded. Only the byte
        // structure is checked here.
        put(cp);
        i += extra + 1;
    }
    return true;
}

// Appends the UTF-8 form of one code point; false (nothing appended) for 0x110000 and above.
inline bool encode_utf8(std::string& out, u32 cp)
{
    // 0xE9 encodes as C3 A9: 0xC0 | (0xE9 >> 6) and 0x80 | 0x29.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x110000) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        return false;
    }
    return true;
}

// Decodes `count` UTF-16 units obtained through `get`, joining surrogate pairs; a lone low unit passes through.
template <typename Get, typename Put>
bool decode_utf16(u64 count, Get get, Put put)
{
    for (u64 i = 0; i < count; ++i) {
        const u32 u = get(i);
        // A high surrogate must be followed by a low one. 0xD83D, 0xDE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= count) return false;
            const u32 lo = get(i + 1);
            if (lo < 0xDC00 || lo > 0xDFFF) return false;
            put(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
            ++i;
        } else {
            put(u);
        }
    }
    return true;
}

bool utf16_bytes_to_utf8(std::string& out, const u8* bytes, u64 units)
{
    // The encoder's result is not checked here. Joined pairs stay at or below 0x10FFFF and single
    // units below 0x10000, so all are encodable.
    return decode_utf16(units, [bytes](u64 i) { return unit_at(bytes, i); },
                        [&out](u32 cp) { encode_utf8(out, cp); });
}

// Byte containers larger than an i32 length cannot be handed to the unit converter.
template <typename C>
bool fits_i32(const C& c)
{
    // Keeps the cast to i32 in the callers from wrapping for huge containers.
    return c.size() <= static_cast<size_t>(INT32_MAX);
}

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

}  // namespace

bool utf8_decode(std::wstring& out, const std::string& text)
{
    out.clear();
    // Empty input reports false even though there is nothing invalid in it.
    if (text.empty()) return false;
    return decode_utf8(text, [&out](u32 cp) { out.push_back(static_cast<wchar_t>(cp)); });
}

std::wstring utf8_to_wide(const std::string& text)
{
    std::wstring out;
    // Unlike utf8_decode, a failure returns an empty string rather than the part decoded so far.
    if (!utf8_decode(out, text)) out.clear();
    return out;
}

bool utf8_to_wide_into(std::wstring& out, const std::string& text) { return utf8_decode(out, text); }

void code_points_to_utf8(std::string& out, const std::vector<u32>& points)
{
    out.clear();
    // Stops at the first point of 0x110000 or above, keeping what was encoded before it.
    for (u32 cp : points)
        if (!encode_utf8(out, cp)) break;
}

void wide_to_utf8_into(std::string& out, const std::wstring& text)
{
    out.clear();
    // Reserves one byte per character, the least the UTF-8 form can take.
    out.reserve(text.size());
    for (wchar_t c : text)
        if (!encode_utf8(out, static_cast<u32>(c))) break;
}

std::string wide_to_utf8(const std::wstring& text)
{
    std::string out;
    wide_to_utf8_into(out, text);
    return out;
}

bool utf16_units_to_utf8(std::string& out, const void* units, i32 byte_length)
{
    // Null or negative input clears out. A length of 0 or 1 returns false with out left as it was.
    if (byte_length < 0 || !units) {
        out.clear();
        return false;
    }
    if (byte_length < 2) return false;
    out.clear();
    // An odd final byte is dropped by the division. 5 bytes give 2 units.
    const u64 n = static_cast<u64>(byte_length) / 2;
    // The extra 256 bytes are only headroom for the multi-byte forms that need more than one byte
    // per unit.
    out.reserve(static_cast<size_t>(n) + 256);
    return utf16_bytes_to_utf8(out, static_cast<const u8*>(units), n);
}

bool utf16le_vector_to_utf8(std::string& out, const std::vector<u8>& bytes)
{
    if (bytes.size() < 2) return false;
    if (!fits_i32(bytes)) {
        out.clear();
        return false;
    }
    // Masking drops a trailing odd byte before the length is handed on.
    return utf16_units_to_utf8(out, bytes.data(), static_cast<i32>(bytes.size() & ~static_cast<size_t>(1)));
}

bool utf16le_to_wide(std::wstring& out, const std::vector<u8>& bytes)
{
    out.clear();
    if (bytes.size() < 2) return false;
    std::string utf8;
    if (!utf16le_vector_to_utf8(utf8, bytes)) return false;
    // The text goes through UTF-8 first and is then decoded, so an empty result reports false.
    if (!utf8_decode(out, utf8)) {
        out.clear();
        return false;
    }
    return !out.empty();
}

bool utf16le_to_wide(std::wstring& out, const std::vector<u16>& units)
{
    // Splits each unit low byte first, so the byte-based path reads back the same units on any
    // host.
    std::vector<u8> bytes(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<u8>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<u8>(units[i] >> 8);
    }
    return utf16le_to_wide(out, bytes);
}

bool utf8_to_utf16(std::vector<u16>& out, const std::string& text)
{
    out.clear();
    std::vector<u32> points;
    // Decoding to code points first means surrogate values or points above 0x10FFFF make the whole
    // conversion fail.
    if (!utf8_to_code_points(points, text)) return false;
    return code_points_to_utf16(out, points);
}

bool utf8_bytes_to_wide(std::wstring& out, const std::vector<u8>& bytes)
{
    out.clear();
    if (bytes.empty()) return false;
    // An empty vector reports false before any decoding.
    return utf8_decode(out, bytes_to_string(bytes));
}

std::wstring utf8_bytes_to_wide_string(const std::vector<u8>& bytes)
{
    std::wstring out;
    if (!utf8_bytes_to_wide(out, bytes)) out.clear();
    return out;
}

std::wstring bytes_to_wide(const std::vector<u8>& bytes)
{
    if (bytes.size() < 2) return std::wstring();
    // Each byte is widened to one character, with no decoding. Fewer than two bytes give an empty
    // string.
    return std::wstring(bytes.begin(), bytes.end());
}

std::string bytes_to_string(const std::vector<u8>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

bool string_to_bytes(std::vector<u8>& out, const std::string& text)
{
    out.clear();
    if (text.empty()) return false;
    // The bytes are copied unchanged, and empty text reports false.
    out.assign(text.begin(), text.end());
    return true;
}

bool wide_list_to_utf8(std::vector<std::string>& out, const std::vector<std::wstring>& texts)
{
    out.clear();
    // Only an empty input list reports false; a failed element conversion does not change the
    // result.
    if (texts.empty()) return false;
    for (const std::wstring& t : texts) {
        out.emplace_back();
        wide_to_utf8_into(out.back(), t);
    }
    return true;
}

bool utf8_list_to_wide(std::vector<std::wstring>& out, const std::vector<std::string>& texts)
{
    out.clear();
    if (texts.empty()) return false;
    for (const std::string& t : texts) {
        out.emplace_back();
        // The per-element result is ignored, so a bad element keeps whatever part utf8_decode
        // produced.
        utf8_to_wide_into(out.back(), t);
    }
    return true;
}

bool wide_to_utf8_bytes(std::vector<u8>& out, const std::wstring& text)
{
    out.clear();
    if (text.empty()) return false;
    const std::string s = wide_to_utf8(text);
    out.assign(s.begin(), s.end());
    // A terminating zero byte is appended after the UTF-8 bytes.
    out.push_back(0);
    return true;
}

std::vector<u16> wide_to_ucs2(const std::wstring& text)
{
    std::vector<u16> out;
    out.reserve(text.size());
    // Only the low 16 bits are kept, so a character above 0xFFFF such as 0x1F600 becomes 0xF600
    // with no surrogate pair.
    for (wchar_t c : text) out.push_back(static_cast<u16>(static_cast<u32>(c) & 0xFFFF));
    return out;
}

bool append_code_point_utf8(std::string& out, u32 cp) { return encode_utf8(out, cp); }

bool latin1_to_utf8(std::string& out, const std::string& text)
{
    out.clear();
    if (text.empty()) return false;
    // Each byte is taken as its own code point. 0xE9 becomes C3 A9, and ASCII bytes stay one byte.
    for (char ch : text) encode_utf8(out, static_cast<u8>(ch));
    return true;
}

bool utf16_string_to_utf8(std::string& out, const std::string& bytes)
{
    if (bytes.size() < 2) return false;
    if (!fits_i32(bytes)) {
        out.clear();
        return false;
    }
    // The byte count is passed as is, and the odd last byte, if any, is dropped by the unit
    // division.
    return utf16_units_to_utf8(out, bytes.data(), static_cast<i32>(bytes.size()));
}

bool utf16le_vector_to_utf8_bytes(std::vector<u8>& out, const std::vector<u8>& utf16le)
{
    out.clear();
    std::string s;
    // On failure out stays cleared, with none of the partial text copied.
    if (!utf16le_vector_to_utf8(s, utf16le)) return false;
    out.assign(s.begin(), s.end());
    return true;
}

std::string utf16le_vector_to_utf8_string(const std::vector<u8>& utf16le)
{
    std::string s;
    // A failed conversion gives an empty string instead of the partial text.
    if (!utf16le_vector_to_utf8(s, utf16le)) s.clear();
    return s;
}

std::string utf16le_to_utf8_text(const std::vector<u8>& utf16le) { return utf16le_vector_to_utf8_string(utf16le); }

std::string utf16le_to_utf8_text2(const std::vector<u8>& utf16le) { return utf16le_vector_to_utf8_string(utf16le); }

bool utf8_to_code_points(std::vector<u32>& out, const std::string& text)
{
    out.clear();
    if (text.empty()) return false;
    return decode_utf8(text, [&out](u32 cp) { out.push_back(cp); });
}

bool utf16_to_code_points(std::vector<u32>& out, const std::vector<u16>& units)
{
    out.clear();
    if (units.empty()) return false;
    return decode_utf16(units.size(), [&units](u64 i) { return static_cast<u32>(units[i]); },
                        [&out](u32 cp) { out.push_back(cp); });
}

bool utf16le_bytes_to_code_points(std::vector<u32>& out, const std::vector<u8>& bytes)
{
    out.clear();
    // An odd byte count is refused here instead of being rounded down.
    if (bytes.empty() || (bytes.size() & 1)) return false;
    const u8* p = bytes.data();
    return decode_utf16(bytes.size() / 2, [p](u64 i) { return static_cast<u32>(unit_at(p, i)); },
                        [&out](u32 cp) { out.push_back(cp); });
}

bool code_points_to_utf16(std::vector<u16>& out, const std::vector<u32>& points)
{
    out.clear();
    if (points.empty()) return false;
    for (u32 cp : points) {
        // Points outside the surrogate range up to 0xFFFF take one unit. 0x1F600 gives 0xD83D then
        // 0xDE00, via 0xF600 >> 10 and 0x1F600 & 0x3FF.
        if (cp < 0xD800 || (cp >= 0xE000 && cp <= 0xFFFF)) {
            out.push_back(static_cast<u16>(cp));
        } else if (cp >= 0x10000 && cp <= 0x10FFFF) {
            out.push_back(static_cast<u16>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<u16>(0xDC00 + (cp & 0x3FF)));
        } else {
            // Surrogate values and points above 0x10FFFF stop the conversion, keeping the units
            // written so far.
            return false;
        }
    }
    return true;
}

bool utf8_bytes_to_utf16(std::vector<u16>& out, const std::vector<u8>& bytes)
{
    out.clear();
    std::wstring probe;
    // The bytes are decoded once as a check that they are non-empty, well-formed UTF-8, then
    // converted again through code points.
    if (!utf8_bytes_to_wide(probe, bytes)) return false;
    return utf8_to_utf16(out, bytes_to_string(bytes));
}

void utf16le_to_units(std::vector<u16>& out, const u8* bytes, u32 length)
{
    // A null or zero-length input leaves out untouched.
    if (!bytes || length == 0) return;
    const u32 n = length / 2;
    // out is resized to length/2 units, so an odd final byte is dropped.
    out.resize(n);
    for (u32 i = 0; i < n; ++i) out[i] = unit_at(bytes, i);
}

void utf16le_vector_to_units(std::vector<u16>& out, const std::vector<u8>& bytes)
{
    out.clear();
    // Refuses vectors whose size would not fit the u32 length, leaving out empty.
    if (bytes.size() > UINT32_MAX) return;
    utf16le_to_units(out, bytes.data(), static_cast<u32>(bytes.size()));
}

i32 utf8_char_count(const std::string& text)
{
    if (text.empty()) return 0;
    u64 n = 0;
    if (!decode_utf8(text, [&n](u32) { ++n; })) return 0;
    // Invalid UTF-8 counts as 0, and counts past INT32_MAX are clamped to it.
    return n > static_cast<u64>(INT32_MAX) ? INT32_MAX : static_cast<i32>(n);
}

i32 utf8_char_count2(const std::string& text) { return utf8_char_count(text); }

bool utf8_to_lists(std::vector<std::string>& a, std::vector<std::string>& b, const std::string&)
{
    a.clear();
    b.clear();
    // Both lists are emptied and false is returned for any text.
    return false;
}

int clear_u64_map(std::map<u64, u64>& m)
{
    m.clear();
    return 0;
}

namespace {
std::vector<u8>& append_bytes(std::vector<u8>& v, std::initializer_list<u8> bytes)
{
    // Appends after the existing content and returns v, so calls can be chained.
    v.insert(v.end(), bytes.begin(), bytes.end());
    return v;
}
}  // namespace

std::vector<u8>& append_bom_utf8(std::vector<u8>& v) { return append_bytes(v, {0xEF, 0xBB, 0xBF}); }
std::vector<u8>& append_bom_utf16le(std::vector<u8>& v) { return append_bytes(v, {0xFF, 0xFE}); }
std::vector<u8>& append_bom_utf16be(std::vector<u8>& v) { return append_bytes(v, {0xFE, 0xFF}); }
std::vector<u8>& append_bom_utf32le(std::vector<u8>& v) { return append_bytes(v, {0xFF, 0xFE, 0x00, 0x00}); }
std::vector<u8>& append_bom_utf32be(std::vector<u8>& v) { return append_bytes(v, {0x00, 0x00, 0xFE, 0xFF}); }
std::vector<u8>& append_bom_utf7(std::vector<u8>& v) { return append_bytes(v, {0x2B, 0x2F, 0x76}); }
std::vector<u8>& append_bom_utf_ebcdic(std::vector<u8>& v) { return append_bytes(v, {0xDD, 0x73, 0x66, 0x73}); }
std::vector<u8>& append_bom_scsu(std::vector<u8>& v) { return append_bytes(v, {0x0E, 0xFE, 0xFF}); }
std::vector<u8>& append_bom_bocu1(std::vector<u8>& v) { return append_bytes(v, {0xFB, 0xEE, 0x28}); }

namespace uni {

bool path_to_utf8(std::string& out, const std::wstring& path)
{
    out.clear();
    if (path.empty()) return false;
    for (wchar_t c : path) {
        // A NUL character or a value that cannot be encoded rejects the whole path. out is cleared
        // so no truncated name is left.
        if (c == 0 || !encode_utf8(out, static_cast<u32>(c))) {
            out.clear();
            return false;
        }
    }
    return true;
}

std::string path_utf8_or_empty(const std::wstring& path)
{
    std::string s;
    // Any failure gives an empty string, never the partially converted path.
    return path_to_utf8(s, path) ? s : std::string();
}

bool path_to_wide(std::wstring& out, const std::string& utf8_path)
{
    out.clear();
    // An embedded NUL would cut the name short when passed on as a C string, so it is refused
    // before decoding.
    if (utf8_path.empty() || has_nul(utf8_path)) return false;
    if (!utf8_decode(out, utf8_path)) {
        out.clear();
        return false;
    }
    // Overlong forms and values past the Unicode range decode, but would name a different file on the way back.
    std::string back;
    // C0 AF decodes to 0x2F, but 0x2F encodes back as the single byte 2F, which differs from the
    // input, so the path is rejected.
    if (!path_to_utf8(back, out) || back != utf8_path) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace uni
