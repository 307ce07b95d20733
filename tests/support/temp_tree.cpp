// Temporary folder trees for tests.
#include "support/temp_tree.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Through directory descriptors, so trees deeper than the system's path limit go as well.
void remove_at(int parent, const char* name)
{
    // AT_SYMLINK_NOFOLLOW makes a symbolic link count as a non-folder, so the link itself is
    // unlinked and its target is never entered. A name that no longer exists is ignored.
    struct stat st;
    if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        unlinkat(parent, name, 0);
        return;
    }
    // Granting the owner full access first lets a folder a test made read-only or unsearchable
    // still be listed and emptied.
    fchmodat(parent, name, 0700, 0);
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* d = fdopendir(fd)) {
            // All names are collected before any is removed, so the deletions cannot disturb the
            // readdir iteration.
            std::vector<std::string> names;
            while (struct dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            for (const std::string& n : names) remove_at(dirfd(d), n.c_str());
            closedir(d);
        } else {
            close(fd);
        }
    }
    // The folder is removed after its contents. If an entry could not be deleted, this fails
    // without any report.
    unlinkat(parent, name, AT_REMOVEDIR);
}

void remove_all(const std::string& path) { remove_at(AT_FDCWD, path.c_str()); }

void make_dirs(const std::string& full)
{
    // The search starts at 1 to skip a leading '/'. For "/tmp/a/b" it makes "/tmp" and "/tmp/a",
    // then the full path. Errors such as an existing folder are ignored.
    for (size_t at = full.find('/', 1); at != std::string::npos; at = full.find('/', at + 1))
        mkdir(full.substr(0, at).c_str(), 0700);
    mkdir(full.c_str(), 0700);
}

}  // namespace

temp_tree::temp_tree()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy. On
    // failure root_ stays empty.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/binsift_test_XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) root_ = buf.data();
}

temp_tree::~temp_tree()
{
    // An empty root means mkdtemp failed, so there is nothing to remove.
    if (!root_.empty()) remove_all(root_);
}

std::string temp_tree::path(const std::string& rel) const { return root_ + "/" + rel; }

std::string temp_tree::dir(const std::string& rel)
{
    const std::string full = path(rel);
    make_dirs(full);
    return full;
}

std::string temp_tree::file(const std::string& rel, const std::string& content)
{
    const std::string full = path(rel);
    const size_t slash = full.rfind('/');
    // path() always inserts a '/', so rfind finds one and the parent folders of `rel` get created.
    make_dirs(full.substr(0, slash));
    std::ofstream out(full.c_str(), std::ios::binary | std::ios::trunc);
    out << content;
    return full;
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    // A file that cannot be opened reads as "", the same as an empty file.
    if (!in) return std::string();
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testsupport
