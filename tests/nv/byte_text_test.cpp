// Byte lists, hex strings, hex dump columns, addresses, GUIDs and wildcard patterns read from text.
#include "nv/nv_byte_text.h"
#include "nv/nv_hex_view.h"
#include "nv/nv_id_text.h"
#include "nv/nv_number.h"
#include "nv/nv_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef std::vector<u8> bytes;

// Renders bytes as lowercase hex pairs with no separator, so each expectation compares as one
// string and an emptied vector compares as "".
std::string hex(const bytes& b) { return vector_to_hex_string(b, ""); }

// The table shows blanks, commas, colons and dashes as separators, a 0x or x prefix on a piece,
// and values above 0xff cut to their low 8 bits. A text with no separator is read as one token and
// passes only in the short forms listed.
TEST(HexByteList, SeparatorsAndSingleTokens)
{
    const struct {
        const char* text;
        bool ok;
        const char* out;
    } cases[] = {
        {"4d,5a,0x90", true, "4d5a90"},
        {"0x7", true, "07"},
        {"abc", false, ""},  // three characters, no separator, no 'x'
        {"0x123", false, ""},  // an 'x' but five characters
        {"ff", true, "ff"},
        {"x1f", true, "1f"},
        {"4d 5a  90 ", true, "4d5a90"},  // empty pieces dropped
        {"4d:5a", true, "4d5a"},
        {"4d-5a", true, "4d5a"},
        {"4d 5a,90", true, "4d5a"},      // the blank wins; "5a,90" reads as 5a
        {"0x1ff,2", true, "ff02"},       // low 8 bits
        {"", false, ""},
        {" ", false, ""},
    };
    for (const auto& c : cases) {
        // out starts with a stale 09 byte. Successes that lack it and refusals that give "" show
        // the parser replaces the vector's contents rather than appending to them.
        bytes out{9};
        EXPECT_EQ(parse_hex_byte_list(c.text, out), c.ok) << c.text;
        EXPECT_EQ(hex(out), c.out) << c.text;
    }
}

// Each pair of digits becomes one byte. Every text is checked three ways: parse_hex_string,
// hex_text_to_bytes, and a write-then-read round trip through hex().
TEST(HexString, PairsAndOddTail)
{
    // base64.b16decode of the same texts (tests/fixtures/id_text/expected_values.py).
    const struct {
        const char* text;
        bytes out;
    } cases[] = {
        {"4d5a9000", {77, 90, 144, 0}},
        {"00ff7f80", {0, 255, 127, 128}},
        {"0123456789abcdef", {1, 35, 69, 103, 137, 171, 205, 239}},
    };
    for (const auto& c : cases) {
        bytes out;
        EXPECT_TRUE(parse_hex_string(c.text, out));
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(hex_text_to_bytes(out, c.text), c.out);
        // Written as hex, read back.
        EXPECT_TRUE(parse_hex_string(hex(c.out), out));
        EXPECT_EQ(out, c.out);
    }
    bytes out;
    // An odd digit count leaves a lone last digit, which becomes a byte of its own: "4d5a9" gives
    // 4d 5a 09.
    EXPECT_TRUE(parse_hex_string("4d5a9", out));
    EXPECT_EQ(hex(out), "4d5a09");
    // Empty text is refused by parse_hex_string, while hex_text_to_bytes below turns it into an
    // empty vector.
    EXPECT_FALSE(parse_hex_string("", out));

    EXPECT_EQ(hex(hex_text_to_bytes(out, "4d5a9")), "4d5a09");
    // Traced pair by pair: "zz" has no digit and gives 00, "1g" stops at g and gives 01, and "-1"
    // stops at once and gives 00.
    EXPECT_EQ(hex(hex_text_to_bytes(out, "zz1g-1")), "000100");  // digits end at the first non-digit
    EXPECT_TRUE(hex_text_to_bytes(out, "").empty());
}

// The sizes cover one byte, half a line, one byte past the middle gap, a full 16-byte line, one
// byte onto a second line, and several full lines.
TEST(HexDumpText, ReadsBackOurDumps)
{
    for (u32 n : {1u, 8u, 9u, 16u, 17u, 40u, 300u}) {
        bytes data(n);
        for (u32 i = 0; i < n; ++i) data[i] = static_cast<u8>(i * 7 + 0x21);  // holds blanks and hex-looking characters
        std::ostringstream dump;
        // The dump carries the base address in its address column and a character column after the
        // bytes. The reader must skip both to recover only the data bytes.
        hex_dump(data, dump, 0, 0x401000);
        bytes back;
        EXPECT_TRUE(parse_hex_dump_text(back, dump.str())) << n;
        EXPECT_EQ(back, data) << n << "\n" << dump.str();
    }
}

// These are dumps in other layouts: an address, then the byte column after two blanks, then a
// character column after a double blank or gap. A text that yields no bytes is refused.
TEST(HexDumpText, OtherLayoutsAndRefusals)
{
    const struct {
        const char* text;
        bool ok;
        const char* out;
    } cases[] = {
        // No middle gap.
        {"00000000  4d 5a 90 00 03 00 00 00 04 00 00 00 ff ff 00 00  MZ..............\n"
         "00000010  b8 00 00 00 00 00 00 00 40 00 00 00 00 00 00 00  ........@.......\n",
         true, "4d5a90000300000004000000ffff0000b8000000000000004000000000000000"},
        // A middle gap and a bracketed character column.
        {"00000000  4d 5a 90 00 03 00 00 00  04 00 00 00 ff ff 00 00  |MZ..............|\n", true,
         "4d5a90000300000004000000ffff0000"},
        // Eight bytes a line whose characters look like hex: the column still ends at the gap.
        {"0000  41 42 43 44 45 46 47 48  ABCDEFGH\n0008  31 32 33 34 35 36 37 38  12345678\n", true,
         "41424344454647483132333435363738"},
        // Tokens other than two hex digits are skipped; a line short of the column ends the reading.
        {"0000  4d zz 5a xy  chars\n0004  01 02 03 04  more\nend\n0008  05 06 07 08  never\n", true, "4d5a01020304"},
        {"", false, ""},
        {"no gaps at all\n", false, ""},
        {"0000:  4d 5a", false, ""},  // the column has no end
        {"0000  zz yy  text\n", false, ""},
    };
    for (const auto& c : cases) {
        // The stale 01 byte must not survive: a success yields exactly the listed bytes and a
        // refusal leaves out empty.
        bytes out{1};
        EXPECT_EQ(parse_hex_dump_text(out, c.text), c.ok) << c.text;
        EXPECT_EQ(hex(out), c.out) << c.text;
    }
}

// Dotted text is decimal unless a piece has a hex letter or the first piece carries 0x. Colon and
// dash forms are hex. A piece above 255 keeps its low 8 bits, so 300 gives 2c. An empty piece
// between dots adds no byte.
TEST(ByteAddress, FormsAndRefusals)
{
    const struct {
        const char* text;
        bool ok;
        const char* out;
    } cases[] = {
        {"192.168.0.1", true, "c0a80001"},
        {"00-1A-2B-3C-4D-5E", true, "001a2b3c4d5e"},
        {"10.20.30.40", true, "0a141e28"},
        {"0a.1.2", true, "0a0102"},           // a letter makes every dotted piece hex
        {"0x10.20", true, "1014"},             // a marked first piece is read piece by piece
        {"00:11:22:33:44:55", true, "001122334455"},  // colon forms are hex without letters
        {"10-20", true, "1020"},
        {"300.1", true, "2c01"},               // low 8 bits
        {"1..2", true, "0102"},
        {"1.2.zz", false, ""},
        {"nosep", false, ""},
        {".", false, ""},
    };
    for (const auto& c : cases) {
        bytes out{7};
        EXPECT_EQ(parse_byte_address(c.text, out), c.ok) << c.text;
        EXPECT_EQ(hex(out), c.out) << c.text;
    }
    bytes out;
    EXPECT_FALSE(parse_byte_address(nullptr, out));
    std::string long_text;
    // Forty "1." pieces make 80 characters and 40 bytes, and the trailing dot adds no byte. One
    // more character makes 81, and that text is refused.
    for (int i = 0; i < 40; ++i) long_text += "1.";
    EXPECT_TRUE(parse_byte_address(long_text.c_str(), out));  // 80 characters
    EXPECT_EQ(out.size(), 40u);
    long_text += "1";
    EXPECT_FALSE(parse_byte_address(long_text.c_str(), out));

    u8 fixed[8] = {0};
    // The fixed form needs exactly the requested count: three bytes are refused when six are asked
    // for and accepted when three are.
    EXPECT_FALSE(parse_byte_address_fixed("00:11:22", fixed, 6));
    EXPECT_TRUE(parse_byte_address_fixed("00:11:22", fixed, 3));
    EXPECT_EQ(hex(bytes(fixed, fixed + 3)), "001122");
    // The wide-character form keeps the same rule on the byte count, and an 81-character wide text
    // is refused.
    EXPECT_TRUE(parse_byte_address_w(L"00-1A-2B-3C-4D-5E", fixed, 6));
    EXPECT_EQ(hex(bytes(fixed, fixed + 6)), "001a2b3c4d5e");
    EXPECT_FALSE(parse_byte_address_w(L"00-1A-2B", fixed, 6));
    EXPECT_FALSE(parse_byte_address_w(std::wstring(81, L'1').c_str(), fixed, 1));
}

// Whatever text bytes_to_address_text writes for 6, 8 and 4 bytes, parse_byte_address must read it
// back to the same bytes.
TEST(ByteAddress, RoundTripsFromTheWriters)
{
    const bytes macs[] = {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55},
                          {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E},
                          {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02, 0xFF, 0xFE},
                          {10, 0, 0, 1}};
    for (const bytes& m : macs) {
        std::string text;
        ASSERT_TRUE(bytes_to_address_text(m.data(), static_cast<i32>(m.size()), text));
        bytes back;
        EXPECT_TRUE(parse_byte_address(text.c_str(), back)) << text;
        EXPECT_EQ(back, m) << text;
    }
}

TEST(Ipv4Text, ValuesSwapAndRefusals)
{
    // int(ipaddress.IPv4Address(text)) and its byte-swapped form (tests/fixtures/id_text/expected_values.py).
    const struct {
        const char* text;
        u32 value, swapped;
    } cases[] = {{"10.0.0.1", 0x0A000001, 0x0100000A},
                 {"192.168.0.1", 0xC0A80001, 0x0100A8C0},
                 {"255.255.255.255", 0xFFFFFFFF, 0xFFFFFFFF},
                 {"0.0.0.0", 0, 0},
                 {"1.2.3.4", 0x01020304, 0x04030201}};
    for (const auto& c : cases) {
        u32 v = 1;
        EXPECT_TRUE(parse_ipv4_text(c.text, &v, false));
        EXPECT_EQ(v, c.value);
        EXPECT_TRUE(parse_ipv4_text(c.text, &v, true));
        EXPECT_EQ(v, c.swapped);
        std::string back;
        ipv4_to_text(c.value, back);
        EXPECT_EQ(back, c.text);
    }
    // An octet is judged on its whole written value: these would name 0.0.0.1, 1.0.0.1 and 1.2.3.4 once cut
    // to 32 bits.
    for (const char* bad : {"10.0.1", "10.0.0.1.5", "10.0.0.256", "1.2.3.y", "1234", "", "4294967296.0.0.1",
                            "-4294967295.0.0.1", "0x100000001.2.3.4", "1.2.3.-1", "99999999999999999999.0.0.1"}) {
        // v starts at 1, so reading 0 afterwards shows a refused text also clears the output.
        // Exactly four pieces are needed, with no sign or stray letter.
        u32 v = 1;
        EXPECT_FALSE(parse_ipv4_text(bad, &v, false)) << bad;
        EXPECT_EQ(v, 0u) << bad;
    }
    u32 v = 0;
    // A dash also separates octets, and a 0x piece is read as hex, so "0x0a" gives 10.
    EXPECT_TRUE(parse_ipv4_text("0x0a-0-0-1", &v, false));
    EXPECT_EQ(v, 0x0A000001u);
}

// Each group is up to four hex digits stored big-endian in two bytes. "::" stands for enough zero
// groups to reach eight, so "fe80::1" becomes fe80, six zero groups, then 0001. Empty text yields
// sixteen zero bytes.
TEST(Ipv6Text, GroupsAndShortForms)
{
    // ipaddress.IPv6Address(text).packed.hex() (tests/fixtures/id_text/expected_values.py).
    const struct {
        const char* text;
        const char* packed;
    } cases[] = {
        {"::1", "00000000000000000000000000000001"},
        {"fe80::1", "fe800000000000000000000000000001"},
        {"::", "00000000000000000000000000000000"},
        {"1::", "00010000000000000000000000000000"},
        {"2001:db8::8a2e:370:7334", "20010db80000000000008a2e03707334"},
        {"2001:db8:0:0:1:0:0:1", "20010db8000000000001000000000001"},
        {"1:2:3:4:5:6:7:8", "00010002000300040005000600070008"},
        {"::ffff:0:102", "00000000000000000000ffff00000102"},
        {"", "00000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        bytes out;
        EXPECT_TRUE(parse_ipv6_text(text, out)) << c.text;
        EXPECT_EQ(hex(out), c.packed) << c.text;
    }
    std::string text = "fe80::1";
    bytes out;
    parse_ipv6_text(text, out);
    // The caller's string is rewritten: "::" is widened to seven colons so the text holds eight
    // groups. Pass a copy when the original text is still needed.
    EXPECT_EQ(text, "fe80:::::::1");  // the expansion is made in the caller's text
    // The number of groups is the text's own.
    text = "1:2:3";
    // Without "::" nothing is padded, so three groups give six bytes, not sixteen.
    EXPECT_TRUE(parse_ipv6_text(text, out));
    EXPECT_EQ(hex(out), "000100020003");
}

// Three forms are accepted. A dashed GUID has its first three fields stored byte-reversed, so
// "00112233" becomes 33 22 11 00 and "4455" becomes 55 44. Thirty-two digits are kept in text
// order. Sixteen blank-separated tokens are read one per byte, and a single digit such as "f"
// gives 0f. Any other text leaves the zeroed out at zero.
TEST(GuidOrHex16, ThreeForms)
{
    const char* const zero16 = "00000000000000000000000000000000";
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"00112233-4455-6677-8899-aabbccddeeff", "33221100554477668899aabbccddeeff"},  // uuid bytes_le
        {"00112233445566778899aabbccddeeff", "00112233445566778899aabbccddeeff"},      // text order
        {"00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff", "00112233445566778899aabbccddeeff"},
        {"00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee  f", "00112233445566778899aabbccddee0f"},
        {"00 11 22 33 44 55 66 77 88 99 aa bb cc dd eeeff", zero16},  // 15 bytes: not used
        {"0011223344556677", zero16},
        {"0011-22", zero16},  // dashed but too short for a GUID
    };
    for (const auto& c : cases) {
        u8 out[16] = {0};
        parse_guid_or_hex16(out, c.text);
        EXPECT_EQ(hex(bytes(out, out + 16)), c.out) << c.text;
    }
}

TEST(BytePattern, UnitsTrimmingAndRefusals)
{
    const u16 any = wildcard_any, skip = wildcard_skip;
    const struct {
        const char* text;
        bool ok;
        std::vector<u16> units;
    } cases[] = {
        {"4D 5A ?? ??", true, {0x4D, 0x5A}},
        {"4D *4 ?? 5A", false, {}},
        {"4D *10 5A", true, {0x4D, skip, 0x10, 0x5A}},
        {"4D 5A0", false, {}},
        {"?? 4d", true, {any, 0x4D}},
        {"4D *", true, {0x4D}},
        {"4D ?? *3", true, {0x4D}},
        {"4D *2 *3 5A", false, {}},
        {"*123 4D", false, {}},
        {"4d\t5a\n", true, {0x4D, 0x5A}},
        {"4D 100", false, {}},
        {"?? ??", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<u16> out;
        EXPECT_EQ(parse_byte_pattern(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.units) << c.text;
    }
    // Parsing appends to what out already holds. A refused pattern leaves out as it was before the
    // call, with no partial unit from "43".
    std::vector<u16> out{0x41};
    EXPECT_TRUE(parse_byte_pattern("42", out));
    EXPECT_EQ(out, (std::vector<u16>{0x41, 0x42}));
    EXPECT_FALSE(parse_byte_pattern("43 4444", out));
    EXPECT_EQ(out, (std::vector<u16>{0x41, 0x42}));
}

TEST(BytePattern, ParsedPatternsFindTheirBytes)
{
    const u8 buf[] = {0x00, 0x4D, 0x5A, 0x90, 0x00, 0x01, 0x02, 0x50, 0x45, 0x4D, 0x5A};
    std::vector<u16> p;
    ASSERT_TRUE(parse_byte_pattern("4D 5A ?? 00 *8 50", p));
    u64 at = 99;
    EXPECT_TRUE(find_first_wildcard(buf, sizeof buf, p, &at, 0));
    EXPECT_EQ(at, 1u);
}

// The three tokens add 4d ff ff 5a after the existing 01. A refused pattern leaves out unchanged,
// and a blank-only text succeeds without adding bytes.
TEST(BytePattern8, TokensAndWildcards)
{
    bytes out{1};
    EXPECT_TRUE(parse_byte_pattern8("4D ?? 5a", out));
    EXPECT_EQ(hex(out), "014dffff5a");
    EXPECT_FALSE(parse_byte_pattern8("4D 123", out));
    EXPECT_EQ(hex(out), "014dffff5a");
    EXPECT_TRUE(parse_byte_pattern8("  ", out));
    EXPECT_EQ(out.size(), 5u);
}

}  // namespace
