// Tests of the list mode's path source: standard-input lines, the lazy folder walk and long-path fix-ups.
#include "driver/input_stream.h"

#include "common/cmd_params.h"
#include "driver/filters.h"
#include "support/temp_tree.h"
#include "uni/nv_portable_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::temp_tree;

// Each byte becomes one wide character, so the result matches the narrow path only when the path
// is plain ASCII.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(InputStream, StandardInputLines)
{
    temp_tree t;
    // A line of exactly the byte limit; the text uses it once ending in "\r\n" (taken) and once
    // with an extra 'z' (one byte over, refused).
    const std::string longest(uni::stdin_stream::max_line_bytes, 'y');
    // Traced in order: "a\r\n" gives "a" with the CR dropped, "\n" gives an empty line, the
    // trailing space of "with blank " is kept, and "last" has no newline yet still counts as a
    // line.
    const std::string text = "a\r\n\nwith blank \r\n" + std::string(5000, 'x') + "\n" + std::string("nul\0name\n", 9) +
                             longest + "\r\n" + longest + "z\nlast";
    // Opened in binary mode so the CR and NUL bytes reach the reader exactly as written.
    std::FILE* in = std::fopen(t.file("lines", text).c_str(), "rb");
    ASSERT_NE(in, nullptr);
    cmd_params params;
    nvportdir::stdin_stream_ex s(&params, in);
    EXPECT_EQ(s.params, &params);
    // The expectation after this call shows that switching to standard input also clears the
    // params pointer set by the constructor.
    ASSERT_TRUE(s.init_to_stdin(true));
    EXPECT_EQ(s.params, nullptr);  // clear() drops it
    std::string line;
    // Lines come whole whatever their length; a line with a NUL or over the limit is refused, never cut.
    const u32 taken = uni::stdin_stream::line_taken;
    // Each pair is the text read and the refused code; a refused line comes back as an empty
    // string.
    const std::vector<std::pair<std::string, u32>> expected = {
        {"a", taken}, {"", taken}, {"with blank ", taken}, {std::string(5000, 'x'), taken},
        {"", uni::stdin_stream::line_holds_nul}, {longest, taken}, {"", uni::stdin_stream::line_too_long},
        {"last", taken}};
    for (const auto& e : expected) {
        ASSERT_TRUE(s.read(line, true));
        EXPECT_EQ(line, e.first);
        EXPECT_EQ(s.refused, e.second) << e.first.size();
    }
    // Refused lines are counted too, so the count equals all eight entries.
    EXPECT_EQ(s.line_number, expected.size());
    // Once "last" is read the stream reports the end.
    EXPECT_FALSE(s.read(line, true));
    std::fclose(in);
}

TEST(InputStream, WalkOrderAndDepth)
{
    temp_tree t;
    // Three files at the top, one a level down in s and one two levels down in s/deeper.
    t.file("w/a.exe");
    t.file("w/b.exe");
    t.file("w/c.exe");
    t.file("w/s/inner.exe");
    t.file("w/s/deeper/deep.exe");
    const std::string root = t.path("w");

    // The walk hands out a folder's files in the reverse of the folder's own listing order.
    std::vector<nvportdir::subdir_node> listing;
    // The order is taken from the same listing call the walk can be compared with, rather than
    // fixed in the test.
    enum_files(root, "*.*", listing);
    std::vector<std::string> reversed;
    for (auto it = listing.rbegin(); it != listing.rend(); ++it)
        if (!it->is_dir) reversed.push_back(it->path);

    // Depth 0 gives the three top files, depth 1 adds inner.exe, depth 2 adds deep.exe, and
    // sub-folder files follow the top folder's files.
    for (u32 depth : {0u, 1u, 2u}) {
        nvportdir::stdin_stream_ex s(nullptr);
        ASSERT_TRUE(s.init_to_enumdir(root, depth, {}));
        std::vector<std::string> got;
        std::string path;
        while (s.read(path, true)) got.push_back(path);
        ASSERT_EQ(got.size(), 3u + depth);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3), reversed);
        const std::vector<std::string> below = {root + "/s/inner.exe", root + "/s/deeper/deep.exe"};
        EXPECT_EQ(std::vector<std::string>(got.begin() + 3, got.end()),
                  std::vector<std::string>(below.begin(), below.begin() + depth));
        EXPECT_FALSE(s.read(path, true));  // stays at the end
    }

    nvportdir::stdin_stream_ex empty(nullptr);
    // An empty root is refused outright.
    EXPECT_FALSE(empty.init_to_enumdir(std::string(), 3, {}));
}

TEST(InputStream, WalkRootWildcardsOnly)
{
    temp_tree t;
    t.file("w/a/bin/x.exe");
    t.file("w/b/bin/y.exe");
    t.file("w/c/other.exe");
    // A folder literally named "*"; the multiset would show it if its file came back twice.
    t.file("s/*/inner.exe");
    t.file("s/plain/p.exe");
    // A refused root yields an empty set; the multiset ignores order but keeps duplicates.
    auto walk = [](const std::string& root, u32 depth) {
        nvportdir::stdin_stream_ex s(nullptr);
        std::multiset<std::string> got;
        if (!s.init_to_enumdir(root, depth, {})) return got;
        std::string path;
        while (s.read(path, true)) got.insert(path);
        return got;
    };
    // A "/*/" in the root names every sub-folder that holds the rest of the path.
    EXPECT_EQ(walk(t.path("w/*/bin"), 0),
              (std::multiset<std::string>{t.path("w/a/bin/x.exe"), t.path("w/b/bin/y.exe")}));
    // A walked folder called "*" is listed as itself, once.
    EXPECT_EQ(walk(t.path("s"), 1),
              (std::multiset<std::string>{t.path("s/*/inner.exe"), t.path("s/plain/p.exe")}));
}

TEST(InputStream, WalkFiltersAndLongPathForms)
{
    temp_tree t;
    t.file("f/keep.exe");
    t.file("f/drop.txt");
    std::vector<filename_filter> filters;
    // Only names matching "*.exe" pass, so drop.txt must never be handed out.
    ASSERT_TRUE(parse_filter_list(filters, "*.exe"));
    nvportdir::stdin_stream_ex s(nullptr);
    // The wide-string overload of the walk, checked against the narrow temp path widened.
    ASSERT_TRUE(s.init_to_enumdir(widen(t.path("f")), 0, filters));
    std::wstring path;
    ASSERT_TRUE(s.read(path, true));
    EXPECT_EQ(path, widen(t.path("f/keep.exe")));
    EXPECT_FALSE(s.read(path, true));

    struct Case { std::wstring in; std::wstring out; };
    const std::wstring global = L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy7\\Windows\\x.exe";
    // A "\\?\" prefix before a drive letter is stripped; the GLOBALROOT form, a bare prefix and a
    // plain path come back unchanged.
    const Case cases[] = {
        {L"\\\\?\\C:\\Windows\\System32\\x.exe", L"C:\\Windows\\System32\\x.exe"},
        {global, global},
        {L"\\\\?\\", L"\\\\?\\"},
        {L"/plain/path", L"/plain/path"},
    };
    nvportdir::stdin_stream_ex fix(nullptr);
    for (const Case& c : cases) {
        std::wstring p = c.in;
        // The call reports success even when it leaves the path as it was.
        EXPECT_TRUE(fix.fixup_directory_or_file(p, true));
        EXPECT_EQ(p, c.out);
    }
}

}  // namespace
