// Tests of UTF-16 buffer-to-text conversions (bytes used, terminators, fallbacks) and GUID text.
#include "nv/nv_utf16.h"

#include "support/le_units.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::le_bytes;

TEST(Utf16Text, BytesUsedAndTerminator)
{
    // Lengths are in bytes; used is the bytes read without the terminator, and
    // used_with_terminator adds its 2 bytes when one is found.
    struct used_case {
        const char* what;
        std::vector<u16> units;
        i32 byte_length;
        std::wstring text;
        i32 used;
        i32 used_with_terminator;
    };
    // An odd byte length drops its last half unit; -1 means a zero-terminated buffer, and then the
    // count stays at 4; a length of 0 or below -1 reads nothing.
    const used_case cases[] = {
        {"stops at the 0 unit", {'A', 'B', 0, 'C'}, 8, L"AB", 4, 6},
        {"no 0 unit within the length", {'A', 'B', 'C'}, 6, L"ABC", 6, 6},
        {"first unit 0", {0, 'A'}, 4, L"", 0, 0},
        {"odd byte length", {'A', 'B', 'C'}, 5, L"AB", 4, 4},
        {"surrogate pair", {0xD83D, 0xDE00}, 4, std::wstring(1, static_cast<wchar_t>(0x1F600)), 4, 4},
        {"lone high surrogate falls back to units", {0xD83D, 'A', 0}, 6,
         std::wstring{static_cast<wchar_t>(0xD83D), L'A'}, 4, 6},
        {"terminated, -1", {'h', 'i', 0, 'x'}, -1, L"hi", 4, 4},
        {"zero length", {'A'}, 0, L"", 0, 0},
        {"below -1", {'A'}, -5, L"", 0, 0},
    };
    for (const used_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Through an odd address, as inside a file image.
        std::vector<u8> raw(1, 0x55);
        const std::vector<u8> body = le_bytes(c.units);
        raw.insert(raw.end(), body.begin(), body.end());
        // Seeded so the cases with empty text show that the old content is cleared.
        std::wstring w = L"old";
        EXPECT_EQ(utf16_to_wide(raw.data() + 1, w, c.byte_length), c.used);
        EXPECT_EQ(w, c.text);
        std::string s = "old";
        EXPECT_EQ(utf16_to_utf8(raw.data() + 1, s, c.byte_length, true), c.used_with_terminator);
        EXPECT_EQ(utf16_to_utf8(raw.data() + 1, s, c.byte_length, false), c.used);
        // Seeded with 77 so the call must write the count.
        u32 used = 77;
        utf16_to_utf8_len(raw.data() + 1, s, &used, c.byte_length);
        EXPECT_EQ(used, static_cast<u32>(c.used));
    }
    std::wstring w;
    // A null buffer returns 0 even with a positive length.
    EXPECT_EQ(utf16_to_wide(nullptr, w, 10), 0);
}

TEST(Utf16Text, TerminatedTextIsCappedAt500Units)
{
    const std::vector<u8> body = le_bytes(std::vector<u16>(600, 'z'));
    std::wstring w;
    // 600 units with no terminator: only 500 are read, and the return is 1000 bytes.
    EXPECT_EQ(utf16_to_wide(body.data(), w, -1), 1000);
    EXPECT_EQ(w, std::wstring(500, L'z'));
    std::string s;
    // The zero-terminated UTF-8 conversion stops at the same 500 units.
    utf16z_to_utf8(body.data(), s);
    EXPECT_EQ(s, std::string(500, 'z'));

    const std::vector<u8> path = le_bytes({'C', ':', '\\', 'd', '\\', 'f', '.', 'x', 0});
    std::wstring dir, name;
    // The name is the part after the last backslash; the return value is 1 on success and 0 for
    // null.
    EXPECT_EQ(split_path_utf16(path.data(), dir, name), 1);
    EXPECT_EQ(name, L"f.x");
    EXPECT_EQ(split_path_utf16(nullptr, dir, name), 0);
}

TEST(Utf16Text, StringLists)
{
    std::vector<std::wstring> out;
    const std::vector<u8> list = le_bytes({'a', 'b', 0, 0, 'c', 'd', 0});
    // The 14 bytes hold "ab", an empty run that is skipped, and "cd", which is kept without a
    // terminator; the return is the whole byte length.
    EXPECT_EQ(utf16_list_to_wide(list.data(), out, 14), 14);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"ab", L"cd"}));
    // A run that does not decode is dropped while others decode...
    const std::vector<u8> mixed = le_bytes({'o', 'k', 0, 0xD800, 'x', 0, 'e', 'n', 'd'});
    EXPECT_EQ(utf16_list_to_wide(mixed.data(), out, 18), 18);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"ok", L"end"}));
    // ...and when none does, the runs are kept one character per unit.
    const std::vector<u8> bad = le_bytes({0xD800, 'x', 0});
    // Here the only run fails to decode, so its units are copied unchanged.
    EXPECT_EQ(utf16_list_to_wide(bad.data(), out, 6), 6);
    EXPECT_EQ(out, (std::vector<std::wstring>{std::wstring{static_cast<wchar_t>(0xD800), L'x'}}));
    EXPECT_EQ(utf16_list_to_wide(nullptr, out, 6), 0);
    // A length of -1 returns 0 here rather than meaning zero-terminated.
    EXPECT_EQ(utf16_list_to_wide(list.data(), out, -1), 0);
}

TEST(Utf16Text, FormatToUtf16)
{
    std::vector<u16> out;
    ASSERT_NE(format_to_utf16(out, "%s=%d\n", "n", 42), nullptr);
    // The LF is written as CR LF and a zero unit ends the output.
    EXPECT_EQ(out, (std::vector<u16>{'n', '=', '4', '2', 0x0D, 0x0A, 0}));
    const std::string long_text(100, 'L');
    ASSERT_NE(format_to_utf16(out, "%s!", long_text.c_str()), nullptr);
    // 100 'L's, the '!' and the terminator make 102 units.
    EXPECT_EQ(out.size(), 102u);
    EXPECT_EQ(out[100], '!');
    // An empty result and a null format both return null.
    EXPECT_EQ(format_to_utf16(out, "%s", ""), nullptr);
    EXPECT_EQ(format_to_utf16(out, nullptr), nullptr);
}

// Expected texts recorded with python3 uuid.UUID(bytes_le=...).
TEST(Utf16Text, GuidText)
{
    const u8 raw[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    GUID g;
    std::memcpy(&g, raw, 16);
    std::string out = "old";
    EXPECT_TRUE(format_guid(out, &g));
    EXPECT_EQ(out, "33221100-5544-7766-8899-aabbccddeeff");
    EXPECT_EQ(guid_to_string(&g), out);
    std::string again;
    EXPECT_EQ(guid_to_string(again, &g), out);
    EXPECT_FALSE(format_guid(out, nullptr));
    // A null GUID returns false and also empties the output.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(guid_to_string(nullptr), "");

    // The four leading bytes show up after the GUID text as characters, with '{' printed as '.'.
    const u8 rsds[16] = {'R', 'S', '{', 'S', 1, 0, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10};
    std::memcpy(&g, rsds, 16);
    char buf[64];
    ASSERT_TRUE(guid_to_cstr(buf, sizeof buf, &g));
    EXPECT_STREQ(buf, "537b5352-0001-0002-0304-05060708090a RS.S");
    std::memset(buf, 'X', sizeof buf);
    // 37 bytes hold the 36 GUID characters and a NUL; the suffix is cut off.
    ASSERT_TRUE(guid_to_cstr(buf, 37, &g));
    EXPECT_EQ(std::strlen(buf), 36u);
    // 36 bytes leave no room for the NUL, so the call fails.
    EXPECT_FALSE(guid_to_cstr(buf, 36, &g));
    EXPECT_FALSE(guid_to_cstr(nullptr, 64, &g));
}

}  // namespace
