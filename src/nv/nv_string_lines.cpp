// Line endings: classifying, converting, marking and cutting buffers into lines and delimited items.
#include "nv/nv_string_lines.h"

#include "nv/nv_string_basic.h"

#include <cstring>

namespace {

// These constants are compared against both byte and 16-bit units.
const u32 CR = 0x0D;
const u32 LF = 0x0A;

// Units are copied out one at a time so that a buffer of any alignment can be read.
inline u32 unit_at(const u8* p, u64 i) { return p[i]; }
inline u32 unit_at(const u16* p, u64 i)
{
    u16 u;
    std::memcpy(&u, p + i, sizeof u);
    return u;
}

// One pair step of the classification; returns false when the answer is already "mixed".
inline bool note_kind(i32& kind, i32 seen)
{
    if (kind == seen) return true;
    if (kind != LINE_END_NONE) return false;
    kind = seen;
    return true;
}

template <typename T>
i32 classify(const T* buffer, u64 n)
{
    i32 kind = LINE_END_NONE;
    if (!buffer) return kind;
    u64 i = 0;
    // Pairs are tested before lone breaks, and the last unit is only ever seen as the second half
    // of a pair. So "a\n" classifies as NONE, while "\r\nx\n\r" gives CRLF, then LFCR, which is
    // MIXED.
    while (i + 1 < n) {
        u32 c = unit_at(buffer, i), next = unit_at(buffer, i + 1);
        if (c == CR && next == LF) {
            if (!note_kind(kind, LINE_END_CRLF)) return LINE_END_MIXED;
            i += 2;
        } else if (c == LF && next == CR) {
            if (!note_kind(kind, LINE_END_LFCR)) return LINE_END_MIXED;
            i += 2;
        } else if (c == LF) {
            if (!note_kind(kind, LINE_END_LF)) return LINE_END_MIXED;
            ++i;
        } else if (c == CR) {
            if (!note_kind(kind, LINE_END_CR)) return LINE_END_MIXED;
            ++i;
        } else {
            ++i;
        }
    }
    return kind;
}

template <typename S>
S& mark_breaks(S& text, const S& crlf, const S& lfcr, const S& lf, const S& cr)
{
    typedef typename S::value_type C;
    // A CR is marked alone only when the text has no LF at all; otherwise a lone CR is copied
    // unchanged.
    bool has_lf = text.find(static_cast<C>(LF)) != S::npos;
    bool has_cr = text.find(static_cast<C>(CR)) != S::npos;
    if (!has_lf && !has_cr) return text;
    S out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        C c = text[i];
        bool next_lf = i + 1 < text.size() && text[i + 1] == static_cast<C>(LF);
        bool next_cr = i + 1 < text.size() && text[i + 1] == static_cast<C>(CR);
        // The break characters are replaced by the markers, not kept beside them. "\n\r\n" becomes
        // "[LFCR][LF]", because LF followed by CR is taken as one pair first.
        if (has_lf && c == static_cast<C>(CR) && next_lf) {
            out += crlf;
            ++i;
        } else if (c == static_cast<C>(LF) && next_cr) {
            out += lfcr;
            ++i;
        } else if (c == static_cast<C>(LF)) {
            out += lf;
        } else if (!has_lf && c == static_cast<C>(CR)) {
            out += cr;
        } else {
            out.push_back(c);
        }
    }
    text.swap(out);
    return text;
}

void add_field(std::vector<std::string>& out, std::string field, bool trim)
{
    // field is taken by value, so trimming works on a copy. Fields that end up empty are dropped.
    if (trim) trim_string(field);
    if (!field.empty()) out.push_back(field);
}

}  // namespace

i32 line_ending_type(const u8* buffer, u32 len) { return classify(buffer, len); }

// The length is in bytes, so an odd trailing byte is ignored.
i32 line_ending_type_w(const u16* buffer, u32 byte_len) { return classify(buffer, byte_len / 2); }

bool lf_to_crlf(const u8* buffer, u32 len, std::string& out)
{
    // Only a buffer classified as pure LF is converted. Otherwise the result is false and out is
    // left untouched.
    if (line_ending_type(buffer, len) != LINE_END_LF) return false;
    out.clear();
    out.reserve(static_cast<size_t>(len) + len / 8);
    for (u32 i = 0; i < len; ++i) {
        if (buffer[i] == LF) out.push_back('\r');
        out.push_back(static_cast<char>(buffer[i]));
    }
    return true;
}

std::string& mark_line_breaks(std::string& text)
{
    return mark_breaks<std::string>(text, "[CRLF]", "[LFCR]", "[LF]", "[CR]");
}

std::wstring& mark_line_breaks_w(std::wstring& text)
{
    return mark_breaks<std::wstring>(text, L"[CRLF]", L"[LFCR]", L"[LF]", L"[CR]");
}

std::string& escape_control_chars(std::string& text)
{
    auto is_control = [](char c) { return static_cast<u8>(c) < 0x20 || static_cast<u8>(c) == 0x7F; };
    size_t i = 0;
    while (i < text.size() && !is_control(text[i])) ++i;
    if (i == text.size()) return text;
    // Line breaks are marked first, so LF never reaches the hex branch. A lone CR left in a text
    // that has LF becomes "[CR]", and a tab becomes "<0x09>".
    mark_line_breaks(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (!is_control(c)) {
            out.push_back(c);
        } else if (c == '\r') {
            out += "[CR]";
        } else {
            static const char digits[] = "0123456789abcdef";
            const u8 b = static_cast<u8>(c);
            out += "<0x";
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
            out.push_back('>');
        }
    }
    text.swap(out);
    return text;
}

// The parameter is a copy, so the caller's string is not changed.
std::string escaped_control_chars(std::string text) { return escape_control_chars(text); }

bool next_line_w(const u16** cursor, u32* remaining)
{
    // The cursor is moved just past the first line end, and remaining counts the units left. When
    // there is no line end, the result is false and both are left untouched.
    if (!cursor || !*cursor || !remaining) return false;
    const u16* p = *cursor;
    u32 n = *remaining;
    for (u32 i = 0; i < n;) {
        u32 c = unit_at(p, i);
        if (c == CR) {
            if (i + 1 < n && unit_at(p, i + 1) == LF) {
                *cursor = p + i + 2;
                *remaining = n - (i + 2);
                return true;
            }
            i += 2;  // a lone CR takes the unit after it along
        } else if (c == LF) {
            *cursor = p + i + 1;
            *remaining = n - (i + 1);
            return true;
        } else {
            ++i;
        }
    }
    return false;
}

i32 split_buffer(const u8* buffer, i32 len, char delimiter, std::vector<std::string>& out, u32* count, bool trim)
{
    // Fields are appended to out without clearing it. count is the number of delimiters, not
    // fields, so "a,,b" gives {a,b} with count 2.
    if (!buffer || len <= 0) return 0;
    u32 delimiters = 0;
    const char* p = reinterpret_cast<const char*>(buffer);
    i32 start = 0;
    for (i32 i = 0; i < len; ++i) {
        if (p[i] != delimiter) continue;
        ++delimiters;
        add_field(out, std::string(p + start, static_cast<size_t>(i - start)), trim);
        start = i + 1;
    }
    add_field(out, std::string(p + start, static_cast<size_t>(len - start)), trim);
    if (count) *count = delimiters;
    return len;
}

i32 split_utf16_buffer(const u16* buffer, i32 byte_len, u16 delimiter, std::vector<std::string>& out, bool trim)
{
    if (!buffer || byte_len <= 0) return 0;
    i32 units = byte_len / 2;
    std::string field;
    for (i32 i = 0; i < units; ++i) {
        u32 u = unit_at(buffer, static_cast<u64>(i));
        if (u == delimiter) {
            add_field(out, field, trim);
            field.clear();
        } else {
            // Only the low byte of each unit is kept, so units above 0xFF lose their high byte.
            field.push_back(static_cast<char>(u & 0xFF));
        }
    }
    add_field(out, field, trim);
    return units * 2;
}

bool split_buffer_lines(u32* consumed, std::vector<std::string>& lines, const u8* buffer, u32 len, bool trim,
                        bool skip_empty)
{
    // An empty or null buffer returns false without clearing lines or setting consumed.
    if (len == 0 || !buffer) return false;
    lines.clear();
    u32 tail = 0;
    u32 start = 0;
    for (u32 i = 0; i < len; ++i) {
        if (buffer[i] != LF) continue;
        // All leading CRs and one CR before the LF are cut. Text after the last LF is not
        // returned, so "ab\r\ncd" gives {"ab"} with consumed 4, leaving "cd" for the caller.
        u32 from = start;
        while (from < i && buffer[from] == CR) ++from;
        u32 to = i;
        if (to > from && buffer[to - 1] == CR) --to;
        std::string line(reinterpret_cast<const char*>(buffer) + from, to - from);
        if (trim) trim_string(line);
        if (!(skip_empty && line.empty())) lines.push_back(line);
        start = i + 1;
        tail = start;
    }
    if (consumed) *consumed = tail;
    return !lines.empty();
}

bool lines_of_vector(const std::vector<u8>& buffer, std::vector<std::string>& lines)
{
    lines.clear();
    // Each line is moved into the vector, since the callback's string is reassigned for the next
    // line anyway.
    return for_each_vector_line(buffer, [&](std::string& line) { lines.push_back(std::move(line)); });
}

void split_nul_separated(const char* buffer, std::vector<std::string>& out, i32 len)
{
    // A len of 0, or below -1, does nothing. With -1 the length comes from strlen, so the text
    // holds no NUL and gives a single item.
    if (!buffer || len == 0 || len < -1) return;
    size_t n = len == -1 ? std::strlen(buffer) : static_cast<size_t>(len);
    size_t pos = 0;
    while (pos < n) {
        const void* z = std::memchr(buffer + pos, 0, n - pos);
        size_t end = z ? static_cast<size_t>(static_cast<const char*>(z) - buffer) : n;
        out.emplace_back(buffer + pos, end - pos);
        // Adjacent NULs give empty items, but a NUL at the very end adds none; "a\0\0b" with len 4
        // gives {"a","","b"}. Items are appended to out.
        pos = end + 1;
    }
}
