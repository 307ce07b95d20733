// Fuzzes the text and number readers that see bytes from files and command lines.
#include "nv/nv_number.h"
#include "nv/nv_path.h"
#include "nv/nv_string.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs longer than 0x100000 bytes are cut to their first 0x100000, so `n` fits in u32 and in
    // the i32 casts passed to the readers below.
    const u32 n = static_cast<u32>(size > 0x100000 ? 0x100000 : size);
    const std::string text(reinterpret_cast<const char*>(data), n);
    std::vector<std::string> lines;
    std::vector<std::wstring> wlines;
    std::string out;

    u32 used = 0;
    read_prefixed_string_list(lines, data, n);
    read_prefixed_string(out, data, n);
    split_buffer_lines(&used, lines, data, n, true, true);
    // lines_of_vector takes a vector, so the same first `n` bytes are copied into a temporary one.
    lines_of_vector(std::vector<u8>(data, data + n), lines);
    split_text_lines(data, n, lines);
    split_text_lines_w(data, n, wlines);
    line_ending_type(data, n);
    std::vector<u16> units(n / 2);
    // Each unit is built little-endian from a byte pair; for example, bytes 0x41 0x00 give unit
    // 0x0041. An odd final byte has no pair and is left out, because `units` holds n / 2 entries.
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<u16>(data[2 * i] | data[2 * i + 1] << 8);
    const u16* cursor = units.data();
    u32 left = static_cast<u32>(units.size());
    // The loop has no body. It ends when `left` reaches 0 or when next_line_w returns false, so it
    // stops only through the call's own changes to `cursor` and `left`.
    while (left && next_line_w(&cursor, &left)) {
    }
    // The length is given in bytes, which is twice the unit count.
    split_utf16_buffer(units.data(), static_cast<i32>(units.size() * 2), ';', lines, true);
    split_nul_separated(text.data(), lines, static_cast<i32>(n));
    split_string_quoted(text, ' ', lines, true, true);
    split_words(text, lines);
    percent_decode(out, text, '+', "plus");
    std::vector<std::string> keys, values;
    parse_url_query(keys, values, text);
    std::string copy = text;
    mark_line_breaks(copy);
    // Escaped text holds no control character and does not change when escaped again.
    std::string shown = text;
    escape_control_chars(shown);
    // A byte counts as a control character here when it is below 0x20 or exactly 0x7F. Bytes at
    // 0x80 and above pass the check.
    for (char c : shown)
        if (static_cast<u8>(c) < 0x20 || static_cast<u8>(c) == 0x7F) __builtin_trap();
    if (escaped_control_chars(shown) != shown) __builtin_trap();
    hex_dump_append(out, data, static_cast<i32>(n), true);
    collect_tags(data, static_cast<i32>(n), lines);
    sanitize_identifier(out, text);
    qp_soft_wrap(out, text);
    drop_escape_marks(out, text);

    u32 v32;
    u64 v64;
    i64 i64v;
    // The number and range readers all get the same text, and their results are never checked:
    // only that each call returns.
    parse_uint32_str(text, &v32);
    string_to_uint32_str(text, &v32);
    string_to_uint64_str(text, &v64);
    parse_int64(text, &i64v);
    std::vector<u8> bytes;
    parse_byte_list(bytes, text, ',', false);
    std::vector<std::pair<u64, u64>> ranges;
    parse_uint64_ranges(ranges, text, ',', '-');

    std::string dir, name;
    split_path(text, dir, name);
    // Each byte is widened to one wchar_t with no UTF-8 decoding, so a multi-byte sequence becomes
    // several wide characters.
    std::wstring wpath(text.begin(), text.end());
    // The two flags come from the low bits of the input length, so all four combinations are
    // reached across inputs.
    strip_long_path_prefix_w(wpath, n & 1, n & 2);
    return 0;
}
