// Name filter lists, path matching, signature records and the time window.
#include "driver/filters.h"
#include "driver/options.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

using testsupport::temp_tree;

namespace {

// Builds records from `list` and matches `path` with default parameters, no file stats and the
// stream split off. The failure counter is ignored.
bool passes(const std::string& list, const std::string& path)
{
    std::vector<filename_filter> f;
    parse_filter_list(f, list);
    cmd_params p;
    u8 failed = 0;
    return match_filename_filters_narrow(p, failed, path, f, nullptr, false);
}

}  // namespace

TEST(Filters, ParseList)
{
    std::vector<filename_filter> f;
    // "*.DLL" becomes the pattern ".dll" with name_ends_with set and name_starts_with clear.
    // item_text keeps the star but is lowercased too.
    ASSERT_TRUE(parse_filter_list(f, "*.exe|*.DLL"));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1].name_pattern, L".dll");
    EXPECT_EQ(f[1].item_text, L"*.dll");
    EXPECT_EQ(f[1].name_ends_with, 1);
    EXPECT_EQ(f[1].name_starts_with, 0);

    // A comma wins over the vertical bar, which then stays inside the items.
    ASSERT_TRUE(parse_filter_list(f, "a|b, c"));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].name_pattern, L"a|b");
    EXPECT_EQ(f[1].name_pattern, L"c");

    // "*" anywhere gives one record that lets everything through.
    ASSERT_TRUE(parse_filter_list(f, "x.exe|*|y.exe"));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].match_all, 1);

    // The colon splits off a stream pattern. "*pad*" gets both name flags, and "zone*" gets
    // stream_starts_with.
    ASSERT_TRUE(parse_filter_list(f, "*pad*:zone*"));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].has_stream, 1);
    EXPECT_EQ(f[0].stream_pattern, L"zone");
    EXPECT_EQ(f[0].stream_starts_with, 1);
    EXPECT_EQ(f[0].name_pattern, L"pad");
    EXPECT_EQ(f[0].name_ends_with & f[0].name_starts_with, 1);

    // The prefix is lowercased, and its length of 5 is that of "/data".
    ASSERT_TRUE(parse_filter_list_with_prefix(f, "*", "/Data"));
    EXPECT_EQ(f[0].path_prefix, L"/data");
    EXPECT_EQ(f[0].path_prefix_len, 5u);
}

TEST(Filters, NameAndPathMatching)
{
    struct Case {
        const char* list;
        const char* path;
        bool pass;
    } cases[] = {
        {"*.exe|*.dll", "/x/Setup.EXE", true},
        {"*.exe|*.dll", "/x/setup.exe.txt", false},
        {"*.exe|*.dll", "/x/lib.dll", true},
        {"note*", "/w/notepad.exe", true},
        {"*pad*", "/w/notepad.exe", true},
        {"notepad.exe", "/w/notepad.exe", true},
        {"notepad.exe", "/w/notepad.exe2", false},
        {"note", "/w/notepad.exe", false},
        {"/tmp", "/tmp/x.exe", true},
        {"/tmp", "/tmpfoo/x.exe", false},
        {"/tmp", "/a/tmp/b/x.exe", true},   // the pattern may be followed by '/' in the folder
        {"/tmp", "/a/tmpx/b.exe", false},   // but not by any other character
        {"/tmp", "c:\\tmp\\x.exe", true},   // backslash folders are compared in the slash form
        {"*", "/any/thing", true},
        {"a.exe", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(passes(c.list, c.path), c.pass) << c.list << " " << c.path;

    cmd_params p;
    u8 failed = 0;
    std::vector<filename_filter> none;
    // With no filter records any non-empty path passes, but an empty path still fails.
    EXPECT_TRUE(match_filename_filters_narrow(p, failed, "/x", none, nullptr, false));
    EXPECT_FALSE(match_filename_filters_narrow(p, failed, "", none, nullptr, false));
}

TEST(Filters, StreamPartsWhenSplitIsOn)
{
    std::vector<filename_filter> f;
    parse_filter_list(f, "*.exe:zone*");
    cmd_params p;
    u8 failed = 0;
    // With the split on, a stream pattern needs a matching stream part, compared without case. A
    // filter without one rejects any path that has a stream part.
    EXPECT_TRUE(match_filename_filters(p, failed, L"/d/a.exe:Zone.Identifier", f, nullptr, true));
    EXPECT_FALSE(match_filename_filters(p, failed, L"/d/a.exe:other", f, nullptr, true));
    EXPECT_FALSE(match_filename_filters(p, failed, L"/d/a.exe", f, nullptr, true));  // needs a stream part
    parse_filter_list(f, "*.exe");
    EXPECT_FALSE(match_filename_filters(p, failed, L"/d/a.exe:zone", f, nullptr, true));
    EXPECT_TRUE(match_filename_filters(p, failed, L"/d/a.exe", f, nullptr, true));
}

TEST(Filters, SignatureRecords)
{
    temp_tree tree;
    // The file is 64 bytes and starts with "MZ"; tiny.bin holds 1 byte.
    const std::string pe = tree.file("prog.bin", std::string("MZ\x90\x00", 4) + std::string(60, 'x'));
    const std::string tiny = tree.file("tiny.bin", "M");

    cmd_params p;
    std::vector<std::string> args = {"prog", "-filter", "*.txt", "-filter_sig", "4d 5a"};
    ASSERT_TRUE(parse_common_options(p, args));
    u8 failed = 0;
    // prog.bin does not match *.txt, so the signature record "4d 5a" lets it through. tiny.bin is
    // too short to match, which leaves `failed` at 0. An unopenable file raises `failed` to 1.
    EXPECT_TRUE(match_filename_filters_narrow(p, failed, pe, p.filters, nullptr, false));
    EXPECT_FALSE(match_filename_filters_narrow(p, failed, tiny, p.filters, nullptr, false));
    EXPECT_EQ(failed, 0);
    EXPECT_FALSE(match_filename_filters_narrow(p, failed, tree.path("gone.bin"), p.filters, nullptr, false));
    EXPECT_EQ(failed, 1);

    std::vector<filename_filter> at_end(1);
    at_end[0].sig_bytes = {'x', 'x'};
    at_end[0].sig_offset = 62;
    // Offset 62 plus 2 bytes reaches exactly byte 64, the last two 'x'. Offset 63 would need a
    // 65th byte, and the largest offset must not wrap around to a small one.
    EXPECT_TRUE(match_filename_filters_narrow(p, failed, pe, at_end, nullptr, false));
    at_end[0].sig_offset = 63;  // would read one byte past the end
    EXPECT_FALSE(match_filename_filters_narrow(p, failed, pe, at_end, nullptr, false));
    at_end[0].sig_offset = 0xFFFFFFFFFFFFFFFFULL;
    EXPECT_FALSE(match_filename_filters_narrow(p, failed, pe, at_end, nullptr, false));

    std::vector<u32> idx;
    EXPECT_TRUE(signature_filter_indices(idx, p.filters));
    // The signature record is second, after the *.txt record, so index 1 is reported.
    EXPECT_EQ(idx, std::vector<u32>({1}));
}

TEST(Filters, TimeWindow)
{
    cmd_params p;
    std::vector<std::string> args = {"prog", "-cmd_start_time", "2015-01-01", "-cmd_stop_time", "2016-01-01"};
    ASSERT_TRUE(parse_common_options(p, args));
    const u64 y2014 = 1400000000, y2015 = 1430000000, y2017 = 1490000000;

    struct Case {
        u64 modified, born;
        u32 kind;
        bool pass;
    } cases[] = {
        {y2014, y2015, 8, true},   // modified before the start, created inside: passes the start test
        {y2014, y2014, 8, false},  // both before the start
        {y2017, y2015, 8, false},  // modified after the stop, whatever the birth time
        {y2015, y2017, 8, false},
        {y2015, 0, 8, true},       // no birth time recorded
        {y2015, 0, 16, false},     // a time kind the window cannot compare
        {(y2015 + 11644473600ULL) * 10000000ULL, 0, 1, true},
    };
    std::vector<filename_filter> none;
    for (const Case& c : cases) {
        file_stats st;
        st.modified = c.modified;
        st.born = c.born;
        st.time_kind = c.kind;
        u8 failed = 0;
        EXPECT_EQ(match_filename_filters_narrow(p, failed, "/x/a.exe", none, &st, false), c.pass)
            << c.modified << " " << c.born << " " << c.kind;
    }

    // With the window set, a file that cannot be looked at fails, with or without name filters.
    temp_tree tree;
    file_stats st;
    u8 failed = 0;
    EXPECT_FALSE(match_filename_filters_narrow(p, failed, tree.path("missing.exe"), none, &st, false));
    // A real file written now lies after the stop bound.
    file_stats now_st;
    // A file written now lies after the 2016 stop bound, so it fails. Its modification time is
    // still filled into the stats.
    EXPECT_FALSE(match_filename_filters_narrow(p, failed, tree.file("new.exe"), none, &now_st, false));
    EXPECT_NE(now_st.modified, 0u);
}

TEST(Filters, FolderAndNameForm)
{
    std::vector<filename_filter> f;
    parse_filter_list_with_prefix(f, "*.exe", "/Keep");
    cmd_params p;
    u8 failed = 0;
    // The folder and the name are given apart. The "/Keep" prefix is lowercased and matches
    // "/keep/sub", and an empty name fails. The default form needs no parameters.
    EXPECT_TRUE(match_filename_filters_dir(p, failed, L"/keep/sub", L"A.EXE", f, nullptr, false));
    EXPECT_FALSE(match_filename_filters_dir(p, failed, L"/other", L"a.exe", f, nullptr, false));
    EXPECT_FALSE(match_filename_filters_dir(p, failed, L"/keep", L"", f, nullptr, false));
    EXPECT_TRUE(match_filename_filters_default(failed, L"/keep/b.exe", f, false));
}

TEST(Filters, WideSplitting)
{
    std::vector<std::wstring> out;
    EXPECT_FALSE(split_wstring(L"", L'|', out, true, true));
    // Input that is empty returns false. With both flags set, the leading empty item is dropped,
    // blanks are trimmed and an inner empty item is kept. The plain form drops every empty item
    // and keeps the blanks.
    ASSERT_TRUE(split_wstring(L"|a| b ||c", L'|', out, true, true));
    EXPECT_EQ(out, std::vector<std::wstring>({L"a", L"b", L"", L"c"}));
    ASSERT_TRUE(split_wstring_plain(L"|a| b ||c", L'|', out));
    EXPECT_EQ(out, std::vector<std::wstring>({L"a", L" b ", L"c"}));

    const std::vector<u8> bytes = {'a', 0, 'b', 0, 0, 0, 'c', 0, 'z'};  // the last odd byte is dropped
    // Byte pairs form characters and a zero pair ends a string: {'a',0,'b',0} gives "ab" and
    // {'c',0} gives "c". An empty vector returns false.
    ASSERT_TRUE(split_byte_multistring(bytes, out));
    EXPECT_EQ(out, std::vector<std::wstring>({L"ab", L"c"}));
    EXPECT_FALSE(split_byte_multistring({}, out));
}
