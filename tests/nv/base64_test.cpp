// Base64 against RFC 4648 vectors, line wrapping, tolerant decoding, and the random value helpers.
#include "nv/nv_base64.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The output starts with a stray 'x', so a result without it shows that encoding replaces the
// vector. The flags are wrap, terminator and CRLF.
std::string enc(const std::string& in, bool wrap = false, bool nul = false, bool crlf = false)
{
    std::vector<char> out{'x'};
    if (!base64_encode(reinterpret_cast<const u8*>(in.data()), static_cast<i32>(in.size()), out, wrap, nul, crlf))
        return "<refused>";
    return std::string(out.begin(), out.end());
}

std::string dec(const std::string& in)
{
    // The output is prefilled so a decoded result shows it was replaced, not appended to.
    std::vector<u8> out{1, 2, 3};
    if (!base64_decode(reinterpret_cast<const u8*>(in.data()), static_cast<i32>(in.size()), out)) return "<refused>";
    return std::string(out.begin(), out.end());
}

TEST(Base64, Rfc4648Vectors)
{
    const struct {
        const char *plain, *coded;
    } cases[] = {{"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}, {"a", "YQ=="}, {"ab", "YWI="}};
    for (const auto& c : cases) {
        EXPECT_EQ(enc(c.plain), c.coded);
        EXPECT_EQ(dec(c.coded), c.plain);
    }
    EXPECT_EQ(enc(std::string("\xff\xfe\x00", 3)), "//4A");
    EXPECT_EQ(dec("//4A"), std::string("\xff\xfe\x00", 3));
    // Empty input is refused both ways.
    EXPECT_EQ(enc(""), "<refused>");
    EXPECT_EQ(dec(""), "<refused>");
}

TEST(Base64, WrappingAndTerminator)
{
    const std::string line(76, 'A');
    // 57 bytes encode to exactly one 76-character line. With CRLF on, a break follows each full
    // line and the end.
    EXPECT_EQ(enc(std::string(57, '\0'), true, false, true), line + "\r\n\r\n");
    // One more byte adds a second line, AA==, with its own break.
    EXPECT_EQ(enc(std::string(58, '\0'), true, false, true), line + "\r\nAA==\r\n");
    // With CRLF off, no break is written even though wrapping is on.
    EXPECT_EQ(enc(std::string(57, '\0'), true, false, false), line);
    // The terminator flag adds one NUL after the text.
    EXPECT_EQ(enc("abc", false, true, false), std::string("YWJj\0", 5));
}

TEST(Base64, TolerantDecoding)
{
    // Spaces and line breaks are skipped. A NUL ends decoding, so Zm9v after it is ignored.
    EXPECT_EQ(dec("YW Jj\r\n"), "abc");
    EXPECT_EQ(dec(std::string("YWJj\0Zm9v", 9)), "abc");
    // A short last group gives the bytes it holds, never values left from the group before.
    EXPECT_EQ(dec("Zm9vYg"), "foob");
    EXPECT_EQ(dec("Zm9vYmE"), "fooba");
    EXPECT_EQ(dec("Zm9vY"), "foo");
    // One character holds six bits, too few for a byte, so nothing comes out.
    EXPECT_EQ(dec("Y"), "");
    // Each '=' withholds only its own byte: a third character after a padded second still gives one.
    EXPECT_EQ(dec("QQ=A"), "\x41\xC0");
    EXPECT_EQ(dec("QQ=="), "A");
}

TEST(Random, RangesAndCharacterSets)
{
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        // The first argument is the upper bound and the second the lower, both inclusive, so all
        // eight values from 3 to 10 turn up in 2000 draws.
        const u8 r = random_number(10, 3);
        ASSERT_GE(r, 3);
        ASSERT_LE(r, 10);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 8u);
    // Equal bounds give that value.
    EXPECT_EQ(random_number(7, 7), 7);
    for (int i = 0; i < 200; ++i) (void)random_number(0, 255);  // the full range divides by 256, never 0

    const struct {
        std::string s;
        const char* allowed;
    } sets[] = {
        {random_hex_string(300), "0123456789abcdef"},
        {random_alnum_string(300), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
        {random_upper_string(300), "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    };
    for (const auto& c : sets) {
        EXPECT_EQ(c.s.size(), 300u);
        EXPECT_EQ(c.s.find_first_not_of(c.allowed), std::string::npos) << c.s;
    }
    for (char ch : random_printable_string(300)) {
        // The printable set is 33 to 126, so space is never produced.
        EXPECT_GE(ch, 33);
        EXPECT_LE(ch, 126);
    }
    const std::string d0 = random_digit_string(0);
    // A length of 0 still gives one digit, never zero.
    ASSERT_EQ(d0.size(), 1u);
    EXPECT_TRUE(d0[0] >= '1' && d0[0] <= '9');
    std::string d;
    // This overload fills the given string with 12 digits. Only the first is kept from being 0.
    random_digit_string(d, 12);
    EXPECT_EQ(d.size(), 12u);
    EXPECT_NE(d[0], '0');
    EXPECT_EQ(d.find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace
