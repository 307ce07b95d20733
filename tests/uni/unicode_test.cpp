// Tests of the UTF-8 / UTF-16 / wide conversions, checked names and byte-order marks.
#include "nv/unicode.h"
#include "uni/unicode_streams.h"

#include "support/le_units.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Building from ints avoids string escapes such as \xFF running into following hex digits, and
// allows bytes of 0x80 and up.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

std::vector<u8> vec(std::initializer_list<int> b)
{
    std::vector<u8> v;
    for (int x : b) v.push_back(static_cast<u8>(x));
    return v;
}

// Encodings recorded from python3 (str.encode('utf-8'), str.encode('utf-16-le')).
struct encoded_point {
    u32 cp;
    std::string utf8;
    std::vector<u16> utf16;
};

// The rows sit on the length boundaries: 0x7FF/0x800 split two and three UTF-8 bytes,
// 0xFFFF/0x10000 split three and four bytes and one and two UTF-16 units. For 0x1F600,
// 0x1F600-0x10000 = 0xF600, so the high unit is 0xD800+(0xF600>>10) = 0xD83D and the low unit is
// 0xDC00+(0xF600&0x3FF) = 0xDE00.
const encoded_point kPoints[] = {
    {0x24, bytes({0x24}), {0x0024}},
    {0xA2, bytes({0xC2, 0xA2}), {0x00A2}},
    {0x7FF, bytes({0xDF, 0xBF}), {0x07FF}},
    {0x800, bytes({0xE0, 0xA0, 0x80}), {0x0800}},
    {0x20AC, bytes({0xE2, 0x82, 0xAC}), {0x20AC}},
    {0xFFFF, bytes({0xEF, 0xBF, 0xBF}), {0xFFFF}},
    {0x10000, bytes({0xF0, 0x90, 0x80, 0x80}), {0xD800, 0xDC00}},
    {0x10348, bytes({0xF0, 0x90, 0x8D, 0x88}), {0xD800, 0xDF48}},
    {0x1F600, bytes({0xF0, 0x9F, 0x98, 0x80}), {0xD83D, 0xDE00}},
    {0x10FFFF, bytes({0xF4, 0x8F, 0xBF, 0xBF}), {0xDBFF, 0xDFFF}},
};

TEST(Unicode, KnownEncodingsRoundTrip)
{
    for (const encoded_point& p : kPoints) {
        SCOPED_TRACE(p.cp);
        // One wchar_t holds a code point above 0xFFFF only where wchar_t is 32 bits wide.
        const std::wstring w(1, static_cast<wchar_t>(p.cp));
        EXPECT_EQ(wide_to_utf8(w), p.utf8);
        EXPECT_EQ(utf8_to_wide(p.utf8), w);

        std::vector<u16> units;
        EXPECT_TRUE(utf8_to_utf16(units, p.utf8));
        EXPECT_EQ(units, p.utf16);

        // The utf16le functions take the units as little-endian bytes, two per unit.
        const std::vector<u8> le = testsupport::le_bytes(p.utf16);
        std::wstring back;
        EXPECT_TRUE(utf16le_to_wide(back, le));
        EXPECT_EQ(back, w);
        std::string utf8;
        EXPECT_TRUE(utf16le_vector_to_utf8(utf8, le));
        EXPECT_EQ(utf8, p.utf8);
    }
}

TEST(Unicode, Utf8DecodingRejectsMalformedSequences)
{
    struct bad {
        const char* what;
        std::string text;
        // utf8_to_wide gives an empty string on any error, while the _into form keeps what it
        // decoded before the bad byte.
        std::wstring partial;  // what the _into form keeps
    };
    const bad cases[] = {
        {"lone continuation", bytes({0x66, 0x80}), L"f"},
        {"cut-off lead", bytes({0xC3}), L""},
        {"cut-off three-byte", bytes({0x41, 0xE2, 0x82}), L"A"},
        {"lead F8", bytes({0x41, 0x42, 0xF8, 0x80}), L"AB"},
        {"lead FF", bytes({0x41, 0x42, 0xFF}), L"AB"},
        {"bad continuation", bytes({0x41, 0xC3, 0x41}), L"A"},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8_to_wide(c.text), L"");
        std::wstring out;
        EXPECT_FALSE(utf8_to_wide_into(out, c.text));
        EXPECT_EQ(out, c.partial);
        EXPECT_EQ(utf8_char_count(c.text), 0);
    }
    EXPECT_EQ(utf8_to_wide(bytes({0x63, 0x61, 0x66, 0xC3, 0xA9})), std::wstring(L"caf\u00e9"));
    // The count is in code points: five bytes, with C3 A9 as one character, give 4.
    EXPECT_EQ(utf8_char_count(bytes({0x63, 0x61, 0x66, 0xC3, 0xA9})), 4);
    std::wstring out = L"x";
    // Empty input reports false and still clears what the output held before.
    EXPECT_FALSE(utf8_to_wide_into(out, ""));
    EXPECT_TRUE(out.empty());
    // Overlong forms and values past U+10FFFF are delivered as decoded.
    EXPECT_EQ(utf8_to_wide(bytes({0xC0, 0xAF})), L"/");
    // Only the byte structure is checked: F7 BF BF BF gives (7<<18)|(0x3F<<12)|(0x3F<<6)|0x3F =
    // 0x1FFFFF.
    EXPECT_EQ(utf8_to_wide(bytes({0xF7, 0xBF, 0xBF, 0xBF})), std::wstring(1, static_cast<wchar_t>(0x1FFFFF)));
}

TEST(Unicode, WideEncodingStopsOutsideUnicode)
{
    const std::wstring w{0x41, static_cast<wchar_t>(0x110000), 0x42};
    // Encoding stops at the first value past U+10FFFF, so the following B is lost too.
    EXPECT_EQ(wide_to_utf8(w), "A");
    // A lone surrogate is encoded like any other 16-bit value: 0xD800 gives E0|0xD = ED, 80|0x20 =
    // A0, 80.
    EXPECT_EQ(wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0xD800))), bytes({0xED, 0xA0, 0x80}));
    EXPECT_EQ(wide_to_utf8(L""), "");

    std::vector<u16> units;
    EXPECT_FALSE(code_points_to_utf16(units, {0x41, 0xD800, 0x42}));
    // The failed conversion keeps the units made before the surrogate.
    EXPECT_EQ(units, std::vector<u16>{0x41});
    EXPECT_FALSE(code_points_to_utf16(units, {0x110000}));
}

TEST(Unicode, Utf16DecodingOfSurrogates)
{
    std::wstring out;
    // A lone low surrogate passes through as 0xDC00, but a high surrogate not followed by a low
    // one fails and leaves the output empty.
    EXPECT_TRUE(utf16le_to_wide(out, vec({0x00, 0xDC, 0x41, 0x00})));
    EXPECT_EQ(out, (std::wstring{static_cast<wchar_t>(0xDC00), 0x41}));
    EXPECT_FALSE(utf16le_to_wide(out, vec({0x3D, 0xD8, 0x41, 0x00})));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(utf16le_to_wide(out, vec({0x3D, 0xD8})));  // high surrogate at the end
    EXPECT_FALSE(utf16le_to_wide(out, vec({0x41})));

    // The invalid run keeps the text before it in the UTF-8 form.
    std::string utf8;
    EXPECT_FALSE(utf16le_vector_to_utf8(utf8, vec({0x41, 0x00, 0x3D, 0xD8, 0x41, 0x00})));
    EXPECT_EQ(utf8, "A");
    // An odd last byte is dropped; NUL units are ordinary characters.
    EXPECT_TRUE(utf16le_vector_to_utf8(utf8, vec({0x41, 0x00, 0x00, 0x00, 0x42})));
    // The odd byte 0x42 is ignored here, whereas the wide and code-point forms fail on an odd byte
    // count.
    EXPECT_EQ(utf8, std::string("A\0", 2));

    std::vector<u32> points;
    EXPECT_FALSE(utf16le_bytes_to_code_points(points, vec({0x41, 0x00, 0x42})));
    EXPECT_TRUE(utf16_to_code_points(points, {0xD83D, 0xDE00, 0x41}));
    EXPECT_EQ(points, (std::vector<u32>{0x1F600, 0x41}));
    // The form over 16-bit units behaves as the byte form.
    EXPECT_TRUE(utf16le_to_wide(out, std::vector<u16>{0xD83D, 0xDE00}));
    EXPECT_EQ(out, std::wstring(1, static_cast<wchar_t>(0x1F600)));
}

TEST(Unicode, SmallConversions)
{
    std::vector<u16> units;
    // Three bytes make one unit; the odd byte is ignored.
    utf16le_to_units(units, vec({0x41, 0x00, 0x42}).data(), 3);
    EXPECT_EQ(units, std::vector<u16>{0x41});

    std::vector<u8> v;
    EXPECT_EQ(append_bom_utf32le(v), vec({0xFF, 0xFE, 0x00, 0x00}));
    // The append functions add to the vector and return it, so the second call holds both marks.
    EXPECT_EQ(append_bom_utf8(v), vec({0xFF, 0xFE, 0x00, 0x00, 0xEF, 0xBB, 0xBF}));

    std::string s;
    EXPECT_TRUE(latin1_to_utf8(s, bytes({0x41, 0xE9})));
    EXPECT_EQ(s, bytes({0x41, 0xC3, 0xA9}));

    EXPECT_TRUE(wide_to_utf8_bytes(v, L"a\u00e9"));
    // The byte form ends with a terminating zero byte.
    EXPECT_EQ(v, vec({0x61, 0xC3, 0xA9, 0x00}));
    // UCS-2 keeps only the low 16 bits: 0x1F600 becomes 0xF600.
    EXPECT_EQ(wide_to_ucs2(std::wstring(1, static_cast<wchar_t>(0x1F600))), std::vector<u16>{0xF600});
    EXPECT_EQ(bytes_to_wide(vec({0x41})), L"");

    std::vector<std::wstring> wl;
    EXPECT_FALSE(utf8_list_to_wide(wl, {}));
    // An empty list reports false, while a bad entry keeps its decoded prefix and the list still
    // reports true.
    EXPECT_TRUE(utf8_list_to_wide(wl, {"a", bytes({0x62, 0xFF})}));
    EXPECT_EQ(wl, (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_FALSE(utf8_bytes_to_utf16(units, vec({0xC3})));
}

TEST(Unicode, PathsConvertOnlyWhenExact)
{
    std::wstring w;
    EXPECT_TRUE(uni::path_to_wide(w, bytes({0x61, 0xC3, 0xA9})));
    EXPECT_EQ(w, L"a\u00e9");
    // Overlong '/' would otherwise reach the system as a real separator.
    EXPECT_FALSE(uni::path_to_wide(w, bytes({0x61, 0xC0, 0xAF, 0x62})));
    // A NUL would cut the name short at the system call, so it is refused rather than passed on.
    EXPECT_FALSE(uni::path_to_wide(w, std::string("a\0b", 3)));
    EXPECT_FALSE(uni::path_to_wide(w, bytes({0x61, 0xF7, 0xBF, 0xBF, 0xBF})));
    EXPECT_FALSE(uni::path_to_wide(w, bytes({0x61, 0xFF})));

    std::string s;
    EXPECT_TRUE(uni::path_to_utf8(s, L"x/\u00e9"));
    EXPECT_FALSE(uni::path_to_utf8(s, std::wstring{L'a', static_cast<wchar_t>(0x110000)}));
    EXPECT_FALSE(uni::path_to_utf8(s, std::wstring(L"a\0b", 3)));
}

TEST(Unicode, FileStreamsNeverOpenAShortenedName)
{
    testsupport::temp_tree t;
    const std::string base = t.path("out");
    {
        // Each byte of base is widened as one character, and the added U+00E9 must reach the disk
        // as C3 A9, which the ifstream check opens.
        uni::ofstream f(std::wstring(L"") + std::wstring(base.begin(), base.end()) + L"\u00e9");
        ASSERT_TRUE(f.is_open());
        f << "x";
    }
    std::ifstream check(base + "\xC3\xA9");
    EXPECT_TRUE(check.is_open());

    {
        std::wstring cut(base.begin(), base.end());
        cut.push_back(static_cast<wchar_t>(0x110000));
        uni::ofstream f(cut);
        EXPECT_FALSE(f.is_open());
        uni::ofstream g(std::string(base + std::string("\0x", 2)));
        EXPECT_FALSE(g.is_open());
    }
    // Neither refused name may leave a file named with the text before the bad character.
    EXPECT_NE(access(base.c_str(), F_OK), 0) << "the name before the bad character was created";

    std::vector<u8> utf16;
    // Each byte of the name is paired with a zero high byte to form UTF-16LE units.
    for (char c : base + "2") {
        utf16.push_back(static_cast<u8>(c));
        utf16.push_back(0);
    }
    {
        // The utf16le_name tag selects the constructor that takes the name as UTF-16LE bytes.
        uni::ofstream f(uni::ofstream::utf16le_name{}, utf16);
        ASSERT_TRUE(f.is_open());
    }
    uni::ifstream in(uni::ifstream::utf16le_name{}, utf16);
    EXPECT_TRUE(in.is_open());
}

}  // namespace
