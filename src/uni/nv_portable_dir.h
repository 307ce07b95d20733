// Folder listing for the folder walk: one folder at a time, "/*/" folder wildcards, name.ext masks.
#pragma once
#include "nv/name_filter.h"
#include "base/types.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

class cmd_params;

namespace nvportdir {

// One listed entry: a file (with its name) or a folder (path ends with the separator, name empty).
class subdir_node {
public:
    std::string path;
    std::string name;
    u8 is_dir;
    u8 long_path;
    u32 level;

    subdir_node(const std::string& path, const std::string& name, u8 is_dir, u32 level);
};

class subdir_node_utf16 {
public:
    std::wstring path;
    std::wstring name;
    u8 is_dir;
    u8 long_path;
    u8 globalroot;
    u32 level;

    subdir_node_utf16(const std::wstring& path, const std::wstring& name, u8 is_dir, u32 level);
};

// An entry a listing had to leave out: its raw path and why (a folder that would not open, an entry
// whose type could not be read, a name that is not UTF-8).
struct walk_problem {
    std::string path;
    std::string reason;
};

// The name-filter test of the tree walks. The filters live above this folder, so the driver installs
// its test here; without one an entry passes only when there are no records to test. `not_opened` is set when a signature record could
// not be tested because the file would not open.
typedef bool (*walk_filter_fn)(cmd_params* params, const std::vector<filename_filter>& filters,
                               const std::wstring& path, bool& not_opened);
extern walk_filter_fn walk_filter_test;

// Called by walk_folder_tree_w for every entry that passes; the result is not read.
typedef bool (*walk_callback_fn)(const std::wstring& path, bool is_dir, void* context, cmd_params* params);

}  // namespace nvportdir

// Long-path forms (two leading backslashes, 5 characters or more) lose their first 4 characters before
// a walk hands them out; shadow-copy device paths ("\\?\GLOBALROOT...", over 46 characters) keep them.
void strip_long_path_head(std::wstring& path);

// Live forms used by the folder walk.
// Folders of any depth are listed (past the system's path limit through directory descriptors); what
// cannot be listed is appended to `problems` when it is given.
bool list_folder(const std::string& folder, std::vector<nvportdir::subdir_node>& out, u32 level, bool folders_only,
                 bool slash, std::vector<nvportdir::walk_problem>* problems = nullptr);
bool expand_wildcard_level(std::vector<std::string>& folders, bool slash);
// With `wildcards` false the root is listed as the folder it names, even when a name in it is "*"
// (the folder walk lists folders it found itself that way).
void enum_files(const std::string& root, const std::string& mask, std::vector<nvportdir::subdir_node>& out,
                bool wildcards = true, std::vector<nvportdir::walk_problem>* problems = nullptr);
// Entries whose names are not valid UTF-8 are never turned into some other path: they are left out and,
// like everything else the listing could not take, appended to `problems` when it is given.
void enum_files_utf16(const std::wstring& root, const std::wstring& mask, std::vector<nvportdir::subdir_node_utf16>& out,
                      std::vector<nvportdir::walk_problem>* problems = nullptr, bool wildcards = true);

// Further listing forms of the library.
void list_files(const std::string& folder, const std::string& mask, std::vector<std::string>& out, bool include_dirs);
void list_files_cstr(const char* folder, const char* mask, std::vector<std::string>& out);
void list_files_nomask(const std::string& folder, std::vector<std::string>& out, bool include_dirs);
void list_files_w(const std::wstring& folder, const std::wstring& mask, std::vector<std::wstring>& out,
                  bool include_dirs);
void list_folder_files(const std::string& folder, std::vector<std::string>& out);
void list_folder_subfolders(const std::string& folder, std::vector<std::string>& out);
void walk_folder_levels(std::vector<std::string>& out, const std::string& root, const std::string& mask, u32 levels);
void walk_folder_levels_w(std::vector<std::wstring>& out, const std::wstring& root, const std::wstring& mask,
                          u32 levels);
bool find_matching_files(const std::string& pattern, std::map<std::string, std::string>& out);
void walk_folder_tree_w(const std::wstring& root, const std::vector<filename_filter>* filters,
                        nvportdir::walk_callback_fn callback, void* context, cmd_params* params, u32 levels);
void walk_folder_tree(const std::string& root, const std::vector<filename_filter>* filters,
                      nvportdir::walk_callback_fn callback, void* context, cmd_params* params, u32 levels);
void walk_folder_tree_expand_w(const std::wstring& root, const std::vector<filename_filter>* filters,
                               nvportdir::walk_callback_fn callback, void* context, cmd_params* params, u32 levels);
void print_folder_listing(const char* root, std::ostream& out);
int expand_wildcard_path(const char* pattern, std::vector<std::string>& out);
int expand_wildcard_path_w(const std::wstring& pattern, std::vector<std::wstring>& out);
int print_wildcard_expansion(const char* pattern, std::ostream& out);
