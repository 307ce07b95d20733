// Text work on whole files.
#include "uni/text_file.h"

#include "nv/nv_search.h"
#include "nv/unicode.h"
#include "uni/fileio.h"
#include "uni/unicode_streams.h"

#include <string>
#include <vector>

bool expand_tabs_in_file(const char* in_path, const char* out_path, u32 tab_width, bool check_utf16)
{
    if (!in_path || !out_path) return false;
    std::vector<u8> data;
    if (!uni::read_file_bytes(data, in_path, 0xFFFFFFFFu)) return false;
    std::string text;
    // A text without TAB expands to nothing; the output then receives the input unchanged.
    if (!expand_tabs(data.data(), static_cast<u32>(data.size()), tab_width ? tab_width : 4, text, check_utf16))
        text.assign(data.begin(), data.end());
    std::vector<u8> name;
    if (!string_to_bytes(name, out_path)) return false;
    uni::ofstream out(name, std::ios_base::out | std::ios_base::binary | std::ios_base::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return !out.fail();
}
