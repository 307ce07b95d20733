// Identifier texts: GUID styles, SIDs, IPv6, NetBIOS names, base64 and hex character tests, UTF-8 of units.
// Expected values come from tests/fixtures/ident_values.py (Python's uuid, ipaddress and base64).
#include "nv/nv_base64.h"
#include "nv/nv_ident.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the raw bytes straight into the GUID, so on a little-endian host the first four bytes 00
// 11 22 33 read back as Data1 0x33221100, as the dashed style shows.
GUID guid_of(const u8 (&raw)[16])
{
    GUID g;
    std::memcpy(&g, raw, 16);
    return g;
}

const u8 k_guid_bytes[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                             0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// Reads each pair of hex digits as one byte; a trailing odd digit is dropped because the loop
// needs both characters of a pair.
std::vector<u8> hex_bytes(const char* hex)
{
    std::vector<u8> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        out.push_back(static_cast<u8>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    }
    return out;
}

}  // namespace

TEST(GuidText, Styles)
{
    const GUID g = guid_of(k_guid_bytes);
    std::string out = "stale";
    // Styles 0 and 1 print Data1 to Data3 as integers, reversed from memory, while styles 2 and 3
    // list the 16 bytes in memory order; style 7 gives the same text as style 0.
    struct {
        u32 style;
        const char* text;
    } cases[] = {
        {0, "33221100-5544-7766-8899-aabbccddeeff"},
        {7, "33221100-5544-7766-8899-aabbccddeeff"},
        {1, "0x33221100, 0x5544, 0x7766, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff"},
        {2, "00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff"},
        {3, "0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(guid_to_text_styled(out, g, c.style));
        EXPECT_EQ(out, c.text) << "style " << c.style;
    }
    // The initializer text equals style 1.
    EXPECT_TRUE(guid_initializer_text(out, &g));
    EXPECT_EQ(out, cases[2].text);
    // The property number is shown as an unsigned 16-bit value.
    EXPECT_TRUE(guid_pid_initializer_text(out, &g, -1));
    EXPECT_EQ(out, std::string(cases[2].text) + ", 65535");
    EXPECT_TRUE(guid_pid_initializer_text(out, &g, 4));
    EXPECT_EQ(out, std::string(cases[2].text) + ", 4");
    EXPECT_FALSE(guid_initializer_text(out, nullptr));
}

TEST(SidText, FormsAndLengthChecks)
{
    // The length rule tested below: 8 header bytes plus 4 per sub-authority, so system with one
    // sub-authority needs 12 bytes and domain with five needs 28.
    const std::vector<u8> system = hex_bytes("010100000000000512000000");
    const std::vector<u8> domain = hex_bytes("010500000000000515000000a1b2c3d4e5f60718293a4b5cf4010000");
    std::string out;
    EXPECT_TRUE(sid_to_string(out, system.data(), 12));
    EXPECT_EQ(out, "S-1-5-18");
    EXPECT_TRUE(sid_to_string(out, domain.data(), static_cast<u32>(domain.size())));
    EXPECT_EQ(out, "S-1-5-21-3569595041-403175141-1548433961-500");
    // sid_text gives the same string as sid_to_string, and an empty string where the latter fails.
    EXPECT_EQ(sid_text(domain.data(), static_cast<u32>(domain.size())), out);

    out = "stale";
    // One byte short of the 12 needed fails and clears out.
    EXPECT_FALSE(sid_to_string(out, system.data(), 11));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(sid_to_string(out, nullptr, 12));
    // A count that claims more sub-authorities than the bytes hold.
    EXPECT_FALSE(sid_to_string(out, domain.data(), static_cast<u32>(domain.size()) - 1));
    EXPECT_EQ(sid_text(domain.data(), 20), "");

    std::vector<u8> padded = system;
    padded.push_back(0);
    padded.push_back(0);
    // sid_to_string ignores bytes beyond 8 + 4 × count, while sid_to_string_exact rejects any
    // length other than exactly that.
    EXPECT_TRUE(sid_to_string(out, padded.data(), 14));
    EXPECT_FALSE(sid_to_string_exact(out, padded.data(), 14));
    EXPECT_TRUE(sid_to_string_exact(out, system.data(), 12));
    EXPECT_EQ(out, "S-1-5-18");
    EXPECT_FALSE(sid_to_string_exact(out, system.data(), 2));

    // Only the lowest byte of the six-byte authority is shown.
    std::vector<u8> wide_auth = system;
    // Byte 2 is the first and highest of the six authority bytes at offsets 2 to 7.
    wide_auth[2] = 1;
    EXPECT_EQ(sid_text(wide_auth.data(), 12), "S-1-5-18");
}

TEST(Ipv6Text, FirstZeroRunCompressed)
{
    struct {
        const char* packed;
        const char* text;
    } cases[] = {
        // Python's compressed form where the first zero run is also the longest.
        {"fe800000000000000000000000000001", "fe80::1"},
        {"00000000000000000000000000000001", "::1"},
        {"00010000000000000000000000000000", "1::"},
        {"20010db80000000000008a2e03707334", "2001:db8::8a2e:370:7334"},
        {"00000000000000000000000000000000", "::"},
        {"20010db8000000000001000000000001", "2001:db8::1:0:0:1"},
        {"ff0200000000000000000001ff000042", "ff02::1:ff00:42"},
        // The first run, not the longest, and a single zero group too (Python reads each back as the address).
        {"00010000000000020000000000000003", "1::2:0:0:0:3"},
        {"00010000000200000003000400050006", "1::2:0:3:4:5:6"},
        // A run that ends the address keeps its double colon.
        {"00010002000300040005000600070000", "1:2:3:4:5:6:7::"},
    };
    for (const auto& c : cases) {
        const std::vector<u8> bytes = hex_bytes(c.packed);
        // The bytes are copied unchanged, so each u16 holds the address's network-order bytes in
        // memory; fe 80 must print as "fe80".
        std::vector<u16> groups(8);
        std::memcpy(groups.data(), bytes.data(), 16);
        std::string out;
        // The length is given in bytes, 16 for the eight groups.
        EXPECT_TRUE(ipv6_to_string(groups.data(), 16, out));
        EXPECT_EQ(out, c.text) << c.packed;
    }
    std::string out = "stale";
    const u16 one[1] = {0};
    // A null pointer and a zero or negative length fail and clear out.
    EXPECT_FALSE(ipv6_to_string(nullptr, 16, out));
    EXPECT_FALSE(ipv6_to_string(one, 0, out));
    EXPECT_FALSE(ipv6_to_string(one, -2, out));
    EXPECT_EQ(out, "");
}

TEST(NetbiosName, EncodeDecodeRoundTrip)
{
    u8 enc[32];
    // Each byte becomes two letters, 'A' plus its high nibble then 'A' plus its low nibble: 'A' is
    // 0x41, giving "EB", 'B' gives "EC", and the pad spaces 0x20 give "CA"; the suffix fills the
    // sixteenth byte, here also "CA".
    EXPECT_TRUE(netbios_encode(reinterpret_cast<const u8*>("AB"), 2, 0x20, enc));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(enc), 32), "EBECCACACACACACACACACACACACACACA");
    std::string name;
    u8 suffix = 0;
    EXPECT_TRUE(netbios_decode(enc, name, &suffix));
    // The decoded name keeps its padding spaces up to 15 characters, and the suffix comes back
    // separately.
    EXPECT_EQ(name, "AB" + std::string(13, ' '));
    EXPECT_EQ(suffix, 0x20);

    EXPECT_TRUE(netbios_encode(reinterpret_cast<const u8*>("WORKGROUP"), 9, 0x1d, enc));
    // Suffix 0x1d splits into 1 and 13, hence the closing "BN".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(enc), 32), "FHEPFCELEHFCEPFFFACACACACACACABN");
    EXPECT_TRUE(netbios_encode(reinterpret_cast<const u8*>("AB"), 2, 0x81, enc));
    // Suffix 0x81 gives 'A'+8 and 'A'+1, the "IB" at offsets 30 and 31.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(enc + 30), 2), "IB");

    // Fifteen characters fill the name; a sixteenth does not fit.
    const char* full = "ABCDEFGHIJKLMNO";
    EXPECT_TRUE(netbios_encode(reinterpret_cast<const u8*>(full), 15, 0, enc));
    EXPECT_TRUE(netbios_decode(enc, name, &suffix));
    EXPECT_EQ(name, full);
    // Sixteen characters, a null name and a negative length all fail.
    EXPECT_FALSE(netbios_encode(reinterpret_cast<const u8*>("ABCDEFGHIJKLMNOP"), 16, 0, enc));
    EXPECT_FALSE(netbios_encode(nullptr, 3, 0, enc));
    EXPECT_FALSE(netbios_encode(reinterpret_cast<const u8*>("A"), -1, 0, enc));
}

TEST(NetbiosName, DecodesCharactersOutsideAToPToOneByte)
{
    // ((first - 'A') << 4 | (second - 'A')) taken modulo 256, worked by hand for each pair.
    const struct {
        char first, second;
        u8 value;
    } cases[] = {
        {'@', 'A', 0xF0},   // -1 << 4
        {'A', '@', 0xFF},   // 0 | -1
        {'0', 'A', 0xF0},   // -17 << 4 = -272
        {'\0', '\0', 0xFF}, // -65 << 4 | -65
        {'A', 'a', 0x20},   // a second character above 'P' reaches into the high half
        {'\xff', 'P', 0xEF}, // 190 << 4 | 15
    };
    for (const auto& c : cases) {
        u8 enc[32];
        // Every pair is the same, so all 15 name characters and the suffix decode to one value.
        for (int i = 0; i < 16; ++i) {
            enc[2 * i] = static_cast<u8>(c.first);
            enc[2 * i + 1] = static_cast<u8>(c.second);
        }
        std::string name;
        u8 suffix = 0;
        EXPECT_TRUE(netbios_decode(enc, name, &suffix));
        EXPECT_EQ(name, std::string(15, static_cast<char>(c.value))) << c.first << c.second;
        EXPECT_EQ(suffix, c.value) << c.first << c.second;
    }
}

TEST(Base64Chars, ValuesAndTextTest)
{
    // Round trip with the encoder over every value of the alphabet.
    const std::vector<u8> data = hex_bytes("fbfffe");
    std::vector<char> text;
    // fb ff fe is 111110 111111 111111 111110 in six-bit groups, the values 62, 63, 63, 62, so the
    // text uses only '+' and '/'.
    ASSERT_TRUE(base64_encode(data.data(), 3, text, false, false, false));
    EXPECT_EQ(std::string(text.begin(), text.end()), "+//+");
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")) {
        // The static counter runs 0 to 63 across the 64 alphabet characters, each of which must
        // map to its position.
        static u32 expected = 0;
        EXPECT_EQ(base64_char_value(static_cast<u8>(c)), expected++ % 64) << c;
    }
    // '=' maps to 63, the same value as '/'.
    EXPECT_EQ(base64_char_value('='), 63);
    EXPECT_EQ(base64_char_value(0x141), 0);  // the low byte is 'A'

    // With the check flag off, characters outside the alphabet and a misplaced '=' pass ("Q*I=",
    // "QU=I"), yet the seven-character "QUJDREV" fails even then.
    struct {
        const char* text;
        bool check;
        bool expected;
    } cases[] = {
        {"QUI=", true, true},      {"QUJD", true, false},      {"QUJDRA==", true, true}, {"QU", true, false},
        {"QUJDRA", true, true},    {"Q*I=", true, false},      {"Q*I=", false, true},    {"QU=I", false, true},  {"QU=I", true, false},
        {"QUJDREV", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_base64_text(reinterpret_cast<const u8*>(c.text), static_cast<u32>(std::strlen(c.text)), c.check),
                  c.expected)
            << c.text;
    }
    EXPECT_FALSE(is_base64_text(nullptr, 8, false));
}

TEST(CharacterForms, HexDigitsAndUtf8)
{
    for (int c = 0; c < 256; ++c) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        EXPECT_EQ(is_hex_digit(c), hex) << c;
        // Only the low byte counts: c + 0x100 must be classified like c.
        EXPECT_EQ(is_hex_digit(c + 0x100), hex) << c;
    }
    EXPECT_EQ(utf8_of_unit(0x41), "A");
    EXPECT_EQ(utf8_of_unit(0xE9), "\xC3\xA9");
    EXPECT_EQ(utf8_of_unit(0x20AC), "\xE2\x82\xAC");
    EXPECT_EQ(utf8_of_unit(0x120AC), "\xE2\x82\xAC");  // only the low 16 bits
    EXPECT_EQ(utf8_of_unit(0xD800), "\xED\xA0\x80");   // a surrogate half as it stands
    // A Latin-1 byte above 0x7F becomes two UTF-8 bytes, 0xFF giving C3 BF; a null text gives an
    // empty string.
    EXPECT_EQ(latin1_char_to_utf8('\xFF'), "\xC3\xBF");
    EXPECT_EQ(latin1_to_utf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(latin1_to_utf8(nullptr), "");
}

TEST(CountedUtf16, WrappedBuffers)
{
    u16 buf[4] = {'x', 'y', 'z', 0};
    {
        // With two arguments the size is the maximum in bytes, 8 for four units: the first unit is
        // overwritten with 0, Length is 0, and the wrapper does not own the buffer.
        _UNICODE_STRING_EX s(buf, 8);
        EXPECT_EQ(buf[0], 0);
        EXPECT_EQ(s.Length, 0);
        EXPECT_EQ(s.MaximumLength, 8);
        EXPECT_FALSE(s.owns);
    }
    buf[0] = 'x';
    {
        // With three arguments the buffer is taken as it stands: Length 6 bytes, three units, and
        // nothing is written into it.
        _UNICODE_STRING_EX s(buf, 6, 8);
        EXPECT_EQ(buf[0], 'x');
        EXPECT_EQ(s.Length, 6);
        EXPECT_EQ(s.Buffer, buf);
    }
    EXPECT_EQ(buf[1], 'y');  // a borrowed buffer outlives its wrapper untouched
}
