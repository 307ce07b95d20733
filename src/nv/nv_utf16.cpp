// UTF-16 text buffers: string lists, lines, the counted string, buffer-to-text conversions and GUID text.
#include "nv/nv_utf16.h"

#include "nv/nv_path.h"
#include "nv/nv_string_basic.h"
#include "nv/unicode.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Unit i of little-endian UTF-16 at any alignment.
inline u16 unit_at(const void* base, u64 i)
{
    // The bytes are combined low first, so the value is the same on any host byte order and no u16
    // pointer is formed from a possibly odd address.
    const u8* p = static_cast<const u8*>(base) + 2 * i;
    return static_cast<u16>(p[0] | (p[1] << 8));
}

const u64 kTerminatedMaxUnits = 500;

// For the "ended by a 0 unit" length of a multi-string: the index of the first 0 unit among the first 513
// units, 0 when there is none.
u64 first_zero_limit(const void* buf)
{
    // Example: the units 'a', 'b', 0 give a limit of 2, so reading stops at that 0 unit. A first
    // unit of 0, or no 0 unit among the 513, gives 0 and nothing is read.
    for (u64 i = 0; i < 513; ++i)
        if (unit_at(buf, i) == 0) return i;
    return 0;
}

// Reads the strings of a NUL-separated list; `after_string` decides what follows each string's 0 unit.
template <typename AfterString>
void read_multistring(const void* buf, u64 limit, std::vector<std::wstring>& out, AfterString after_string)
{
    u64 i = 0;
    while (i < limit) {
        std::wstring s;
        while (i < limit) {
            const u16 u = unit_at(buf, i);
            if (u == 0) break;
            s.push_back(static_cast<wchar_t>(u));
            ++i;
        }
        // A 0 unit right at i still pushes an empty string, but a last string ending exactly at
        // limit adds no empty one after it; limit 0 gives an empty list.
        out.push_back(s);
        if (i < limit) ++i;  // the 0 unit that ended the string
        if (!after_string(i)) break;
    }
}

std::wstring widen_units(const void* base, u64 from, u64 to)
{
    std::wstring w;
    w.reserve(static_cast<size_t>(to - from));
    for (u64 k = from; k < to; ++k) w.push_back(static_cast<wchar_t>(unit_at(base, k)));
    return w;
}

bool decode_units(std::wstring& out, const void* base, u64 from, u64 to)
{
    const u8* p = static_cast<const u8*>(base);
    std::vector<u8> bytes(p + 2 * from, p + 2 * to);
    return utf16le_to_wide(out, bytes);
}

}  // namespace

bool utf16_multistring_to_vector(std::vector<std::wstring>& out, const void* buf, u32 byte_len)
{
    out.clear();
    if (!buf || byte_len == 0) return false;
    // 0xFFFFFFFF selects the scan for a 0 unit; any other length is halved, so an odd last byte is
    // ignored.
    const u64 limit = byte_len == 0xFFFFFFFFu ? first_zero_limit(buf) : byte_len / 2;
    // Every 0 unit closes a string, so 'a', 0, 0, 'b' gives "a", "", "b".
    read_multistring(buf, limit, out, [](u64) { return true; });
    return !out.empty();
}

void utf16_multistring_to_vector_ex(const void* buf, std::vector<std::wstring>& out, i32 byte_len,
                                    bool stop_at_double_nul)
{
    out.clear();
    if (!buf || byte_len == 0 || byte_len < -1) return;
    const u64 limit = byte_len == -1 ? first_zero_limit(buf) : static_cast<u64>(byte_len) / 2;
    // With stop_at_double_nul, a 0 unit right after a terminator ends the list, so 'a', 0, 0, 'b'
    // gives only "a". Otherwise runs of 0 units are skipped and the same input gives "a", "b".
    read_multistring(buf, limit, out, [&](u64& i) {
        if (stop_at_double_nul) return !(i < limit && unit_at(buf, i) == 0);
        while (i < limit && unit_at(buf, i) == 0) ++i;
        return true;
    });
}

void wstrings_to_utf16_multistring(const std::vector<std::wstring>& list, std::vector<u8>& out)
{
    out.clear();
    if (list.empty()) return;
    // Each wchar_t is cut to its low 16 bits and written low byte first. Each string is followed
    // by a 0 unit and the list by one more, so {"A"} becomes 41 00 00 00 00 00.
    for (const std::wstring& s : list) {
        for (wchar_t c : s) {
            const u32 v = static_cast<u32>(c);
            out.push_back(static_cast<u8>(v & 0xFF));
            out.push_back(static_cast<u8>((v >> 8) & 0xFF));
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
}

i32 split_wide_text(const wchar_t* text, i32 n, wchar_t sep, std::vector<std::wstring>& out, u32* count, bool trim)
{
    // Exactly n characters are read, embedded 0 included; out is appended to rather than cleared,
    // and n is returned.
    if (!text || n <= 0) return 0;
    u32 seps = 0;
    std::wstring item;
    // Items that are empty after the optional trim are dropped, while count still counts every
    // separator: "a,,b" split at ',' adds "a" and "b" and sets count to 2.
    auto close_item = [&]() {
        if (trim) trim_wstring(item);
        if (!item.empty()) out.push_back(item);
        item.clear();
    };
    for (i32 i = 0; i < n; ++i) {
        if (text[i] == sep) {
            ++seps;
            close_item();
        } else {
            item.push_back(text[i]);
        }
    }
    close_item();
    if (count) *count = seps;
    return n;
}

bool utf16_lines(const std::vector<u16>& text, std::vector<std::wstring>& out)
{
    out.clear();
    if (text.empty()) return false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only LF ends a line, so text after the last LF is not returned: a, LF, b gives only "a".
        if (text[i] != 0x0A) continue;
        // CR units at the start of a line are skipped; the rest, up to the LF, is trimmed with
        // trim_wstring.
        size_t s = start;
        while (s < i && text[s] == 0x0D) ++s;
        std::wstring line(text.begin() + static_cast<std::ptrdiff_t>(s), text.begin() + static_cast<std::ptrdiff_t>(i));
        trim_wstring(line);
        out.push_back(line);
        start = i + 1;
    }
    return !out.empty();
}

std::string& read_utf16_line(std::string& out, const u16** cursor, u32* remaining, bool continuation)
{
    out.clear();
    if (!cursor || !*cursor || !remaining) return out;
    const void* base = *cursor;
    const u64 rem = *remaining;
    std::wstring kept;
    u64 i = 0;
    bool ended = false;
    auto is_eol = [&](u64 k) {
        const u16 u = unit_at(base, k);
        return u == 0x0D || u == 0x0A;
    };
    // Consumes a CR, an LF or a CR LF pair at i.
    auto skip_eol = [&]() {
        const u16 u = unit_at(base, i++);
        // A CR is paired with a following LF only when that LF lies within remaining; a CR as the
        // last unit ends the line on its own.
        if (u == 0x0D && i < rem && unit_at(base, i) == 0x0A) ++i;
    };
    while (i < rem) {
        if (is_eol(i)) {
            skip_eol();
            ended = true;
            break;
        }
        const u16 u = unit_at(base, i);
        // A backslash directly before a line end joins the lines: a, b, backslash, CR, LF, c, d,
        // LF reads "abcd" and moves the cursor 8 units. A backslash as the last unit stays as
        // text.
        if (u == '\\' && continuation && i + 1 < rem && is_eol(i + 1)) {
            ++i;
            skip_eol();
            continue;
        }
        kept.push_back(static_cast<wchar_t>(u));
        ++i;
    }
    out = wide_to_utf8(kept);
    // An unfinished line leaves the cursor alone so the caller can add data and read it again whole.
    if (ended) {
        *cursor += i;
        *remaining -= static_cast<u32>(i);
    }
    return out;
}

bool buffer_to_lines(std::vector<std::string>& out, const u8* buf, u32 len, bool trim, bool skip_empty)
{
    out.clear();
    if (!buf || len < 2) return false;
    // A 0 among the first two bytes, or among bytes 2 and 3 when there are four, marks UTF-16: the
    // bytes 41 00 42 00 are read as wide, while 41 42 0D 0A are read as narrow.
    const bool wide = buf[0] == 0 || buf[1] == 0 || (len >= 4 && (buf[2] == 0 || buf[3] == 0));
    if (!wide) {
        u32 start = 0;
        for (u32 i = 0; i < len; ++i) {
            const u8 c = buf[i];
            // In narrow text a 0 byte ends a line as LF does and also ends the scan; text after
            // the last LF or 0 is not returned.
            if (c != 0x0A && c != 0) continue;
            u32 end = i;
            // The CR before an LF is dropped only when another byte precedes it on the line, so a
            // line that is a lone CR keeps it and counts as non-empty.
            if (c == 0x0A && end - start > 1 && buf[end - 1] == 0x0D) --end;
            std::string line(reinterpret_cast<const char*>(buf) + start, end - start);
            // Trimming applies only to non-empty lines, so a line trimmed down to nothing is kept
            // even with skip_empty.
            if (line.empty()) {
                if (!skip_empty) out.push_back(line);
            } else {
                if (trim) trim_string(line);
                out.push_back(line);
            }
            start = i + 1;
            if (c == 0) break;
        }
        return !out.empty();
    }
    // The wide branch halves len and ignores an odd last byte; only LF ends a line here, and 0
    // units stay in the line as characters.
    const u64 units = len / 2;
    u64 start = 0;
    for (u64 i = 0; i < units; ++i) {
        if (unit_at(buf, i) != 0x0A) continue;
        u64 end = i;
        if (end - start > 1 && unit_at(buf, end - 1) == 0x0D) --end;
        std::wstring line = widen_units(buf, start, end);
        if (line.empty()) {
            if (!skip_empty) out.emplace_back();
        } else {
            if (trim) trim_wstring(line);
            out.push_back(wide_to_utf8(line));
        }
        start = i + 1;
    }
    return !out.empty();
}

namespace {
template <typename It>
void crlf_units(std::vector<u16>& out, It first, It last)
{
    for (; first != last; ++first) {
        // Each LF becomes CR LF and every other value is cut to 16 bits, so a CR LF already
        // present becomes CR CR LF.
        if (*first == '\n') {
            out.push_back(0x0D);
            out.push_back(0x0A);
        } else {
            out.push_back(static_cast<u16>(*first));
        }
    }
}

// Narrow characters are signed here: 0x80..0xFF widen to 0xFF80..0xFFFF.
struct signed_char_iter {
    const char* p;
    bool operator!=(const signed_char_iter& o) const { return p != o.p; }
    signed_char_iter& operator++() { ++p; return *this; }
    i32 operator*() const { return static_cast<i32>(static_cast<signed char>(*p)); }
};
}  // namespace

const u16* to_utf16_crlf(std::vector<u16>& out, const char* text)
{
    out.clear();
    if (!text || !*text) return nullptr;
    return to_utf16_crlf(out, std::string(text));
}

const u16* to_utf16_crlf(std::vector<u16>& out, const std::string& text)
{
    out.clear();
    if (text.empty()) return nullptr;
    const char* p = text.data();
    crlf_units(out, signed_char_iter{p}, signed_char_iter{p + text.size()});
    // The narrow forms end out with a 0 unit; the returned pointer is out.data() and lasts only
    // until out changes.
    out.push_back(0);
    return out.data();
}

const u16* to_utf16_crlf_w(std::vector<u16>& out, const wchar_t* text)
{
    out.clear();
    if (!text) return nullptr;
    return to_utf16_crlf_w(out, std::wstring(text));
}

const u16* to_utf16_crlf_w(std::vector<u16>& out, const std::wstring& text)
{
    out.clear();
    for (wchar_t c : text) {
        if (c == L'\n') {
            out.push_back(0x0D);
            out.push_back(0x0A);
        } else {
            out.push_back(static_cast<u16>(static_cast<u32>(c) & 0xFFFF));
        }
    }
    // Unlike the narrow forms, no 0 unit is appended, and empty text returns nullptr.
    return out.empty() ? nullptr : out.data();
}

bool trim_trailing_zero_units(std::vector<u16>& v)
{
    while (!v.empty() && v.back() == 0) v.pop_back();
    return true;
}

i32 escape_units(std::vector<u16>& text, const std::wstring& chars)
{
    std::vector<u16> result;
    result.reserve(text.size());
    i32 inserted = 0;
    for (u16 u : text) {
        for (wchar_t c : chars) {
            // Each unit equal to any character of chars gets one backslash before it: "a.b" with
            // chars "." becomes a, backslash, ., b, and 1 is returned. Characters above 0xFFFF in
            // chars never match.
            if (static_cast<u32>(c) == u) {
                result.push_back('\\');
                ++inserted;
                break;
            }
        }
        result.push_back(u);
    }
    text.swap(result);
    return inserted;
}

bool find_after_w(u64* pos, const std::wstring& text, u64 from, const wchar_t* needle)
{
    if (!pos || !needle || from >= text.size()) return false;
    // On success pos is one past the match: "key=val" with needle "=" from 0 finds 3 and sets pos
    // to 4.
    const size_t at = text.find(needle, static_cast<size_t>(from));
    if (at == std::wstring::npos) return false;
    *pos = at + std::wcslen(needle);
    return true;
}

// Byte lengths are 16-bit and even: at most 65534 bytes, 32767 units.
static const u32 kMaxCountedBytes = 0xFFFE;

static u16 clamp_bytes(i32 v)
{
    if (v <= 0) return 0;
    // Values up to 0 become 0, values above 0xFFFE become 0xFFFE, and all others lose their low
    // bit: 7 gives 6, 70000 gives 65534.
    return static_cast<u16>(static_cast<u32>(v) > kMaxCountedBytes ? kMaxCountedBytes : (static_cast<u32>(v) & ~1u));
}

_UNICODE_STRING_EX::_UNICODE_STRING_EX(u16 max_chars) : Length(0), MaximumLength(0), Buffer(nullptr), owns(false)
{
    if (max_chars == 0) return;
    // The capacity is capped at 32767 units so that MaximumLength, in bytes, fits 16 bits; a
    // failed allocation leaves an empty string that owns nothing.
    const u32 units = max_chars > kMaxCountedBytes / 2 ? kMaxCountedBytes / 2 : max_chars;
    Buffer = new (std::nothrow) u16[units];
    if (!Buffer) return;
    owns = true;
    Buffer[0] = 0;
    MaximumLength = static_cast<u16>(units * 2);
}

_UNICODE_STRING_EX::_UNICODE_STRING_EX(u16* buffer, i32 max_bytes)
    : Length(0), MaximumLength(buffer ? clamp_bytes(max_bytes) : 0), Buffer(buffer), owns(false)
{
    if (Buffer && MaximumLength >= 2) Buffer[0] = 0;
}

_UNICODE_STRING_EX::_UNICODE_STRING_EX(u16* buffer, i32 length, i32 max_bytes)
    : Length(0), MaximumLength(buffer ? clamp_bytes(max_bytes) : 0), Buffer(buffer), owns(false)
{
    const u16 len = clamp_bytes(length);
    Length = len > MaximumLength ? MaximumLength : len;
}

_UNICODE_STRING_EX::~_UNICODE_STRING_EX()
{
    if (owns) delete[] Buffer;
}

void _UNICODE_STRING_EX::clear()
{
    Length = 0;
    // An owned buffer is kept and zeroed over its whole capacity; a borrowed one is let go, so
    // later appends to it do nothing.
    if (owns) {
        if (Buffer) std::memset(Buffer, 0, MaximumLength);
    } else {
        Buffer = nullptr;
        MaximumLength = 0;
    }
}

template <typename Ch>
_UNICODE_STRING_EX& _UNICODE_STRING_EX::append_units(const Ch* text)
{
    if (!text) return *this;
    u64 n = 0;
    while (text[n]) ++n;
    const u64 need = (n + 1) * 2;
    // need is the new units plus a terminator, in bytes. Example: with Length 4 and MaximumLength
    // 8, appending "abc" needs 8 but has 4, so an owned buffer grows to 12 bytes and Length
    // becomes 10.
    if (!Buffer || static_cast<u64>(MaximumLength - Length) < need) {
        // Borrowed buffers never grow: text that does not fit is dropped whole rather than cut.
        if (!owns || !Buffer) return *this;
        const u64 grown = Length + need;
        if (grown > kMaxCountedBytes) return *this;  // would not fit the 16-bit lengths
        u16* bigger = new (std::nothrow) u16[grown / 2];
        if (!bigger) return *this;
        std::memcpy(bigger, Buffer, Length);
        delete[] Buffer;
        Buffer = bigger;
        MaximumLength = static_cast<u16>(grown);
    }
    u16* dst = Buffer + Length / 2;
    for (u64 i = 0; i < n; ++i) {
        if (sizeof(Ch) == 1)
            dst[i] = static_cast<u16>(static_cast<signed char>(text[i]));
        else
            dst[i] = static_cast<u16>(static_cast<u32>(text[i]) & 0xFFFF);
    }
    dst[n] = 0;
    Length = static_cast<u16>(Length + 2 * n);
    return *this;
}

_UNICODE_STRING_EX& _UNICODE_STRING_EX::append(const char* text) { return append_units(text); }

_UNICODE_STRING_EX& _UNICODE_STRING_EX::append(const wchar_t* text) { return append_units(text); }

i32 utf16_to_wide(const void* text, std::wstring& out, i32 byte_length)
{
    out.clear();
    if (!text || byte_length == 0 || byte_length < -1) return 0;
    // A length of -1 reads at most 500 units, and a known length is halved; reading also stops at
    // the first 0 unit.
    const u64 limit = byte_length == -1 ? kTerminatedMaxUnits : static_cast<u64>(byte_length) / 2;
    u64 taken = 0;
    while (taken < limit && unit_at(text, taken) != 0) ++taken;
    // Text that is not valid UTF-16 is still shown, one character per unit.
    if (!decode_units(out, text, 0, taken)) out = widen_units(text, 0, taken);
    // Returns the bytes of text read, without the terminator: "hi" followed by 0 gives 4.
    return static_cast<i32>(2 * taken);
}

i32 utf16_to_utf8(const void* text, std::string& out, i32 byte_length, bool count_terminator)
{
    out.clear();
    std::wstring w;
    i32 used = utf16_to_wide(text, w, byte_length);
    if (!w.empty()) wide_to_utf8_into(out, w);
    // The two terminator bytes are counted only when text was read, the length is known, and those
    // bytes lie within it: "hi", 0 with byte_length 6 gives 4 + 2 = 6.
    if (count_terminator && used != 0 && byte_length != -1 && static_cast<i64>(used) + 2 <= byte_length) used += 2;
    return used;
}

void utf16_to_utf8_len(const void* text, std::string& out, u32* used, i32 byte_length)
{
    out.clear();
    if (used) *used = 0;
    const i32 n = utf16_to_utf8(text, out, byte_length, false);
    if (used) *used = static_cast<u32>(n);
}

std::string& utf16z_to_utf8(const void* text, std::string& out)
{
    utf16_to_utf8(text, out, -1, true);
    return out;
}

std::string utf16z_to_utf8(const void* text)
{
    std::string out;
    utf16_to_utf8(text, out, -1, true);
    return out;
}

i32 split_path_utf16(const void* path, std::wstring& directory, std::wstring& name)
{
    if (!path) return 0;
    std::wstring w;
    utf16_to_wide(path, w, -1);
    return split_path_w(w, directory, name) ? 1 : 0;
}

i32 utf16_list_to_wide(const void* buffer, std::vector<std::wstring>& out, i32 byte_length)
{
    out.clear();
    if (!buffer || byte_length <= 0) return 0;
    const u64 units = static_cast<u64>(byte_length) / 2;
    std::vector<std::wstring> raw;
    bool any_failed = false;
    u64 start = 0;
    // i runs up to units inclusive so that a last run without a 0 unit is still closed; empty runs
    // between adjacent 0 units add nothing.
    for (u64 i = 0; i <= units; ++i) {
        if (i < units && unit_at(buffer, i) != 0) continue;
        if (i > start) {
            std::wstring w;
            // A run that fails to decode, or decodes to nothing, is left out of out when any other
            // run decodes; raw keeps every run, one unit per character, for the fallback.
            if (decode_units(w, buffer, start, i) && !w.empty())
                out.push_back(w);
            else
                any_failed = true;
            raw.push_back(widen_units(buffer, start, i));
        }
        start = i + 1;
    }
    // When no run decodes at all, the list is still shown with each unit as one character.
    if (out.empty() && any_failed) out.swap(raw);
    return static_cast<i32>(2 * units);
}

const u16* format_to_utf16(std::vector<u16>& out, const char* format, ...)
{
    out.clear();
    if (!format) return nullptr;
    char small[30];
    va_list args;
    va_start(args, format);
    va_list again;
    // The copy is needed because the first vsnprintf consumes args; it drives the second pass when
    // the text does not fit the 30-byte buffer.
    va_copy(again, args);
    const int len = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    const u16* result = nullptr;
    if (len > 0) {
        if (static_cast<size_t>(len) < sizeof small) {
            result = to_utf16_crlf(out, std::string(small, static_cast<size_t>(len)));
        } else {
            std::unique_ptr<char[]> big(new (std::nothrow) char[static_cast<size_t>(len) + 10]);
            if (big) {
                std::vsnprintf(big.get(), static_cast<size_t>(len) + 10, format, again);
                try {
                    // to_utf16_crlf turns LF into CR LF and ends out with a 0 unit; an exception
                    // while building the text clears out and returns nullptr.
                    result = to_utf16_crlf(out, std::string(big.get(), static_cast<size_t>(len)));
                } catch (...) {
                    out.clear();
                    result = nullptr;
                }
            }
        }
    }
    va_end(again);
    return result;
}

bool format_guid(std::string& out, const GUID* guid)
{
    out.clear();
    if (!guid) return false;
    char text[40];
    // Data1 to Data3 are printed as numbers, so the host byte order of the struct does not change
    // the text, which is always 36 characters long.
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid->Data1, guid->Data2,
                  guid->Data3, guid->Data4[0], guid->Data4[1], guid->Data4[2], guid->Data4[3], guid->Data4[4],
                  guid->Data4[5], guid->Data4[6], guid->Data4[7]);
    out.assign(text);
    return true;
}

std::string guid_to_string(const GUID* guid)
{
    std::string out;
    format_guid(out, guid);
    return out;
}

std::string& guid_to_string(std::string& out, const GUID* guid)
{
    format_guid(out, guid);
    return out;
}

bool guid_to_cstr(char* buffer, size_t capacity, const GUID* guid)
{
    // 37 bytes hold the 36 characters and a 0; with 42 or more, a blank and four tag characters
    // follow the text.
    if (!buffer || capacity < 37 || !guid) return false;
    std::string text;
    format_guid(text, guid);
    std::memcpy(buffer, text.data(), 36);
    if (capacity < 42) {
        buffer[36] = 0;
        return true;
    }
    u8 tag[4];
    // The tag is the first four bytes of the GUID as stored in memory, which are Data1's bytes in
    // host order; bytes from '0' to 'z' show as themselves and all others as '.'.
    std::memcpy(tag, guid, 4);
    buffer[36] = ' ';
    for (int i = 0; i < 4; ++i) buffer[37 + i] = (tag[i] >= 48 && tag[i] <= 122) ? static_cast<char>(tag[i]) : '.';
    buffer[41] = 0;
    return true;
}
