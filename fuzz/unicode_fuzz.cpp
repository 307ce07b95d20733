// Fuzz target: UTF-8 and UTF-16 conversions, UTF-16 string lists and line splitting over arbitrary bytes.
#include "nv/nv_utf16.h"
#include "nv/unicode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000) return 0;
    const std::vector<u8> bytes(data, data + size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::wstring w;
    if (utf8_decode(w, text)) {
        // Whatever decodes and stays inside Unicode must survive a trip back through UTF-8.
        bool in_range = true;
        for (wchar_t c : w) in_range = in_range && static_cast<u32>(c) < 0x110000;
        if (in_range && utf8_to_wide(wide_to_utf8(w)) != w) __builtin_trap();
    }
    std::wstring p;
    if (uni::path_to_wide(p, text) && wide_to_utf8(p) != text) __builtin_trap();

    std::wstring from16;
    if (utf16le_to_wide(from16, bytes)) {
        std::vector<u16> units;
        if (utf8_to_utf16(units, wide_to_utf8(from16))) {
            std::wstring again;
            if (!utf16le_to_wide(again, units) || again != from16) __builtin_trap();
        }
    }
    std::vector<u32> points;
    utf16le_bytes_to_code_points(points, bytes);
    utf8_to_code_points(points, text);

    // The "ended by a 0 unit" forms may look up to 513 units ahead: give them a terminated copy.
    std::vector<u8> padded(bytes);
    padded.resize(size + 1100, 0);
    const i32 len = static_cast<i32>(size);
    std::string s;
    utf16_to_utf8(padded.data(), s, len, true);
    utf16_to_utf8(padded.data(), s, -1, true);
    std::vector<std::wstring> list;
    utf16_list_to_wide(padded.data(), list, len);
    utf16_multistring_to_vector(list, padded.data(), static_cast<u32>(size));
    utf16_multistring_to_vector(list, padded.data(), 0xFFFFFFFFu);
    utf16_multistring_to_vector_ex(padded.data(), list, len, size & 1);
    std::vector<std::string> lines;
    buffer_to_lines(lines, data, static_cast<u32>(size), size & 2, size & 4);

    std::vector<u16> units;
    utf16le_to_units(units, data, static_cast<u32>(size));
    const u16* cursor = units.data();
    u32 remaining = static_cast<u32>(units.size());
    for (int guard = 0; guard < 1000 && remaining; ++guard) {
        const u32 before = remaining;
        read_utf16_line(s, &cursor, &remaining, true);
        if (remaining == before) break;
    }
    utf16_lines(units, list);
    return 0;
}
