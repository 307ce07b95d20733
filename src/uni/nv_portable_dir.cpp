// Folder listing with opendir/readdir/lstat, folder wildcards, masks and the library's breadth-first walks.
#include "uni/nv_portable_dir.h"

#include "host/host.h"
#include "nv/nv_string.h"
#include "nv/unicode.h"
#include "uni/fileio.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <iomanip>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nvportdir {

// Hook that passes_filters calls for every folder and file a tree walk meets; while it is null, a
// walk passes entries only when it was given no filters.
walk_filter_fn walk_filter_test = nullptr;

namespace {
// True only for the "\\?\" head followed by at least one more character, e.g. "\\?\C:" (six
// characters); a bare "\\?\" is not counted as long.
bool starts_long(const std::string& p)
{
    return p.size() >= 5 && p[0] == '\\' && p[1] == '\\' && p[2] == '?' && p[3] == '\\';
}
}  // namespace

// Unlike the wide node, long_path here is set only for the "\\?\" head, so an ordinary
// "\\server\share" path stays short.
subdir_node::subdir_node(const std::string& path_, const std::string& name_, u8 is_dir_, u32 level_)
    : path(path_), name(name_), is_dir(is_dir_), long_path(starts_long(path_) ? 1 : 0), level(level_)
{
}

// The wide node counts any path of five or more characters that starts with two backslashes as
// long, whatever follows them; globalroot is only examined on top of that.
subdir_node_utf16::subdir_node_utf16(const std::wstring& path_, const std::wstring& name_, u8 is_dir_, u32 level_)
    : path(path_), name(name_), is_dir(is_dir_), long_path(0), globalroot(0), level(level_)
{
    if (path.size() >= 5 && path[0] == L'\\' && path[1] == L'\\') {
        long_path = 1;
        // Only the first 14 characters are lowered and compared, so characters 4 to 13 must spell
        // "globalroot" in any case, e.g. "\\?\GlobalRoot\...".
        if (path.size() > 46) {
            std::wstring low = path.substr(0, 14);
            wstring_to_lower(low);
            globalroot = low.compare(4, 10, L"globalroot") == 0 ? 1 : 0;
        }
    }
}

}  // namespace nvportdir

using nvportdir::subdir_node;
using nvportdir::subdir_node_utf16;

// Reuses the wide node's classification: a long path that is not a globalroot path loses its first
// four characters, e.g. "\\?\C:\x" becomes "C:\x"; globalroot paths keep their head.
void strip_long_path_head(std::wstring& path)
{
    const subdir_node_utf16 probe(path, std::wstring(), 0, 0);
    if (probe.long_path && !probe.globalroot) path.erase(0, 4);
}

namespace {

// The folder walk runs on this platform's separator whatever the root looks like, so "dir" and
// "dir/" list the same files.
const char kSep = '/';

// Takes its argument by value, so callers' strings are never lowered in place.
std::string lower_ascii(std::string s) { return string_to_lower(s); }

// A mask "name.ext" as two lower-case parts, each "*" when empty.
void split_mask(const std::string& mask, std::string& name, std::string& ext)
{
    std::string m = lower_ascii(mask.empty() ? std::string("*.*") : mask);
    const size_t slash = m.find_last_of("/\\");
    if (slash != std::string::npos) m.erase(0, slash + 1);
    const size_t dot = m.rfind('.');
    name = dot == std::string::npos ? m : m.substr(0, dot);
    ext = dot == std::string::npos ? std::string() : m.substr(dot + 1);
    if (name.empty()) name = "*";
    if (ext.empty()) ext = "*";
}

// Each part matches only as a whole or through a lone "*"; e.g. "a.tar.gz" splits into "a.tar" and
// "gz", and a name without a dot has an empty extension that only "*" accepts.
bool mask_matches(const std::string& file_name, const std::string& mask_name, const std::string& mask_ext)
{
    const std::string n = lower_ascii(file_name);
    const size_t dot = n.rfind('.');
    const std::string base = dot == std::string::npos ? n : n.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : n.substr(dot + 1);
    return (mask_name == "*" || base == mask_name) && (mask_ext == "*" || ext == mask_ext);
}

std::wstring strip_walk_prefix(const std::wstring& p)
{
    std::wstring copy = p;
    strip_long_path_head(copy);
    return copy;
}

// A folder may itself be called "*": expanding it would list its parent again, so only as many passes
// run as the pattern holds wildcards.
void expand_all_wildcards(std::vector<std::string>& folders, bool slash)
{
    const std::string wildcard = slash ? "/*/" : "\\*\\";
    size_t passes = 0;
    for (size_t at = folders[0].find(wildcard); at != std::string::npos; at = folders[0].find(wildcard, at + 2)) ++passes;
    // Stops early once a pass finds no wildcard left to expand.
    while (passes-- > 0 && expand_wildcard_level(folders, slash)) {
    }
}

// The UTF-8 forms of a wide root and mask (the mask only when given); false when either does not convert.
bool narrow_root_and_mask(std::string& root8, std::string& mask8, const std::wstring& root, const std::wstring& mask)
{
    // mask8 is left untouched when no mask is given, so the listing falls back to "*.*".
    return uni::path_to_utf8(root8, root) && (mask.empty() || uni::path_to_utf8(mask8, mask));
}

// Paths that do not convert are left out rather than handed on as other names.
void append_wide(std::vector<std::wstring>& out, const std::vector<std::string>& paths)
{
    for (const std::string& p : paths) {
        std::wstring w;
        if (uni::path_to_wide(w, p)) out.push_back(w);
    }
}

bool passes_filters(const std::vector<filename_filter>* filters, cmd_params* params, const std::wstring& path,
                    bool& not_opened)
{
    not_opened = false;
    // Without a hook nothing can be tested, so only a walk given no filters passes its entries.
    if (!nvportdir::walk_filter_test) return !filters || filters->empty();  // records nobody can test pass nothing
    return nvportdir::walk_filter_test(params, filters ? *filters : std::vector<filename_filter>(), path, not_opened);
}

}  // namespace

namespace {

void note_problem(std::vector<nvportdir::walk_problem>* problems, const std::string& path, int error)
{
    // The reason is recorded as the system's text for the error number.
    if (problems) problems->push_back({path, std::strerror(error)});
}

// The folder through a descriptor, so a folder deeper than the system's path limit still opens.
DIR* open_folder(const std::string& folder)
{
    // O_DIRECTORY makes opening a non-folder fail here rather than later at listing time.
    const int fd = uni::open_any_length(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    DIR* dir = fdopendir(fd);
    // If fdopendir fails, the descriptor is closed here and errno restored, so the caller reports
    // the fdopendir error rather than one from close; on success the DIR owns the descriptor and
    // closedir releases it.
    if (!dir) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return dir;
}

}  // namespace

bool list_folder(const std::string& folder, std::vector<subdir_node>& out, u32 level, bool folders_only, bool slash,
                 std::vector<nvportdir::walk_problem>* problems)
{
    DIR* dir = open_folder(folder);
    if (!dir) {
        // The failure is recorded with the errno left by open_folder, and false tells the caller
        // nothing was listed.
        note_problem(problems, folder, errno);
        return false;
    }
    // folder must already end with a separator, since entry paths are built as folder + name.
    const char sep = slash ? '/' : '\\';
    bool added = false;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + name;
        struct stat st;
        // Each entry's type is read relative to its folder: its full path may be past the path limit.
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            note_problem(problems, path, errno);
            continue;
        }
        // Folders get a trailing separator, an empty name and level + 1, so they can be listed in
        // turn; files keep the caller's level.
        if (S_ISDIR(st.st_mode)) {
            path.push_back(sep);
            out.emplace_back(path, std::string(), 1, level + 1);
            added = true;
        } else if (!folders_only) {
            out.emplace_back(path, name, 0, level);
            added = true;
        }
    }
    closedir(dir);
    // False also for a folder that opened but held nothing to add, not only on failure.
    return added;
}

bool expand_wildcard_level(std::vector<std::string>& folders, bool slash)
{
    const std::string wildcard = slash ? "/*/" : "\\*\\";
    // Only the entries present on entry are expanded; subfolders appended below wait for the next
    // pass.
    const size_t count = folders.size();
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        if (folders[i].empty()) continue;
        const size_t at = folders[i].find(wildcard);
        if (at == std::string::npos) continue;
        changed = true;
        const std::string head = folders[i].substr(0, at + 1);
        const std::string tail = folders[i].substr(at + 3);
        std::vector<subdir_node> subs;
        list_folder(head, subs, 0, true, slash);
        if (subs.empty()) {
            // A wildcard with no subfolders under it leaves an empty slot, which later passes and
            // listings skip.
            folders[i].clear();
            continue;
        }
        folders[i] = subs[0].path + tail;
        for (size_t k = 1; k < subs.size(); ++k) folders.push_back(subs[k].path + tail);
    }
    return changed;
}

void enum_files(const std::string& root, const std::string& mask, std::vector<subdir_node>& out, bool wildcards,
                std::vector<nvportdir::walk_problem>* problems)
{
    out.clear();
    if (root.empty()) return;
    std::string base = root;
    // The root always gets '/', so "dir" and "dir/" list the same files.
    if (base.back() != kSep) base.push_back(kSep);
    std::vector<std::string> folders(1, base);
    if (wildcards) expand_all_wildcards(folders, true);
    std::string mask_name, mask_ext;
    split_mask(mask, mask_name, mask_ext);
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        // A '*' still present after expansion cuts the folder there, and only the text before it
        // is listed.
        const size_t star = wildcards ? folder.find('*') : std::string::npos;
        std::vector<subdir_node> entries;
        list_folder(star == std::string::npos ? folder : folder.substr(0, star), entries, 0, false, true, problems);
        for (subdir_node& e : entries)
            if (e.is_dir || mask_matches(e.name, mask_name, mask_ext)) out.push_back(e);
    }
}

void enum_files_utf16(const std::wstring& root, const std::wstring& mask, std::vector<subdir_node_utf16>& out,
                      std::vector<nvportdir::walk_problem>* problems, bool wildcards)
{
    std::string root8, mask8;
    if (!narrow_root_and_mask(root8, mask8, root, mask)) return;
    std::vector<subdir_node> entries;
    enum_files(root8, mask8, entries, wildcards, problems);
    for (const subdir_node& e : entries) {
        std::wstring path, name;
        // Folder entries have empty names, so only their paths need converting; an entry that
        // fails to convert is reported as a problem and skipped.
        if (!uni::path_to_wide(path, e.path) || (!e.name.empty() && !uni::path_to_wide(name, e.name))) {
            if (problems) problems->push_back({e.path, "name is not UTF-8"});
            continue;
        }
        out.emplace_back(path, name, e.is_dir, e.level);
    }
}

// Appends to out without clearing it; folder paths, when included, end with '/'.
void list_files(const std::string& folder, const std::string& mask, std::vector<std::string>& out, bool include_dirs)
{
    std::vector<subdir_node> entries;
    enum_files(folder, mask, entries);
    for (const subdir_node& e : entries)
        if (!e.is_dir || include_dirs) out.push_back(e.path);
}

void list_files_cstr(const char* folder, const char* mask, std::vector<std::string>& out)
{
    // A null folder becomes an empty root, for which enum_files lists nothing.
    list_files(folder ? folder : "", mask ? mask : "", out, true);
}

void list_files_nomask(const std::string& folder, std::vector<std::string>& out, bool include_dirs)
{
    list_files(folder, std::string(), out, include_dirs);
}

void list_files_w(const std::wstring& folder, const std::wstring& mask, std::vector<std::wstring>& out,
                  bool include_dirs)
{
    std::string folder8, mask8;
    if (!narrow_root_and_mask(folder8, mask8, folder, mask)) return;
    std::vector<std::string> found;
    list_files(folder8, mask8, found, include_dirs);
    append_wide(out, found);
}

void list_folder_files(const std::string& folder, std::vector<std::string>& out)
{
    // Clears out first, unlike list_files, and returns files only.
    out.clear();
    list_files(folder, "*.*", out, false);
}

void list_folder_subfolders(const std::string& folder, std::vector<std::string>& out)
{
    std::vector<subdir_node> entries;
    enum_files(folder, "*.*", entries);
    for (const subdir_node& e : entries)
        if (e.is_dir) out.push_back(e.path);
}

// Each pass lists one level: files go to out and subfolders are queued for the next pass, so
// levels 0 lists nothing and levels 1 only the root. Folders are taken from the back, so one
// level's order is reversed.
void walk_folder_levels(std::vector<std::string>& out, const std::string& root, const std::string& mask, u32 levels)
{
    std::deque<std::string> level(1, root);
    for (u32 pass = 0; pass < levels && !level.empty(); ++pass) {
        std::deque<std::string> next;
        while (!level.empty()) {
            const std::string folder = level.back();
            level.pop_back();
            std::vector<subdir_node> entries;
            enum_files(folder, mask, entries);
            for (const subdir_node& e : entries) {
                if (e.is_dir)
                    next.push_back(e.path);
                else
                    out.push_back(e.long_path && e.path.size() > 4 ? e.path.substr(4) : e.path);
            }
        }
        level.swap(next);
    }
}

void walk_folder_levels_w(std::vector<std::wstring>& out, const std::wstring& root, const std::wstring& mask,
                          u32 levels)
{
    std::string root8, mask8;
    if (!narrow_root_and_mask(root8, mask8, root, mask)) return;
    std::vector<std::string> found;
    walk_folder_levels(found, root8, mask8, levels);
    append_wide(out, found);
}

bool find_matching_files(const std::string& pattern, std::map<std::string, std::string>& out)
{
    out.clear();
    if (pattern.empty()) return false;
    size_t cut = pattern.rfind('/');
    if (cut == std::string::npos) cut = pattern.rfind('\\');
    // Without a separator the pattern names a file in the current folder, "./".
    const std::string folder = cut == std::string::npos ? std::string(".") + kSep : pattern.substr(0, cut + 1);
    const std::string name = lower_ascii(cut == std::string::npos ? pattern : pattern.substr(cut + 1));
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    const size_t first_q = name.find('?');
    const bool wildcard = first_q != std::string::npos;
    std::string prefix, suffix;
    if (wildcard) {
        const size_t last_q = name.rfind('?');
        // A '?' inside the extension, as in "a.t?t", drops the extension from the listing mask, so
        // everything is listed and then compared.
        if (dot != std::string::npos && last_q >= dot + 1) ext.clear();
        prefix = name.substr(0, first_q);
        suffix = name.substr(last_q + 1);
    }
    std::vector<std::string> listed;
    list_files(folder, ext.empty() ? std::string("*.*") : "*." + ext, listed, true);
    for (const std::string& path : listed) {
        const size_t s = path.find_last_of("/\\");
        const std::string file = lower_ascii(s == std::string::npos ? path : path.substr(s + 1));
        bool keep;
        if (wildcard)
            keep = (prefix.empty() || file.compare(0, prefix.size(), prefix) == 0) && !suffix.empty() &&
                   file.size() >= suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0;
        else
            keep = file == name;
        // Keys are the full paths and values their lower-cased names; true when anything matched.
        if (keep) out[path] = file;
    }
    return !out.empty();
}

void walk_folder_tree_w(const std::wstring& root, const std::vector<filename_filter>* filters,
                        nvportdir::walk_callback_fn callback, void* context, cmd_params* params, u32 levels)
{
    std::deque<std::wstring> level(1, root);
    for (u32 pass = 0; pass < levels && !level.empty(); ++pass) {
        std::deque<std::wstring> next;
        while (!level.empty()) {
            const std::wstring folder = level.back();
            level.pop_back();
            bool not_opened = false;
            // The folder itself is reported when the filters pass or when the hook reports it
            // could not be opened.
            if ((passes_filters(filters, params, folder, not_opened) || not_opened) && callback)
                callback(strip_walk_prefix(folder), true, context, params);
            std::vector<subdir_node_utf16> entries;
            // Listed without a mask or wildcards, and listing problems are discarded.
            enum_files_utf16(folder, L"*.*", entries, nullptr, false);
            for (const subdir_node_utf16& e : entries) {
                if (e.is_dir) {
                    next.push_back(e.path);
                    continue;
                }
                // Files are reported only when they pass the filters; the not_opened flag set for
                // them is ignored.
                if (passes_filters(filters, params, e.path, not_opened) && callback)
                    callback(strip_walk_prefix(e.path), false, context, params);
            }
        }
        level.swap(next);
    }
}

void walk_folder_tree(const std::string& root, const std::vector<filename_filter>* filters,
                      nvportdir::walk_callback_fn callback, void* context, cmd_params* params, u32 levels)
{
    std::wstring wide;
    // Variables are expanded in UTF-8 first; a path that does not convert to wide walks nothing.
    if (!uni::path_to_wide(wide, expand_env_vars(root, false))) return;
    walk_folder_tree_w(wide, filters, callback, context, params, levels);
}

void walk_folder_tree_expand_w(const std::wstring& root, const std::vector<filename_filter>* filters,
                               nvportdir::walk_callback_fn callback, void* context, cmd_params* params, u32 levels)
{
    std::wstring expanded = root;
    // Variables are expanded in a copy, so the caller's root is untouched.
    expand_env_vars_w(expanded, false);
    walk_folder_tree_w(expanded, filters, callback, context, params, levels);
}

void print_folder_listing(const char* root, std::ostream& out)
{
    std::vector<subdir_node> entries;
    enum_files(root ? root : "", std::string(), entries);
    // Levels print as three hex digits, e.g. level 10 prints "00a". From enum_files files carry
    // level 0 and folders 1. The fill and hex settings stay on the stream afterwards.
    out << std::setfill('0') << std::right << std::hex;
    for (const subdir_node& e : entries) out << std::setw(3) << e.level << ": " << e.path << "\n";
}

int expand_wildcard_path(const char* pattern, std::vector<std::string>& out)
{
    const std::string p = pattern ? pattern : "";
    std::vector<std::string> found(1, p);
    expand_all_wildcards(found, p.find('/') != std::string::npos);
    // Empty slots left by wildcards without subfolders are appended too; the result is always 1.
    out.insert(out.end(), found.begin(), found.end());
    return 1;
}

int expand_wildcard_path_w(const std::wstring& pattern, std::vector<std::wstring>& out)
{
    std::string p;
    // A pattern that does not convert adds nothing, yet still returns 1.
    if (!uni::path_to_utf8(p, pattern)) return 1;
    std::vector<std::string> found;
    expand_wildcard_path(p.c_str(), found);
    append_wide(out, found);
    return 1;
}

int print_wildcard_expansion(const char* pattern, std::ostream& out)
{
    std::vector<std::string> found;
    expand_wildcard_path(pattern, found);
    // One line per result, empty ones included.
    for (const std::string& f : found) out << f << "\n";
    return 1;
}
