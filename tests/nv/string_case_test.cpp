// Case-insensitive search and replace, text to unsigned, splitting and string lists.
#include "nv/nv_string.h"
#include "nv/nv_number.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

typedef std::vector<std::string> strings;

// equal_prefix_nocase lowers its first argument in place, so the check at length 4 compares "abcd"
// with "abcX" and fails. A length past either string, 7 here, also fails rather than matching the
// shorter text.
TEST(StringNocase, ComparisonsAndTraits)
{
    std::string a = "ABCdef", b = "abcXYZ";
    EXPECT_TRUE(equal_prefix_nocase(a, b, 3));
    EXPECT_EQ(a, "abcdef");  // folded in place
    EXPECT_FALSE(equal_prefix_nocase(a, b, 4));
    EXPECT_FALSE(equal_prefix_nocase(a, b, 7));

    // The byte array holds an embedded zero, and a length of 1 compares only the first unit. A
    // length of 0 matches even unrelated strings.
    const u8 bytes[] = {'A', 0, 'b'};
    EXPECT_TRUE(equal_nocase_n(bytes, std::string("a\0B", 3).c_str(), 1));
    EXPECT_TRUE(equal_nocase_n(bytes, "x", 0));

    // find_nocase returns a pointer into the haystack, here to "TEXT" at offset 5. It returns a
    // null pointer both when nothing matches and when the haystack is null.
    const char* hay = "Some TEXT here";
    EXPECT_EQ(find_nocase(hay, "text"), hay + 5);
    EXPECT_EQ(find_nocase(hay, "none"), nullptr);
    EXPECT_EQ(find_nocase(nullptr, "x"), nullptr);

    // ci_string and ci_wstring fold case in equality, in ordering ("abc" sorts before "ABD"
    // because c < d) and in find, which locates 'L' at index 2.
    EXPECT_EQ(ci_string("Kernel32.DLL"), ci_string("KERNEL32.dll"));
    EXPECT_TRUE(ci_string("abc") < ci_string("ABD"));
    EXPECT_EQ(ci_string("Hello").find('L'), 2u);
    EXPECT_EQ(ci_wstring(L"Path"), ci_wstring(L"pATH"));

    // lower_chars touches only the given count, so the last two characters keep their case.
    char buf[] = "MiXeD";
    lower_chars(buf, 3);
    EXPECT_STREQ(buf, "mixeD");
}

// With the last argument true, replace_first lowers the pattern in place and matches without case.
// "ABC" is found at index 1 of "xAbCy", and its three characters become "Z".
TEST(StringNocase, FindReplaceTruncate)
{
    std::string text = "xAbCy", pat = "ABC";
    EXPECT_TRUE(replace_first(text, pat, "Z", true));
    EXPECT_EQ(text, "xZy");
    EXPECT_EQ(pat, "abc");

    // With false the match is exact and only the first 'X' is replaced. A pattern that is not
    // found returns false and leaves the text as it was.
    text = "aXbX";
    pat = "X";
    EXPECT_TRUE(replace_first(text, pat, "-", false));
    EXPECT_EQ(text, "a-bX");
    pat = "q";
    EXPECT_FALSE(replace_first(text, pat, "-", false));

    // truncate_at and truncate_at_char cut the text where the first match starts, dropping the
    // match and everything after it; "Cmd /X" ends at index 3.
    text = "Cmd /X";
    EXPECT_TRUE(truncate_at(text, " /", true));
    EXPECT_EQ(text, "Cmd");
    text = "xyz";
    EXPECT_TRUE(truncate_at_char(text, 'Y', true));
    EXPECT_EQ(text, "x");
    EXPECT_FALSE(truncate_at_char(text, 'q', true));

    // find_substring returns the match index, 2 for "LL" in "Hello" when case is ignored, and ~0
    // as a 64-bit value when nothing matches.
    text = "Hello";
    pat = "LL";
    EXPECT_EQ(find_substring(text, pat, true), 2u);
    std::string empty, none;
    EXPECT_EQ(find_substring(empty, none, false), ~0ULL);  // never a match at the end position

    // remove_first deletes only the matched span, so "TWO " goes and the blank before it stays.
    text = "one TWO three";
    pat = "two ";
    EXPECT_TRUE(remove_first(text, pat, true));
    EXPECT_EQ(text, "one three");

    // replace_first_nocase takes no case flag and still matches 'b' against 'B'.
    text = "aBc";
    EXPECT_TRUE(replace_first_nocase(text, "b", "[b]"));
    EXPECT_EQ(text, "a[b]c");
}

TEST(StringNocase, RemoveFirstWideKeepsWideCharacters)
{
    // The buffer mixes characters above 0xFF with ASCII. After the removal the remaining wide
    // characters must still be intact, and a null buffer returns false.
    wchar_t buf[] = L"\u65e5\u672c-Drive-\u00e9";
    EXPECT_TRUE(remove_first_w(buf, L"-DRIVE", true));
    EXPECT_EQ(std::wstring(buf), L"\u65e5\u672c-\u00e9");
    EXPECT_FALSE(remove_first_w(buf, L"absent", false));
    EXPECT_FALSE(remove_first_w(nullptr, L"x", false));
}

// remove_all_text works on a heap buffer passed by pointer, with its length also passed by
// pointer. The caller frees whatever buffer comes back. Removing both "ab" from "xabyab" leaves
// "xy" with length 2.
TEST(StringNocase, RemoveAllText)
{
    const char src[] = "xabyab";
    u32 len = 6;
    char* buf = new char[len];
    std::memcpy(buf, src, len);
    EXPECT_TRUE(remove_all_text(&buf, &len, "ab", false));
    EXPECT_EQ(std::string(buf, len), "xy");

    // When nothing matches, the call still returns true and keeps the same buffer pointer and
    // length.
    char* before = buf;
    EXPECT_TRUE(remove_all_text(&buf, &len, "zz", false));
    EXPECT_EQ(buf, before);
    EXPECT_EQ(len, 2u);

    EXPECT_FALSE(remove_all_text(&buf, &len, "", false));  // an empty pattern would never move on
    EXPECT_FALSE(remove_all_text(&buf, &len, nullptr, false));
    delete[] buf;

    // A case-insensitive removal of "xy" matches "XY" at index 1, which leaves "abx".
    len = 5;
    buf = new char[len];
    std::memcpy(buf, "aXYbx", len);
    EXPECT_TRUE(remove_all_text(&buf, &len, "xy", true));
    EXPECT_EQ(std::string(buf, len), "abx");  // the tail shorter than the pattern is copied
    delete[] buf;
}

TEST(StringNocase, ValueAfterKey)
{
    // value_after_key returns the text after the key, up to the first terminator character or the
    // end. With case folding on, the terminator string is lowered in place, so "X" becomes "x" and
    // "k:abxcd" yields "ab".
    std::string term = ";&";
    EXPECT_EQ(value_after_key("a=1;Key=Value;z", "key=", term, true), "Value");
    EXPECT_EQ(value_after_key("key=tail", "key=", term, false), "tail");
    // A key that is missing, or a null key, gives an empty string.
    EXPECT_EQ(value_after_key("a=1", "b=", term, false), "");
    EXPECT_EQ(value_after_key("a=1", nullptr, term, false), "");
    std::string upper_term = "X";
    EXPECT_EQ(value_after_key("k:abxcd", "K:", upper_term, true), "ab");
    EXPECT_EQ(upper_term, "x");
}

// Each row passes no special byte. "%41" decodes to its character, "%2541" decodes twice to reach
// "A", and a truncated or non-hex escape is copied unchanged, as is "%0A" here.
TEST(StringNocase, PercentDecode)
{
    struct {
        std::string in, out;
    } cases[] = {
        {"a%41b%42c", "aAbBc"}, {"%41bc", "Abc"}, {"a%0Ab", "a%0Ab"}, {"%2541", "A"},
        {"x%", "x%"},           {"x%4", "x%4"},   {"%zz!", "%zz!"},
    };
    std::string out;
    for (const auto& c : cases) {
        // Every input that contains a '%' returns true, even when nothing decodes. "plain" and the
        // empty string return false, and for "plain" out is cleared.
        EXPECT_TRUE(percent_decode(out, c.in, 0, "")) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
    // Passing 0x2B with "and" makes an escape that decodes to that byte expand to the given text,
    // so "%2B" becomes "and".
    EXPECT_TRUE(percent_decode(out, "a%2Bb", 0x2B, "and"));
    EXPECT_EQ(out, "aandb");
    EXPECT_FALSE(percent_decode(out, "plain", 0, ""));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(percent_decode(out, "", 0, ""));
}

// Each row starts from 99, so a rejected input is also shown to store 0. Accepted forms include
// surrounding blanks, an 'x' or 'X' hex marker even after a leading digit, 'o' for octal ("o17" is
// 15), a quoted character ('A' is 65) and signs, with "-1" wrapping to 0xFFFFFFFF. An empty hex
// body gives 0, and a hex value wider than 32 bits yields 0xFFFFFFFF here.
TEST(StringToUint32, Forms)
{
    struct {
        const char* in;
        bool ok;
        u32 value;
    } cases[] = {
        {" 0x1F ", true, 31},   {"X1f", true, 31},         {"1x1F", true, 31}, {"o17", true, 15},
        {"'A'", true, 65},      {"-1", true, 0xFFFFFFFFu}, {"+7", true, 7},    {"42", true, 42},
        {"abc", false, 0},      {"   ", false, 0},         {"", false, 0},     {"0x", true, 0},
        {"0x1FFFFFFFF", true, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        u32 v = 99;
        EXPECT_EQ(string_to_uint32(c.in, &v), c.ok) << c.in;
        EXPECT_EQ(v, c.value) << c.in;
    }
    // A null input returns false and still zeroes the output.
    u32 v = 5;
    EXPECT_FALSE(string_to_uint32(nullptr, &v));
    EXPECT_EQ(v, 0u);
    // The two wide readers accept the same decimal and hex forms.
    EXPECT_TRUE(wstring_to_uint32(L"0x10", &v));
    EXPECT_EQ(v, 16u);
    EXPECT_TRUE(wcstr_to_uint32(L"12", &v));
    EXPECT_EQ(v, 12u);
}

// Without keep_empty, empty pieces are dropped, and with trim so are pieces made only of blanks.
// With keep_empty, a leading or trailing delimiter yields an empty piece at that end.
TEST(StringSplit, Pieces)
{
    struct {
        std::string text;
        bool trim, keep_empty;
        strings out;
    } cases[] = {
        {"a,,b", false, false, {"a", "b"}},
        {"a,,b", false, true, {"a", "", "b"}},
        {"a,b,", false, true, {"a", "b", ""}},
        {",a", false, true, {"", "a"}},
        {" a , b ", true, false, {"a", "b"}},
        {" a , b ", false, false, {" a ", " b "}},
        {"a, ,b", true, false, {"a", "b"}},
        {"single", false, false, {"single"}},
    };
    for (const auto& c : cases) {
        strings out;
        EXPECT_TRUE(split_string(c.text, ',', out, c.trim, c.keep_empty, false)) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
    }
    // With the last argument true, new pieces are appended after "keep". With false the vector is
    // cleared first, and empty input returns false with an empty result.
    strings out = {"keep"};
    EXPECT_TRUE(split_string("x,y", ',', out, false, false, true));
    EXPECT_EQ(out, (strings{"keep", "x", "y"}));
    EXPECT_FALSE(split_string("", ',', out, false, false, false));
    EXPECT_TRUE(out.empty());

    // A NUL ends the delimiter search unless it is the delimiter itself.
    std::string withnul("a,b\0c,d", 7);
    split_string(withnul, ',', out, false, false, false);
    EXPECT_EQ(out, (strings{"a", std::string("b\0c,d", 5)}));
    // With '\0' as the delimiter the text is cut at the NUL, and the commas stay inside the
    // pieces.
    split_string(withnul, '\0', out, false, false, false);
    EXPECT_EQ(out, (strings{"a,b", "c,d"}));
}

// split_on_first_delimiter returns the first listed delimiter that occurs in the text, even when
// another listed one comes earlier in it. In "1;2,3" the ';' sits at index 1, yet ',' is chosen
// and the text is cut only there. When no delimiter occurs it returns 0 with the whole text as one
// piece, and empty text gives no pieces.
TEST(StringSplit, FirstDelimiter)
{
    strings out;
    EXPECT_EQ(split_on_first_delimiter(out, "1;2,3", false, false, ",;"), ',');
    EXPECT_EQ(out, (strings{"1;2", "3"}));
    EXPECT_EQ(split_on_first_delimiter(out, "abc", false, false, ",;"), 0);
    EXPECT_EQ(out, (strings{"abc"}));
    EXPECT_EQ(split_on_first_delimiter(out, "", false, false, ","), 0);
    EXPECT_TRUE(out.empty());
}

// NUL can be listed among the delimiters; finding it is not the same as finding none.
TEST(StringSplit, ListedNulIsADelimiter)
{
    // Each row names the reader as a string and the loop dispatches on it. A returned 0 cannot
    // tell a NUL delimiter from none, so the pieces carry the real check.
    const std::string nul(1, '\0');
    const struct {
        const char* reader;
        std::string text, delims;
        strings pieces;
    } cases[] = {
        {"split_on_first_delimiter", std::string("a\0b", 3), nul, {"a", "b"}},
        {"split_on_first_delimiter", std::string("a\0b,c", 5), nul + ",", {"a", "b,c"}},
        {"split_on_first_delimiter", std::string("a,b\0c", 5), nul + ",", {"a,b", "c"}},
        {"split_on_first_delimiter", std::string("a\0b", 3), ",", {std::string("a\0b", 3)}},
        {"split_on_first_delimiter_w", std::string("a\0b,c", 5), nul + ",", {"a", "b,c"}},
        {"parse_uint64_list", std::string("1\0" "2", 3), nul, {"1", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + " over " + std::to_string(c.text.size()) + " bytes");
        strings pieces;
        char used = '?';
        if (std::string(c.reader) == "split_on_first_delimiter") {
            used = split_on_first_delimiter(pieces, c.text, false, false, c.delims);
        } else if (std::string(c.reader) == "split_on_first_delimiter_w") {
            std::vector<std::wstring> wide;
            // The text is widened byte by byte and the wide pieces are narrowed back the same way.
            // The round trip holds because every byte here is below 0x80.
            used = split_on_first_delimiter_w(wide, std::wstring(c.text.begin(), c.text.end()), false, false, c.delims);
            for (const std::wstring& w : wide) pieces.emplace_back(w.begin(), w.end());
        } else {
            std::vector<u64> numbers;
            // Parsed numbers are turned back into decimal strings so they can share the
            // expected-pieces column.
            used = parse_uint64_list(numbers, c.text, false, false, c.delims);
            for (u64 n : numbers) pieces.push_back(std::to_string(n));
        }
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(used, 0);  // NUL, or none for a text without a listed delimiter
    }
}

// remove_duplicates keeps the first occurrence of each value, in its original order.
TEST(StringLists, DuplicatesAndJoins)
{
    strings list = {"b", "a", "b", "c", "a"};
    remove_duplicates(list);
    EXPECT_EQ(list, (strings{"b", "a", "c"}));
    std::vector<std::wstring> wl = {L"x", L"x"};
    remove_duplicates_w(wl);
    EXPECT_EQ(wl.size(), 1u);

    // join_set returns the joined text and also writes it to out. Items come out in sorted order,
    // so in the last case the empty string comes first and leaves a leading separator; with the
    // skip flag it is left out.
    std::string out;
    EXPECT_EQ(join_set(out, {"a", "b"}, ",", false), "a,b");
    EXPECT_EQ(join_set(out, {"", "a"}, ",", true), "a");
    EXPECT_EQ(join_set(out, {"a", "b", ""}, ",", false), ",a,b");

    // join_args quotes an argument that contains a blank. A zero count or a null array returns
    // false and leaves out untouched.
    const char* argv[] = {"prog", "my file", "-x"};
    EXPECT_TRUE(join_args(out, 3, argv));
    EXPECT_EQ(out, "prog \"my file\" -x");
    out = "untouched";
    EXPECT_FALSE(join_args(out, 0, argv));
    EXPECT_FALSE(join_args(out, 2, nullptr));
    EXPECT_EQ(out, "untouched");
}

TEST(StringLists, StyledWords)
{
    EXPECT_EQ(join_words_styled(3 | 0x20000000 | 0x10000000, "one", "two", "three"), "One_Two_Three");
    EXPECT_EQ(join_words_styled(2 | 0x40000000 | 0x80000000, "read", "write"), "Read write");
    EXPECT_EQ(join_words_styled(2 | 0x08000000 | 0x02000000, "ab", "Cd"), "AB/CD");
    EXPECT_EQ(join_words_styled(2 | 0x00800000 | 0x00200000 | 0x01000000, "AB", "Cd"), "ab.cd");
    EXPECT_EQ(join_words_styled(2, "a", "b"), "ab");
    EXPECT_EQ(join_words_styled(0), "");
}

TEST(StringLists, ViewsAndSetDifferences)
{
    // string_list_views points into each element's own storage and records its length, with a null
    // pointer for an empty element. The pointers stay valid only while the list is alive and
    // unchanged. An empty list returns false.
    strings list = {"ab", "", "c"};
    std::vector<const char*> ptrs;
    std::vector<u32> lens;
    EXPECT_TRUE(string_list_views(ptrs, lens, list));
    EXPECT_EQ(lens, (std::vector<u32>{2, 0, 1}));
    EXPECT_EQ(ptrs[0], list[0].data());
    EXPECT_EQ(ptrs[1], nullptr);
    EXPECT_FALSE(string_list_views(ptrs, lens, {}));

    // set_difference_u64 stores the values of the first list that are missing from the second, and
    // returns true only when none are missing.
    std::vector<u64> out;
    EXPECT_TRUE(set_difference_u64(out, {1, 2}, {1, 2, 3}));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(set_difference_u64(out, {1, 5, 9}, {5}));
    EXPECT_EQ(out, (std::vector<u64>{1, 9}));
    EXPECT_FALSE(set_difference_u64(out, {1}, {}));
    EXPECT_EQ(out, (std::vector<u64>{1}));
    EXPECT_FALSE(set_difference_u64(out, {}, {1}));
    EXPECT_TRUE(out.empty());

    // The symmetric form stores the values found in exactly one list, and returns true only when
    // that result is empty.
    EXPECT_FALSE(set_symmetric_difference_u64(out, {1, 2}, {2, 3}));
    EXPECT_EQ(out, (std::vector<u64>{1, 3}));
    EXPECT_FALSE(set_symmetric_difference_u64(out, {}, {4}));
    EXPECT_EQ(out, (std::vector<u64>{4}));
    EXPECT_TRUE(set_symmetric_difference_u64(out, {}, {}));
    EXPECT_TRUE(set_symmetric_difference_u64(out, {7}, {7}));
}

// The digit, the '-' and the byte 0xE9 each become '_', while the letters stay.
TEST(StringLists, ReplaceNonLetters)
{
    std::string s = "a1-b\xe9Z";
    replace_non_letters(s);
    EXPECT_EQ(s, "a__b_Z");
}

}  // namespace
