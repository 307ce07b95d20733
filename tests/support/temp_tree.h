// Temporary folder trees for tests: created under TMPDIR, removed with everything in them.
#pragma once
#include <string>

namespace testsupport {

class temp_tree {
public:
    temp_tree();
    ~temp_tree();
    temp_tree(const temp_tree&) = delete;
    temp_tree& operator=(const temp_tree&) = delete;

    // The tree's root, without a trailing '/'.
    const std::string& root() const { return root_; }
    // root() + "/" + rel
    std::string path(const std::string& rel) const;
    // Creates a file (and its missing folders) holding `content`; returns its full path.
    std::string file(const std::string& rel, const std::string& content = "x");
    // Creates a folder (and its missing parents); returns its full path.
    std::string dir(const std::string& rel);

private:
    std::string root_;
};

// Reads a whole file; "" when it cannot be read.
std::string read_text(const std::string& path);

}  // namespace testsupport
