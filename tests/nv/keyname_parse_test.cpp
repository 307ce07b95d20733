// Key-name annotations moved from a field name into the annotation record.
#include "nv/name_filter.h"

#include <gtest/gtest.h>

namespace {

// Parses text into a filter whose number starts at 77, so each case's expected 0 shows that parse
// resets it; parse also rewrites the local copy of text to the remaining name, which f.text must
// equal, and sets set_marker to 1.
keyname_filter parsed(std::string text)
{
    keyname_filter f;
    f.number = 77;
    EXPECT_TRUE(keyname_filter::parse(f, text));
    EXPECT_EQ(f.text, text);
    EXPECT_EQ(f.set_marker, 1);
    return f;
}

}  // namespace

// Each row gives the name, the remaining text, the flag bits and the number; as the !TF rows show,
// the digit right after !TF is not part of the number, so 15 gives 5 and 212 gives 12.
TEST(KeynameParse, FlagsNumbersAndText)
{
    struct {
        const char* name;
        const char* text;
        u64 flags;
        u32 number;
    } cases[] = {
        {"Created!TF", "Created", 0x8, 0},
        {"Created!TF15", "Created", 0x8, 5},
        {"Created!TF212", "Created", 0x8, 12},
        {"Created!TF0x", "Createdx", 0x8, 0},
        {"!AN", "", 0x100000000000000ull, 0},
        {"x!AN!R!TF1", "x!R!TF1", 0x100000000000000ull, 0},  // nothing else is examined
        {"a!AF!R", "a!R", 0x400000000000000ull, 0},
        {"k!SKV!SK", "k", 0x80000000000000ull | 0x10000000000000ull, 0},
        {"k!SK", "k", 0x10000000000000ull, 0},
        {"A!CTx!Z", "A", 0x8000000000000ull | 0x200000ull, 0},
        {"A!CT(x)!Z", "A", 0x200000ull, 0},
        {"A!CT", "A", 0x8000000000000ull, 0},
        {"(all dates)", "(all dates)", 0x100000, 0},
        {"(all dates) x", "(all dates) x", 0, 0},
        {"(unnamed) 3", "(unnamed) 3", 0x800000000ull, 0},
        {"(other fields)", "(other fields)", 0x100000000000ull, 0},
        {"  t!R!R!WP!NR!SS!B64!JC \\n", "t ", 0x1 | 0x4 | 0x80000000000ull | 0x2000000000000ull |
                                                   0x800000000000000ull | 0x1000000000000000ull, 0},
        {"d!DM!DA!DC!DB!DE!L2TS", "d", 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x2000000000000000ull |
                                          0x20000000000000ull, 0},
        {"t!TAH!TAA13!TMZ", "t", 0x80000 | 0x200 | 0x1000, 0},  // each number overwrites the last
        {"t!SP9x", "tx", 0x800000000000ull, 9},
        {"b!BP14", "b", 0x200000000000ull, 4},
        {"!!RR", "", 0x1, 0},  // occurrences that meet once one is removed go too
    };
    for (const auto& c : cases) {
        const keyname_filter f = parsed(c.name);
        EXPECT_EQ(f.text, c.text) << c.name;
        EXPECT_EQ(f.flags, c.flags) << c.name;
        EXPECT_EQ(f.number, c.number) << c.name;
    }
}

TEST(KeynameParse, Groups)
{
    // A repeated key keeps its first value, and the value runs from the first ':' to ')', so "x:y"
    // stays whole.
    keyname_filter f = parsed("k!S(a:1)!S(a:2)!S(b:x:y)");
    EXPECT_EQ(f.pairs, (std::map<std::string, std::string>{{"a", "1"}, {"b", "x:y"}}));
    EXPECT_EQ(f.flags, 0x400000000ull);
    EXPECT_EQ(f.text, "k");

    // A group without its ':' goes up to the next '!'.
    f = parsed("k!S(novalue) rest!Z");
    EXPECT_TRUE(f.pairs.empty());
    EXPECT_EQ(f.flags, 0x200000ull);
    EXPECT_EQ(f.text, "k");
    f = parsed("k!S(novalue) rest!X more");
    EXPECT_EQ(f.text, "k!X more");

    // Each closed !SR( group adds one list item; the unclosed "!SR(open" adds nothing and is
    // stripped, while the "x" between groups stays in the text.
    f = parsed("n!SR(a)!SR(b)x!SR(open");
    EXPECT_EQ(f.list, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(f.flags, 0x400000000000ull);
    EXPECT_EQ(f.text, "nx");

    // !SC( fills value and !AFN( fills name, each adding its own flag.
    f = parsed("v!SC(inner)!AFN(file)");
    EXPECT_EQ(f.value, "inner");
    EXPECT_EQ(f.name, "file");
    EXPECT_EQ(f.flags, 0x1000000000000ull | 0x100000000ull);
    EXPECT_EQ(f.text, "v");

    f = parsed("v!SC(broken!Z");
    EXPECT_EQ(f.value, "");
    EXPECT_EQ(f.flags, 0x200000ull);
    EXPECT_EQ(f.text, "v");

    f = parsed("c!CFN(n2)");
    EXPECT_EQ(f.name, "n2");
    EXPECT_EQ(f.flags, 0x4000000000000ull);

    // A !CT( group with a ':' splits into name and value, and the text after the ')' is kept.
    f = parsed("t!CT(first:second) end");
    EXPECT_EQ(f.name, "first");
    EXPECT_EQ(f.value, "second");
    EXPECT_EQ(f.flags, 0x8000000000000ull);
    EXPECT_EQ(f.text, "t end");
}

TEST(KeynameParse, CommonPathAndCraftedRuns)
{
    // "!AP" with a text that is no number keeps the text.
    keyname_filter f = parsed("name!AP");
    EXPECT_EQ(f.flags, 0x200000000000000ull);
    EXPECT_EQ(f.text, "name");

    // Long runs of group openings without their closing cost one pass each.
    std::string crafted = "x";
    // Each repeat opens two groups and none closes; all of it is stripped, leaving "x".
    for (int i = 0; i < 100000; ++i) crafted += "!S(k!SR(";
    f = parsed(crafted);
    EXPECT_EQ(f.text, "x");
    std::string nested;
    for (int i = 0; i < 100000; ++i) nested += "!S(";
    nested += "a:b)";
    f = parsed(nested);
    ASSERT_EQ(f.pairs.size(), 1u);
    // The first "!S(" opens the group and the other 99999 fall into the key, 3 characters each,
    // plus "a": 299998 characters.
    EXPECT_EQ(f.pairs.begin()->first.size(), 3u * 99999 + 1);
    EXPECT_EQ(f.text, "");
}
