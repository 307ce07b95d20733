// Tests of UTF-16 string lists, line reading, line splitting, CR LF text and the counted UTF-16 string.
#include "nv/nv_utf16.h"

#include "support/le_units.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::le_bytes;

using wlist = std::vector<std::wstring>;

TEST(Utf16Buffers, MultiStrings)
{
    // Read from an odd address, as file bytes may lie.
    std::vector<u8> raw(1, 0xEE);
    // le_bytes turns each unit into two little-endian bytes, so these six units make the 12 bytes
    // the calls below read.
    const std::vector<u8> body = le_bytes({'a', 0, 'b', 'c', 0, 0});
    raw.insert(raw.end(), body.begin(), body.end());
    const u8* p = raw.data() + 1;

    wlist out;
    // The 12 bytes hold the units a,0,b,c,0,0; each zero unit ends a string, so the second zero of
    // the pair gives the trailing empty string.
    EXPECT_TRUE(utf16_multistring_to_vector(out, p, 12));
    EXPECT_EQ(out, (wlist{L"a", L"bc", L""}));
    // With a length of 0xFFFFFFFF only the first string comes back, as the expectation shows.
    EXPECT_TRUE(utf16_multistring_to_vector(out, p, 0xFFFFFFFFu));
    EXPECT_EQ(out, (wlist{L"a"}));
    // A null buffer is refused even with a non-zero length.
    EXPECT_FALSE(utf16_multistring_to_vector(out, nullptr, 12));

    // Both settings of the last argument drop the trailing empty string that the plain variant
    // keeps.
    utf16_multistring_to_vector_ex(p, out, 12, true);
    EXPECT_EQ(out, (wlist{L"a", L"bc"}));
    utf16_multistring_to_vector_ex(p, out, 12, false);
    EXPECT_EQ(out, (wlist{L"a", L"bc"}));
    // The units a,0,0,0,b,0 hold an empty run between "a" and "b", which tells the two settings
    // apart.
    const std::vector<u8> gaps = le_bytes({'a', 0, 0, 0, 'b', 0});
    // With false the empty run is skipped and reading goes on to "b".
    utf16_multistring_to_vector_ex(gaps.data(), out, 12, false);
    EXPECT_EQ(out, (wlist{L"a", L"b"}));
    // With true reading stops at the first empty run, so only "a" is kept.
    utf16_multistring_to_vector_ex(gaps.data(), out, 12, true);
    EXPECT_EQ(out, (wlist{L"a"}));

    std::vector<u8> multi;
    wstrings_to_utf16_multistring({L"ab", L"c"}, multi);
    // Each string is followed by one zero unit and the list ends with one more, giving a,b,0,c,0,0
    // as little-endian bytes.
    EXPECT_EQ(multi, (std::vector<u8>{0x61, 0, 0x62, 0, 0, 0, 0x63, 0, 0, 0, 0, 0}));
    wstrings_to_utf16_multistring({}, multi);
    // An empty list yields no bytes at all, not a lone terminator.
    EXPECT_TRUE(multi.empty());
}

TEST(Utf16Buffers, ReadLine)
{
    struct line_case {
        const char* what;
        std::vector<u16> units;
        bool continuation;
        std::string line;
        // Consumed counts units; when it is 0 the line has no end yet, but the text read so far is
        // still returned.
        u32 consumed;  // 0: line not finished, cursor untouched
    };
    // A lone CR ends a line by itself; a backslash before the line end joins the next line only
    // when continuation is on; 0xE9 comes out as the two UTF-8 bytes C3 A9.
    const line_case cases[] = {
        {"CR LF", {'a', 'b', 0x0D, 0x0A, 'c'}, false, "ab", 4},
        {"continued line", {'a', '\\', 0x0D, 0x0A, 'b', 0x0A}, true, "ab", 6},
        {"backslash kept without continuation", {'a', '\\', 0x0A, 'b'}, false, "a\\", 3},
        {"backslash not before a line end", {'a', '\\', 'b', 0x0D}, true, "a\\b", 4},
        {"empty line", {0x0A, 'x'}, false, "", 1},
        {"lone CR", {'q', 0x0D, 0x0D}, false, "q", 2},
        {"unfinished", {'a', 'b', 'c'}, false, "abc", 0},
        {"unfinished after a continuation", {'a', '\\', 0x0A, 'b'}, true, "ab", 0},
        {"UTF-8 out", {0xE9, 0x0A}, false, "\xC3\xA9", 2},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.what);
        const u16* cursor = c.units.data();
        u32 remaining = static_cast<u32>(c.units.size());
        // Seeded with "old" so each case shows that the output is replaced, not appended to.
        std::string out = "old";
        EXPECT_EQ(read_utf16_line(out, &cursor, &remaining, c.continuation), c.line);
        EXPECT_EQ(out, c.line);
        // The cursor moves and the remaining count shrinks by the same number of units, or not at
        // all for an unfinished line.
        EXPECT_EQ(cursor - c.units.data(), static_cast<std::ptrdiff_t>(c.consumed));
        EXPECT_EQ(remaining, c.units.size() - c.consumed);
    }
}

TEST(Utf16Buffers, SplittingIntoLines)
{
    std::vector<std::string> lines;
    const std::string narrow = "a\r\n\nb";
    // The last piece "b" has no line end, so it is not returned; the fourth argument here is
    // false.
    EXPECT_TRUE(buffer_to_lines(lines, reinterpret_cast<const u8*>(narrow.data()), 5, false, false));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", ""}));
    // A true fifth argument drops the empty line.
    EXPECT_TRUE(buffer_to_lines(lines, reinterpret_cast<const u8*>(narrow.data()), 5, false, true));
    EXPECT_EQ(lines, (std::vector<std::string>{"a"}));

    const std::string cr_only = "\r\nxy \n";
    // A true fourth argument trims trailing blanks, so "xy " becomes "xy".
    EXPECT_TRUE(buffer_to_lines(lines, reinterpret_cast<const u8*>(cr_only.data()), 6, true, false));
    EXPECT_EQ(lines, (std::vector<std::string>{"", "xy"}));

    const std::vector<u8> wide = le_bytes({'h', 'i', ' ', 0x0D, 0x0A, 0xE9, 0x0A, 't'});
    // The same call takes UTF-16 bytes here; "hi " is trimmed, 0xE9 becomes UTF-8, and the
    // unterminated 't' is dropped.
    EXPECT_TRUE(buffer_to_lines(lines, wide.data(), static_cast<u32>(wide.size()), true, false));
    EXPECT_EQ(lines, (std::vector<std::string>{"hi", "\xC3\xA9"}));
    // One byte is not a whole unit and is refused.
    EXPECT_FALSE(buffer_to_lines(lines, wide.data(), 1, true, false));

    wlist wl;
    // The leading CR gives no line, the blank after 'a' is trimmed, the second LF gives an empty
    // line, and 'z' has no line end.
    EXPECT_TRUE(utf16_lines({0x0D, 'a', ' ', 0x0A, 0x0A, 'z'}, wl));
    EXPECT_EQ(wl, (wlist{L"a", L""}));
    // Units with no line end at all return false.
    EXPECT_FALSE(utf16_lines({'n', 'o'}, wl));

    // Seeded with 99 so the call must overwrite it.
    u32 count = 99;
    wl.clear();
    const std::wstring text = L",a, b ,,c";
    // The return value 9 equals the text length; empty fields are skipped and blanks trimmed,
    // while the count is 4, not the three strings kept.
    EXPECT_EQ(split_wide_text(text.data(), static_cast<i32>(text.size()), L',', wl, &count, true), 9);
    EXPECT_EQ(wl, (wlist{L"a", L"b", L"c"}));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(split_wide_text(nullptr, 3, L',', wl, &count, true), 0);
}

TEST(Utf16Buffers, CrLfTextAndUnits)
{
    std::vector<u16> out;
    // LF is written as CR LF and the narrow variant adds a terminating zero unit.
    ASSERT_NE(to_utf16_crlf(out, "a\nb"), nullptr);
    EXPECT_EQ(out, (std::vector<u16>{0x61, 0x0D, 0x0A, 0x62, 0}));
    ASSERT_NE(to_utf16_crlf(out, "\xE9"), nullptr);
    // The char 0xE9 is signed here, so it widens to 0xFFE9 rather than 0x00E9.
    EXPECT_EQ(out, (std::vector<u16>{0xFFE9, 0})) << "narrow characters widen with their sign";
    // Empty input returns null instead of a buffer holding only the terminator.
    EXPECT_EQ(to_utf16_crlf(out, ""), nullptr);
    ASSERT_NE(to_utf16_crlf_w(out, L"a\nb"), nullptr);
    // The wide variant ends without a zero unit.
    EXPECT_EQ(out, (std::vector<u16>{0x61, 0x0D, 0x0A, 0x62}));
    EXPECT_EQ(to_utf16_crlf_w(out, L""), nullptr);

    std::vector<u16> v{'a', 0, 0};
    EXPECT_TRUE(trim_trailing_zero_units(v));
    EXPECT_EQ(v, std::vector<u16>{'a'});
    v = {'a', '"', 'b', '\\'};
    // Each unit found in the set gets a backslash before it; the return value counts the two
    // insertions.
    EXPECT_EQ(escape_units(v, L"\"\\"), 2);
    EXPECT_EQ(v, (std::vector<u16>{'a', '\\', '"', 'b', '\\', '\\'}));

    u64 pos = 0;
    EXPECT_TRUE(find_after_w(&pos, L"key=value", 0, L"="));
    // The '=' is at index 3, so the position just after it is 4.
    EXPECT_EQ(pos, 4u);
    EXPECT_FALSE(find_after_w(&pos, L"key=value", 5, L"="));
    // A start equal to the text length finds nothing, even for a pattern the text holds.
    EXPECT_FALSE(find_after_w(&pos, L"key", 3, L"k"));
}

TEST(Utf16Buffers, CountedString)
{
    _UNICODE_STRING_EX s(4);
    ASSERT_TRUE(s.owns);
    // MaximumLength and Length are byte counts: 4 units give 8 bytes.
    EXPECT_EQ(s.MaximumLength, 8);
    s.append("ab").append("cd");
    // Four units need 8 bytes plus 2 for the terminator, so the owned buffer grew to 10.
    EXPECT_EQ(s.MaximumLength, 10);
    EXPECT_EQ(s.Length, 8);
    EXPECT_EQ(std::vector<u16>(s.Buffer, s.Buffer + 5), (std::vector<u16>{'a', 'b', 'c', 'd', 0}));
    // A wide append of one character adds one unit, 2 bytes.
    s.append(L"\u00e9");
    EXPECT_EQ(s.Length, 10);
    EXPECT_EQ(s.Buffer[4], 0xE9);
    // Clearing an owned buffer keeps it and writes a zero into the first unit.
    s.clear();
    EXPECT_EQ(s.Length, 0);
    EXPECT_EQ(s.Buffer[0], 0);

    u16 small[3] = {7, 7, 7};
    // A borrowed 6-byte buffer; construction writes a zero into its first unit.
    _UNICODE_STRING_EX b(small, 6);
    EXPECT_EQ(small[0], 0);
    // "xyz" needs 6 bytes plus 2 for the terminator, more than 6, and a borrowed buffer is not
    // replaced, so nothing changes.
    b.append("xyz");  // needs 8 bytes
    EXPECT_EQ(b.Length, 0);
    EXPECT_EQ(b.Buffer, small);
    // "xy" needs 4 bytes plus 2 for the terminator, exactly the 6 available.
    b.append("xy");
    EXPECT_EQ(b.Length, 4);
    EXPECT_EQ(std::vector<u16>(small, small + 3), (std::vector<u16>{'x', 'y', 0}));
    b.clear();
    EXPECT_EQ(b.Buffer, nullptr);
    EXPECT_EQ(b.MaximumLength, 0);

    // The lengths are 16-bit byte counts: growth past them leaves the string as it was.
    _UNICODE_STRING_EX big(0xFFFF);
    // 0xFFFF units would exceed 16 bits as bytes, so the capacity is the largest even count,
    // 0xFFFE.
    EXPECT_EQ(big.MaximumLength, 0xFFFE);
    // 32766 characters take 65532 bytes; with the 2-byte terminator that fills 0xFFFE exactly.
    const std::string fill(32766, 'f');
    big.append(fill.c_str());
    EXPECT_EQ(big.Length, 65532);
    // Two more units would need 65538 bytes, beyond 16 bits, so Length stays put.
    big.append("gh");
    EXPECT_EQ(big.Length, 65532);
}

}  // namespace
