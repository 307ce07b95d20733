// Text helpers that lean on the UTF-16 and printable-string layers: wide lines and buffer string reports.
#include "nv/nv_string_lines.h"

#include "nv/nv_search.h"
#include "nv/nv_string_basic.h"
#include "nv/nv_utf16.h"
#include "nv/unicode.h"

#include <algorithm>
#include <cstring>
#include <iomanip>

bool split_text_lines_w(const u8* buffer, u32 length, std::vector<std::wstring>& lines)
{
    lines.clear();
    if (!buffer || length < 2) return false;
    // The buffer is treated as single-byte text when none of its first two bytes, or first four
    // when there are four, is zero. Example: "ab\r\n" goes the narrow way and "a\0b\0" the wide
    // way.
    bool single_byte = buffer[0] != 0 && buffer[1] != 0 && (length < 4 || (buffer[2] != 0 && buffer[3] != 0));
    if (single_byte) {
        std::vector<std::string> narrow;
        // The narrow path's lines are widened from UTF-8, and its result is passed on as it is.
        bool ok = split_text_lines(buffer, length, narrow);
        utf8_list_to_wide(lines, narrow);
        return ok;
    }
    // Wide text is UTF-16LE: 16-bit units, surrogate pairs joined.
    std::vector<u16> units(length / 2);
    if (!units.empty()) std::memcpy(units.data(), buffer, units.size() * 2);
    // The probe is given as twice the unit count, for at most the first 1024 units.
    u32 probe = static_cast<u32>(std::min<size_t>(units.size(), 1024)) * 2;
    i32 kind = line_ending_type_w(units.data(), probe);
    wchar_t sep;
    switch (kind) {
    case LINE_END_CRLF:
    case LINE_END_LF:
        sep = L'\n';
        break;
    case LINE_END_CR:
    case LINE_END_LFCR:
        sep = L'\r';
        break;
    default:
        return false;
    }
    std::wstring text;
    // If UTF-16 decoding fails, each unit is widened on its own, so the text still splits.
    if (!utf16le_to_wide(text, units)) {
        text.clear();
        for (u16 u : units) text.push_back(static_cast<wchar_t>(u));
    }
    // As in the narrow splitter, the LF of each LF CR pair becomes a blank and lines are cut at
    // CR.
    if (kind == LINE_END_LFCR) std::replace(text.begin(), text.end(), L'\n', L' ');
    if (text.size() > 0x7FFFFFFFu) text.resize(0x7FFFFFFF);
    u32 count = 0;
    split_wide_text(text.data(), static_cast<i32>(text.size()), sep, lines, &count, false);
    for (std::wstring& line : lines) trim_wstring(line);
    return !lines.empty();
}

bool output_buffer_strings(std::ostream& os, const u8* buffer, u32 length, bool as_strings, u32 minimum,
                           const std::string& separator)
{
    if (!buffer || length == 0) return false;
    if (!as_strings) {
        // The stream is left in hex with fill '0' after the dump. Bytes are written as two
        // lower-case digits with spaces between, as in "0a ff".
        os << std::right << std::hex << std::setfill('0');
        for (u32 i = 0; i < length; ++i) {
            if (i) os << ' ';
            os << std::setw(2) << static_cast<u32>(buffer[i]);
        }
        return true;
    }
    // In string mode, a buffer shorter than minimum gives false before any scan.
    if (length < minimum) return false;
    i32 len = length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(length);
    i32 min = minimum > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(minimum);
    std::vector<std::string> ascii, wide;
    std::vector<u64> ascii_at, wide_at;
    extract_ascii_strings(buffer, len, min, ascii, ascii_at, false, false);
    extract_unicode_strings(buffer, static_cast<u32>(len), min, wide, wide_at, false, false);
    if (ascii.empty() && wide.empty()) return false;
    // Merge by offset; at equal offsets the ASCII string comes first.
    size_t a = 0, w = 0;
    bool first = true;
    while (a < ascii.size() || w < wide.size()) {
        u64 at_a = a < ascii_at.size() ? ascii_at[a] : 0;
        u64 at_w = w < wide_at.size() ? wide_at[w] : 0;
        // Once the wide list is used up, only ASCII strings remain. Example: ASCII at 0 and 40 and
        // wide at 40 write ASCII 0, ASCII 40, wide 40.
        bool take_ascii = w >= wide.size() || (a < ascii.size() && at_a <= at_w);
        if (!first) os << separator;
        first = false;
        os << (take_ascii ? ascii[a++] : wide[w++]);
    }
    return true;
}
