// Tests of the folder listing: entries, masks, folder wildcards, odd names and the library walks.
#include "uni/nv_portable_dir.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using nvportdir::subdir_node;
using testsupport::temp_tree;

// Collects the node paths into a set, so listings compare regardless of order.
std::set<std::string> paths_of(const std::vector<subdir_node>& v)
{
    std::set<std::string> s;
    for (const subdir_node& n : v) s.insert(n.path);
    return s;
}

TEST(ListFolder, EntriesFoldersAndLinks)
{
    temp_tree t;
    t.dir("empty");
    std::vector<subdir_node> out;
    EXPECT_FALSE(list_folder(t.path("empty/"), out, 0, false, true));  // "." and ".." only
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(list_folder(t.path("missing/"), out, 0, false, true));

    t.file("d/a.exe");
    t.dir("d/sub");
    ASSERT_EQ(::symlink(t.path("d/sub").c_str(), t.path("d/link").c_str()), 0);
    // The third argument is the level of the listed folder: the file and the link get 3, and the
    // sub-folder gets 4 with an empty name and a path ending in '/'.
    ASSERT_TRUE(list_folder(t.path("d/"), out, 3, false, true));
    ASSERT_EQ(out.size(), 3u);
    for (const subdir_node& n : out) {
        if (n.path == t.path("d/sub/")) {
            EXPECT_EQ(n.is_dir, 1);
            EXPECT_EQ(n.name, "");
            EXPECT_EQ(n.level, 4u);
        } else {
            // A link to a folder is listed as a file entry.
            EXPECT_EQ(n.is_dir, 0) << n.path;
            EXPECT_EQ(n.level, 3u);
            EXPECT_EQ(n.path, t.path("d/") + n.name);
        }
    }
    out.clear();
    // With the fourth argument true and the fifth false, only the folder is listed, and its path
    // ends in a backslash.
    ASSERT_TRUE(list_folder(t.path("d/"), out, 0, true, false));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].path, t.path("d/sub\\"));
}

// The mask filters files only and ignores case ("TWO.EXE" fits "*.exe"), "exe" with no dot is left
// out, and folders are kept with a trailing '/' whatever the mask; each call replaces the contents
// of out.
TEST(EnumFiles, MaskKeepsMatchingFilesAndEveryFolder)
{
    temp_tree t;
    t.file("m/one.exe");
    t.file("m/TWO.EXE");
    t.file("m/three.dll");
    t.file("m/exe");
    t.dir("m/folder.txt");
    std::vector<subdir_node> out;
    enum_files(t.path("m"), "*.exe", out);
    EXPECT_EQ(paths_of(out), (std::set<std::string>{t.path("m/one.exe"), t.path("m/TWO.EXE"), t.path("m/folder.txt/")}));
    enum_files(t.path("m"), "", out);
    EXPECT_EQ(out.size(), 5u);
    enum_files(t.path("m"), "three.*", out);
    EXPECT_EQ(paths_of(out), (std::set<std::string>{t.path("m/three.dll"), t.path("m/folder.txt/")}));
    enum_files(t.path("m"), "o*.exe", out);  // no partial wildcards
    EXPECT_EQ(paths_of(out), (std::set<std::string>{t.path("m/folder.txt/")}));
    // An empty root lists nothing.
    enum_files("", "", out);
    EXPECT_TRUE(out.empty());
}

// "rel" lists like "rel/", and the paths keep their relative form; the old working folder is
// restored before any assertion can stop the test.
TEST(EnumFiles, BareRelativeNameListsLikeTrailingSlash)
{
    temp_tree t;
    t.file("rel/a.exe");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(t.root().c_str()), 0);
    std::vector<subdir_node> bare, slashed;
    enum_files("rel", "", bare);
    enum_files("rel/", "", slashed);
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(paths_of(bare), (std::set<std::string>{"rel/a.exe"}));
    EXPECT_EQ(paths_of(slashed), paths_of(bare));
}

// A '*' folder part expands to each sub-folder, and only those holding "target" are searched, so
// z.exe under p3/other is not listed.
TEST(EnumFiles, FolderWildcards)
{
    temp_tree t;
    t.file("w/p1/target/x.exe");
    t.file("w/p2/target/y.exe");
    t.file("w/p3/other/z.exe");
    t.file("w/p1/top.exe");
    std::vector<subdir_node> out;
    enum_files(t.path("w/*/target"), "", out);
    EXPECT_EQ(paths_of(out), (std::set<std::string>{t.path("w/p1/target/x.exe"), t.path("w/p2/target/y.exe")}));

    std::vector<std::string> folders = {t.path("w/p3/*/"), "", t.path("none/*/x/")};
    // Each entry's '*' part is replaced by the sub-folder found there, the empty entry stays as it
    // is, and the call returns true; a second pass finds no '*' left and returns false.
    EXPECT_TRUE(expand_wildcard_level(folders, true));
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], t.path("w/p3/other/"));
    EXPECT_EQ(folders[2], "");  // no sub-folder: the entry is emptied
    EXPECT_FALSE(expand_wildcard_level(folders, true));

    std::vector<std::string> expanded;
    // expand_wildcard_path returns 1 and lists every sub-folder of w, each with a trailing '/'.
    EXPECT_EQ(expand_wildcard_path((t.path("w/*/")).c_str(), expanded), 1);
    EXPECT_EQ(std::set<std::string>(expanded.begin(), expanded.end()),
              (std::set<std::string>{t.path("w/p1/"), t.path("w/p2/"), t.path("w/p3/")}));
}

TEST(EnumFiles, FolderNamedStarEnds)
{
    temp_tree t;
    t.file("s/*/inner.exe");
    t.file("s/plain/p.exe");
    std::vector<subdir_node> out;
    // One wildcard in the root means one pass, however the folders are named; the entry that still
    // holds a '*' lists the text before it.
    enum_files(t.path("s/*/"), "", out);
    // The folder literally named "*" appears only as an entry and its inner.exe is not listed,
    // while plain is walked.
    EXPECT_EQ(paths_of(out), (std::set<std::string>{t.path("s/*/"), t.path("s/plain/"), t.path("s/plain/p.exe")}));
    enum_files(t.path("s/*"), "", out, false);  // listed as itself
    EXPECT_EQ(paths_of(out), (std::set<std::string>{t.path("s/*/inner.exe")}));
}

// Names are read as bytes and converted from UTF-8 to wide text; a name that is not valid UTF-8 is
// left out and reported in skipped with its byte path.
TEST(EnumFilesUtf16, ConvertsAndSkipsNamesThatAreNotUtf8)
{
    temp_tree t;
    t.file("u/caf\xC3\xA9.exe");
    t.file("u/bad\xFF.exe");
    std::vector<nvportdir::subdir_node_utf16> out;
    std::vector<nvportdir::walk_problem> skipped;
    std::wstring root;
    for (char c : t.path("u")) root.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    enum_files_utf16(root, L"", out, &skipped);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, L"caf\x00E9.exe");
    EXPECT_EQ(out[0].long_path, 0);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].path, t.path("u/bad\xFF.exe"));
    EXPECT_EQ(skipped[0].reason, "name is not UTF-8");
}

// long_path is set for paths starting with the "\\?\" prefix and longer than it, not for the
// "\\.\" form; globalroot is set only when GLOBALROOT follows the prefix.
TEST(SubdirNode, LongPathFlags)
{
    EXPECT_EQ(subdir_node("\\\\?\\C:\\x", "x", 0, 0).long_path, 1);
    EXPECT_EQ(subdir_node("\\\\.\\C:", "", 1, 0).long_path, 0);
    EXPECT_EQ(subdir_node("\\\\?\\", "", 1, 0).long_path, 0);  // shorter than 5
    const std::wstring global = L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1\\x";
    const nvportdir::subdir_node_utf16 g(global, L"x", 0, 0);
    EXPECT_EQ(g.long_path, 1);
    EXPECT_EQ(g.globalroot, 1);
    const nvportdir::subdir_node_utf16 s(L"\\\\?\\C:\\short", L"", 0, 0);
    EXPECT_EQ(s.long_path, 1);
    EXPECT_EQ(s.globalroot, 0);
}

// A depth of 2 covers the root and one level below, so c.exe on the third level is not collected.
TEST(LibraryWalks, LevelsTreeAndMatching)
{
    temp_tree t;
    t.file("l/a.exe");
    t.file("l/n1/b.exe");
    t.file("l/n1/n2/c.exe");
    t.file("l/n1/n2/readme.txt");
    std::vector<std::string> out;
    walk_folder_levels(out, t.path("l"), "*.exe", 2);
    EXPECT_EQ(std::set<std::string>(out.begin(), out.end()),
              (std::set<std::string>{t.path("l/a.exe"), t.path("l/n1/b.exe")}));

    struct seen_t { std::set<std::string> files, dirs; };
    seen_t seen;
    // Sorts each path into files or dirs; it returns false in every call, and the walk still
    // visits every entry.
    auto cb = [](const std::wstring& p, bool is_dir, void* ctx, cmd_params*) {
        std::string s(p.begin(), p.end());
        (is_dir ? static_cast<seen_t*>(ctx)->dirs : static_cast<seen_t*>(ctx)->files).insert(s);
        return false;
    };
    std::wstring root;
    for (char c : t.path("l")) root.push_back(static_cast<wchar_t>(c));
    // Depth 3 reaches all four files; the root is reported as given, with no trailing '/', and
    // sub-folders with one.
    walk_folder_tree_w(root, nullptr, cb, &seen, nullptr, 3);
    EXPECT_EQ(seen.files.size(), 4u);
    EXPECT_EQ(seen.dirs, (std::set<std::string>{t.path("l"), t.path("l/n1/"), t.path("l/n1/n2/")}));

    std::map<std::string, std::string> found;
    // Names match regardless of case and map to the name on disk, "c.exe"; a trailing '?' finds
    // nothing, and the empty name fails.
    EXPECT_TRUE(find_matching_files(t.path("l/n1/n2/C.EXE"), found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->second, "c.exe");
    EXPECT_TRUE(find_matching_files(t.path("l/n1/n2/?.txt"), found));
    EXPECT_EQ(found.size(), 1u);
    EXPECT_FALSE(find_matching_files(t.path("l/n1/n2/c.ex?"), found));  // a trailing '?' keeps nothing
    EXPECT_FALSE(find_matching_files("", found));

    // Each entry is printed on its own line as a three-digit index from 000, a colon and the path,
    // with folders ending in '/'.
    std::ostringstream listing;
    print_folder_listing(t.path("l/n1").c_str(), listing);
    const std::string text = listing.str();
    EXPECT_NE(text.find("000: " + t.path("l/n1/b.exe") + "\n"), std::string::npos);
    EXPECT_NE(text.find("001: " + t.path("l/n1/n2/") + "\n"), std::string::npos);
}

}  // namespace
