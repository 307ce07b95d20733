// Number, hex and byte helpers, composed names, and number text parsing and formatting.
#include "nv/nv_number.h"

#include "nv/nv_string_basic.h"
#include "nv/nv_string_case.h"
#include "nv/nv_string_lines.h"
#include "nv/unicode.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>

namespace {

// Lowercase hex digits, indexed by a nibble value from 0 to 15.
const char k_hex[] = "0123456789abcdef";

// Writes the high nibble first, so 0xA7 appends "a7".
void append_hex_byte(std::string& out, u8 b)
{
    out.push_back(k_hex[b >> 4]);
    out.push_back(k_hex[b & 0xF]);
}

std::string hex_digits(u64 value, u32 width)
{
    char buf[40];
    // The width is capped at 32 so the digits and the NUL always fit in buf. A u64 needs at most
    // 16 digits, so a narrower width only sets the minimum: value 0x1F with width 4 gives "001f".
    std::snprintf(buf, sizeof buf, "%0*llx", static_cast<int>(width > 32 ? 32 : width),
                  static_cast<unsigned long long>(value));
    return buf;
}

}  // namespace

// ---- numbers as text ----

std::string uint64_to_string(u64 value, bool hex, u32 width)
{
    if (!hex) return std::to_string(value);
    // The comparisons are strict, so 0xFE gets 2 digits ("0xfe") but 0xFF gets 4 ("0x00ff").
    // Values above 0xFFFFFF get a minimum of 8, and snprintf widens that as needed: 0x123456789
    // gives "0x123456789".
    if (width == 0) width = value < 0xFF ? 2 : value < 0xFFFF ? 4 : value < 0xFFFFFF ? 6 : 8;
    return "0x" + hex_digits(value, width);
}

// The base, adjustment and fill stay set on the stream, but the width lasts only for the next
// formatted insertion. Writing the returned "0x" to this stream before the number would therefore
// pad the prefix instead of the number. The stream itself never writes the prefix.
std::string set_number_format(std::ostream& out, bool hex, u32 width)
{
    std::string prefix;
    if (hex) {
        out << std::hex << std::right << std::setfill('0');
        prefix = "0x";
    } else {
        out << std::dec << std::right << std::setfill(' ');
    }
    if (width) out.width(width);
    return prefix;
}

std::string double_to_text(double value)
{
    char buf[400];
    // %.2f of the largest double needs a little over 300 characters, which is why buf is this
    // large.
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return buf;
}

namespace {

// With basefield cleared, extraction detects the base from the text: "0x1f" reads as 31, "017" as
// 15 and "17" as 17. When base is given, only its basefield bits are used. A failed read returns
// 0, the same as the text "0".
template <typename C>
u64 stream_number(const std::basic_string<C>& text, const std::ios_base::fmtflags* base)
{
    std::basic_istringstream<C> in(text);
    in.unsetf(std::ios_base::basefield);
    if (base) in.setf(*base & std::ios_base::basefield, std::ios_base::basefield);
    u64 value = 0;
    if (!(in >> value)) return 0;
    return value;
}

}  // namespace

u64 text_to_u64_base(const std::string& text, const std::ios_base::fmtflags* base) { return stream_number(text, base); }
u64 wtext_to_u64(const std::wstring& text, const std::ios_base::fmtflags* base) { return stream_number(text, base); }

// 0 and 0xFFFFFFFF both give an empty string. Otherwise each nonzero part is written in turn:
// 93784 gives 1 day, 26 % 24 = 2 hours, 1563 % 60 = 3 mins and 4 secs, so "1 day 2 hours 3 mins 4
// secs". 3600 gives just "1 hour".
std::string duration_text(u32 seconds)
{
    if (seconds == 0 || seconds == 0xFFFFFFFFu) return std::string();
    // Days are not wrapped, so 200 days stays "200 days".
    const u32 parts[4] = {seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60};
    const char* const units[4] = {" day", " hour", " min", " sec"};
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if (parts[i] == 0) continue;
        if (!out.empty()) out.push_back(' ');
        out += std::to_string(parts[i]) + units[i];
        if (parts[i] >= 2) out.push_back('s');
    }
    return out;
}

std::string month_name(i32 month)
{
    static const char* const names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // month counts from 1; anything outside 1 to 12 gives an empty string.
    return (month >= 1 && month <= 12) ? names[month - 1] : "";
}

std::string dashes(u32 n) { return std::string(n, '-'); }

std::string& blanks(std::string& out, i32 n)
{
    // Replaces the content of out. A negative n gives an empty string.
    out.assign(n > 0 ? static_cast<size_t>(n) : 0, ' ');
    return out;
}

void write_blanks(std::ostream& out, u32 n)
{
    // Clears any pending width, for example one left by set_number_format, so that exactly n
    // blanks are written.
    out.width(0);
    if (n) out << std::string(n, ' ');
}

// ---- hexadecimal ----

bool bytes_to_hex_join(std::string& out, const u8* data, i32 len, const std::string& separator, bool prefix_0x)
{
    // Returns false and leaves out untouched for null data or a length of 0 or less; otherwise out
    // is replaced. {0x0A, 0xFF} with ", " and prefix_0x gives "0x0a, 0xff".
    if (!data || len <= 0) return false;
    out.clear();
    for (i32 i = 0; i < len; ++i) {
        if (i) out += separator;
        if (prefix_0x) out += "0x";
        append_hex_byte(out, data[i]);
    }
    return true;
}

bool vector_to_hex_join(std::string& out, const std::vector<u8>& bytes, const std::string& separator, bool prefix_0x)
{
    // Unlike bytes_to_hex_join, out is cleared even when the result is false. Vectors longer than
    // 0x7FFFFFFF bytes are cut to that many bytes.
    out.clear();
    if (bytes.empty()) return false;
    i32 len = bytes.size() > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(bytes.size());
    return bytes_to_hex_join(out, bytes.data(), len, separator, prefix_0x);
}

std::string vector_to_hex_string(const std::vector<u8>& bytes, const std::string& separator)
{
    std::string out;
    vector_to_hex_join(out, bytes, separator, false);
    return out;
}

void write_hex_bytes(const std::vector<u8>& bytes, std::ostream& out) { out << vector_to_hex_string(bytes, " "); }

std::ostream& write_hex16(const u8 bytes[16], std::ostream& out)
{
    std::string text;
    // A null pointer writes nothing. Otherwise exactly 16 bytes are read.
    if (bytes) bytes_to_hex_join(text, bytes, 16, " ", false);
    return out << text;
}

std::ostream& write_hex16_line(const u8 bytes[16], std::ostream& out) { return write_hex16(bytes, out) << '\n'; }

// Appends to out and never clears it. Each row holds up to 16 bytes as "xx " and then two blanks
// and the printable characters 32 to 126, with '.' for any other byte. Only full rows end in a
// line feed. With len 20, the second row has 4 hex bytes, 36 padding blanks so the character
// column lines up, and 4 characters. final_newline ends that short row; when len is a multiple of
// 16 it adds an empty line instead.
void hex_dump_append(std::string& out, const u8* data, i32 len, bool final_newline)
{
    if (data && len > 0) {
        for (i32 line = 0; line < len; line += 16) {
            i32 n = len - line < 16 ? len - line : 16;
            for (i32 i = 0; i < n; ++i) {
                append_hex_byte(out, data[line + i]);
                out.push_back(' ');
            }
            out.append(static_cast<size_t>(16 - n) * 3, ' ');
            out += "  ";
            for (i32 i = 0; i < n; ++i) {
                u8 c = data[line + i];
                out.push_back(c >= 32 && c <= 126 ? static_cast<char>(c) : '.');
            }
            if (n == 16) out.push_back('\n');
        }
    }
    if (final_newline) out.push_back('\n');
}

std::ostream& write_label_hex_pair(std::ostream& out, const char* label, u64 value)
{
    if (!label) return out;
    std::string v = uint64_to_string(value, true, 2);
    // Writes the same value twice: label "id" and value 5 give "id: 0x05/0x05".
    return out << label << ": " << v << '/' << v;
}

namespace {

u32 field_line(std::ostream& out, u64 first, u32 first_digits, u64 second, u32 second_digits, u32 width,
               const std::string& label, const std::string& value)
{
    // The stream is left in hex with left adjustment and a blank fill, and later insertions by the
    // caller inherit these. Only the first number has a "0x" prefix.
    out << "0x" << std::hex << std::right << std::setfill('0') << std::setw(static_cast<int>(first_digits)) << first
        << " : " << std::setw(static_cast<int>(second_digits)) << second << " : ";
    out << std::left << std::setfill(' ') << std::setw(static_cast<int>(width)) << (label + ":") << value << '\n';
    // Returns the length of value, not of the line.
    return static_cast<u32>(value.size());
}

}  // namespace

u32 write_field_line(std::ostream& out, u64 a, u64 b, u32 width, const std::string& label, const std::string& value)
{
    return field_line(out, a, 3, b, 6, width, label, value);
}

u32 write_field_line_sum(std::ostream& out, u64 a, u64 b, u32 width, const std::string& label,
                         const std::string& value)
{
    // Writes the sum first in 6 digits, then a in 3. With a 0x10, b 0x4, width 8, label "size" and
    // value "12", the line is "0x000014 : 010 : size:   12".
    return field_line(out, a + b, 6, a, 3, width, label, value);
}

// ---- composed names ----

char name_separator(u32 flags)
{
    // When several separator bits are set, the first match in this order wins. 0 means the words
    // are joined without a separator.
    if (flags & NAME_SEP_UNDERSCORE) return '_';
    if (flags & NAME_SEP_BLANK) return ' ';
    if (flags & NAME_SEP_DOT) return '.';
    if (flags & NAME_SEP_SLASH) return '/';
    if (flags & NAME_SEP_BACKSLASH) return '\\';
    if (flags & NAME_SEP_BAR) return '|';
    return 0;
}

void append_styled_word(std::string& out, const char* word, u32 flags, bool first)
{
    if (!word) return;
    std::string w(word);
    // Capitalising touches only the first character and takes precedence over the upper and lower
    // bits. With CAPITALISE_FIRST and UPPER together, the first word is only capitalised and the
    // later words are uppercased.
    if ((flags & NAME_CAPITALISE) || (first && (flags & NAME_CAPITALISE_FIRST))) {
        if (!w.empty()) w[0] = static_cast<char>(to_upper_char(w[0]));
    } else if (flags & NAME_UPPER) {
        string_to_upper(w);
    } else if (flags & NAME_LOWER) {
        string_to_lower(w);
    }
    out += w;
}

std::ostringstream& compose_name(std::ostringstream& out, u32 flags, name_text_fn text_of, const u64 values[])
{
    // Without NAME_APPEND, both the text and the error state of the stream are reset.
    if (!(flags & NAME_APPEND)) {
        out.str(std::string());
        out.clear();
    }
    if (!values || !text_of) return out;
    // The low 4 bits give an explicit count from 1 to 15. With an explicit count, a zero among
    // those values writes nothing.
    u32 count = flags & NAME_COUNT_MASK;
    if (count == 0) {
        // A 0-terminated list of 1 to 10 values; anything longer is refused unread past the eleventh.
        while (count <= 10 && values[count] != 0) ++count;
        if (count == 0 || count > 10) return out;
    } else {
        for (u32 i = 0; i < count; ++i)
            if (values[i] == 0) return out;
    }
    char sep = name_separator(flags);
    std::string text;
    for (u32 i = 0; i < count; ++i) {
        // A null text from text_of adds no word, but the separator after it is still added. With
        // values {3, 7, 0}, SEP_DOT and UPPER, and texts "ab" and "cd", the result is "AB.CD".
        append_styled_word(text, text_of(values[i]), flags, i == 0);
        if (i + 1 < count && sep) text.push_back(sep);
    }
    out << text;
    return out;
}

std::string compose_name_str(u32 flags, name_text_fn text_of, const u64 values[])
{
    if (!values) return std::string();
    std::ostringstream out;
    // The stream is new, so removing NAME_APPEND only keeps the flags consistent.
    compose_name(out, flags & ~NAME_APPEND, text_of, values);
    return out.str();
}

namespace {

std::ostringstream& compose_fixed(std::ostringstream& out, u32 flags, name_text_fn text_of, const u64* values, u32 n)
{
    // The stream is always emptied first, so NAME_APPEND has no effect through the fixed-count
    // helpers. A zero value leaves the stream empty.
    out.str(std::string());
    out.clear();
    for (u32 i = 0; i < n; ++i)
        if (values[i] == 0) return out;
    // The count comes from the number of values given, never from stray bits in the flags.
    return compose_name(out, (flags & ~NAME_COUNT_MASK) | n, text_of, values);
}

}  // namespace

// The numbered helpers pack their arguments into an array whose count is the digit in their name.
std::ostringstream& compose_name2(std::ostringstream& out, u32 flags, name_text_fn text_of, u64 v1, u64 v2)
{
    const u64 v[] = {v1, v2};
    return compose_fixed(out, flags, text_of, v, 2);
}
std::ostringstream& compose_name3(std::ostringstream& out, u32 flags, name_text_fn text_of, u64 v1, u64 v2, u64 v3)
{
    const u64 v[] = {v1, v2, v3};
    return compose_fixed(out, flags, text_of, v, 3);
}
std::ostringstream& compose_name4(std::ostringstream& out, u32 flags, name_text_fn text_of, u64 v1, u64 v2, u64 v3,
                                  u64 v4)
{
    const u64 v[] = {v1, v2, v3, v4};
    return compose_fixed(out, flags, text_of, v, 4);
}
std::ostringstream& compose_name5(std::ostringstream& out, u32 flags, name_text_fn text_of, u64 v1, u64 v2, u64 v3,
                                  u64 v4, u64 v5)
{
    const u64 v[] = {v1, v2, v3, v4, v5};
    return compose_fixed(out, flags, text_of, v, 5);
}
std::ostringstream& compose_name6(std::ostringstream& out, u32 flags, name_text_fn text_of, u64 v1, u64 v2, u64 v3,
                                  u64 v4, u64 v5, u64 v6)
{
    const u64 v[] = {v1, v2, v3, v4, v5, v6};
    return compose_fixed(out, flags, text_of, v, 6);
}
std::ostringstream& compose_name7(std::ostringstream& out, u32 flags, name_text_fn text_of, u64 v1, u64 v2, u64 v3,
                                  u64 v4, u64 v5, u64 v6, u64 v7)
{
    const u64 v[] = {v1, v2, v3, v4, v5, v6, v7};
    return compose_fixed(out, flags, text_of, v, 7);
}

// ---- byte order and words ----

u16 swap16(u16 value) { return static_cast<u16>((value >> 8) | (value << 8)); }
u32 swap32(u32 value)
{
    // Moves each byte to the mirrored position: 0x11223344 becomes 0x44332211.
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
u64 swap64(u64 value)
{
    // The swapped low half becomes the high half, and the swapped high half becomes the low half.
    return (static_cast<u64>(swap32(static_cast<u32>(value))) << 32) | swap32(static_cast<u32>(value >> 32));
}

namespace {
// These widen the narrower swaps to the swap_fn signature and ignore the higher argument bits:
// swap16_wide(0x12345678) gives 0x7856.
u64 swap16_wide(u64 v) { return swap16(static_cast<u16>(v)); }
u64 swap32_wide(u64 v) { return swap32(static_cast<u32>(v)); }
}  // namespace

const swap_fn swap_functions[3] = {swap16_wide, swap32_wide, swap64};

i32 swap32_out(u32 value, u32* out)
{
    if (out) *out = swap32(value);
    // Returns 1 whether or not out is given.
    return 1;
}

void split_u64(u64 value, u32* high, u32* low)
{
    if (high) *high = static_cast<u32>(value >> 32);
    if (low) *low = static_cast<u32>(value);
}

u64 make_u64(u64 high, u32 low, u64* out)
{
    // Bits of high above its low 32 are shifted out: high 1 and low 2 give 0x100000002.
    u64 v = (high << 32) + low;
    if (out) *out = v;
    return v;
}

u64 bytes_to_uint64_le(const u8* data, i32 len)
{
    if (!data || len <= 0) return 0;
    u64 v = 0;
    i32 n = len < 8 ? len : 8;
    // Reads at most the first 8 bytes, with the first byte as the lowest: {0x01, 0x02} gives
    // 0x0201.
    for (i32 i = n - 1; i >= 0; --i) v = (v << 8) | data[i];
    return v;
}

u64 vector_to_uint64_le(const std::vector<u8>& bytes)
{
    // An empty vector passes length 0, which gives 0.
    return bytes_to_uint64_le(bytes.data(), bytes.size() < 8 ? static_cast<i32>(bytes.size()) : 8);
}

// Adds each full 8-byte little-endian word, then each leftover byte on its own rather than as a
// partial word. With len 10, that is one word plus bytes 8 and 9. The sum wraps modulo 2^64.
u64 sum_u64_words(const void* data, u32 len)
{
    if (!data || len == 0) return 0;
    const u8* p = static_cast<const u8*>(data);
    u64 sum = 0;
    u32 words = len / 8;
    for (u32 i = 0; i < words; ++i) sum += bytes_to_uint64_le(p + static_cast<u64>(i) * 8, 8);
    for (u32 i = words * 8; i < len; ++i) sum += p[i];
    return sum;
}

namespace {

// Units before the first 0 unit, looking at no more than `limit` units.
u64 units_before_nul(const u16* text, u64 limit)
{
    if (!text) return 0;
    u64 n = 0;
    for (; n < limit; ++n) {
        u16 u;
        // Reading through memcpy does not require text to be 2-byte aligned.
        std::memcpy(&u, text + n, sizeof u);
        if (u == 0) break;
    }
    return n;
}

}  // namespace

// There is no limit, so text must hold a 0 unit.
u64 utf16_length(const u16* text) { return units_before_nul(text, ~0ULL); }

u64 utf16_length_max512(const u16* text)
{
    // At most 513 units are scanned. A 0 at index 512 gives 512. No 0 in the first 513 units gives
    // 0, the same result as an empty text.
    u64 n = units_before_nul(text, 513);
    return n > 512 ? 0 : n;
}

u32 utf16_vector_length(const std::vector<u16>& units)
{
    if (units.empty()) return 0;
    // Drops only one trailing 0: {'a', 0, 0} gives 2.
    return static_cast<u32>(units.size() - (units.back() == 0 ? 1 : 0));
}

u32 utf16_vector_byte_length(const std::vector<u16>& units)
{
    // Drops every trailing 0, two bytes per unit: {'a', 0, 0} gives 2 bytes.
    size_t n = units.size();
    while (n > 0 && units[n - 1] == 0) --n;
    return static_cast<u32>(n * 2);
}

void u16_words::clear() { std::memset(w, 0, sizeof w); }
void set_third_u16(u16_words& r, u16 value) { r.w[2] = value; }
void set_fourth_u16(u16_words& r, u16 value) { r.w[3] = value; }
i32 constant_one() { return 1; }

two_words& range_reset(two_words& r)
{
    // first stays as it is.
    r.second = r.first;
    return r;
}

two_words& pair_assign(two_words& to, const two_words& from)
{
    to = from;
    return to;
}

two_words& pair_from_vector(two_words& r, const std::vector<u8>& bytes)
{
    // Fewer than 16 bytes leave r unchanged. Bytes past 16 are ignored.
    if (bytes.size() >= 16) {
        r.first = bytes_to_uint64_le(bytes.data(), 8);
        r.second = bytes_to_uint64_le(bytes.data() + 8, 8);
    }
    return r;
}

three_words& zero_three_words(three_words& r)
{
    r.clear();
    return r;
}

// ---- number text readers ----

namespace {

bool starts_like_decimal(const std::string& t)
{
    // Only the first character is checked, so "12abc" passes (and is read as 12) while "abc"
    // fails.
    return !t.empty() && (t[0] == '-' || t[0] == '+' || (t[0] >= '0' && t[0] <= '9'));
}

}  // namespace

// The copy is trimmed and lowercased. The first 'x' anywhere selects hex from the character after
// it, so "0x1F" and "x1f" both give 31; failing that, the first 'o' selects octal, so "o17" gives
// 15. Digits that do not parse give 0 and still return true. In decimal, "-1" gives 0xFFFFFFFF.
bool parse_uint32(const char* text, u32* out)
{
    if (!text || !*text || !out) return false;
    std::string t(text);
    trim_string(t);
    string_to_lower(t);
    size_t x = t.find('x');
    if (x != std::string::npos) {
        *out = static_cast<u32>(std::strtoul(t.c_str() + x + 1, nullptr, 16));
        return true;
    }
    size_t o = t.find('o');
    if (o != std::string::npos) {
        *out = static_cast<u32>(std::strtoul(t.c_str() + o + 1, nullptr, 8));
        return true;
    }
    if (!starts_like_decimal(t)) return false;
    // Read wide and keep the low 32 bits, as atoi does for in-range text, without its undefined overflow.
    *out = static_cast<u32>(std::strtoll(t.c_str(), nullptr, 10));
    return true;
}

bool parse_uint32_str(const std::string& text, u32* out) { return parse_uint32(text.c_str(), out); }

bool parse_uint32_w(const wchar_t* text, u32* out)
{
    if (!text) return false;
    // Wide text is converted to UTF-8 before parsing.
    return parse_uint32_str(wide_to_utf8(std::wstring(text)), out);
}

bool parse_uint32_wstr(const std::wstring& text, u32* out) { return parse_uint32_str(wide_to_utf8(text), out); }

bool string_to_uint64(const char* text, u64* out)
{
    if (!out) return false;
    *out = 0;
    if (!text) return false;
    size_t total = std::strlen(text);
    // The 30-character limit counts the leading blanks. Blanks are allowed only at the start, so a
    // trailing blank fails.
    if (total > 30) return false;
    size_t skip = 0;
    while (skip < total && text[skip] == ' ') ++skip;
    std::string s(text + skip);
    if (s.empty() || s.find(' ') != std::string::npos) return false;
    std::istringstream in;
    bool hex = false;
    // Hex needs at least 3 characters, with x in the first or second place: "0x1f" and "x1f" read
    // "1f". "0x" alone takes the decimal path and fails there.
    if (s.size() >= 3 && (s[1] == 'x' || s[1] == 'X' || s[0] == 'x' || s[0] == 'X')) {
        std::string digits = s.substr((s[1] == 'x' || s[1] == 'X') ? 2 : 1);
        if (digits.size() > 16) return false;
        in.str(digits);
        in >> std::hex;
        hex = true;
    } else if (s[0] == 'o' || s[0] == 'O') {
        // The caps of 16 hex digits, 22 octal digits and 20 decimal characters are the most a u64
        // can need.
        if (s.size() - 1 > 22) return false;
        in.str(s.substr(1));
        in >> std::oct;
    } else {
        if (s.size() > 20) return false;
        in.str(s);
        in >> std::dec;
    }
    u64 v = 0;
    bool read = static_cast<bool>(in >> v);
    // Hex text returns true whatever is read; characters after the hex digits are ignored, so
    // "0x1fzz" gives 31.
    if (hex) {
        if (read) *out = v;
        return true;
    }
    // Octal and decimal text must be a number through to its end: "1;2" or "twelve" is no number.
    if (!read || in.peek() != std::char_traits<char>::eof()) return false;
    *out = v;
    return true;
}

bool string_to_uint64_str(const std::string& text, u64* out) { return string_to_uint64(text.c_str(), out); }
bool string_to_uint64_w(const std::wstring& text, u64* out) { return string_to_uint64_str(wide_to_utf8(text), out); }

// Takes text by value so it can be trimmed and lowercased in place. The same search for 'x' and
// then 'o' as parse_uint32 picks the base. strtoll saturates values out of range.
bool parse_int64(std::string text, i64* out)
{
    if (text.empty() || !out) return false;
    trim_string(text);
    string_to_lower(text);
    size_t x = text.find('x');
    size_t o = text.find('o');
    i64 v;
    if (x != std::string::npos) v = std::strtoll(text.c_str() + x + 1, nullptr, 16);
    else if (o != std::string::npos) v = std::strtoll(text.c_str() + o + 1, nullptr, 8);
    else if (starts_like_decimal(text)) v = std::strtoll(text.c_str(), nullptr, 10);
    else return false;
    *out = v;
    return true;
}

// A null pointer gives false, not an empty parse.
bool parse_int64_cstr(const char* text, i64* out) { return text ? parse_int64(text, out) : false; }

bool parse_int64_w(const std::wstring& text, i64* out)
{
    std::string narrow;
    wide_to_narrow(text, narrow);
    return parse_int64(narrow, out);
}

bool string_to_double(const char* text, double* out)
{
    // Empty text is refused. Text that is not a number gives 0.0 and still returns true.
    if (!text || !*text || !out) return false;
    *out = std::atof(text);
    return true;
}

bool string_to_double_w(const wchar_t* text, double* out)
{
    if (!text) return false;
    return string_to_double(wide_to_utf8(std::wstring(text)).c_str(), out);
}

namespace {

// Narrowing a double beyond the float range is undefined; such values become infinities.
float narrow_to_float(double d)
{
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(d);
}

}  // namespace

bool string_to_float(const char* text, float* out)
{
    // Unlike string_to_double, empty text is accepted here and gives 0. 1e39 becomes positive
    // infinity.
    if (!text || !out) return false;
    *out = narrow_to_float(std::atof(text));
    return true;
}

bool string_to_float_w(const wchar_t* text, float* out)
{
    if (!text) return false;
    return string_to_float(wide_to_utf8(std::wstring(text)).c_str(), out);
}

// ---- lists of numbers ----

std::vector<u8>& parse_byte_list(std::vector<u8>& out, const std::string& text, char delimiter, bool hex)
{
    // Each piece yields one byte, the low 8 bits of its value: "300" gives 44. A piece that fails
    // to parse still pushes 0. With hex, strtoul also accepts a leading "0x".
    out.clear();
    for_each_piece(text, delimiter, true, false, [&](const std::string& p) {
        u32 v = 0;
        if (hex) v = static_cast<u32>(std::strtoul(p.c_str(), nullptr, 16));
        else if (!parse_uint32_str(p, &v)) v = 0;
        out.push_back(static_cast<u8>(v));
        return true;
    });
    return out;
}

bool parse_word_bytes(const std::string& text, std::vector<u8>& out)
{
    out.clear();
    if (text.empty()) return false;
    // Words that fail to parse are dropped. The result is false when no word parsed.
    for_each_word(text.c_str(), 0, true, [&](const std::string& w) {
        u32 v;
        if (string_to_uint32_str(w, &v)) out.push_back(static_cast<u8>(v));
    });
    return !out.empty();
}

char parse_uint64_list(std::vector<u64>& out, const std::string& text, bool trim, bool keep_empty,
                       const std::string& delimiters)
{
    out.clear();
    // Pieces that string_to_uint64 refuses are dropped. The returned char comes straight from the
    // piece walker.
    return for_each_piece_on_first_delimiter(text, delimiters, trim, keep_empty, [&](const std::string& p) {
        u64 v;
        if (string_to_uint64_str(p, &v)) out.push_back(v);
        return true;
    });
}

bool parse_uint64_ranges(std::vector<std::pair<u64, u64>>& out, const std::string& text, char list_delimiter,
                         char range_delimiter)
{
    out.clear();
    // "1-5, 9" with ',' and '-' gives (1,5) and (9,9), since a field without the range delimiter
    // is used for both ends. A half that fails to parse becomes 0, because string_to_uint64 zeroes
    // its output.
    return for_each_piece(text, list_delimiter, false, false, [&](std::string& field) {
        trim_string(field);
        size_t at = field.find(range_delimiter);
        std::string first = at == std::string::npos ? field : field.substr(0, at);
        std::string last = at == std::string::npos ? field : field.substr(at + 1);
        trim_string(first);
        trim_string(last);
        u64 a, b;
        string_to_uint64_str(first, &a);
        string_to_uint64_str(last, &b);
        out.push_back(std::make_pair(a, b));
        return true;
    });
}

bool parse_int64_words(const std::string& text, std::vector<i64>& out)
{
    out.clear();
    if (text.empty()) return false;
    for_each_word(text.c_str(), 0, true, [&](const std::string& w) {
        i64 v;
        if (parse_int64(w, &v)) out.push_back(v);
    });
    return !out.empty();
}

bool parse_int64_list(const std::string& text, std::vector<i64>& out, char delimiter)
{
    // Only the blank-delimiter path clears out. Other delimiters append to what out already holds,
    // and the result tells whether out is non-empty afterwards.
    if (delimiter == ' ') return parse_int64_words(text, out);
    for_each_piece(text, delimiter, false, false, [&](std::string& p) {
        trim_string(p);
        i64 v;
        if (parse_int64(p, &v)) out.push_back(v);
        return true;
    });
    return !out.empty();
}

// ---- number writers ----

bool int_to_string(i32 value, std::string& out)
{
    char buf[50];
    std::snprintf(buf, sizeof buf, "%d", value);
    out = buf;
    return true;
}

bool uint64_to_decimal(u64 value, std::string& out)
{
    char buf[50];
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value));
    out = buf;
    return true;
}

std::string format_number_text(const std::string& text, bool hex, u32 width)
{
    u64 v;
    // "NaN" marks text that string_to_uint64 refuses. "255" in hex with width 0 gives "0x00ff".
    if (!string_to_uint64_str(text, &v)) return "NaN";
    return uint64_to_string(v, hex, width);
}

double round_to_hundredths(double value)
{
    // The arithmetic is done in float, so only about 7 significant digits survive. Halves round
    // up: 1.006 gives 100.6 + 0.5, floored to 101, so 1.01, and -1.006 gives -1.01.
    float scaled = static_cast<float>(value) * 100.0f;
    scaled = std::floor(scaled + 0.5f);
    return static_cast<double>(scaled) / 100.0;
}

// The fraction is written with precision significant digits, and its leading "0" is cut so only
// ".digits" is appended: 3.25 with precision 3 gives "3" and then ".25".
std::string& double_to_text_prec(std::string& out, u32 precision, double value)
{
    out.clear();
    if (std::isnan(value)) {
        out = "nan";
        return out;
    }
    // The integer part is written as an unsigned number, so the sign is written apart from it
    // and parts beyond 64 bits are capped rather than converted out of range.
    if (value < 0) {
        out.push_back('-');
        value = -value;
    }
    double ip = 0;
    double fp = std::modf(value, &ip);
    u64 whole = ip >= 18446744073709551615.0 ? ~0ULL : static_cast<u64>(ip);
    out += std::to_string(whole);
    if (fp != 0) {
        std::ostringstream s;
        s.precision(static_cast<std::streamsize>(precision));
        s << fp;
        std::string f = s.str();
        size_t at = f.find("0.");
        out += at != std::string::npos ? f.substr(at + 1) : f;
    }
    return out;
}
