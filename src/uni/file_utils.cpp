// Whole-file utilities by name: read, test, create, delete, rename, move, wipe, path forms and BOM tests.
#include "uni/file_utils.h"

#include "host/host.h"
#include "nv/nv_base64.h"
#include "nv/nv_path.h"
#include "nv/nv_string.h"
#include "nv/nv_time.h"
#include "uni/fileio.h"
#include "uni/nv_portable_dir.h"
#include "nv/unicode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens an existing regular file for writing without following a final symbolic link, so a wipe can
// never reach through a link to some other file. Tried twice, as a busy file may refuse the first open.
int open_regular_for_write(const std::string& path, bool truncate)
{
    // An empty path fails before any system call is made.
    if (path.empty()) return -1;
    // O_NOFOLLOW makes the open fail on a final symbolic link. O_NONBLOCK keeps the open from
    // waiting on a FIFO, which the regular-file test then rejects. There is no O_CREAT, so a
    // missing file fails.
    const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (truncate ? O_TRUNC : 0);
    // Only the open itself is retried. A file that opens but is not regular fails at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), flags);
        if (fd < 0) continue;
        struct stat st;
        // The type is checked on the opened descriptor rather than on the name, so the file tested
        // is the file written.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    return -1;
}

// Writes at an absolute offset with pwrite, so the descriptor's file position is neither used nor
// moved. It loops because one call may store fewer bytes than asked.
bool write_all_at(int fd, const u8* data, size_t length, u64 offset)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, length, static_cast<off_t>(offset));
        // An interrupted call is retried with the same arguments. Any other error, or a write of
        // zero bytes, returns false so the loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // For example, 512 bytes with a first write of 200 leaves 312 bytes to write at offset +
        // 200.
        data += n;
        length -= static_cast<size_t>(n);
        offset += static_cast<u64>(n);
    }
    return true;
}

// Zero blocks of 512 bytes over the whole file (the last one whole); with a marker, every 4096-byte
// boundary also gets the marker and a little-endian block counter.
bool wipe_path(const std::string& path, const std::vector<u8>* marker)
{
    // The file is opened without truncation, so the existing bytes are overwritten in place.
    const int fd = open_regular_for_write(path, false);
    if (fd < 0) return false;
    struct stat st;
    // An empty file counts as failure: nothing is written, and false is returned after the close.
    bool ok = ::fstat(fd, &st) == 0 && st.st_size > 0;
    const u64 size = ok ? static_cast<u64>(st.st_size) : 0;
    static const u8 zeros[512] = {0};
    u32 counter = 0;
    // Every write is a full 512 bytes, so a 1000-byte file gets writes at 0 and 512 and ends up
    // 1024 bytes long.
    for (u64 offset = 0; ok && offset < size; offset += 512) {
        ok = write_all_at(fd, zeros, sizeof zeros, offset);
        // Offsets 0, 4096, 8192 and so on get the marker written over their fresh zeros. A
        // 10000-byte file is stamped three times, with counters 0, 1 and 2.
        if (ok && marker && !marker->empty() && offset % 4096 == 0) {
            // The counter is stored least significant byte first, whatever the host byte order.
            const u8 le[4] = {static_cast<u8>(counter), static_cast<u8>(counter >> 8), static_cast<u8>(counter >> 16),
                              static_cast<u8>(counter >> 24)};
            ok = write_all_at(fd, marker->data(), marker->size(), offset) &&
                 write_all_at(fd, le, sizeof le, offset + marker->size());
            ++counter;
        }
    }
    // A failing close also makes the call report failure, since a deferred write error can show up
    // there.
    if (::close(fd) != 0) ok = false;
    return ok;
}

// Returns the name that split_path gives, or an empty string when the path cannot be split.
std::string name_part(const std::string& path)
{
    std::string dir, name;
    return split_path(path, dir, name) ? name : std::string();
}

}  // namespace

// Cuts a file to the single byte 'a' so that its old length is gone with its content.
bool truncate_to_marker_byte(const std::string& path)
{
    // O_TRUNC empties the file at open time. The single byte then written leaves the file present
    // with a length of 1.
    const int fd = open_regular_for_write(path, true);
    if (fd < 0) return false;
    const u8 a = 'a';
    bool ok = write_all_at(fd, &a, 1, 0);
    if (::close(fd) != 0) ok = false;
    return ok;
}

// secure_delete_file moves files into this folder before removing them.
std::string temp_folder()
{
    std::wstring temp = L"%TEMP%";
    expand_env_vars_w(temp, false);
    return uni::path_utf8_or_empty(temp);
}

bool read_file(std::vector<u8>& out, const std::string& path, u32 max_bytes)
{
    out.clear();
    if (path.empty()) return false;
    uni::fileio f;
    if (!f.open(path, false, true, false)) return false;
    // A file larger than max_bytes yields its first max_bytes bytes rather than failing. An empty
    // file or a max_bytes of 0 gives count 0 and false.
    const u64 count = std::min<u64>(f.stored_size(), max_bytes);
    const bool ok = count > 0 && f.read_vector(out, count, 0);
    f.close();
    // out is cleared on entry, so a failed open leaves it empty. Success also needs a non-empty
    // result.
    return ok && !out.empty();
}

bool read_file_w(std::vector<u8>& out, const std::wstring& path, u32 max_bytes)
{
    out.clear();
    std::string p;
    // A path that cannot be converted fails with out already cleared.
    if (!uni::path_to_utf8(p, path)) return false;
    return read_file(out, p, max_bytes);
}

bool file_exists(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a missing target gives false. Any existing object,
    // directories included, gives true.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool file_exists_w(const std::wstring& path)
{
    std::string p;
    return !path.empty() && uni::path_to_utf8(p, path) && file_exists(p);
}

bool is_dir_path(const std::string& path)
{
    struct stat st;
    // Any stat failure gives false, so a missing path and an unreadable path both read as "not a
    // directory".
    return uni::stat_path_utf8(st, path) && S_ISDIR(st.st_mode);
}

bool is_dir_path_w(const std::wstring& path)
{
    struct stat st;
    return uni::stat_path(st, path) && S_ISDIR(st.st_mode);
}

namespace uni {
u64 get_file_inode_utf8(const std::string& path)
{
    struct stat st;
    // 0 is the result both for an empty path and for a failed stat.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 ? static_cast<u64>(st.st_ino) : 0;
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    // Both paths must exist. Identity is device plus inode, so two hard links, or a path and a
    // symbolic link to it, compare equal.
    if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

u64 get_file_inode(const std::wstring& path)
{
    std::string p;
    return path_to_utf8(p, path) ? get_file_inode_utf8(p) : 0;
}
}  // namespace uni

bool get_size_mode_times(const std::string& path, u64& size, u32& mode, u64& changed, u64& modified, u64& accessed)
{
    // The outputs are zeroed first, so a failing call leaves all of them at 0.
    size = 0;
    mode = 0;
    changed = modified = accessed = 0;
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    size = static_cast<u64>(st.st_size);
    mode = static_cast<u32>(st.st_mode);
    // changed is the inode change time from st_ctime, not a creation time. All three values are
    // Unix seconds here.
    changed = static_cast<u64>(st.st_ctime);
    modified = static_cast<u64>(st.st_mtime);
    accessed = static_cast<u64>(st.st_atime);
    return true;
}

bool get_size_mode_times_w(const std::wstring& path, u64& size, u32& mode, u64& changed, u64& modified, u64& accessed)
{
    std::string p;
    // A failed conversion goes on with an empty path, which get_size_mode_times rejects after
    // zeroing the outputs.
    if (!uni::path_to_utf8(p, path)) p.clear();
    return get_size_mode_times(p, size, mode, changed, modified, accessed);
}

bool get_size_mode_times_cstr(const char* path, u64& size, u32& mode, u64& changed, u64& modified, u64& accessed)
{
    // A null pointer becomes an empty string and so fails in the same way.
    return get_size_mode_times(path ? path : "", size, mode, changed, modified, accessed);
}

bool get_size_mode_filetimes(const std::string& path, u64& size, u32& mode, u64& changed, u64& modified,
                             u64& accessed)
{
    if (!get_size_mode_times(path, size, mode, changed, modified, accessed)) return false;
    // Each Unix-seconds value is converted through nv::time to its filetime form. A value that
    // nv::time marks invalid becomes 0, while the call still returns true.
    for (u64* t : {&changed, &modified, &accessed}) {
        const nv::time v(*t, static_cast<u32>(nv::TK_UNIX));
        *t = v.valid ? v.filetime : 0;
    }
    return true;
}

bool get_size_mode_filetimes_w(const std::wstring& path, u64& size, u32& mode, u64& changed, u64& modified,
                               u64& accessed)
{
    std::string p;
    if (!uni::path_to_utf8(p, path)) p.clear();
    return get_size_mode_filetimes(p, size, mode, changed, modified, accessed);
}

bool create_dir(const std::string& path)
{
    if (path.empty()) return false;
    // A directory that already exists counts as success. A non-directory already at that name
    // fails.
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    struct stat st;
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool create_dir_w(const std::wstring& path)
{
    std::string p;
    return !path.empty() && uni::path_to_utf8(p, path) && create_dir(p);
}

bool create_dir_path(std::string& path)
{
    // All double quotes are removed first. The path argument is rewritten in place and ends up
    // holding the full normalized path.
    path.erase(std::remove(path.begin(), path.end(), '"'), path.end());
    if (path.empty()) return false;
    std::string prefix;
    // A leading four-character prefix starting with two backslashes is set aside, so it is neither
    // created as a folder nor touched by the slash replacement. It stays in path only when the
    // text is longer than 46 characters and "global", in any case, starts right after it.
    if (path.size() >= 5 && (path.compare(0, 4, "\\\\?\\") == 0 || path.compare(0, 4, "\\\\.\\") == 0)) {
        std::string low = path;
        string_to_lower(low);
        if (path.size() <= 46 || low.find("global") != 4) {
            prefix = path.substr(0, 4);
            path.erase(0, 4);
        }
    }
    replace_char(path, '\\', '/', false);
    // After the replacement, sep is '/' whenever a slash follows the first character.
    const char sep = path.find('/', 1) != std::string::npos ? '/' : '\\';
    size_t at = path.find(sep, 1);
    // Each pass moves one component from path onto prefix and creates the folder built so far.
    // Example: "/a/b/c" creates "/a", then "/a/b", and the final step creates "/a/b/c".
    while (at != std::string::npos) {
        prefix += path.substr(0, at);
        // A component ending in ':', such as a drive name, is not created. A match at index 0 is
        // not created either.
        const bool drive = at > 0 && path[at - 1] == ':';
        if (at != 0 && !drive && !create_dir(prefix)) return false;
        path.erase(0, at + 1);
        prefix.push_back(sep);
        at = path.find(sep);
    }
    prefix += path;
    path = prefix;
    // The last component is created too, so the whole path ends as a directory, and levels that
    // already exist are accepted by create_dir.
    return create_dir(prefix);
}

bool create_dir_path_w(const std::wstring& path)
{
    std::string p;
    return !path.empty() && uni::path_to_utf8(p, path) && create_dir_path(p);
}

bool write_file(const char* path, const void* data, u32 length)
{
    std::string dir, name;
    // The parent folder chain is created before the file is opened. A null or unsplittable path
    // fails.
    if (!path || !split_path_cstr(path, dir, name)) return false;
    if (!create_dir_path(dir)) return false;
    // An existing file is emptied. With no data or a zero length it stays empty and the call still
    // succeeds.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;
    if (data && length) out.write(static_cast<const char*>(data), length);
    out.close();
    return !out.fail();
}

bool write_file_w(const wchar_t* path, const void* data, u32 length)
{
    std::string p;
    return path && uni::path_to_utf8(p, path) && write_file(p.c_str(), data, length);
}

bool fopen_w(std::FILE*& out, const std::wstring& path, bool write, u64, bool create, bool binary)
{
    out = nullptr;
    std::string p;
    if (!uni::path_to_utf8(p, path) || p.empty()) return false;
    // Any write or create request opens with "w+", which creates the file or empties an existing
    // one. binary only affects read mode, and the fourth argument is not read.
    const char* mode = (write || create) ? "w+" : (binary ? "rb" : "r");
    out = std::fopen(p.c_str(), mode);
    return out != nullptr;
}

bool fopen_w_write(std::FILE*& out, const std::wstring& path, bool binary) { return fopen_w(out, path, true, 0, true, binary); }
bool fopen_w_read(std::FILE*& out, const std::wstring& path, bool binary) { return fopen_w(out, path, false, 0, false, binary); }

bool delete_file(const std::string& path)
{
    // std::remove deletes a file, or on POSIX systems an empty directory.
    return !path.empty() && std::remove(path.c_str()) == 0;
}

bool delete_file_w(const std::wstring& path)
{
    std::string p;
    return uni::path_to_utf8(p, path) && delete_file(p);
}

bool rename_file(const std::string& from, const std::string& to, bool)
{
    if (from.empty() || to.empty()) return false;
    // renameat2 with RENAME_NOREPLACE refuses to overwrite an existing target. EINVAL or ENOSYS
    // mean the flag or the call is unsupported, and then the fallbacks below run. Any other error
    // fails.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot refuse a replacement by itself: a hard link can, for files.
    if (::link(from.c_str(), to.c_str()) == 0) {
        // Once the hard link exists, the old name is removed. If that removal fails, the new link
        // is removed again so the file keeps only its old name.
        if (::unlink(from.c_str()) == 0) return true;
        ::unlink(to.c_str());
        return false;
    }
    // EEXIST means the target already exists, so nothing is replaced. Other link failures, such as
    // a directory source or a cross-device target, fall through to a plain rename after an
    // existence check.
    if (errno == EEXIST) return false;
    struct stat st;
    // lstat counts even a dangling symbolic link at the target as an existing target.
    if (::lstat(to.c_str(), &st) == 0) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool rename_file_w(const std::wstring& from, const std::wstring& to)
{
    std::string f, t;
    return uni::path_to_utf8(f, from) && uni::path_to_utf8(t, to) && rename_file(f, t, false);
}

bool move_file_to_folder(std::string& out, const std::string& folder, const std::string& file)
{
    out.clear();
    // The source must exist. create_dir_path runs on a copy because it rewrites its argument,
    // which keeps folder unchanged for building out.
    if (folder.empty() || file.empty() || !file_exists(file)) return false;
    std::string target_folder = folder;
    if (!create_dir_path(target_folder)) return false;
    const std::string name = name_part(file);
    if (name.empty()) return false;
    // out is set before the rename, so on failure it still holds the intended target.
    out = folder + "/" + name;
    return rename_file(file, out, false);
}

bool move_into_own_folder(std::string& out, const std::string& file, const std::vector<std::string>& words,
                          bool move_related)
{
    out.clear();
    if (file.empty() || !file_exists(file)) return false;
    const size_t slash = file.rfind('/');
    const size_t dot = file.rfind('.');
    // The file needs a '/' and a dot after it. For example, "dir/name.ext" gives folder "dir",
    // base "name" and the new folder "dir/name".
    if (slash == std::string::npos || dot == std::string::npos || dot < slash) return false;
    const std::string folder = file.substr(0, slash);
    std::string base = file.substr(slash + 1, dot - slash - 1);
    // A folder path that already contains the base name is refused. For example, "x/name/name.ext"
    // stops here, so the file is not nested a second time.
    if (folder.find(base) != std::string::npos) return false;
    std::string own = file.substr(0, dot);
    if (!create_dir_path(own)) return false;
    // own is rebuilt because create_dir_path rewrote it in place.
    own = file.substr(0, dot);
    out = own + "/" + file.substr(slash + 1);
    if (!rename_file(file, out, false)) return false;
    // Related moves are best effort: each rename result is ignored and the call still returns
    // true.
    if (move_related) {
        for (const std::string& w : words) {
            std::string word = w;
            // replace_first replaces word in base with an empty string, which shortens the text
            // that related files must contain.
            replace_first(base, word, "", true);
        }
        std::vector<std::string> related;
        list_files(folder, "*", related, false);
        for (const std::string& r : related) {
            // Any listed entry whose text contains base is moved into the new folder.
            if (r.find(base) == std::string::npos) continue;
            rename_file(r, own + "/" + name_part(r), false);
        }
    }
    return true;
}

bool zero_file(const std::string& path)
{
    const int fd = open_regular_for_write(path, false);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && st.st_size > 0) {
        // A buffer the size of the whole file is allocated and written in one call. Unlike
        // wipe_path, an empty file is left alone and counts as success.
        const std::vector<u8> zeros(static_cast<size_t>(st.st_size), 0);
        ok = write_all_at(fd, zeros.data(), zeros.size(), 0);
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

// The bool argument is not read. The path is converted to UTF-8 and wiped without a marker.
bool wipe_file_w(const std::wstring& path, bool)
{
    std::string p;
    return !path.empty() && uni::path_to_utf8(p, path) && wipe_path(p, nullptr);
}

// The path is converted to wide form and back through wipe_file_w, so a name that fails either
// conversion is not wiped.
bool wipe_file(const std::string& path, bool unused)
{
    std::wstring w;
    return uni::path_to_wide(w, path) && wipe_file_w(w, unused);
}

bool wipe_file_stamped_w(const std::wstring& path, const std::vector<u8>& marker, bool)
{
    std::string p;
    return !path.empty() && uni::path_to_utf8(p, path) && wipe_path(p, &marker);
}

bool wipe_file_stamped(const std::string& path, const std::vector<u8>& marker, bool unused)
{
    std::wstring w;
    return uni::path_to_wide(w, path) && wipe_file_stamped_w(w, marker, unused);
}

// The steps run in order: zero wipe, cut to one byte, rename to a random name, move to the
// temporary folder, delete. The wipe's result is ignored. Once truncation succeeds, the call
// returns true even if the renames or the deletion fail.
bool secure_delete_file(const std::wstring& path)
{
    if (path.empty()) return false;
    wipe_file_w(path, false);
    std::string p;
    if (!uni::path_to_utf8(p, path) || !truncate_to_marker_byte(p)) return false;
    std::string dir, name;
    std::string current = p;
    if (split_path(p, dir, name)) {
        // Letters and digits only: a temporary name must never hold a separator or a wildcard.
        name = random_alnum_string(4);
        // A failed rename keeps the current name, and the remaining steps go on with it.
        const std::string renamed = dir + "/" + name;
        if (rename_file(p, renamed, false)) current = renamed;
    }
    // If this move fails, deletion is tried at the last name that worked.
    const std::string moved = temp_folder() + "/" + name_part(current);
    if (rename_file(current, moved, false)) current = moved;
    delete_file(current);
    return true;
}

std::string get_cwd()
{
    // A working directory longer than the 512-byte buffer makes getcwd fail, which gives an empty
    // string.
    char buf[512];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::wstring get_cwd_w()
{
    std::wstring w;
    return uni::path_to_wide(w, get_cwd()) ? w : std::wstring();
}

std::string make_absolute_path(std::string path, char separator)
{
    // Double quotes become spaces, and so do single quotes when at least two occur. Surrounding
    // whitespace is trimmed after that.
    replace_char(path, '"', ' ', false);
    if (std::count(path.begin(), path.end(), '\'') >= 2) replace_char(path, '\'', ' ', false);
    const size_t b = path.find_first_not_of(" \t\r\n");
    path = b == std::string::npos ? std::string() : path.substr(b, path.find_last_not_of(" \t\r\n") - b + 1);
    if (path.empty()) return path;
    // The separator is '/' if the text contains one, else '\\' if it contains one, else the
    // caller's choice. A path that starts with it is returned trimmed but otherwise unchanged.
    const char sep = path.find('/') != std::string::npos ? '/' : path.find('\\') != std::string::npos ? '\\' : separator;
    if (path[0] == sep) return path;

    std::string dir, name;
    split_path_cstr(path.c_str(), dir, name);
    const std::string cwd = get_cwd();
    std::string result;
    // When split_path_cstr gives dir ".", the name is joined to the working directory. A name of
    // "." alone gives the directory with a trailing separator.
    if (dir == ".") {
        result = name == "." ? cwd + sep : cwd + sep + name;
    } else {
        // A dir that doesn't start with '.', the separator or a drive pair is placed under the
        // working directory. "./x" drops its dot, while "../x" is kept whole after the working
        // directory.
        if (dir[0] != '.' && dir[0] != sep && !(dir.size() > 1 && dir[1] == ':'))
            dir = cwd + sep + dir;
        else if (dir.size() >= 2 && dir[0] == '.')
            dir = dir[1] == '.' ? cwd + sep + dir : cwd + dir.substr(1);
        result = dir + sep + name;

        size_t ups = 0, last_up = std::string::npos;
        // Counts the ".." segments that touch a separator and remembers the last one. Each of them
        // removes one trailing part of the working directory below.
        for (size_t at = dir.find(".."); at != std::string::npos; at = dir.find("..", at + 2)) {
            const bool before = at > 0 && dir[at - 1] == sep;
            const bool after = at + 2 < dir.size() && dir[at + 2] == sep;
            if (before || after) {
                ++ups;
                last_up = at;
            }
        }
        // Example: cwd "/home/u/w" and dir "../../d" with name "f". That gives ups 2, parts home,
        // u and w, tail "/d" and result "home//d/f", which later becomes "/home/d/f".
        if (ups > 0) {
            const std::string tail = dir.substr(last_up + 2);
            std::vector<std::string> parts;
            size_t start = 0;
            for (;;) {
                const size_t s = cwd.find(sep, start);
                const std::string piece = cwd.substr(start, s == std::string::npos ? std::string::npos : s - start);
                if (!piece.empty()) parts.push_back(piece);
                if (s == std::string::npos) break;
                start = s + 1;
            }
            // When the ".." count equals or exceeds the number of working-directory parts, the
            // joined text built above is kept unchanged.
            if (parts.size() > ups) {
                result.clear();
                for (size_t i = 0; i < parts.size() - ups; ++i) result += parts[i] + sep;
                result += tail;
                result += sep;
                if (name != ".") result += name;
            }
        }
    }
    // Doubled separators are collapsed one character at a time, and a leading separator is added
    // when missing.
    const std::string doubled(2, sep);
    for (size_t at = result.find(doubled); at != std::string::npos; at = result.find(doubled)) result.erase(at, 1);
    if (result.empty() || result[0] != sep) result.insert(result.begin(), sep);
    return result;
}

std::wstring make_absolute_path_w(const std::wstring& path, wchar_t separator)
{
    std::string p;
    std::wstring w;
    // Only an ASCII separator can be passed to the narrow version. Any other separator, or a
    // failed conversion, returns an empty string.
    if (!uni::path_to_utf8(p, path) || separator > 0x7F) return std::wstring();
    return uni::path_to_wide(w, make_absolute_path(p, static_cast<char>(separator))) ? w : std::wstring();
}

bool relative_path(std::string& out, const std::string& base, const std::string& target, i32 max_length)
{
    out.clear();
    // A negative limit becomes 0, which rejects every input. Both paths need at least four
    // characters.
    const size_t max = max_length < 0 ? 0 : static_cast<size_t>(max_length);
    if (base.size() < 4 || target.size() < 4 || base.size() > max || target.size() > max) return false;
    // When the first characters differ, target is returned whole.
    if (base[0] != target[0]) {
        out = target;
        return true;
    }
    // Characters 1 and 2 are not compared. The common prefix is measured from index 3.
    size_t i = 3;
    while (i < base.size() && i < target.size() && base[i] == target[i]) ++i;
    // Here base is a prefix of target at a folder boundary. Example: base "/usr/lib" and target
    // "/usr/lib/x.so" give "x.so".
    if (i == base.size() && (target[i] == '/' || target[i - 1] == '/')) {
        out = target.substr(target[i] == '/' ? i + 1 : i);
        return true;
    }
    // Otherwise one "../" is written for each base level from the point where the paths differ.
    // Example: base "/usr/lib" and target "/usr/bin/y" stop at i 5, giving levels 1, slash 4 and
    // "../bin/y".
    size_t levels = 1;
    for (size_t k = i; k < base.size(); ++k)
        if (base[k] == '/' && k + 1 < base.size()) ++levels;
    const size_t slash = target.rfind('/', i - 1);
    const std::string rest = slash == std::string::npos ? target : target.substr(slash + 1);
    // Each "../" costs three characters against the limit.
    if (levels * 3 + rest.size() > max) return false;
    for (size_t k = 0; k < levels; ++k) out += "../";
    out += rest;
    return true;
}

std::string get_exe_path()
{
    const std::string p = get_executable_path();
    // Paths longer than 1023 characters are reported as empty rather than cut.
    return p.size() <= 1023 ? p : std::string();
}

std::wstring get_exe_path_w()
{
    std::wstring w;
    return uni::path_to_wide(w, get_exe_path()) ? w : std::wstring();
}

bool list_alternate_streams(std::vector<std::string>& out, const std::string& path)
{
    uni::fileio f;
    // An empty path or a failed open returns false without touching out.
    if (path.empty() || !f.open(path, false, false, false)) return false;
    return f.list_alternate_streams(out);
}

namespace {
// The caller must supply at least n readable bytes. A null pointer gives false.
bool starts_with_bytes(const u8* p, const u8* mark, size_t n) { return p && std::memcmp(p, mark, n) == 0; }
}  // namespace

bool is_bom_utf8(const u8* p) { static const u8 m[] = {0xEF, 0xBB, 0xBF}; return starts_with_bytes(p, m, 3); }
// This table is also the start of the is_bom_utf32le table, so a four-byte mark of that kind
// passes both tests. To tell them apart, test the longer one first.
bool is_bom_utf16le(const u8* p) { static const u8 m[] = {0xFF, 0xFE}; return starts_with_bytes(p, m, 2); }
bool is_bom_utf16be(const u8* p) { static const u8 m[] = {0xFE, 0xFF}; return starts_with_bytes(p, m, 2); }
bool is_bom_utf32le(const u8* p) { static const u8 m[] = {0xFF, 0xFE, 0x00, 0x00}; return starts_with_bytes(p, m, 4); }
bool is_bom_utf32be(const u8* p) { static const u8 m[] = {0x00, 0x00, 0xFE, 0xFF}; return starts_with_bytes(p, m, 4); }
bool is_bom_utf7(const u8* p) { static const u8 m[] = {0x2B, 0x2F, 0x76}; return starts_with_bytes(p, m, 3); }
bool is_bom_utf_ebcdic(const u8* p) { static const u8 m[] = {0xDD, 0x73, 0x66, 0x73}; return starts_with_bytes(p, m, 4); }
bool is_bom_scsu(const u8* p) { static const u8 m[] = {0x0E, 0xFE, 0xFF}; return starts_with_bytes(p, m, 3); }
bool is_bom_bocu1(const u8* p) { static const u8 m[] = {0xFB, 0xEE, 0x28}; return starts_with_bytes(p, m, 3); }

namespace {
// Size of a stream by seeking to its end and back, its position and state left as found.
template <typename Stream, typename Tell, typename Seek>
u64 stream_size(Stream& s, Tell tell, Seek seek)
{
    // Error flags are cleared before and after the seeks, so a stream at end of file can still be
    // measured. A failed tell, which gives -1, reports a size of 0.
    s.clear();
    const std::streampos here = (s.*tell)();
    (s.*seek)(0, std::ios::end);
    const std::streampos end = (s.*tell)();
    (s.*seek)(here, std::ios::beg);
    s.clear();
    return end < 0 ? 0 : static_cast<u64>(end);
}
}  // namespace

u64 output_stream_size(std::ostream& out)
{
    return stream_size(out, &std::ostream::tellp,
                       static_cast<std::ostream& (std::ostream::*)(std::streamoff, std::ios::seekdir)>(&std::ostream::seekp));
}

u64 input_stream_size(std::istream& in)
{
    return stream_size(in, &std::istream::tellg,
                       static_cast<std::istream& (std::istream::*)(std::streamoff, std::ios::seekdir)>(&std::istream::seekg));
}

void copy_subdir_node_utf16(nvportdir::subdir_node_utf16& out, const nvportdir::subdir_node& in)
{
    // Only path and name are converted to wide text. is_dir and level are copied as they are.
    out.path = utf8_to_wide(in.path);
    out.name = utf8_to_wide(in.name);
    out.is_dir = in.is_dir;
    out.level = in.level;
}

bool string_equal(const std::string& a, const std::string& b) { return a == b; }
bool string_less(const std::string& a, const std::string& b) { return a < b; }

bool clear_string_vector(std::vector<std::string>& v)
{
    v.clear();
    return !v.empty();
}

bool path_stub(std::string& out)
{
    out.clear();
    return false;
}
