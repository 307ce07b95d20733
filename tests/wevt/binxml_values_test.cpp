// Value type names, value texts, substitution array reading and the value records.
#include "support/binxml_builder.h"
#include "wevt/binxml.h"

#include "common/cmd_params.h"
#include "nv/nv_time.h"

#include <sstream>

#include <gtest/gtest.h>

using testbinxml::value_spec;

TEST(BinxmlValues, TypeNames)
{
    EXPECT_STREQ(evt_var_type_name(0), "EvtVarTypeNull");
    EXPECT_STREQ(evt_var_type_name(21), "EvtVarTypeHexInt64");
    EXPECT_STREQ(evt_var_type_name(33), "EvtVarTypeEvtBXml");
    EXPECT_STREQ(evt_var_type_name(129), "EvtVarTypeMultiUTF16");
    EXPECT_STREQ(evt_var_type_name(149), "EvtVarTypeArrayHexInt64");
    // Codes right beside the named ranges (after 21, before and after 33, around 129 and 149) must
    // all give "unknown type".
    for (u32 code : {22u, 31u, 34u, 36u, 128u, 130u, 147u, 150u, 1000u}) EXPECT_STREQ(evt_var_type_name(code), "unknown type");
}

TEST(BinxmlValues, ValueTexts)
{
    // Two NUL-terminated UTF-16 strings back to back, which type 129 prints joined with "; ".
    const std::vector<u8> ab = testbinxml::utf16(std::string("a\0b\0", 4));
    const std::vector<u8> hello = testbinxml::utf16("hello");
    const std::vector<u8> sid = {1, 1, 0, 0, 0, 0, 0, 5, 0x12, 0, 0, 0};
    const std::vector<u8> guid = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 1, 2, 3, 4, 5, 6, 7, 8};
    // A SYSTEMTIME: year 0x07E4 = 2020, month 2, weekday 0, day 29, 13:05:09 and 0x7B = 123
    // milliseconds.
    const std::vector<u8> st = {0xE4, 0x07, 2, 0, 0, 0, 29, 0, 13, 0, 5, 0, 9, 0, 0x7B, 0};
    struct {
        u16 type;
        std::vector<u8> bytes;
        std::string text;
    } cases[] = {
        {0, {}, "0"},
        {1, hello, "hello"},
        {2, {'a', 'b', 0, 'c'}, "ab"},
        {3, {0xFF}, "255"},
        {5, {0xFE, 0xFF}, "-2"},
        {6, {0xFE, 0xFF}, "65534"},
        {7, {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {7, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, "4294967295"},
        {8, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
        {10, {1, 0, 0, 0, 0, 0, 0, 0}, "1"},
        {11, {0, 0, 0xC0, 0x3F}, "1.500000"},
        {12, {0, 0, 0, 0, 0, 0, 0x10, 0xC0}, "-4.000000"},
        {12, {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}, "inf"},
        {12, {0, 0, 0, 0, 0, 0, 0xF0, 0x47}, "0"},  // more than 37 characters
        {13, {2}, "true"},
        {13, {0}, "false"},
        {14, {1, 0xAB}, "01 ab"},
        {15, guid, "12345678-1234-1234-0102-030405060708"},
        {17, std::vector<u8>(8, 0), ""},
        {17, {0x00, 0x00, 0x05, 0x69, 0x36, 0xC0, 0xD5, 0x01}, "2020-01-01 00:00:00.000000000"},
        {18, st, "02/29/2020 : 13:05:09.123"},
        {19, sid, "S-1-5-18"},
        {20, {0x0F, 0, 0, 0}, "0x0000000f"},
        {21, {1, 0, 0, 0, 0, 0, 0, 0x80}, "0x8000000000000001"},
        {129, ab, "a; b"},
        {200, {1}, ""},
        // shorter than their type: read as if zero bytes followed
        {9, {5}, "5"},
        {15, {0x01}, "00000001-0000-0000-0000-000000000000"},
    };
    // The size is the byte count of each case, and no options are passed, so the default formats
    // apply.
    for (const auto& c : cases) {
        EXPECT_EQ(evt_value_to_string(c.type, static_cast<u16>(c.bytes.size()), c.bytes.data(), nullptr), c.text)
            << "type " << c.type;
    }
    const std::vector<u8> strings = testbinxml::utf16("abcd");
    // The same type 14 given the UTF-16 bytes of "abcd" prints "abcd ;" rather than hex pairs.
    EXPECT_EQ(evt_value_to_string(14, static_cast<u16>(strings.size()), strings.data(), nullptr), "abcd ;");
}

TEST(BinxmlValues, FiletimeUsesTheOptionsFormat)
{
    cmd_params opts;
    // A day-first date format, so the 2020-01-01 filetime begins with "01/01/2020 ".
    ASSERT_TRUE(nv::compile_datetime_format(opts.datetime_spec, "dd/mm/yyyy", "hh:mm", false));
    const std::vector<u8> ft = {0x00, 0x00, 0x05, 0x69, 0x36, 0xC0, 0xD5, 0x01};
    EXPECT_EQ(evt_value_to_string(17, 8, ft.data(), &opts).substr(0, 11), "01/01/2020 ");
    // A zero filetime stays empty even when options are given.
    EXPECT_EQ(evt_value_to_string(17, 8, std::vector<u8>(8, 0).data(), &opts), "");
}

TEST(BinxmlValues, SubstitutionArrayLimits)
{
    std::vector<TEMPLATE_SLOT_TYPE> out;
    // 97 values are refused while 96 are accepted, so 96 is the most one array may hold.
    std::vector<u8> b = testbinxml::substitution_array(std::vector<value_spec>(97, value_spec{4, {1}}));
    EXPECT_FALSE(parse_substitution_values(b.data(), static_cast<i32>(b.size()), 0, out, nullptr));
    b = testbinxml::substitution_array(std::vector<value_spec>(96, value_spec{4, {1}}));
    EXPECT_TRUE(parse_substitution_values(b.data(), static_cast<i32>(b.size()), 0, out, nullptr));
    EXPECT_EQ(out.size(), 96u);
    b = {0, 0, 0, 0, 0, 0, 0, 0};
    // A zero count in the first four bytes succeeds with no values, and the 96 values left in out
    // from the previous call are gone.
    EXPECT_TRUE(parse_substitution_values(b.data(), 8, 0, out, nullptr));
    EXPECT_TRUE(out.empty());
    b = {2, 0, 0, 0, 4, 0, 8, 0, 0};  // descriptors leave no value byte
    EXPECT_FALSE(parse_substitution_values(b.data(), static_cast<i32>(b.size()), 0, out, nullptr));
}

TEST(BinxmlValues, ValueRunningPastTheEndIsCutAndEndsTheArray)
{
    // The third value declares 40 bytes where only 3 remain: it is kept with size 3, flagged
    // slot_value_cut and texted as "x" (the one whole UTF-16 unit), and the fourth descriptor is
    // never read.
    std::vector<u8> b = testbinxml::substitution_array({{8, {1, 0, 0, 0}}, {0, {}, 0}, {1, {'x', 0, 'y'}, 40}, {8, {}}});
    std::vector<TEMPLATE_SLOT_TYPE> out;
    ASSERT_TRUE(parse_substitution_values(b.data(), static_cast<i32>(b.size()), 0, out, nullptr));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].text, "1");
    // Four count bytes plus four 4-byte descriptors put the first value at 4 + 4*4 = 20.
    EXPECT_EQ(out[0].offset, 20u);
    EXPECT_EQ(out[1].offset, 0u);
    EXPECT_EQ(out[1].size, 0);
    EXPECT_EQ(out[2].size, 3);
    EXPECT_EQ(out[2].flags, slot_value_cut);
    EXPECT_EQ(out[2].text, "x");
    EXPECT_EQ(out[2].index, 2);
}

TEST(BinxmlValues, NestedInstanceValuesAreRead)
{
    // value 0: a template instance (definition elsewhere) followed by its own array of two values
    std::vector<u8> inner = testbinxml::instance(5, 0x500, true);
    std::vector<u8> arr = testbinxml::substitution_array({{8, {7, 0, 0, 0}}, {1, testbinxml::utf16("hi")}});
    inner.insert(inner.end(), arr.begin(), arr.end());
    std::vector<u8> b = testbinxml::substitution_array({{33, inner}, {4, {9}}});
    std::vector<TEMPLATE_SLOT_TYPE> out;
    // The type 33 value carries its own substitution array, which is read into values of that slot
    // while the outer array still goes on to its second value.
    ASSERT_TRUE(parse_substitution_values(b.data(), static_cast<i32>(b.size()), 0, out, nullptr));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, 33);
    EXPECT_EQ(out[0].size, 14);
    ASSERT_EQ(out[0].values.size(), 2u);
    EXPECT_EQ(out[0].values[0].text, "7");
    EXPECT_EQ(out[0].values[1].text, "hi");
    EXPECT_EQ(out[1].text, "9");
}

TEST(BinxmlValues, SlotRecords)
{
    const u8 four[4] = {1, 2, 3, 4};
    // Four bytes are copied from the given pointer; size 0 copies nothing and a null pointer with
    // size 2 gives two 0xAA filler bytes.
    TEMPLATE_SLOT_TYPE v(4, 8, four, "t", 10, 3);
    EXPECT_EQ(v.data, std::vector<u8>(four, four + 4));
    TEMPLATE_SLOT_TYPE empty(0, 8, four, "", 0, 0);
    EXPECT_TRUE(empty.data.empty());
    TEMPLATE_SLOT_TYPE filler(2, 8, nullptr, "", 0, 0);
    EXPECT_EQ(filler.data, (std::vector<u8>{0xAA, 0xAA}));
    v.values.push_back(empty);
    v.name = L"n";
    // clear must empty data, values and name and zero offset, size, type, flags and index, which
    // the zero sum checks.
    v.clear();
    EXPECT_TRUE(v.data.empty() && v.values.empty() && v.name.empty());
    EXPECT_EQ(v.offset + v.size + v.type + v.flags + v.index, 0u);
}

TEST(BinxmlValues, NameRecordLines)
{
    namestring_record n;
    n.position = 0x20;
    n.prev_offset = 0x10;
    n.hash = 0x1234;
    n.count = 2;
    n.name = L"ab";
    std::vector<u8> bytes;
    // Bytes come out as prev_offset (4), hash (2), count (2) and the UTF-16 units, with no
    // position and no trailing NUL unit.
    n.to_bytes(bytes);
    EXPECT_EQ(bytes, (std::vector<u8>{0x10, 0, 0, 0, 0x34, 0x12, 2, 0, 'a', 0, 'b', 0}));
    std::ostringstream out;
    // Lines sit at position, +4, +6 and +8; the bracket after the stored hash 0x1234 holds the
    // hash computed from the name.
    n.output(out);
    char computed[8];
    std::snprintf(computed, sizeof computed, "%04x", testbinxml::name_hash("ab"));
    EXPECT_EQ(out.str(), std::string("00000020 : offset to prev: 0x00000010\n"
                                     "00000024 : hash:           0x1234 [") + computed + "]\n"
                         "00000026 : num symbols:    0002 [2]\n"
                         "00000028 : namestring:     ab\n");
}
