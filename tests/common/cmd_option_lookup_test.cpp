// Option lookup rules, command-line joining, separator setting and command scripts.
#include "common/cmd_params.h"
#include "common/option_lookup.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {
// Tests how options are found in argument lists and removed from them, the C argv forms that shift
// the array down, the joining of arguments into one line, the separator setting with its collision
// and replacement characters, and command scripts read from files. Name lookups ignore case, match
// whole arguments only and take the first occurrence per call. Peek forms leave the list as it
// was, and the argv forms never treat element 0 as an option.
typedef std::vector<std::string> args_t;
}

TEST(OptionLookup, ValueLookups)
{
    // Each case gives the option name, the arguments, whether a value is found, that value, and
    // the list that should remain once the option and its value are removed.
    struct Case {
        const char* name;
        args_t args;
        bool found;
        std::string value;
        args_t left;
    } cases[] = {
        {"-out", {"prog", "-out", "r.txt", "f"}, true, "r.txt", {"prog", "f"}},
        {"-out", {"prog", "-OUT", "r.txt"}, true, "r.txt", {"prog"}},
        {"-out", {"prog", "f", "-out"}, false, "", {"prog", "f", "-out"}},            // no value: stays
        {"-out", {"prog", "-out", "-quiet"}, true, "-quiet", {"prog"}},               // values taken as they stand
        {"-out", {"prog", "-out", "a", "-out", "b"}, true, "a", {"prog", "-out", "b"}},  // first occurrence only
        {"-out", {"prog", "-outx", "a"}, false, "", {"prog", "-outx", "a"}},
    };
    for (Case& c : cases) {
        std::string value;
        // A failed lookup leaves the value empty and the list untouched, as the third and last
        // cases show.
        EXPECT_EQ(option_value(c.name, value, c.args), c.found) << c.args.size();
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(c.args, c.left);
    }

    args_t a = {"prog", "-r", "x", "y"};
    std::string v1, v2, v3;
    // The three-value form needs three arguments after -r and only two are there, so nothing is
    // removed.
    EXPECT_FALSE(option_value3("-r", v1, v2, v3, a));
    EXPECT_EQ(a.size(), 4u);
    // The two-value form matches -R against -r regardless of case and removes the option together
    // with both values.
    EXPECT_TRUE(option_value2("-R", v1, v2, a));
    EXPECT_EQ(v1 + v2, "xy");
    EXPECT_EQ(a, args_t({"prog"}));
}

TEST(OptionLookup, FlagsPeeksAndPackedNames)
{
    args_t a = {"prog", "-CSV", "-csvx", "-csv"};
    EXPECT_TRUE(option_flag("-csv", a));
    EXPECT_EQ(a, args_t({"prog", "-csvx", "-csv"}));  // one call removes only the first
    EXPECT_TRUE(option_flag("-csv", a, true));
    EXPECT_EQ(a.size(), 3u);  // kept

    std::string matched;
    // option_flag_text reports the matched argument as it stood in the list.
    EXPECT_TRUE(option_flag_text("-csvx", matched, a));
    EXPECT_EQ(matched, "-csvx");

    args_t b = {"-x", "prog", "-peid", "sig.txt"};
    // With the third argument false, the -x at element 0 is found; with true, it is not.
    EXPECT_TRUE(has_option("-x", b, false));
    EXPECT_FALSE(has_option("-x", b, true));
    std::string v;
    EXPECT_TRUE(peek_option_value("-PEID", v, b, true));
    EXPECT_EQ(v, "sig.txt");
    EXPECT_EQ(b.size(), 4u);

    // Bytes outside 'a'..'z' are dropped from the packed name.
    const u64 packed = 0x0077657674446566ULL;
    EXPECT_EQ(unpack_option_name(packed), "-wevtef");
    args_t c = {"prog", "-WEVTEF"};
    // The packed name matches -WEVTEF regardless of case, and the flag is removed.
    EXPECT_TRUE(option_flag_packed(packed, c));
    EXPECT_EQ(c.size(), 1u);

    EXPECT_TRUE(equal_nocase("AbC", "aBc"));
    EXPECT_FALSE(equal_nocase("abc", "abcd"));
}

TEST(OptionLookup, CArrayForms)
{
    char p0[] = "prog", p1[] = "-n", p2[] = "5", p3[] = "f", p4[] = "-n";
    char* argv[] = {p0, p1, p2, p3, p4, nullptr};
    i32 argc = 5;
    std::string v;
    // The peek form finds -N regardless of case and leaves argc at 5.
    EXPECT_TRUE(argv_peek_option_value("-N", v, &argc, argv));
    EXPECT_EQ(argc, 5);
    // Taking -n and its value moves the later pointers down two places and lowers argc from 5 to
    // 3.
    EXPECT_TRUE(argv_option_value("-n", v, &argc, argv));
    EXPECT_EQ(v, "5");
    ASSERT_EQ(argc, 3);
    EXPECT_STREQ(argv[1], "f");
    EXPECT_STREQ(argv[2], "-n");
    EXPECT_FALSE(argv_option_value("-n", v, &argc, argv));  // last position: no value
    EXPECT_TRUE(argv_has_option("-n", &argc, argv));
    // The flag form with false removes the lone remaining -n and drops argc to 2.
    EXPECT_TRUE(argv_option_flag("-n", &argc, argv, false));
    EXPECT_EQ(argc, 2);
    EXPECT_FALSE(argv_has_option("prog", &argc, argv));  // element 0 is never an option
}

TEST(OptionLookup, JoinArguments)
{
    std::string out = "stale";
    // An argument containing a space is wrapped in the given quote character, and the output
    // string is replaced rather than appended to.
    EXPECT_TRUE(join_arguments(out, {"prog", "a b", "c"}, '"'));
    EXPECT_EQ(out, "prog \"a b\" c");
    // An empty list succeeds and leaves an empty string.
    EXPECT_TRUE(join_arguments(out, {}, '"'));
    EXPECT_EQ(out, "");
}

TEST(OptionLookup, CsvSeparator)
{
    // Each case gives the separator text, the separator it becomes, the character that would
    // collide with it inside a field, and the character that replaces it; TAB and \t both become a
    // real tab, and :: sets no pair.
    struct Case {
        const char* text;
        std::string separator;
        u8 collision;
        u8 replacement;
    } cases[] = {
        {"TAB", "\t", '\t', ' '}, {"\\t", "\t", '\t', ' '}, {"\t", "\t", '\t', ' '}, {";", ";", ';', ' '},
        {" # ", " # ", '#', ' '},   {"::", "::", 0, 0},           {", ", ", ", ',', ' '}, {" | ", " | ", '|', ';'},
        {"X|,", "X|,", '|', ';'},
    };
    for (const Case& c : cases) {
        cmd_params p;
        set_csv_separator(p, c.text, false);
        EXPECT_EQ(p.separator, c.separator) << c.text;
        EXPECT_EQ(p.sep_collision_char, c.collision) << c.text;
        EXPECT_EQ(p.sep_replacement_char, c.replacement) << c.text;
    }
    cmd_params p;
    // With the third argument true, a lone comma gets ';' as its replacement.
    set_csv_separator(p, ",", true);
    EXPECT_EQ(p.sep_replacement_char, ';');
    // Once quote_fields is set, no collision or replacement character is kept, even for |.
    p.quote_fields = 1;
    set_csv_separator(p, "|", false);
    EXPECT_EQ(p.sep_collision_char, 0);
    EXPECT_EQ(p.sep_replacement_char, 0);
}

TEST(OptionLookup, CommandScript)
{
    testsupport::temp_tree tree;
    // Text outside the <!cmd> blocks is ignored, quoted text becomes one argument without its
    // quotes, and an <!arg> element gives its name and its body as the entries at index 1 and 2,
    // ahead of the block's own words.
    const std::string path = tree.file(
        "script.txt",
        "junk <!cmd>run -out \"my file\"\n<!arg=\"name\">v a l</!arg> -q</!cmd>\n"
        "<!cmd></!cmd>\n"
        "<!cmd>open <!arg=x>never closed</!cmd>");
    std::vector<args_t> cmds;
    ASSERT_TRUE(read_command_script(cmds, path, false));
    ASSERT_EQ(cmds.size(), 3u);
    ASSERT_EQ(cmds[0].size(), 7u);
    EXPECT_EQ(cmds[0][1], "name");
    EXPECT_EQ(cmds[0][2], "v a l");
    EXPECT_EQ(cmds[0][3], "run");
    EXPECT_EQ(cmds[0][4], "-out");
    EXPECT_EQ(cmds[0][5], "my file");
    EXPECT_EQ(cmds[0][6], "-q");
    EXPECT_TRUE(cmds[1].empty());  // a block with nothing but its body text keeps nothing
    // An unclosed argument element drops the body entry and ends the argument scan.
    EXPECT_EQ(cmds[2], args_t({"open", "<!arg=x>never", "closed"}));

    // An empty path fails, and so does a file whose block never closes.
    EXPECT_FALSE(read_command_script(cmds, "", false));
    EXPECT_FALSE(read_command_script(cmds, tree.file("none.txt", "<!cmd>no end"), false));
}
