// Joining lists, argument vectors, wide option lookups and length-prefixed strings.
#include "nv/nv_string.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

typedef std::vector<std::string> strings;

// Each row starts out as "old", so it also shows that join_strings overwrites its output rather
// than appending. The expected strings record how empty items and separators come out for each
// skip setting.
TEST(Join, JoinStrings)
{
    struct {
        strings items;
        std::string sep;
        bool skip;
        std::string out;
    } cases[] = {
        {{"a", "", "b"}, ",", true, "a,b"},  {{"a", "b", ""}, ",", true, "a,b"},
        {{"a", "", "b"}, ",", false, "a,,b"}, {{"a", "b", ""}, ",", false, "a,b,"},
        {{"a", ""}, ", ", true, "a, "},       {{"a", "b"}, "", false, "ab"},
        {{}, ",", true, ""},
    };
    for (const auto& c : cases) {
        std::string out = "old";
        EXPECT_EQ(join_strings(out, c.items, c.sep, c.skip), c.out);
    }
    std::wstring w;
    EXPECT_EQ(join_strings_w(w, {L"x", L"", L"y"}, L"|", true), L"x|y");
}

TEST(Join, QuotedAndCommandLine)
{
    std::string out;
    i32 n = 0;
    // join_quoted skips empty items, quotes items that hold a blank, and stores the input count, 3
    // here including the empty item. An empty list returns false and stores 0.
    EXPECT_TRUE(join_quoted(out, &n, {"", "x y", "z"}));
    EXPECT_EQ(out, "\"x y\" z");
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(join_quoted(out, &n, {}));
    EXPECT_EQ(n, 0);

    std::wstring w;
    EXPECT_TRUE(join_quoted_w(w, &n, {L"a b", L"c"}));
    EXPECT_EQ(w, L"\"a b\" c");

    // With true, join_command_line strips embedded double quotes and quotes an item that held one
    // or a blank. With false an item without a blank passes through unchanged, while one with a
    // blank loses its quotes and is then wrapped. count receives the number of items.
    u32 count = 0;
    EXPECT_TRUE(join_command_line(out, &count, {"prog", "-out", "my file", "x\"y"}, true));
    EXPECT_EQ(out, "prog -out \"my file\" \"xy\"");
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(join_command_line(out, &count, {"prog", "-out", "my \"file\"", "x\"y"}, false));
    EXPECT_EQ(out, "prog -out \"my file\" x\"y");
    EXPECT_FALSE(join_command_line(out, &count, {}, true));
}

TEST(Join, PairsAndLists)
{
    std::ostringstream os;
    // Names are paired with values by index. A value missing from the shorter list is written as
    // empty, and pairs are separated by a comma and a blank.
    write_json_pairs(os, {"a", "b"}, {"1"}, ',');
    EXPECT_EQ(os.str(), "\"a\":\"1\", \"b\":\"\"");

    strings out;
    // interleave_names_values keeps a name whose value is empty but drops that value. An empty
    // name, or lists of unequal length, returns false with an empty result.
    EXPECT_TRUE(interleave_names_values(out, {"n1", "n2"}, {"v1", ""}));
    EXPECT_EQ(out, (strings{"n1", "v1", "n2"}));
    EXPECT_FALSE(interleave_names_values(out, {"n1", ""}, {"v1", "v2"}));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(interleave_names_values(out, {"n1"}, {}));

    EXPECT_TRUE(all_strings_empty({}));
    EXPECT_TRUE(all_strings_empty({"", ""}));
    EXPECT_FALSE(all_strings_empty({"", "x"}));

    // set_named_lists returns 0 and leaves is_set false when the two lists differ in length; equal
    // lengths set the name and both lists.
    named_lists r;
    EXPECT_EQ(set_named_lists(r, "n", {"a"}, {"b", "c"}), 0);
    EXPECT_FALSE(r.is_set);
    set_named_lists(r, "n", {"a"}, {"b"});
    EXPECT_TRUE(r.is_set);
    EXPECT_EQ(r.name, "n");
    EXPECT_EQ(r.second, (strings{"b"}));
}

TEST(ArgumentVectors, NarrowForms)
{
    // argv_to_vector appends after the existing entries and turns a null argument into an empty
    // string. erase_argument indexes the whole vector and rejects indexes outside it.
    const char* argv[] = {"prog", nullptr, "-x"};
    strings out = {"pre"};
    EXPECT_TRUE(argv_to_vector(out, 3, argv));
    EXPECT_EQ(out, (strings{"pre", "prog", "", "-x"}));
    EXPECT_TRUE(erase_argument(1, out));
    EXPECT_EQ(out, (strings{"pre", "", "-x"}));
    EXPECT_FALSE(erase_argument(3, out));
    EXPECT_FALSE(erase_argument(-1, out));

    // erase_argv_entry shifts the later pointers down and lowers argc. Once argc is 2, index 2 is
    // out of range.
    char a0[] = "prog", a1[] = "-v", a2[] = "file";
    char* args[] = {a0, a1, a2};
    i32 argc = 3;
    EXPECT_TRUE(erase_argv_entry(1, &argc, args));
    EXPECT_EQ(argc, 2);
    EXPECT_STREQ(args[1], "file");
    EXPECT_FALSE(erase_argv_entry(2, &argc, args));
    EXPECT_FALSE(erase_argv_entry(-1, &argc, args));
}

// option_value_w matches the option name without case, copies the argument that follows it, and
// removes both from argv, lowering argc by 2. When there is no argument after the option, it
// returns false, clears value and leaves argc as it was.
TEST(ArgumentVectors, WideOptionLookups)
{
    wchar_t a0[] = L"prog", a1[] = L"-out", a2[] = L"f.txt", a3[] = L"-x";
    wchar_t* argv[] = {a0, a1, a2, a3};
    i32 argc = 4;
    std::wstring value = L"old";
    EXPECT_TRUE(option_value_w(L"-OUT", value, &argc, argv));
    EXPECT_EQ(value, L"f.txt");
    EXPECT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], L"-x");

    wchar_t* short_argv[] = {a0, a1};
    argc = 2;
    EXPECT_FALSE(option_value_w(L"-out", value, &argc, short_argv));
    EXPECT_EQ(value, L"");
    EXPECT_EQ(argc, 2);

    // option_values4_w takes the four arguments after the option and removes five entries.
    // option_flag_w removes only the option itself.
    wchar_t b0[] = L"prog", b1[] = L"-r", b2[] = L"1", b3[] = L"2", b4[] = L"3", b5[] = L"4", b6[] = L"-q";
    wchar_t* many[] = {b0, b1, b2, b3, b4, b5, b6};
    argc = 7;
    std::wstring v1, v2, v3, v4;
    EXPECT_TRUE(option_values4_w(L"-R", v1, v2, v3, v4, &argc, many));
    EXPECT_EQ(v1 + v2 + v3 + v4, L"1234");
    EXPECT_EQ(argc, 2);
    EXPECT_TRUE(option_flag_w(L"-Q", &argc, many));
    EXPECT_EQ(argc, 1);
    EXPECT_FALSE(option_flag_w(L"prog", &argc, many));  // index 0 never matches

    // With only two arguments after "-p", asking for three fails without touching the outputs,
    // while asking for two succeeds and removes three entries.
    wchar_t c0[] = L"prog", c1[] = L"-p", c2[] = L"a", c3[] = L"b";
    wchar_t* two[] = {c0, c1, c2, c3};
    argc = 4;
    v1 = v2 = v3 = L"keep";
    EXPECT_FALSE(option_values3_w(L"-p", v1, v2, v3, &argc, two));
    EXPECT_EQ(v1, L"keep");
    EXPECT_TRUE(option_values2_w(L"-p", v1, v2, &argc, two));
    EXPECT_EQ(v1 + v2, L"ab");
    EXPECT_EQ(argc, 1);
}

// read_prefixed_string reads a length prefix and then that many bytes, and returns the bytes
// consumed. A prefix byte with the top bit set takes a second byte, so 0x80 0x02 means length 2
// and consumes 4 bytes. A string longer than the data consumes only its prefix and leaves out
// empty, and an incomplete prefix consumes nothing.
TEST(PrefixedStrings, ReadOne)
{
    struct {
        std::vector<u8> in;
        u32 used;
        std::string out;
    } cases[] = {
        {{0x03, 'a', 'b', 'c', 'd'}, 4, "abc"},
        {{0x05, 'a', 'b', 'c'}, 1, ""},
        {{0x80, 0x02, 'x', 'y'}, 4, "xy"},
        {{0x81}, 0, ""},
        {{0x02}, 1, ""},
        {{}, 0, ""},
    };
    for (const auto& c : cases) {
        std::string out = "old";
        EXPECT_EQ(read_prefixed_string(out, c.in.data(), static_cast<u32>(c.in.size())), c.used);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(read_prefixed_string_vec(out, c.in), c.used);
    }
}

// read_prefixed_string_list reads a count and then that many prefixed strings, returning the bytes
// consumed. A count of 2 followed by "a" and "bc" uses all 6 bytes.
TEST(PrefixedStrings, ReadList)
{
    const std::vector<u8> list = {0x02, 0x01, 'a', 0x02, 'b', 'c'};
    strings out;
    EXPECT_EQ(read_prefixed_string_list(out, list.data(), 6), 6u);
    EXPECT_EQ(out, (strings{"a", "bc"}));

    // The second item is longer than what is left: it stays empty and only its prefix is taken.
    const std::vector<u8> short_item = {0x02, 0x01, 'a', 0x09, 'b'};
    EXPECT_EQ(read_prefixed_string_list(out, short_item.data(), 5), 4u);
    EXPECT_EQ(out, (strings{"a", ""}));

    // A count larger than the bytes present allocates nothing.
    const std::vector<u8> huge = {0xFF, 0xFF, 0x01, 'a'};
    EXPECT_EQ(read_prefixed_string_list(out, huge.data(), 4), 2u);
    EXPECT_TRUE(out.empty());
    // Reading just the count byte consumes 1 byte, and a zero length consumes nothing.
    EXPECT_EQ(read_prefixed_string_list(out, list.data(), 1), 1u);
    EXPECT_EQ(read_prefixed_string_list(out, list.data(), 0), 0u);
}

}  // namespace
