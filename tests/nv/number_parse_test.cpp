// Number text readers, number lists and number writers.
#include "nv/nv_number.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The 0x and 0o prefixes, signs and surrounding blanks or line ends are accepted. Values wrap
// modulo 2^32: "-1" becomes 0xFFFFFFFF and 4294967297, which is 2^32 + 1, becomes 1. "box" is
// accepted as 0, and only texts such as "abc", "" or blanks alone are refused.
TEST(NumberParse, ParseUint32)
{
    struct {
        const char* in;
        bool ok;
        u32 value;
    } cases[] = {
        {"0x1F", true, 31},          {" \t17 \r\n", true, 17}, {"0o17", true, 15}, {"-1", true, 0xFFFFFFFFu},
        {"box", true, 0},            {"+12", true, 12},        {"4294967297", true, 1},
        {"abc", false, 7},           {"", false, 7},           {"   ", false, 7},
    };
    for (const auto& c : cases) {
        u32 v = 7;  // a refused text leaves the output alone
        EXPECT_EQ(parse_uint32(c.in, &v), c.ok) << c.in;
        EXPECT_EQ(v, c.value) << c.in;
    }
    u32 v = 0;
    EXPECT_FALSE(parse_uint32(nullptr, &v));
    // An upper-case X with no leading zero still selects hex.
    EXPECT_TRUE(parse_uint32_str("X10", &v));
    EXPECT_EQ(v, 16u);
    EXPECT_TRUE(parse_uint32_w(L"0x20", &v));
    EXPECT_EQ(v, 32u);
    EXPECT_TRUE(parse_uint32_wstr(L"9", &v));
    EXPECT_EQ(v, 9u);
}

// Leading blanks are skipped, but a trailing or inner blank, or any other stray character, fails.
// The range is checked by digit count and value: 20 decimal digits up to the maximum pass and 21
// fail, 16 hex digits pass and 17 fail. "o19" fails because 9 is not an octal digit, while "0xzz"
// is accepted as 0.
TEST(NumberParse, StringToUint64)
{
    struct {
        std::string in;
        bool ok;
        u64 value;
    } cases[] = {
        {"  0x10", true, 16},
        {"12 34", false, 0},
        {std::string(31, '1'), false, 0},
        {"x1f", true, 31},
        {"0x" + std::string(17, 'f'), false, 0},
        {"0x" + std::string(16, 'f'), true, ~0ULL},
        {"o17", true, 15},
        {std::string(21, '1'), false, 0},
        {"18446744073709551615", true, ~0ULL},
        {"12 ", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"0xzz", true, 0},
        {"twelve", false, 0},
        {"1;2", false, 0},
        {"o19", false, 0},
    };
    for (const auto& c : cases) {
        // Unlike parse_uint32, a refused text here sets the output to 0, as the null case below
        // also shows.
        u64 v = 7;
        EXPECT_EQ(string_to_uint64_str(c.in, &v), c.ok) << c.in;
        EXPECT_EQ(v, c.value) << c.in;
    }
    u64 v = 7;
    EXPECT_FALSE(string_to_uint64(nullptr, &v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(string_to_uint64_w(L"0x2A", &v));
    EXPECT_EQ(v, 42u);
}

// A value beyond the range saturates at INT64_MAX and is still reported as success. The sign may
// follow the octal prefix, so "o-7" gives -7, and a refused text leaves the output at 5.
TEST(NumberParse, ParseInt64)
{
    struct {
        const char* in;
        bool ok;
        i64 value;
    } cases[] = {
        {"-42", true, -42}, {" 0x10 ", true, 16},      {"o-7", true, -7},
        {"zz", false, 5},   {"99999999999999999999", true, INT64_MAX},
    };
    for (const auto& c : cases) {
        i64 v = 5;
        EXPECT_EQ(parse_int64_cstr(c.in, &v), c.ok) << c.in;
        EXPECT_EQ(v, c.value) << c.in;
    }
    i64 v = 0;
    EXPECT_TRUE(parse_int64_w(L"-3", &v));
    EXPECT_EQ(v, -3);
    EXPECT_FALSE(parse_int64_cstr(nullptr, &v));
}

TEST(NumberParse, Floating)
{
    double d = 0;
    EXPECT_TRUE(string_to_double("2.5", &d));
    EXPECT_DOUBLE_EQ(d, 2.5);
    // An empty text is refused for a double but accepted for a float, which then reads 0.
    EXPECT_FALSE(string_to_double("", &d));
    EXPECT_TRUE(string_to_double_w(L"-1.25", &d));
    EXPECT_DOUBLE_EQ(d, -1.25);
    float f = 1;
    EXPECT_TRUE(string_to_float("", &f));
    EXPECT_EQ(f, 0.0f);
    EXPECT_TRUE(string_to_float("1e300", &f));  // beyond float: an infinity, not undefined behaviour
    EXPECT_TRUE(std::isinf(f));
    EXPECT_TRUE(string_to_float_w(L"0.5", &f));
    EXPECT_EQ(f, 0.5f);
    EXPECT_FALSE(string_to_float(nullptr, &f));
}

TEST(NumberLists, ByteListsAndRanges)
{
    std::vector<u8> out;
    // With the last argument false, "66" is decimal 0x42; with true it is read as hex, 0x66. The
    // 0x prefix works either way, and a piece with no digits adds a 0 byte rather than being
    // dropped.
    EXPECT_EQ(parse_byte_list(out, "0x41, 66 ,zz", ',', false), (std::vector<u8>{0x41, 0x42, 0x00}));
    EXPECT_EQ(parse_byte_list(out, "0x41, 66 ,zz", ',', true), (std::vector<u8>{0x41, 0x66, 0x00}));
    EXPECT_EQ(parse_byte_list(out, "", ',', true), std::vector<u8>{});

    // A quoted character gives its code, 'B' being 0x42, and "nope" is skipped. 300 keeps only its
    // low byte, 300 - 256 = 44 = 0x2C. It returns false when no word gives a byte.
    EXPECT_TRUE(parse_word_bytes("0x41 'B' nope 300", out));
    EXPECT_EQ(out, (std::vector<u8>{0x41, 0x42, 0x2C}));
    EXPECT_FALSE(parse_word_bytes("none", out));

    std::vector<u64> list;
    // The return is the delimiter from the set that was used, ',' here, and 0 when none occurs.
    // Split on ',' the piece "1;2" is not read as a number, so only 3 is left. The list is
    // replaced, not appended to.
    EXPECT_EQ(parse_uint64_list(list, "1;2,3", false, false, ",;"), ',');
    EXPECT_EQ(list, std::vector<u64>{3});
    EXPECT_EQ(parse_uint64_list(list, "0x10", false, false, ","), 0);
    EXPECT_EQ(list, std::vector<u64>{16});

    std::vector<std::pair<u64, u64>> ranges;
    // A single number gives a range that starts and ends on it, a start with no digits reads as 0
    // so "x-5" is (0,5), and each call replaces the earlier ranges.
    EXPECT_TRUE(parse_uint64_ranges(ranges, "1-3, 7", ',', '-'));
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], (std::pair<u64, u64>(1, 3)));
    EXPECT_EQ(ranges[1], (std::pair<u64, u64>(7, 7)));
    EXPECT_TRUE(parse_uint64_ranges(ranges, "x-5", ',', '-'));
    EXPECT_EQ(ranges[0], (std::pair<u64, u64>(0, 5)));
    EXPECT_FALSE(parse_uint64_ranges(ranges, "", ',', '-'));

    std::vector<i64> ints;
    // "q" is skipped, while the minus sign and the 0x prefix are honoured.
    EXPECT_TRUE(parse_int64_words("-1 q 0x10", ints));
    EXPECT_EQ(ints, (std::vector<i64>{-1, 16}));
    ints = {9};
    EXPECT_TRUE(parse_int64_list("1; -2 ;;q", ints, ';'));
    EXPECT_EQ(ints, (std::vector<i64>{9, 1, -2}));  // this form appends
    EXPECT_FALSE(parse_int64_words("", ints));
}

TEST(NumberWriters, Texts)
{
    std::string s;
    EXPECT_TRUE(int_to_string(-12, s));
    EXPECT_EQ(s, "-12");
    EXPECT_TRUE(uint64_to_decimal(~0ULL, s));
    EXPECT_EQ(s, "18446744073709551615");

    // The hex form pads as uint64_to_string does with width 0, the input text may be hex even when
    // decimal output is asked for, and text that is not a number gives "NaN".
    EXPECT_EQ(format_number_text("255", true, 0), "0x00ff");
    EXPECT_EQ(format_number_text("65535", true, 0), "0x00ffff");
    EXPECT_EQ(format_number_text("0x10", false, 0), "16");
    EXPECT_EQ(format_number_text("twelve", true, 0), "NaN");

    // The half is rounded up, so 2.675 comes out as 2.68.
    EXPECT_DOUBLE_EQ(round_to_hundredths(2.675), 2.68);
    // Trailing zeros are dropped from the given number of decimals, and 7.0 loses its point
    // entirely.
    EXPECT_EQ(double_to_text_prec(s, 6, 3.25), "3.25");
    EXPECT_EQ(double_to_text_prec(s, 6, 7.0), "7");
    EXPECT_EQ(double_to_text_prec(s, 3, 0.125), "0.125");
    EXPECT_EQ(double_to_text_prec(s, 6, -1.5), "-1.5");  // a negative value keeps its sign
}

}  // namespace
