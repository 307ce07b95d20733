// Text lines, words, quoted phrases, prefix lines, list differences, URL queries and buffer string reports.
#include "nv/nv_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

typedef std::vector<std::string> strings;

const u8* b(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

// split_text_lines detects the break kind first and splits on it. Mixed breaks or none return
// false with the list cleared, and a line of only blanks comes back empty.
TEST(TextLines, SplitByDetectedEnding)
{
    struct {
        std::string in;
        bool ok;
        strings out;
    } cases[] = {
        {"a\r\nb\r\n", true, {"a", "b"}},
        {"a\nb", true, {"a", "b"}},
        {"a\rb", true, {"a", "b"}},
        {"a\n\rb", true, {"a", "b"}},
        {"a\r\nb\nc", false, {}},
        {"abc", false, {}},
        {"a\n   \nb", true, {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        strings lines = {"stale"};
        EXPECT_EQ(split_text_lines(b(c.in), static_cast<u32>(c.in.size()), lines), c.ok) << c.in;
        EXPECT_EQ(lines, c.out) << c.in;
    }
    strings lines;
    EXPECT_FALSE(split_text_lines(nullptr, 4, lines));
}

// The wide splitter takes narrow delimiters and returns the one it used as a char.
TEST(TextLines, FirstDelimiterWide)
{
    std::vector<std::wstring> out;
    EXPECT_EQ(split_on_first_delimiter_w(out, L"\u00e9a;b", false, false, ",;"), ';');
    EXPECT_EQ(out, (std::vector<std::wstring>{L"\u00e9a", L"b"}));
}

// split_nul_strings drops the empty string between consecutive zeros.
TEST(TextLines, NulStrings)
{
    std::string raw("one\0\0two\0", 9);
    strings out;
    EXPECT_TRUE(split_nul_strings(std::vector<u8>(raw.begin(), raw.end()), out));
    EXPECT_EQ(out, (strings{"one", "two"}));
}

// split_string_quoted keeps delimiters found inside double quotes and keeps the quotes themselves.
// An unclosed quote stops the split, so only the pieces before it remain.
TEST(TextWords, QuotedSplit)
{
    strings out;
    EXPECT_TRUE(split_string_quoted("a \"b c\" d", ' ', out, false, false));
    EXPECT_EQ(out, (strings{"a", "\"b c\"", "d"}));
    EXPECT_TRUE(split_string_quoted("a \"b c d", ' ', out, false, false));
    EXPECT_EQ(out, (strings{"a"}));
    EXPECT_TRUE(split_string_quoted("x, \"y\" ,z", ',', out, true, false));
    EXPECT_EQ(out, (strings{"x", "\"y\"", "z"}));
    EXPECT_TRUE(split_string_quoted("p,q", ',', out, false, false));
    EXPECT_EQ(out, (strings{"p", "q"}));
    EXPECT_FALSE(split_string_quoted("", ',', out, false, false));
}

// With the last flag false the set is replaced, and with true it is added to. Trimming turns "b, a
// ,b,," into just "a" and "b", since repeats collapse and empty pieces are dropped.
TEST(TextWords, SplitToSet)
{
    std::set<std::string> out = {"old"};
    EXPECT_TRUE(split_to_set("b, a ,b,,", ',', out, true, false));
    EXPECT_EQ(out, (std::set<std::string>{"a", "b"}));
    EXPECT_TRUE(split_to_set("c", ',', out, false, true));
    EXPECT_EQ(out.size(), 3u);
    EXPECT_FALSE(split_to_set("", ',', out, false, false));
}

// split_words_ex reads double-quoted phrases as single words. A limit of 0 reads every word, while
// 2 stops after the first. The returned value is not the number of words stored, so both are
// checked.
TEST(TextWords, WordsAndPhrases)
{
    strings out;
    EXPECT_EQ(split_words_ex("x \"y z\" w", 0, out, true), 4);
    EXPECT_EQ(out, (strings{"x", "y z", "w"}));
    out.clear();
    EXPECT_EQ(split_words_ex("x \"y z\" w", 2, out, true), 2);
    EXPECT_EQ(out, (strings{"x"}));
    out.clear();
    EXPECT_EQ(split_words_ex("\"solo\" b", 0, out, true), 2);
    EXPECT_EQ(out, (strings{"solo", "b"}));
    out.clear();
    EXPECT_EQ(split_words_ex("\"a b \" c", 0, out, true), 4);
    EXPECT_EQ(out, (strings{"a b ", "c"}));  // a lone closing quote leaves the trailing blank
    out = {"kept"};
    // Here the existing entry stays and the unclosed quote remains part of the last word.
    EXPECT_EQ(split_words_ex("p \"q", 0, out, false), 2);
    EXPECT_EQ(out, (strings{"kept", "p", "\"q"}));
    EXPECT_EQ(split_words_ex(nullptr, 0, out, true), 0);

    EXPECT_TRUE(split_words("  one \"two three\"  ", out));
    EXPECT_EQ(out, (strings{"one", "two three"}));
    EXPECT_FALSE(split_words("   ", out));

    // resplit_arguments joins the arguments with blanks, quoting one that holds a blank, and
    // splits the line again on the given character. Splitting on '-' shows that the quoted form
    // survives in the first piece.
    char a0[] = "prog", a1[] = "my file", a2[] = "-x";
    char* argv[] = {a0, a1, a2};
    EXPECT_TRUE(resplit_arguments(out, 3, argv, ' '));
    EXPECT_EQ(out, (strings{"prog", "my file", "-x"}));
    EXPECT_TRUE(resplit_arguments(out, 3, argv, '-'));
    EXPECT_EQ(out, (strings{"prog \"my file\" ", "x"}));
    EXPECT_FALSE(resplit_arguments(out, 0, argv, ' '));
}

TEST(TextWords, FirstWord)
{
    // first_word skips leading blanks. Text made only of blanks returns true but leaves w
    // unchanged, and empty text returns false.
    std::string w = "stale";
    EXPECT_TRUE(first_word("  alpha beta", w));
    EXPECT_EQ(w, "alpha");
    EXPECT_TRUE(first_word("   ", w));
    EXPECT_EQ(w, "alpha");
    EXPECT_FALSE(first_word("", w));

    // remove_first_word takes out only the first word and keeps the blank after it.
    std::string t = "cmd arg cmd";
    EXPECT_TRUE(remove_first_word(t, w));
    EXPECT_EQ(w, "cmd");
    EXPECT_EQ(t, " arg cmd");
}

// find_lines_with_prefix matches the prefix without case, and its last flag decides between every
// matching line and only the first. The lengths passed include the terminating zero counted by
// sizeof.
TEST(TextLines, PrefixLines)
{
    strings out;
    const char single[] = "ABC=1";
    EXPECT_TRUE(find_lines_with_prefix(single, sizeof single, "abc", out, false));
    EXPECT_EQ(out, (strings{"ABC=1"}));

    const char many[] = "Key=1\r\nother\r\nkey=2\r\n";
    EXPECT_TRUE(find_lines_with_prefix(many, sizeof many, "KEY", out, true));
    EXPECT_EQ(out, (strings{"Key=1", "key=2"}));
    EXPECT_TRUE(find_lines_with_prefix(many, sizeof many, "KEY", out, false));
    EXPECT_EQ(out, (strings{"Key=1"}));
    EXPECT_FALSE(find_lines_with_prefix(many, sizeof many, "nope", out, true));
    EXPECT_FALSE(find_lines_with_prefix(nullptr, 5, "x", out, true));
}

// string_list_difference removes the items found in the second list, comparing without case when
// the flag is true, and drops repeats; the expected order is "c" then "b". With the flag false,
// "a" is not matched by "A".
TEST(TextLists, DifferenceAndQuery)
{
    strings out;
    EXPECT_TRUE(string_list_difference({"b", "a", "c", "a"}, {"A"}, out, true));
    EXPECT_EQ(out, (strings{"c", "b"}));
    EXPECT_TRUE(string_list_difference({"b", "a"}, {"A"}, out, false));
    EXPECT_EQ(out, (strings{"b", "a"}));

    // parse_url_query splits the part after '?' into keys and values on '&' and '=', giving an
    // empty value where the '=' or the value is missing, and percent-decodes values. A URL with no
    // query, or with an empty one, returns false with both lists cleared.
    strings keys, values;
    EXPECT_TRUE(parse_url_query(keys, values, "http://h/p?a=1&b=&c"));
    EXPECT_EQ(keys, (strings{"a", "b", "c"}));
    EXPECT_EQ(values, (strings{"1", "", ""}));
    EXPECT_TRUE(parse_url_query(keys, values, "x?q=a%20b"));
    EXPECT_EQ(values, (strings{"a b"}));
    EXPECT_FALSE(parse_url_query(keys, values, "http://h/p"));
    EXPECT_FALSE(parse_url_query(keys, values, "http://h/p?"));
    EXPECT_TRUE(keys.empty());
}

}  // namespace
