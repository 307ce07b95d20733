// MACB rows: letters, annotations and further change times grouped by instant; Unix-second forms of the four times.
#include "timeline/macb.h"

#include <gtest/gtest.h>

namespace {

const u64 T1 = 133563204000000000ULL;  // 2024-03-31 01:00:00 UTC
// T2 to T4 follow T1 in one-second steps of 10,000,000 FILETIME units.
const u64 T2 = T1 + 10000000ULL;
const u64 T3 = T1 + 20000000ULL;
const u64 T4 = T1 + 30000000ULL;

// One built row reduced to its key and the fields the tests compare.
struct row_view {
    u64 key;
    std::string macb, text, source, filename;
};

// Builds with the input's own kind and checks that every row stores its own key as its value.
std::vector<row_view> build(macb_input& in)
{
    macb_rows rows;
    macb_build_output(rows, in, in.kind);
    std::vector<row_view> out;
    for (const auto& e : rows) {
        EXPECT_EQ(e.first, e.second.value);
        out.push_back({e.first, e.second.macb, e.second.text, e.second.source, e.second.filename});
    }
    return out;
}

void expect_rows(const std::vector<row_view>& got, const std::vector<row_view>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].key, want[i].key);
        EXPECT_EQ(got[i].macb, want[i].macb);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].source, want[i].source);
        EXPECT_EQ(got[i].filename, want[i].filename);
    }
}

TEST(MacbBuild, LettersAndAnnotations)
{
    // Letters are upper case in MACB order with dots elsewhere, and equal times share a row; with
    // labels the text joins them with "; ", without labels it is the name then the bracketed
    // letters; a zero time gives no letter and no row.
    struct build_case {
        const char* what;
        u64 m, a, c, b;
        bool labels;
        const char* name;
        std::vector<row_view> rows;
    } cases[] = {
        {"all equal, labels", T1, T1, T1, T1, true, "",
         {{T1, "MACB", "Last Modified; Last Access; Metadata Changed; Created", "", ""}}},
        // The closing bracket follows the name whatever the labels.
        {"all equal, labels and name", T1, T1, T1, T1, true, "x",
         {{T1, "MACB", "Last Modified; Last Access; Metadata Changed; Created]", "", ""}}},
        {"pairs, name only", T1, T1, T2, T2, false, "x", {{T1, "MA..", "x [MA..]", "", ""}, {T2, "..CB", "x [..CB]", "", ""}}},
        {"all apart", T1, T2, T3, T4, false, "f",
         {{T1, "M...", "f [M...]", "", ""},
          {T2, ".A..", "f [.A..]", "", ""},
          {T3, "..C.", "f [..C.]", "", ""},
          {T4, "...B", "f [...B]", "", ""}}},
        {"no m", 0, T2, T2, T3, true, "",
         {{T2, ".AC.", "Last Access; Metadata Changed", "", ""}, {T3, "...B", "Created", "", ""}}},
        {"m with b", T1, T2, T3, T1, true, "",
         {{T1, "M..B", "Last Modified; Created", "", ""},
          {T2, ".A..", "Last Access", "", ""},
          {T3, "..C.", "Metadata Changed", "", ""}}},
        {"none", 0, 0, 0, 0, true, "n", {}},
    };
    for (const build_case& c : cases) {
        SCOPED_TRACE(c.what);
        macb_input in;
        // set_times takes the times in M, A, C, B order with their kind.
        in.set_times(c.m, c.a, c.c, c.b, nv::TK_FILETIME);
        if (c.labels) in.set_default_labels();
        in.name = c.name;
        expect_rows(build(in), c.rows);
    }
}

TEST(MacbBuild, FurtherTimes)
{
    macb_input in;
    in.set_times(T1, T2, T3, T4, nv::TK_FILETIME);
    in.set_default_labels();
    in.tag = 77;
    // Four calls leave three entries: the second T2 call merges into the first, joining its source
    // and file name with "; ".
    in.add_extra_time(T2, "Renamed", "LOG", "a.txt");
    in.add_extra_time(T2, "Renamed", "USN", "b.txt");  // joined, the repeat not
    in.add_extra_time(T4, "Linked", "", "");
    // T1 + 5 is five 100-nanosecond units past T1, an instant of its own that sorts between T1 and
    // T2.
    in.add_extra_time(T1 + 5, "Alone", "S", "F");
    ASSERT_EQ(in.extra_times.size(), 3u);
    EXPECT_EQ(in.extra_source[0], "LOG; USN");
    EXPECT_EQ(in.extra_filename[0], "a.txt; b.txt");

    macb_rows rows;
    macb_build_output(rows, in, nv::TK_FILETIME);
    std::vector<row_view> got;
    for (const auto& e : rows) {
        EXPECT_EQ(e.second.tag, 77u);
        got.push_back({e.first, e.second.macb, e.second.text, e.second.source, e.second.filename});
    }
    expect_rows(got, {{T1, "M...", "Last Modified", "", ""},
                      // A further time on the access time adds C to the letters and its text to the annotation.
                      {T1 + 5, "..C.", "Alone", "S", "F"},
                      {T2, ".AC.", "Last Access; Renamed", "LOG; USN", "a.txt; b.txt"},
                      {T3, "..C.", "Metadata Changed", "", ""},
                      {T4, "..CB", "Linked; Created", "", ""}});
    // extra_used records each further time as consumed, one flag per entry.
    EXPECT_EQ(in.extra_used, (std::vector<u8>{1, 1, 1}));

    // A second build takes the further times no more.
    macb_rows again;
    macb_build_output(again, in, nv::TK_FILETIME);
    // Only the four MACB instants remain, and T2 loses the C its further time added.
    EXPECT_EQ(again.size(), 4u);
    EXPECT_EQ(again.find(T2)->second.macb, ".A..");
}

TEST(MacbBuild, ListsOutOfStepAreReadSafely)
{
    macb_input in;
    // extra_text is shorter than extra_times, so the build reads the missing text as empty.
    in.extra_times = {T1, T2};  // filled directly, without texts
    in.extra_text = {"one"};
    macb_rows rows;
    macb_build_output(rows, in, nv::TK_FILETIME);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.find(T1)->second.text, "one");
    EXPECT_EQ(rows.find(T2)->second.text, "");
    // add_extra_time brings the text and used lists up to the new length of three.
    in.add_extra_time(T3, "three", "", "");
    EXPECT_EQ(in.extra_text.size(), 3u);
    EXPECT_EQ(in.extra_used.size(), 3u);
}

TEST(MacbInput, TimesAsUnixSeconds)
{
    // T1 less the 1970 epoch as FILETIME, 116444736000000000, is 17118468000000000 units, which
    // divided by 10,000,000 gives 1711846800.
    const u64 unix_t1 = 1711846800;  // T1
    // Each case converts m and b from the given kind with c at 0; results before 1970 or that
    // overflow become 0, meaning absent. Chrome counts microseconds from the FILETIME epoch, so T1
    // / 10 maps to unix_t1; Firefox counts microseconds from 1970 and drops the remainder; Safari
    // seconds start at 2001, so 733539600 plus 978307200 gives 1711846800.
    struct unix_case {
        u32 kind;
        u64 value;
        u64 expect;
        u32 kind_after;
    } cases[] = {
        {nv::TK_FILETIME, T1, unix_t1, nv::TK_UNIX},
        {nv::TK_FILETIME, 116444735990000000ULL, 0, nv::TK_UNIX},  // before 1970: absent, not wrapped
        {nv::TK_FILETIME, 0x8000000000000000ULL, 0, nv::TK_UNIX},
        {nv::TK_CHROME, T1 / 10, unix_t1, nv::TK_UNIX},
        {nv::TK_CHROME, 0x7FFFFFFFFFFFFFFFULL, 0, nv::TK_UNIX},  // times ten leaves 64 bits
        {nv::TK_FIREFOX, unix_t1 * 1000000 + 999999, unix_t1, nv::TK_UNIX},
        {nv::TK_FIREFOX, static_cast<u64>(-5000000LL), 0, nv::TK_UNIX},
        {nv::TK_UNIX, 42, 42, nv::TK_UNIX},
        {nv::TK_SAFARI, 733539600, unix_t1, nv::TK_UNIX},
        {nv::TK_SAFARI, 733539600000000000ULL, unix_t1, nv::TK_UNIX},  // nanoseconds
        {nv::TK_SAFARI, 0, 0, nv::TK_UNIX},
        {nv::TK_HFS, 99, 99, nv::TK_HFS},  // not converted: unchanged, kind included
    };
    for (const unix_case& c : cases) {
        SCOPED_TRACE(c.value);
        macb_input in;
        // Presetting all four times to 99 with TK_HFS shows which fields the conversion leaves
        // untouched.
        in.set_times(99, 99, 99, 99, nv::TK_HFS);
        in.set_times_as_unix(c.value, c.value, 0, c.value, c.kind);
        EXPECT_EQ(in.m, c.expect);
        EXPECT_EQ(in.b, c.expect);
        // c is passed as 0 and stays 0, except that TK_HFS leaves the preset 99.
        EXPECT_EQ(in.c, c.kind == nv::TK_HFS ? 99u : 0u);
        EXPECT_EQ(in.kind, c.kind_after);
    }
}

}  // namespace
