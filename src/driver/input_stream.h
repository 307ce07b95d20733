// The list mode's source of paths: lines of standard input (-pipe) or a lazy depth-first folder walk (-enumdir).
#pragma once
#include "nv/name_filter.h"
#include "base/types.h"
#include "uni/stdin_stream.h"

#include <deque>
#include <string>
#include <vector>

class cmd_params;

namespace nvportdir {

class _folder_level {
public:
    std::wstring path;
    u32 depth;

    _folder_level() : depth(0) {}
    _folder_level(const std::wstring& path_, u32 depth_) : path(path_), depth(depth_) {}
};

// The name-filter test of the walks: the records and no time window without a record, else the record's
// window too. Fits nvportdir::walk_filter_test, where main installs it for the library's tree walks.
bool name_filter_test(cmd_params* params, const std::vector<filename_filter>& filter_list, const std::wstring& path,
                      bool& not_opened);

class stdin_stream_ex : public uni::stdin_stream {
public:
    explicit stdin_stream_ex(cmd_params* params);
    // Reads standard input from another C stream that the caller keeps open.
    stdin_stream_ex(cmd_params* params, std::FILE* source);
    ~stdin_stream_ex() override;

    bool read(std::string& out, bool strip) override;
    bool read(std::wstring& out, bool strip) override;

    void clear();
    bool init_to_stdin(bool ask);
    bool init_to_enumdir(const std::string& folder, u32 depth, const std::vector<filename_filter>& filter_list);
    bool init_to_enumdir(const std::wstring& folder, u32 depth, const std::vector<filename_filter>& filter_list);
    bool get_next_file(std::wstring& out);
    bool fixup_directory_or_file(std::wstring& path, bool is_folder);

    std::deque<_folder_level> folders;
    std::deque<std::wstring> files;
    u32 max_depth;
    std::vector<filename_filter> filters;
    u8 enumdir_mode;
    cmd_params* params;
    // The record given to the constructor, kept through clear() so that walked names that cannot be
    // handed out can still be written to the diagnostics log.
    cmd_params* log_params;
    // Entries the walk could not hand out (folders that would not open, names that are not UTF-8):
    // each is named in a message and the log as it is met, and counted here.
    u64 walk_problems = 0;
};

}  // namespace nvportdir
