// GUIDs read from text and written back, address and C array texts, device instance names.
#include "nv/nv_id_text.h"
#include "nv/nv_number.h"
#include "nv/nv_utf16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Renders the GUID's 16 bytes in memory order as hex with no separator, so on a little-endian host
// Data1, Data2 and Data3 come out byte-reversed, which is what the bytes_le column holds.
std::string guid_hex(const GUID& g)
{
    u8 b[16];
    std::memcpy(b, &g, 16);
    return vector_to_hex_string(std::vector<u8>(b, b + 16), "");
}

// Stored bytes from Python: uuid.UUID(text).bytes_le.hex() and .hex (tests/fixtures/id_text/expected_values.py).
const struct {
    // Input text in dashed form; the third row is uppercase, so reading must ignore case.
    const char* dashed;
    const char* hex32;
    // Expected bytes as laid out in memory, compared through guid_hex.
    const char* bytes_le;
    // Expected output of guid_to_string, which is lowercase even for the uppercase third input.
    const char* text;
} guids[] = {
    {"00112233-4455-6677-8899-aabbccddeeff", "00112233445566778899AABBCCDDEEFF", "33221100554477668899aabbccddeeff",
     "00112233-4455-6677-8899-aabbccddeeff"},
    {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "6ba7b8109dad11d180b400c04fd430c8", "10b8a76bad9dd11180b400c04fd430c8",
     "6ba7b810-9dad-11d1-80b4-00c04fd430c8"},
    {"F0E1D2C3-B4A5-9687-7869-5A4B3C2D1E0F", "f0e1d2c3b4a5968778695a4b3c2d1e0f", "c3d2e1f0a5b4879678695a4b3c2d1e0f",
     "f0e1d2c3-b4a5-9687-7869-5a4b3c2d1e0f"},
};

TEST(GuidText, ParsesBothFormsAndRoundTrips)
{
    for (const auto& c : guids) {
        GUID g;
        // Filling with 0x5A makes any byte the parser leaves unwritten show up as 5a instead of
        // matching by chance.
        std::memset(&g, 0x5A, sizeof g);
        ASSERT_TRUE(parse_guid_text(c.dashed, &g)) << c.dashed;
        EXPECT_EQ(guid_hex(g), c.bytes_le);
        EXPECT_EQ(guid_to_string(&g), c.text);

        std::vector<u8> bytes;
        // The vector form must yield exactly the same 16 bytes as the struct form.
        ASSERT_TRUE(parse_guid_text_bytes(c.dashed, bytes));
        EXPECT_EQ(vector_to_hex_string(bytes, ""), c.bytes_le);

        GUID h;
        std::memset(&h, 0x5A, sizeof h);
        std::string t = c.hex32;
        // The result of parse_guid_hex32 isn't checked; it writes the GUID and also rewrites its
        // string argument.
        parse_guid_hex32(&h, t);
        EXPECT_EQ(guid_hex(h), c.bytes_le);
        // The string comes back with a space after digits 8, 12 and 16; inserting from the highest
        // offset down keeps the lower offsets valid, e.g. "00112233 4455 6677 8899AABBCCDDEEFF".
        EXPECT_EQ(t, std::string(c.hex32).insert(16, " ").insert(12, " ").insert(8, " "));

        // Written text reads back to the same GUID.
        GUID back;
        ASSERT_TRUE(parse_guid_text(guid_to_string(&g), &back));
        EXPECT_EQ(std::memcmp(&back, &g, 16), 0);
    }
}

TEST(GuidText, ShortOddAndBadTexts)
{
    // Distinct nonzero fields, so any write to the GUID, even of zeros, is visible.
    const GUID untouched = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
    GUID g = untouched;
    // A text too short to hold a GUID is rejected before anything is written; the byte form
    // likewise keeps the vector's old content.
    EXPECT_FALSE(parse_guid_text("00112233-4455-6677-88", &g));  // 21 characters
    EXPECT_EQ(std::memcmp(&g, &untouched, 16), 0);
    std::vector<u8> bytes{1};
    EXPECT_FALSE(parse_guid_text_bytes("short", bytes));
    EXPECT_EQ(bytes, std::vector<u8>{1});

    const struct {
        const char* text;
        const char* bytes_le;
    } cases[] = {
        // A brace stops the first group: everything stays zero, yet the text was taken.
        {"{00112233-4455-6677-8899-aabbccddeeff}", "00000000000000000000000000000000"},
        // Any single separators do.
        {"00112233_4455_6677_8899_aabbccddeeff", "33221100554477668899aabbccddeeff"},
        // A group that does not read ends the reading there.
        {"00112233-44zz-6677-8899-aabbccddeeff", "33221100440000000000000000000000"},
        {"00112233-4455-6677-8899-zzbbccddeeff", "33221100554477668899000000000000"},
        // Too large for its field: that field and the rest stay zero.
        {"101122334-455-6677-8899-aabbccddeeff", "00000000000000000000000000000000"},
        {"00112233-44556-677-8899-aabbccddeeff", "33221100000000000000000000000000"},
        // Only the low 48 bits of the last group count.
        {"00112233-4455-6677-8899-0102aabbccddeeff", "33221100554477668899aabbccddeeff"},
    };
    // Every text here is accepted, and the GUID is zeroed rather than left at the untouched
    // pattern, since parsing stops quietly at the first bad group. E.g. "44zz" gives Data2 0x0044,
    // stored as 44 00, and every later byte stays 00.
    for (const auto& c : cases) {
        g = untouched;
        EXPECT_TRUE(parse_guid_text(c.text, &g)) << c.text;
        EXPECT_EQ(guid_hex(g), c.bytes_le) << c.text;
    }

    g = untouched;
    // A 31-digit string is rejected as a whole: neither the GUID nor the string changes.
    std::string t = "00112233445566778899AABBCCDDEEF";  // 31 digits
    parse_guid_hex32(&g, t);
    EXPECT_EQ(std::memcmp(&g, &untouched, 16), 0);
    EXPECT_EQ(t, "00112233445566778899AABBCCDDEEF");
    // A non-hex pair in the fourth group still overwrites the GUID: the first three groups are
    // kept and everything after them is zero.
    t = "0011223344556677zz99AABBCCDDEEFF";
    parse_guid_hex32(&g, t);
    EXPECT_EQ(guid_hex(g), "33221100554477660000000000000000");
}

TEST(AddressText, MacEuiAndIpv4)
{
    const u8 mac[8] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0xF0, 0xFF};
    std::string out = "old";
    // Six or eight bytes give lowercase hex pairs joined by colons, and four give dotted decimal;
    // the old content of out is replaced.
    EXPECT_TRUE(bytes_to_address_text(mac, 6, out));
    EXPECT_EQ(out, "00:1a:2b:3c:4d:5e");
    EXPECT_TRUE(bytes_to_address_text(mac, 8, out));
    EXPECT_EQ(out, "00:1a:2b:3c:4d:5e:f0:ff");
    const u8 ip[4] = {192, 168, 0, 255};
    EXPECT_TRUE(bytes_to_address_text(ip, 4, out));
    EXPECT_EQ(out, "192.168.0.255");
    // Each of these other counts, zero and negative included, fails and leaves out empty.
    for (i32 n : {0, 5, 7, 16, -4}) {
        out = "old";
        EXPECT_FALSE(bytes_to_address_text(mac, n, out));
        EXPECT_EQ(out, "");
    }
    EXPECT_FALSE(bytes_to_address_text(nullptr, 6, out));

    // int(ipaddress.IPv4Address(text)) from the fixture script.
    const struct {
        u32 value;
        const char* text;
    } v4[] = {{0x0A000001, "10.0.0.1"}, {0xC0A80001, "192.168.0.1"}, {0xFFFFFFFF, "255.255.255.255"},
              {0, "0.0.0.0"}, {0x01020304, "1.2.3.4"}};
    for (const auto& c : v4) {
        EXPECT_TRUE(ipv4_to_text(c.value, out));
        EXPECT_EQ(out, c.text);
        std::wstring w;
        EXPECT_TRUE(ipv4_to_wtext(c.value, w));
        // The expected wide string is built by widening each ASCII character of the narrow text.
        EXPECT_EQ(w, std::wstring(c.text, c.text + std::strlen(c.text)));
    }
}

TEST(CArrayText, Declaration)
{
    std::string out = "old";
    // Each byte is written as 0x and two lowercase digits, joined by ", ", inside "const byte
    // NAME[] = {...};".
    EXPECT_TRUE(bytes_to_c_array("t", {0x01, 0xAB}, out));
    EXPECT_EQ(out, "const byte t[] = {0x01, 0xab};");
    EXPECT_TRUE(bytes_to_c_array("one", {0}, out));
    EXPECT_EQ(out, "const byte one[] = {0x00};");
    // No data fails and clears out; a null name fails as well.
    EXPECT_FALSE(bytes_to_c_array("t", {}, out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(bytes_to_c_array(nullptr, {1}, out));
}

TEST(DeviceInstance, DevicePathsAndPaths)
{
    const struct {
        const char* text;
        // Separator handed in; an empty one lets the function choose.
        const char* sep_in;
        bool ok;
        const char* name;
        const char* short_name;
        // Separator expected in sep afterwards; it is reported even for some failures, e.g. "/"
        // and the device paths without an instance.
        const char* sep_out;
    } cases[] = {
        {"\\\\?\\USB#VID_046D&PID_C52B#ABC12&0#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", "", true, "ABC12&0", "ABC12",
         "#"},
        {"USBSTOR#Disk&Ven_X&Prod_Y&Rev_1.0#12345&0#{53f5}", "", true, "12345&0", "12345", "#"},
        {"X#Y&REV_01#0&1&2#z", "/", true, "0&1&2", "0&1&2", "#"},  // second character '&': kept whole
        {"HID#VID_1&PID_2#inst", "", true, "inst", "inst", "#"},  // the instance is the last element
        {"HID#VID_1&PID_2#", "", false, "", "", "#"},             // nothing after the product element
        {"HID#VID_1&PID_2", "", false, "", "", "#"},
        {"HID#VID_1#x", "", false, "", "", "#"},  // no product key
        {"/usr/local/lib/", "", true, "lib", "lib", "/"},
        {"C:\\Windows\\System32\\drivers", "", true, "drivers", "drivers", "\\"},
        {"a/b\\c", "", true, "b\\c", "b\\c", "/"},  // '/' is preferred
        {"dir/name&12", "", true, "name&12", "name", "/"},
        {"dir/na&1234", "", true, "na&1234", "na&1234", "/"},  // '&' not within the last three
        {"plain", "", false, "", "", ""},
        {"/", "", false, "", "", "/"},
        {"a|b|c", "|", true, "c", "c", "|"},  // a given separator is used
        {"", "", false, "", "", ""},
    };
    for (const auto& c : cases) {
        // Outputs start non-empty so the checks show they are assigned; on failure only name is
        // required to be cleared.
        std::string name = "x", short_name = "y", sep = c.sep_in;
        EXPECT_EQ(parse_device_instance(name, short_name, sep, c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(name, c.name) << c.text;
            EXPECT_EQ(short_name, c.short_name) << c.text;
        } else {
            EXPECT_EQ(name, "") << c.text;
        }
        EXPECT_EQ(sep, c.sep_out) << c.text;
    }
}

}  // namespace
