// Search, replace-all, escaping, markup cutting, soft wrapping, identifier filter and stream rewind.
#include "nv/nv_string.h"

#include <gtest/gtest.h>

namespace {

typedef std::vector<std::string> strings;

// v and b adapt a string to a byte vector and to a byte pointer into the string's own storage. The
// pointer is valid only while that string lives unchanged.
std::vector<u8> v(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }
const u8* b(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

// find_at searches from the given start and stores the match index, or npos on failure. Starting
// at 2 skips the "bc" at 1 and finds the one at 4.
TEST(StringSearch, FindAtAndAfter)
{
    size_t pos = 0;
    EXPECT_TRUE(find_at(&pos, "abcabc", 1, "bc"));
    EXPECT_EQ(pos, 1u);
    EXPECT_TRUE(find_at(&pos, "abcabc", 2, "bc"));
    EXPECT_EQ(pos, 4u);
    EXPECT_FALSE(find_at(&pos, "abc", 0, "x"));
    EXPECT_EQ(pos, std::string::npos);
    EXPECT_FALSE(find_at(&pos, "abc", 3, ""));  // an empty needle at the end does not count
    // find_after stores the index just past the match, 4 for the '=' at index 3.
    EXPECT_TRUE(find_after(&pos, "key=value", 0, "="));
    EXPECT_EQ(pos, 4u);
    EXPECT_TRUE(find_at_w(&pos, L"xyz", 0, L"z"));
    EXPECT_EQ(pos, 2u);
}

// search_bytes_in_vector adds the base to the match index, so "MZ" at index 2 with base 0x100
// gives 0x102. On failure it stores 0. An empty pattern matches at the start of a non-empty
// vector, giving the base 5, but fails on an empty vector.
TEST(StringSearch, BytesAndOrder)
{
    u64 pos = 9;
    EXPECT_TRUE(search_bytes_in_vector(&pos, v("..MZ.."), "MZ", 0x100));
    EXPECT_EQ(pos, 0x102u);
    EXPECT_FALSE(search_bytes_in_vector(&pos, v("abc"), "zz", 0));
    EXPECT_EQ(pos, 0u);
    EXPECT_FALSE(search_bytes_in_vector(&pos, {}, "", 0));
    EXPECT_TRUE(search_bytes_in_vector(&pos, v("a"), "", 5));
    EXPECT_EQ(pos, 5u);

    // contains_in_order expects a to occur in the data and b to occur after it. Either may be
    // empty but not both, and a pattern longer than the data fails; "d" then "a" fails because no
    // 'a' follows index 5.
    struct {
        std::string a, b;
        bool ok;
    } cases[] = {
        {"ab", "d", true}, {"b", "a", true}, {"d", "a", false}, {"", "d", true},
        {"ab", "", true},  {"", "", false},  {"abcabdx", "a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(contains_in_order(v("abcabd"), v(c.a), v(c.b)), c.ok) << c.a << "/" << c.b;
}

// replace_all_copy writes into out and returns it. Matches do not overlap, so "aaa" with "aa"
// becomes "ba", and an empty pattern yields an empty result.
TEST(StringReplace, AllOccurrences)
{
    std::string out;
    EXPECT_EQ(replace_all_copy(out, "a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(replace_all_copy(out, "aaa", "aa", "b"), "ba");
    EXPECT_EQ(replace_all_copy(out, "abc", "", "x"), "");
    EXPECT_EQ(replace_all_copy(out, "a-b", "-", ""), "ab");

    std::string t = "x=1;y=2";
    EXPECT_EQ(replace_all_in_place(t, "=", " : "), "x : 1;y : 2");
    // replace_all_pairs applies each pair to the whole text before the next one, so 'a' to 'c'
    // gives "cbc" and then every 'c' becomes 'e'. A pattern with no matching replacement leaves
    // the text alone.
    t = "abc";
    EXPECT_EQ(replace_all_pairs(t, {"a", "c"}, {"c", "e"}), "ebe");  // pairs run in list order
    EXPECT_EQ(replace_all_pairs(t, {"e"}, {}), "ebe");
}

// replace_first_w with true lowers the pattern in place, as the later check on from shows.
TEST(StringReplace, WideFirstOccurrence)
{
    std::wstring t = L"Hello World", from = L"WORLD";
    EXPECT_TRUE(replace_first_w(t, from, L"There", true));
    EXPECT_EQ(t, L"Hello There");
    EXPECT_EQ(from, L"world");
    EXPECT_TRUE(replace_first_nocase_w(t, L"HELLO", L"Bye"));
    EXPECT_EQ(t, L"Bye There");

    // After the cut no "bin" is left in the text, so the exact search returns false.
    t = L"Data.BIN";
    EXPECT_TRUE(truncate_at_w(t, L"bin", true));
    EXPECT_EQ(t, L"Data.");
    EXPECT_FALSE(truncate_at_w(t, L"bin", false));

    t = L"a-X-b";
    std::wstring needle = L"-x";
    EXPECT_TRUE(erase_first_w(t, needle, true));
    EXPECT_EQ(t, L"a-b");
}

TEST(StringReplace, EscapeAndPad)
{
    // escape_chars puts a backslash before each character from the set, including a backslash
    // itself.
    std::string s = "a\"b\\c";
    escape_chars(s, "\"\\");
    EXPECT_EQ(s, "a\\\"b\\\\c");
    std::wstring w = L"x,y";
    escape_chars_w(w, L",");
    EXPECT_EQ(w, L"x\\,y");

    // pad_before_char inserts the pad before each occurrence and leaves text without the character
    // unchanged.
    s = "a=b=c";
    pad_before_char(s, '=', ' ');
    EXPECT_EQ(s, "a =b =c");
    w = L"none";
    pad_before_char_w(w, L'=', L' ');
    EXPECT_EQ(w, L"none");
}

TEST(StringMarkup, Elements)
{
    // extract_element moves the first complete element, from its opening tag through its closing
    // tag, into out and removes it from the text. Without a closing tag it returns false and the
    // text stays as it was.
    std::string text = "x<a k=1>y</a>z", out;
    EXPECT_TRUE(extract_element(out, text, "a"));
    EXPECT_EQ(out, "<a k=1>y</a>");
    EXPECT_EQ(text, "xz");
    text = "<a>open";
    EXPECT_FALSE(extract_element(out, text, "a"));
    EXPECT_EQ(text, "<a>open");
    std::wstring wt = L"<b>1</b><b>2</b>", wo;
    EXPECT_TRUE(extract_element_w(wo, wt, L"b"));
    EXPECT_EQ(wo, L"<b>1</b>");
    EXPECT_EQ(wt, L"<b>2</b>");

    strings tags;
    // collect_tags gathers each bracketed tag together with its brackets. Text with no opening '<'
    // gives one empty entry, and a null buffer returns false.
    std::string m = "<a>x</a>";
    EXPECT_TRUE(collect_tags(b(m), 8, tags));
    EXPECT_EQ(tags, (strings{"<a>", "</a>"}));
    m = "a>b";
    EXPECT_TRUE(collect_tags(b(m), 3, tags));
    EXPECT_EQ(tags, (strings{""}));
    EXPECT_FALSE(collect_tags(nullptr, 3, tags));

    // Collected text is trimmed of blanks and line breaks. Only text lying between a '>' and a
    // following '<' is kept, so the trailing "tail" is not collected.
    m = "<p> one </p>\r\n<p>two</p>tail";
    EXPECT_TRUE(collect_text_outside_tags(b(m), static_cast<i32>(m.size()), tags));
    EXPECT_EQ(tags, (strings{"one", "two"}));
}

TEST(StringMarkup, Parentheses)
{
    // remove_parenthesized deletes each parenthesized group. An unclosed group returns false with
    // the input copied to out, and text with no group also returns false.
    std::string out;
    EXPECT_TRUE(remove_parenthesized("f(x) + g(y)", out));
    EXPECT_EQ(out, "f + g");
    EXPECT_FALSE(remove_parenthesized("f(x", out));
    EXPECT_EQ(out, "f(x");
    EXPECT_FALSE(remove_parenthesized("plain", out));
    // inner_parenthesized returns what lies between the first '(' and its matching ')'. An empty
    // pair or a reversed pair returns false.
    EXPECT_TRUE(inner_parenthesized("a(b(c)d)e", out));
    EXPECT_EQ(out, "b(c)d");
    EXPECT_FALSE(inner_parenthesized(")(", out));
    EXPECT_FALSE(inner_parenthesized("()", out));
}

TEST(StringWrap, SoftWrapAndMarks)
{
    std::string out;
    // qp_soft_wrap inserts "=\r\n" after every 75 characters of a line, so 80 characters become 75
    // and 5, and 160 become 75, 75 and 10. A '=' in the input is written as "=3D".
    qp_soft_wrap(out, std::string(80, 'x'));
    EXPECT_EQ(out, std::string(75, 'x') + "=\r\n" + std::string(5, 'x'));
    qp_soft_wrap(out, std::string(160, 'x'));
    EXPECT_EQ(out, std::string(75, 'x') + "=\r\n" + std::string(75, 'x') + "=\r\n" + std::string(10, 'x'));
    qp_soft_wrap(out, "a=b");
    EXPECT_EQ(out, "a=3Db");
    qp_soft_wrap(out, std::string(70, 'x') + "\n" + std::string(70, 'y'));
    EXPECT_EQ(out.find("=\r\n"), std::string::npos);  // a line end restarts the count

    // drop_escape_marks removes every '=' and keeps the characters that follow it.
    EXPECT_EQ(drop_escape_marks(out, "a=3Db=0A"), "a3Db0A");
    EXPECT_EQ(drop_escape_marks(out, "x=4"), "x4");
    EXPECT_EQ(drop_escape_marks(out, "x="), "x");
}

// Leading blanks are dropped, inner blanks and parentheses become '_', and '.', '-' and '_' are
// kept. In the second input the high bytes and the trailing " !" leave only "t".
TEST(StringIdentifier, Sanitize)
{
    std::string out;
    EXPECT_EQ(sanitize_identifier(out, "  my file (1).txt"), "my_file_1_.txt");
    EXPECT_EQ(sanitize_identifier(out, "\xe9t\xe9 !"), "t");
    EXPECT_EQ(sanitize_identifier(out, "a-b_c"), "a-b_c");
}

TEST(StreamRewind, UnwriteChars)
{
    // unwrite_chars moves the write position back, and with true the buffer is also cut there;
    // asking for more than was written empties it. With false only the position moves, so the next
    // write overwrites in place and str() keeps its length.
    std::ostringstream os;
    os << "a, b, ";
    EXPECT_TRUE(unwrite_chars(os, 2, true));
    EXPECT_EQ(os.str(), "a, b");
    os << "!";
    EXPECT_EQ(os.str(), "a, b!");
    EXPECT_TRUE(unwrite_chars(os, 10, true));
    EXPECT_EQ(os.str(), "");

    std::ostringstream keep;
    keep << "abc";
    EXPECT_TRUE(unwrite_chars(keep, 1, false));
    keep << "Z";
    EXPECT_EQ(keep.str(), "abZ");
    EXPECT_EQ(ostream_position(keep), 3u);

    std::wostringstream wos;
    wos << L"x|y|";
    EXPECT_TRUE(unwrite_chars_w(wos, 1, true));
    EXPECT_EQ(wos.str(), L"x|y");

    // On a stream in a failed state, ostream_unwrite returns false and ostream_position reports 0.
    std::ostringstream bad;
    bad.setstate(std::ios_base::badbit);
    EXPECT_FALSE(ostream_unwrite(bad, 1));
    EXPECT_EQ(ostream_position(bad), 0u);
    EXPECT_TRUE(wostream_unwrite(wos, 1));
}

}  // namespace
