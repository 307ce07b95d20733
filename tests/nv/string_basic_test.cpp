// Trimming, ASCII case folding, byte orders, printable tests and narrow/wide copies.
#include "nv/nv_string.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// One trim case: the input, the expected text and the value trim_string returns, 1 when text
// remains and 0 when nothing does.
struct trim_case {
    std::string in;
    std::string out;
    i32 result;
};

TEST(StringTrim, TrimString)
{
    const trim_case cases[] = {
        {" \t a b \r\n", "a b", 1},
        {"\r\n\t ", "", 0},
        {"", "", 0},
        {"x", "x", 1},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(trim_string(s), c.result) << c.in;
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(StringTrim, KeepTrailingBlanks)
{
    std::string s = "  a  \n";
    // With true the trailing blanks stay but the line end goes; with false both are trimmed.
    EXPECT_EQ(trim_string_ex(s, true), 1);
    EXPECT_EQ(s, "a  ");
    s = "  a  \n";
    trim_string_ex(s, false);
    EXPECT_EQ(s, "a");
}

TEST(StringTrim, WideTrimRunsSeparatePasses)
{
    struct {
        std::wstring in, out;
        i32 result;
    } cases[] = {
        {L"\t x \r\n", L" x \r", 1},  // the CR pass runs before the LF pass
        {L"x\n\r", L"x", 1},
        {L"\t\t", L"", 0},
        {L"   ", L"", 0},
        {L" \t x", L" x", 1},
    };
    // The results fit one trim pass per character, in the order space, TAB, CR, LF, each trimming
    // both ends of what earlier passes left: in "\t x \r\n" the TAB pass exposes a leading space
    // no later pass removes, and the CR survives because its pass ran while LF still ended the
    // string.
    for (const auto& c : cases) {
        std::wstring s = c.in;
        EXPECT_EQ(trim_wstring(s), c.result);
        EXPECT_EQ(s, c.out);
    }
}

TEST(StringTrim, EndsAndQuotes)
{
    std::string s("ab\0\0", 4);
    // Returns 1 after removing the NULs; a string of only NULs becomes empty.
    EXPECT_EQ(trim_trailing_nuls(s), 1);
    EXPECT_EQ(s, "ab");
    s.assign(3, '\0');
    trim_trailing_nuls(s);
    EXPECT_EQ(s, "");

    s = "x\r\n\r\n";
    // Removes the whole run of CR and LF at the end; the 4 returned equals the four characters
    // removed.
    EXPECT_EQ(strip_line_end(s), 4);
    EXPECT_EQ(s, "x");

    s = "\r\nab\n";
    // Removes line ends at both ends.
    trim_crlf(s);
    EXPECT_EQ(s, "ab");

    s = "\"abc'";
    // The first and last characters are dropped when each is a quote, even of mismatched kinds; a
    // lone quote leaves nothing and an empty string returns 0.
    EXPECT_EQ(strip_quotes(s), 1);
    EXPECT_EQ(s, "abc");
    s = "'";
    strip_quotes(s);
    EXPECT_EQ(s, "");
    s = "";
    EXPECT_EQ(strip_quotes(s), 0);
}

TEST(StringTrim, EraseLastChars)
{
    std::string s = "abcdef";
    // Returns 1 when characters were removed and 0 for a count of 0 or below; a count past the
    // length empties the string.
    EXPECT_EQ(erase_last_chars(s, 2), 1);
    EXPECT_EQ(s, "abcd");
    EXPECT_EQ(erase_last_chars(s, 0), 0);
    EXPECT_EQ(erase_last_chars(s, -3), 0);  // a negative count changes nothing
    EXPECT_EQ(s, "abcd");
    EXPECT_EQ(erase_last_chars(s, 10), 1);
    EXPECT_EQ(s, "");
    std::wstring w = L"ab";
    EXPECT_EQ(erase_last_chars_w(w, 1), 1);
    EXPECT_EQ(w, L"a");
}

TEST(StringTrim, RemoveCharAndWithoutChar)
{
    std::string s = "a\nb\n";
    // Returns the number removed, 2 here.
    EXPECT_EQ(remove_char(s, '\n'), 2);
    EXPECT_EQ(s, "ab");
    // When the input holds nothing but the character, it comes back unchanged.
    EXPECT_EQ(without_char("aaa", 'a'), "aaa");
    EXPECT_EQ(without_char("abca", 'a'), "bc");
    std::wstring w = L"x-y-";
    EXPECT_EQ(remove_wchar(w, L'-'), 2);
    EXPECT_EQ(w, L"xy");
}

TEST(StringCase, OnlyAsciiLettersFold)
{
    // Only ASCII letters change case; U+00C4, U+00D6 and the byte 0xC4 pass through.
    std::wstring w = L"\u00c4\u00d6DIR";
    wstring_to_lower(w);
    EXPECT_EQ(w, L"\u00c4\u00d6dir");
    wstring_to_upper(w);
    EXPECT_EQ(w, L"\u00c4\u00d6DIR");
    std::string s = "A\xC4z";
    string_to_lower(s);
    EXPECT_EQ(s, "a\xC4z");
    string_to_upper(s);
    EXPECT_EQ(s, "A\xC4Z");
    // -60 is the byte 0xC4 read as a signed char.
    EXPECT_EQ(to_lower_char(-60), -60);  // a sign-extended byte passes unchanged

    std::string out = "old";
    // Returns the lowered copy; a null source gives an empty string.
    EXPECT_EQ(lower_ascii_copy(out, "MiXed"), "mixed");
    EXPECT_EQ(lower_ascii_copy(out, nullptr), "");

    const u16 units[] = {'A', 'b', 0x00C9, 0, 'X'};
    // Reading stops at the 0 unit, so 'X' is never reached; a count of 1 stops after the first
    // unit, and 0x00C9 is not folded.
    EXPECT_EQ(wchar16_to_lower_wstring(units), L"ab\u00c9");
    EXPECT_EQ(wchar16_to_lower_wstring(units, 1), L"a");
}

TEST(StringCompare, WideNocase)
{
    std::wstring a = L"ABC", b = L"abc";
    EXPECT_TRUE(equal_nocase_w(a, b));
    // Reassigned because the equal-length call above may leave its arguments folded.
    a = L"ABC";
    b = L"abcd";
    EXPECT_FALSE(equal_nocase_w(a, b));
    EXPECT_EQ(a, L"ABC");  // unequal lengths are refused before folding

    a = L"ABcd";
    b = L"abXY";
    // Prefixes of 2 match ignoring case, at 3 'c' and 'X' differ, a length of 5 beyond both
    // strings gives false, and 0 gives true.
    EXPECT_TRUE(equal_prefix_nocase_w(a, b, 2));
    EXPECT_FALSE(equal_prefix_nocase_w(a, b, 3));
    EXPECT_FALSE(equal_prefix_nocase_w(a, b, 5));
    EXPECT_TRUE(equal_prefix_nocase_w(a, b, 0));

    std::wstring t = L"Hello World", n = L"WORLD";
    // With true case is ignored and the index 6 of "World" is returned; with false the exact
    // search fails with -1, after the strings are reset.
    EXPECT_EQ(find_w_nocase(t, n, true), 6);
    t = L"Hello World";
    n = L"WORLD";
    EXPECT_EQ(find_w_nocase(t, n, false), -1);
}

TEST(StringCompare, ByteOrders)
{
    const u8 a[] = {1, 2, 3}, b[] = {1, 2, 3}, c[] = {9, 2, 3}, d[] = {1, 2, 4};
    // Returns the first differing index, or all bits set when the blocks match; a null first
    // pointer gives 0.
    EXPECT_EQ(first_difference(a, b, 3), ~0ULL);
    EXPECT_EQ(first_difference(a, c, 3), 0u);
    EXPECT_EQ(first_difference(a, d, 3), 2u);
    EXPECT_EQ(first_difference(nullptr, b, 3), 0u);

    // Here neither {1, 2} nor {1, 2, 3} is less than the other; equal lengths compare byte by
    // byte.
    EXPECT_FALSE(byte_vector_less({1, 2}, {1, 2, 3}));
    EXPECT_FALSE(byte_vector_less({1, 2, 3}, {1, 2}));
    EXPECT_TRUE(byte_vector_less({1, 2}, {1, 3}));
    EXPECT_FALSE(byte_vector_less({1, 3}, {1, 2}));

    // An empty vector counts as all zero; in the last vector only the ninth of nine bytes is
    // nonzero.
    EXPECT_TRUE(is_all_zero({}));
    EXPECT_TRUE(is_all_zero(std::vector<u8>(24, 0)));
    std::vector<u8> z(9, 0);
    z[8] = 1;
    EXPECT_FALSE(is_all_zero(z));
}

TEST(StringCompare, SixteenByteBlockIsAnUnsignedMapKey)
{
    _16_byte_block lo, hi;
    hi.bytes[0] = 0x80;  // would sort first if bytes were signed
    lo.bytes[0] = 0x01;
    // lo < hi holds only if 0x01 compares below 0x80, and no block is less than itself, as
    // std::map requires.
    EXPECT_TRUE(lo < hi);
    EXPECT_FALSE(hi < lo);
    EXPECT_FALSE(lo < lo);
    std::map<_16_byte_block, int> m;
    m[hi] = 2;
    m[lo] = 1;
    // The map orders lo first and keeps both keys.
    EXPECT_EQ(m.begin()->second, 1);
    EXPECT_EQ(m.size(), 2u);
}

TEST(StringPrintable, Tests)
{
    // Empty text is not printable; TAB, CR and LF are, while 0x7F and bytes above 0x7F are not.
    EXPECT_FALSE(is_printable_text(""));
    EXPECT_TRUE(is_printable_text("a b\t\r\n~"));
    EXPECT_FALSE(is_printable_text("a\x7f"));
    EXPECT_FALSE(is_printable_text("a\xe9"));
    EXPECT_TRUE(is_printable_bytes({'o', 'k'}));
    // The count stops at the TAB, though is_printable_text accepts it.
    EXPECT_EQ(leading_printable_count({'a', 'b', '\t', 'c'}), 2);
    EXPECT_EQ(leading_printable_count({}), 0);

    const u8 buf[] = {'a', 0x01, 'b', 0x00, 'c'};
    std::string out;
    // Unprintable bytes become the filler '.', and the copy stops at the NUL, so 'c' is never
    // reached; a filler of 0 drops them instead.
    EXPECT_TRUE(printable_copy(out, buf, 5, false, '.'));
    EXPECT_EQ(out, "a.b");
    EXPECT_TRUE(printable_copy(out, buf, 5, false, 0));
    EXPECT_EQ(out, "ab");
    const u8 crlf[] = {'x', '\r', '\n'};
    // With true, CR and LF are copied as they are.
    printable_copy(out, crlf, 3, true, '?');
    EXPECT_EQ(out, "x\r\n");
    EXPECT_FALSE(printable_copy(out, nullptr, 3, true, '?'));

    // Copies the printable prefix "a" and returns its length 1; a null buffer returns 0.
    EXPECT_EQ(leading_printable(buf, out, 5), 1);
    EXPECT_EQ(out, "a");
    EXPECT_EQ(leading_printable(nullptr, out, 5), 0);
    EXPECT_EQ(count_char("banana", 'a'), 3);
}

TEST(StringCopies, NarrowAndWide)
{
    std::string n;
    // Each wide character keeps only its low byte: U+0142 becomes 0x42.
    wide_to_narrow(L"A\u0142", n);
    EXPECT_EQ(n, "A\x42");  // low byte of U+0142

    std::wstring w;
    // 0xE9 is 233, which read as a signed char is -23.
    narrow_to_wide("a\xe9", w);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(static_cast<i32>(w[1]), -23);  // widened as a signed char

    w = L"keep";
    // Null and empty sources leave the target untouched.
    cstr_to_wstring(nullptr, w);
    cstr_to_wstring("", w);
    EXPECT_EQ(w, L"keep");
    cstr_to_wstring("new", w);
    EXPECT_EQ(w, L"new");

    wchar_t buf[4] = {L'z', L'z', L'z', L'z'};
    // Capacity 3 takes three characters plus the terminator, so the buffer needs four slots;
    // "abcd" does not fit, nullptr comes back and the first slot is set to 0.
    EXPECT_EQ(string_to_wchar_buffer("abc", buf, 3), buf);  // exactly capacity characters plus the 0
    EXPECT_EQ(std::wstring(buf), L"abc");
    EXPECT_EQ(string_to_wchar_buffer("abcd", buf, 3), nullptr);
    EXPECT_EQ(buf[0], 0);
}

}  // namespace
