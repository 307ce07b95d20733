// Fuzzes the text editing, searching and splitting helpers that the first text target leaves out.
#include "nv/nv_number.h"
#include "nv/nv_path.h"
#include "nv/nv_search.h"
#include "nv/nv_string.h"

#include <cstring>
#include <set>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Input is capped at 64 KiB.
    const u32 n = static_cast<u32>(size > 0x10000 ? 0x10000 : size);
    const std::string all(reinterpret_cast<const char*>(data), n);
    // The first line is a needle, key or pattern; the rest is the text it works on.
    const size_t nl = all.find('\n');
    // With no newline the needle is empty and the text is the whole input.
    const std::string needle = nl == std::string::npos ? std::string() : all.substr(0, nl);
    const std::string text = nl == std::string::npos ? all : all.substr(nl + 1);
    // These copies stop at the first NUL, or keep the whole string when none is found, for the
    // helpers that take C strings.
    const std::string ctext = text.substr(0, text.find('\0'));
    const std::string cneedle = needle.substr(0, needle.find('\0'));

    std::vector<std::string> list;
    std::vector<u64> offsets;
    std::string out, t, p;

    // Working copies are reset from the originals before each call, so each helper starts from the
    // unaltered input.
    t = text, p = needle;
    find_substring(t, p, true);
    t = text, p = needle;
    replace_first(t, p, "R", true);
    t = text;
    truncate_at(t, needle, true);
    t = text;
    std::string terminators = ";&";
    value_after_key(text, cneedle.c_str(), terminators, true);
    find_nocase(ctext.c_str(), cneedle.c_str());
    std::vector<char> heap(text.begin(), text.end());
    if (!heap.empty()) {
        // The text is placed in a buffer from new[], since removal takes the pointer and length by
        // address; whatever buf holds afterwards is released with delete[].
        char* buf = new char[heap.size()];
        std::memcpy(buf, heap.data(), heap.size());
        u32 len = static_cast<u32>(heap.size());
        remove_all_text(&buf, &len, cneedle.c_str(), (n & 1) != 0);
        delete[] buf;
    }
    // The needle's first character is the delimiter, or a comma when the needle is empty.
    split_string(text, needle.empty() ? ',' : needle[0], list, true, true, false);
    split_on_first_delimiter(list, text, true, true, needle);
    std::set<std::string> set;
    split_to_set(text, ';', set, true, false);
    // The third argument is n modulo 7, 0 to 6.
    split_words_ex(ctext.c_str(), n % 7, list, true);
    std::vector<u8> word_bytes;
    parse_word_bytes(text, word_bytes);
    std::vector<i64> ints;
    parse_int64_list(text, ints, needle.empty() ? ' ' : needle[0]);
    std::vector<u64> u64s;
    parse_uint64_list(u64s, text, true, false, needle);
    format_number_text(text, true, n % 10);

    t = text;
    escape_chars(t, needle);
    t = text;
    pad_before_char(t, needle.empty() ? '=' : needle[0], ' ');
    t = text;
    extract_element(out, t, needle);
    collect_text_outside_tags(reinterpret_cast<const u8*>(text.data()), static_cast<i32>(text.size()), list);
    remove_parenthesized(text, out);
    inner_parenthesized(text, out);
    t = text;
    replace_all_in_place(t, needle, "xy");
    replace_all_copy(out, text, needle, "");

    find_text_in_ascii_runs(needle, data, n, offsets, static_cast<i32>(n), false);
    // The ASCII search gets n as its last number and the UTF-16 search gets -1.
    find_text_in_utf16_runs(needle, data, n, offsets, -1, true);
    find_lines_with_prefix(text.data(), static_cast<u32>(text.size()), cneedle.c_str(), list, true);
    std::ostringstream os;
    output_buffer_strings(os, data, n, true, n % 6, "|");

    std::string dir, base, ext;
    split_path_ext(ctext.c_str(), dir, base, ext);
    u32 code = 0;
    // Up to the first four bytes form the code; shorter inputs leave its high bytes zero.
    std::memcpy(&code, data, n < 4 ? n : 4);
    // The code is cut into fields: bits 0-1, bits 2-5, bits 6-8, single flags at bits 9, 10 and
    // 11, and the high 16 bits; 0x00010A45 gives 1, 1, 1, set, clear, set, 1.
    windows_version_name_ex(out, code & 3, (code >> 2) & 15, (code >> 6) & 7, code & 0x200, code & 0x400,
                            code & 0x800, code >> 16);
    windows_build_name(static_cast<u16>(code));
    double d = 0;
    std::memcpy(&d, data, n < 8 ? n : 8);
    // Up to eight bytes become a double; negatives are skipped and so are NaNs, since NaN >= 0 is
    // false, and the precision runs from 0 to 19.
    if (d >= 0) double_to_text_prec(out, code % 20, d);
    return 0;
}
