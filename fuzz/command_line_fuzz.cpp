// Fuzzes what the user's command line and path lists reach: option lookups, filter lists and their
// matching, time bounds, path rewrites and environment expansion. Nothing here opens a file.
#include "common/cmd_params.h"
#include "common/option_lookup.h"
#include "common/status_line.h"
#include "driver/filters.h"
#include "driver/options.h"
#include "host/host.h"
#include "uni/file_utils.h"
#include "nv/unicode.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The arguments are the NUL-separated pieces of the input, at most 64 of them.
std::vector<std::string> split_arguments(const uint8_t* data, size_t size)
{
    std::vector<std::string> args(1, "binsift");
    std::string piece;
    for (size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.push_back(piece);
            piece.clear();
        } else {
            piece += static_cast<char>(data[i]);
        }
    }
    args.push_back(piece);
    return args;
}

void lookups(std::vector<std::string> args)
{
    std::string a, b, c;
    join_arguments(a, args, '"');
    has_option("-x", args, true);
    peek_option_value("-dateformat", a, args, true);
    for (const char* flag : {"-csv", "-h", "-pipe", "-quiet"}) option_flag(flag, args);
    option_flag_packed(0x2D7765767464656Bull, args);
    option_value("-out", a, args);
    option_value2("-alias", a, b, args);
    option_value3("-filter", a, b, c, args);
}

void filters(const cmd_params& params, const std::vector<std::string>& args)
{
    std::vector<filename_filter> list;
    u8 not_opened = 0;
    for (size_t i = 1; i + 1 < args.size(); i += 2) {
        parse_filter_list_with_prefix(list, args[i], args[i + 1]);
        // Only name and path records come out of a list, so no file is opened here.
        const std::wstring path = utf8_to_wide(args[i + 1]);
        match_filename_filters(params, not_opened, path, list, nullptr, (i & 2) != 0);
        match_filename_filters_dir(params, not_opened, path, path, list, nullptr, (i & 2) != 0);
    }
}

void paths(const std::string& text)
{
    std::string s = expand_env_vars(text, true);
    s = text;
    normalize_path_dots(s, false);
    s = text;
    strip_long_path_prefix(s, true, true);
    s = text;
    strip_long_path_prefix(s, false, false);
    normalize_service_image_path(text.c_str(), s, "c:\\windows");
    s = text;
    replace_char(s, 'a', 'B', true);
    windows_version_code_from_name(s);
    make_absolute_path(text, '/');
    relative_path(s, "/base/dir/x", text, 512);
    relative_path(s, text, "/base/other", 512);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (sink) set_console_files(sink, sink);
    if (size > 4096) return 0;
    const std::vector<std::string> args = split_arguments(data, size);
    lookups(args);

    cmd_params params(0, false);
    set_csv_separator(params, args.back(), size & 1);
    parse_time_bound(params, args.back(), true);
    parse_time_bound(params, args.front() + " " + args.back(), false);
    parse_system_version_text(params, std::string(reinterpret_cast<const char*>(data), size));
    filters(params, args);
    for (const std::string& a : args) paths(a);
    return 0;
}
