// The list mode's source of paths: standard-input lines or a lazy depth-first folder walk.
#include "driver/input_stream.h"

#include "common/cmd_params.h"
#include "common/status_line.h"
#include "nv/file_stats.h"
#include "driver/filters.h"
#include "nv/nv_string_lines.h"
#include "uni/nv_portable_dir.h"
#include "nv/unicode.h"

namespace nvportdir {

stdin_stream_ex::stdin_stream_ex(cmd_params* p) : uni::stdin_stream(false), log_params(p)
{
    // clear() nulls params, so the record is set again after it; log_params is set only by the
    // initializer list, and clear() never touches it.
    clear();
    params = p;
}

stdin_stream_ex::stdin_stream_ex(cmd_params* p, std::FILE* source) : uni::stdin_stream(source, false), log_params(p)
{
    clear();
    params = p;
}

stdin_stream_ex::~stdin_stream_ex() {}

void stdin_stream_ex::clear()
{
    folders.clear();
    files.clear();
    max_depth = 1;
    filters.clear();
    enumdir_mode = 0;
    params = nullptr;
}

bool stdin_stream_ex::init_to_stdin(bool ask)
{
    clear();
    // With ask set, the stream is valid only if can_read() says input is there. Without it, the
    // stream is taken as valid unchecked. clear() has already nulled params, so later files are
    // tested by name_filter_test with no record.
    valid = ask ? can_read() : true;
    enumdir_mode = 0;
    return valid;
}

bool stdin_stream_ex::init_to_enumdir(const std::string& folder, u32 depth, const std::vector<filename_filter>& list)
{
    // An empty folder name is refused before any conversion or reset.
    if (folder.empty()) return false;
    std::wstring wide;
    // A folder name that does not survive conversion would be walked as some other folder.
    if (!uni::path_to_wide(wide, folder)) return false;
    return init_to_enumdir(wide, depth, list);
}

bool stdin_stream_ex::init_to_enumdir(const std::wstring& folder, u32 depth, const std::vector<filename_filter>& list)
{
    clear();
    max_depth = depth;
    filters = list;
    std::wstring root = folder;
    // The root is fixed up as a folder, so it skips the name filters and only loses its long-path
    // head.
    fixup_directory_or_file(root, true);
    // The root sits at depth 0. With max_depth 1, the root and its direct subfolders (depth 1) are
    // read, and depth-2 folders are dropped unread. With max_depth 0, only the root's own files
    // are listed.
    folders.emplace_back(root, 0);
    valid = true;
    enumdir_mode = 1;
    return true;
}

bool stdin_stream_ex::read(std::string& out, bool strip)
{
    // Outside a walk, lines come from the base stream. In a walk, strip is not used.
    if (!enumdir_mode) return uni::stdin_stream::read(out, strip);
    std::wstring wide;
    if (!get_next_file(wide)) return false;
    out = wide_to_utf8(wide);
    return true;
}

bool stdin_stream_ex::read(std::wstring& out, bool strip)
{
    if (!enumdir_mode) return uni::stdin_stream::read(out, strip);
    return get_next_file(out);
}

bool stdin_stream_ex::get_next_file(std::wstring& out)
{
    for (;;) {
        out.clear();
        // Files of the last folder read are handed out before the next folder is opened. Taking
        // from the back hands them out in the reverse of the order the walk listed them.
        if (!files.empty()) {
            out = files.back();
            files.pop_back();
            return true;
        }
        while (!folders.empty() && folders.back().depth > max_depth) folders.pop_back();
        if (folders.empty()) return false;
        _folder_level folder = folders.back();
        folders.pop_back();
        fixup_directory_or_file(folder.path, true);

        std::vector<subdir_node_utf16> entries;
        std::vector<walk_problem> problems;
        // The root the user named may hold "/*/" folder wildcards; names found by the walk are
        // listed as they are, so a folder called "*" is no wildcard and never lists its parent again.
        enum_files_utf16(folder.path, L"*.*", entries, &problems, folder.depth == 0);
        // Each problem is counted, shown and logged, and the walk goes on with what was found.
        for (const walk_problem& bad : problems) {
            ++walk_problems;
            const std::string shown = escaped_control_chars(bad.path);
            print_message("prob walking folder: %s not scanned (%s)\n", shown.c_str(), bad.reason.c_str());
            diag_logf(log_params, "skipped (%s): %s", bad.reason.c_str(), bad.path.c_str());
        }
        for (subdir_node_utf16& e : entries) {
            if (e.is_dir) {
                // Subfolders are queued one level deeper and are not name-filtered.
                folders.emplace_back(e.path, folder.depth + 1);
            } else if (fixup_directory_or_file(e.path, false)) {
                files.push_back(e.path);
            }
        }
    }
}

bool name_filter_test(cmd_params* params, const std::vector<filename_filter>& filter_list, const std::wstring& path,
                      bool& not_opened)
{
    u8 flag = 0;
    bool pass;
    if (!params) {
        pass = match_filename_filters_default(flag, path, filter_list, false);
    } else {
        file_stats scratch;
        pass = match_filename_filters(*params, flag, path, filter_list, &scratch, false);
    }
    // not_opened is reported when the matcher sets any nonzero flag.
    not_opened = flag != 0;
    return pass;
}

bool stdin_stream_ex::fixup_directory_or_file(std::wstring& path, bool is_folder)
{
    bool not_opened = false;
    // Only files are tested. A file that fails the filters is still kept when the test reports
    // not_opened. Every path that is kept has its long-path head stripped.
    if (!is_folder && !name_filter_test(params, filters, path, not_opened) && !not_opened) return false;
    strip_long_path_head(path);
    return true;
}

}  // namespace nvportdir
