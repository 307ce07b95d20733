// The signature file: pieces, names and kinds of its patterns, the sets they go to, and the files refused.
#include "driver/signatures.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A pattern's pieces as "bytes/skip" words, "-" for a skip-only piece.
std::string pieces(const extended_pattern& p)
{
    std::string s;
    char hex[4];
    for (size_t i = 0; i < p.chunks.size(); ++i) {
        if (i) s += ' ';
        if (!p.has_bytes[i]) s += '-';
        else
            for (unsigned char c : p.chunks[i]) {
                std::snprintf(hex, sizeof(hex), "%02x", c);
                s += hex;
            }
        s += '/' + std::to_string(p.skips[i]);
    }
    return s;
}

int parse(const std::string& text, bool keep_all, std::vector<extended_pattern>& out)
{
    return parse_peid_text(reinterpret_cast<const u8*>(text.data()), static_cast<u32>(text.size()), keep_all, out);
}

std::string fixture(const char* name) { return std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/" + name; }

struct expected_pattern {
    std::string name;
    std::string pieces;
    u32 span;
};

void expect_set(const std::vector<extended_pattern>& set, u32 kind, const std::vector<expected_pattern>& expected,
                const std::string& where)
{
    ASSERT_EQ(set.size(), expected.size()) << where;
    for (size_t i = 0; i < set.size(); ++i) {
        EXPECT_EQ(set[i].name, expected[i].name) << where;
        EXPECT_EQ(pieces(set[i]), expected[i].pieces) << where << " " << expected[i].name;
        EXPECT_EQ(set[i].get_size(), expected[i].span) << where << " " << expected[i].name;
        EXPECT_EQ(set[i].kind, kind) << where << " " << expected[i].name;
        EXPECT_EQ(set[i].valid, 1) << where;
    }
}

}  // namespace

TEST(SignatureFile, FixtureInBothLineEndFormsFillsTheThreeSets)
{
    for (const char* name : {"signatures_lf.peid", "signatures_crlf.peid"}) {
        std::vector<extended_pattern> ep, anywhere, unmarked;
        ASSERT_EQ(load_peid_file(ep, anywhere, unmarked, fixture(name), true, false), 1) << name;
        expect_set(ep, extended_pattern::kind_entry_point,
                   {{"Packer A", "60e8/4 5d/0", 7}, {"Name beta", "558bec/0", 3}}, name);
        expect_set(anywhere, extended_pattern::kind_anywhere,
                   {{"Anywhere Mid", "8b/1 5d/1", 4},
                    {"Start Wild", "-/2 8b45/0", 4},
                    // A signature without its own ep_only line is joined to the next one.
                    {"Joined Renamed", "6a00/0 -/1 68/0", 4}},
                   name);
        expect_set(unmarked, extended_pattern::kind_buffer_start, {{"Unmarked Tail", "4d5a90/2", 5}}, name);

        // Without keep-all only the entry-point patterns are loaded.
        ASSERT_EQ(load_peid_file(ep, anywhere, unmarked, fixture(name), false, false), 1) << name;
        EXPECT_EQ(ep.size(), 2u);
        EXPECT_TRUE(anywhere.empty());
        EXPECT_TRUE(unmarked.empty());

        // Appending keeps what the sets held.
        ASSERT_EQ(load_peid_file(ep, anywhere, unmarked, fixture(name), false, true), 1) << name;
        EXPECT_EQ(ep.size(), 4u);

        std::vector<extended_pattern> all;
        EXPECT_EQ(load_peid_list(fixture(name), all, true), 1);
        EXPECT_EQ(all.size(), 6u);
        EXPECT_EQ(load_peid_list_default(fixture(name).c_str(), all), 1);
        EXPECT_EQ(all.size(), 2u);
    }
}

TEST(SignatureFile, SignatureValues)
{
    struct Case {
        const char* value;
        const char* pieces;
        u32 span;
    } cases[] = {
        {"60 E8 ?? ?? ?? ?? 5D", "60e8/4 5d/0", 7},
        {"?? ?? 8B", "-/2 8b/0", 3},
        {"8B ?? ??", "8b/2", 3},
        {"8B ?? 5D ??", "8b/1 5d/1", 4},
        {"  0x8b   ?5  5d  ", "8b/1 5d/0", 3},     // extra blanks; any '?'-word is a wildcard
        {"1FF zz 4g 0X10", "ff000410/0", 4},       // low 8 bits; no leading digit reads 0; digits stop at a non-digit
    };
    for (const Case& c : cases) {
        std::vector<extended_pattern> out;
        ASSERT_EQ(parse(std::string("signature = ") + c.value + "\nep_only = true\n", false, out), 1) << c.value;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(pieces(out[0]), c.pieces) << c.value;
        EXPECT_EQ(out[0].get_size(), c.span) << c.value;
    }
    // A lone wildcard gives no piece, so the pattern never completes.
    std::vector<extended_pattern> out;
    EXPECT_EQ(parse("signature = ??\nep_only = true\n", true, out), 0);
}

TEST(SignatureFile, LongWildcardRunsKeepTheirLength)
{
    // Skips are 16-bit and 0xFFFF is the loose marker: a longer run continues in skip-only pieces.
    std::string value = "[Long]\nsignature = AA";
    for (int i = 0; i < 70000; ++i) value += " ??";
    value += " BB\nep_only = false\n";
    std::vector<extended_pattern> out;
    ASSERT_EQ(parse(value, true, out), 1);
    EXPECT_EQ(pieces(out[0]), "aa/65534 -/4466 bb/0");
    EXPECT_EQ(out[0].get_size(), 70002u);
}

TEST(SignatureFile, NamesKindsAndWhereTheParseStops)
{
    struct Case {
        const char* text;
        bool keep_all;
        int result;
        std::vector<std::string> names;
        std::vector<u32> kinds;
    } cases[] = {
        {"[Name [beta]]\nsignature = 90\nep_only = true\n", false, 1, {"Name beta"}, {2}},
        {"[A]\nsignature = 90\nep_only = TRUE\n", true, 1, {"A"}, {1}},  // case-sensitive words
        {"[A]\nsignature = 90\nep_only = TRUE\n", false, 0, {}, {}},
        {"[A]\nsignature = 90\nep_only = false\n", false, 0, {}, {}},
        {"[A]\nep_only = false\nsignature = 90\n", true, 1, {"A"}, {5}},  // completed by the signature line
        // The first ep_only line decides the kind.
        {"[A]\nep_only = false\nep_only = true\nsignature = 90\n", true, 1, {"A"}, {5}},
        // A signature line without '=' ends the parse; what was taken stays.
        {"[A]\nsignature = 90\nep_only = true\n[B]\nsignature 91\n[C]\nsignature = 92\nep_only = true\n", false, 1,
         {"A"}, {2}},
        {"signature 91\n[C]\nsignature = 92\nep_only = true\n", false, 0, {}, {}},
        {"[A]\nsignature = 90\nep_only true\n[C]\nsignature = 92\nep_only = true\n", false, 0, {}, {}},
        // Comments, unknown lines and an unnamed pattern after a named one.
        {";x\n[A]\nfoo = 1\nsignature = 90\nep_only = true\nsignature = 91\nep_only = true\n", false, 1,
         {"A", ""}, {2, 2}},
        // A pattern left unfinished at the end is dropped.
        {"[A]\nsignature = 90\nep_only = true\n[B]\nsignature = 91\n", false, 1, {"A"}, {2}},
        // Only the first 1,024 bytes decide the line ends: none there, or mixed, is refused.
        {"[A]\r\nsignature = 90\nep_only = true\n", true, 0, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<extended_pattern> out(1);
        EXPECT_EQ(parse(c.text, c.keep_all, out), c.result) << c.text;
        std::vector<std::string> names;
        std::vector<u32> kinds;
        for (const extended_pattern& p : out) {
            names.push_back(p.name);
            kinds.push_back(p.kind);
        }
        EXPECT_EQ(names, c.names) << c.text;
        EXPECT_EQ(kinds, c.kinds) << c.text;
    }

    std::string long_line = "; " + std::string(1100, 'x') + "\n[A]\nsignature = 90\nep_only = true\n";
    std::vector<extended_pattern> out;
    EXPECT_EQ(parse(long_line, false, out), 0);
    EXPECT_EQ(parse(long_line.substr(900), false, out), 1);
}

TEST(SignatureFile, FilesThatAreRefused)
{
    testsupport::temp_tree tree;
    std::vector<extended_pattern> ep(1), anywhere(1), unmarked(1);
    const std::string only_false = tree.file("false.peid", "[A]\nsignature = 90\nep_only = false\n");
    EXPECT_EQ(load_peid_file(ep, anywhere, unmarked, only_false, false, false), 0);
    EXPECT_TRUE(ep.empty() && anywhere.empty() && unmarked.empty());

    ep.resize(1);
    EXPECT_EQ(load_peid_file(ep, anywhere, unmarked, tree.path("missing.peid"), true, true), 0);
    EXPECT_EQ(ep.size(), 1u);  // appending: a failure leaves the sets as they were
    EXPECT_EQ(load_peid_file(ep, anywhere, unmarked, "", true, true), 0);
    EXPECT_EQ(load_peid_file(ep, anywhere, unmarked, tree.file("empty.peid", ""), true, true), 0);
    EXPECT_EQ(load_peid_file(ep, anywhere, unmarked, tree.dir("folder"), true, true), 0);
    EXPECT_EQ(ep.size(), 1u);
}

TEST(SignatureFile, SizeLimitIs256MiB)
{
    testsupport::temp_tree tree;
    const std::string text = "[A]\nsignature = 90\nep_only = true\n";
    const std::string path = tree.file("big.peid", text);
    std::vector<extended_pattern> ep, anywhere, unmarked;
    // The rest of the file is a long line of zero bytes, which is no signature line.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(max_peid_file_size)), 0);
    EXPECT_EQ(load_peid_file(ep, anywhere, unmarked, path, false, false), 1);
    EXPECT_EQ(ep.size(), 1u);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(max_peid_file_size + 1)), 0);
    EXPECT_EQ(load_peid_file(ep, anywhere, unmarked, path, false, false), 0);
    EXPECT_TRUE(ep.empty());
}
