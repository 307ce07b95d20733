// Number and hex text, durations, dumps, field lines, composed names and byte-order helpers.
#include "nv/nv_number.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace {

// With width 0 the hex padding follows the value, not a fixed width: 0xFE keeps two digits, 0xFF
// gets four, 0x12345 gets six, 0xFFFFFF gets eight, and a nine-digit value stays unpadded. A width
// of 4 gives 7 as "0x0007". The decimal form ignores the width, so 42 with width 5 is still "42".
TEST(NumberText, Uint64ToString)
{
    struct {
        u64 value;
        bool hex;
        u32 width;
        const char* out;
    } cases[] = {
        {0xFE, true, 0, "0xfe"},          {0xFF, true, 0, "0x00ff"},        {0x12345, true, 0, "0x012345"},
        {0xFFFFFF, true, 0, "0x00ffffff"}, {0x123456789ULL, true, 0, "0x123456789"},
        {42, false, 5, "42"},             {7, true, 4, "0x0007"},           {~0ULL, false, 0, "18446744073709551615"},
    };
    for (const auto& c : cases) EXPECT_EQ(uint64_to_string(c.value, c.hex, c.width), c.out);
}

// Units run from days down to seconds, and a unit with a zero count is left out. A count other
// than one takes a plural. For example, 90061 is 86400 + 3600 + 60 + 1, one of each unit, and 7322
// is 2*3600 + 2*60 + 2. Both 0 and 0xFFFFFFFF give an empty text.
TEST(NumberText, Durations)
{
    struct {
        u32 seconds;
        const char* out;
    } cases[] = {
        {90061, "1 day 1 hour 1 min 1 sec"}, {172800, "2 days"}, {59, "59 secs"}, {60, "1 min"},
        {0, ""},                             {0xFFFFFFFFu, ""},   {7322, "2 hours 2 mins 2 secs"},
    };
    for (const auto& c : cases) EXPECT_EQ(duration_text(c.seconds), c.out) << c.seconds;
}

// Months outside 1 to 12 give an empty name, a negative blank count gives an empty string, and
// double_to_text writes two decimals.
TEST(NumberText, SmallTexts)
{
    EXPECT_EQ(month_name(1), "Jan");
    EXPECT_EQ(month_name(12), "Dec");
    EXPECT_EQ(month_name(0), "");
    EXPECT_EQ(month_name(13), "");
    EXPECT_EQ(dashes(3), "---");
    std::string s;
    EXPECT_EQ(blanks(s, 2), "  ");
    EXPECT_EQ(blanks(s, -1), "");
    EXPECT_EQ(double_to_text(2.5), "2.50");

    std::ostringstream os;
    // With a fill of '0' and a width of 9 pending, a call that left the width set would make the
    // next insert come out as "00000000x".
    os << std::setfill('0') << std::setw(9);
    write_blanks(os, 3);
    os << 'x';
    EXPECT_EQ(os.str(), "   x");  // blanks whatever the fill, and the pending width is gone

    std::ostringstream f;
    // The "0x" prefix is only returned, not written. The stream is left in hex with zero fill and
    // width 4, so 0xab prints as "00ab". The decimal form uses blank fill, so 5 in width 3 prints
    // as "  5".
    EXPECT_EQ(set_number_format(f, true, 4), "0x");
    f << 0xab;
    EXPECT_EQ(f.str(), "00ab");
    std::ostringstream d;
    EXPECT_EQ(set_number_format(d, false, 3), "");
    d << 5;
    EXPECT_EQ(d.str(), "  5");
}

// A non-null flags pointer forces the base. With null, the text's own prefix decides, so "0x10" is
// 16. Text with no digits reads as 0, and the wide reader stops at the first blank, so "12 rest"
// is 12.
TEST(NumberText, StreamBases)
{
    std::ios_base::fmtflags hex = std::ios_base::hex, oct = std::ios_base::oct;
    EXPECT_EQ(text_to_u64_base("ff", &hex), 255u);
    EXPECT_EQ(text_to_u64_base("17", &oct), 15u);
    EXPECT_EQ(text_to_u64_base("0x10", nullptr), 16u);
    EXPECT_EQ(text_to_u64_base("zz", nullptr), 0u);
    EXPECT_EQ(wtext_to_u64(L"12 rest", nullptr), 12u);
}

TEST(NumberHex, JoinsAndDumps)
{
    const u8 data[] = {0x00, 0xAB, 0x7F};
    std::string out = "old";
    // On success the old content of out is replaced. Each byte is written as two lower-case
    // digits, with the prefix in front when the last argument is true.
    EXPECT_TRUE(bytes_to_hex_join(out, data, 3, ",", true));
    EXPECT_EQ(out, "0x00,0xab,0x7f");
    out = "old";
    // A null data pointer fails and leaves out untouched, but an empty vector fails after emptying
    // it.
    EXPECT_FALSE(bytes_to_hex_join(out, nullptr, 3, ",", true));
    EXPECT_EQ(out, "old");
    EXPECT_FALSE(vector_to_hex_join(out, {}, ",", false));
    EXPECT_EQ(out, "");
    EXPECT_EQ(vector_to_hex_string({1, 2}, "-"), "01-02");
    EXPECT_EQ(vector_to_hex_string({}, "-"), "");

    std::ostringstream os;
    write_hex_bytes({0xde, 0xad}, os);
    EXPECT_EQ(os.str(), "de ad");
    u8 sixteen[16];
    for (int i = 0; i < 16; ++i) sixteen[i] = static_cast<u8>(i);
    std::ostringstream line;
    write_hex16_line(sixteen, line);
    EXPECT_EQ(line.str(), "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n");

    std::string dump;
    const u8 ab[] = {'A', 'B', 0x01};
    // The ASCII column starts at character 50 whatever the row length: three bytes take 9
    // characters, 41 blanks bring the count to 50, and bytes that are not printable show as '.'. A
    // full row of 16 bytes is 47 characters plus three blanks.
    hex_dump_append(dump, ab, 3, false);
    EXPECT_EQ(dump, "41 42 01 " + std::string(41, ' ') + "AB.");
    dump.clear();
    hex_dump_append(dump, sixteen, 16, true);
    // With the last argument true this full row ends in two line feeds, while the short row above,
    // written with false, has none.
    EXPECT_EQ(dump, "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f   ................\n\n");
}

TEST(NumberHex, LabelAndFieldLines)
{
    std::ostringstream os;
    write_label_hex_pair(os, "Size", 0x1F);
    EXPECT_EQ(os.str(), "Size: 0x1f/0x1f");
    std::ostringstream none;
    write_label_hex_pair(none, nullptr, 1);
    EXPECT_EQ(none.str(), "");

    std::ostringstream f;
    // The offset is written as three hex digits and the value as six. "Magic:" is padded to the
    // width of 10, and the return is 2 for this line.
    EXPECT_EQ(write_field_line(f, 0x1c, 0x400, 10, "Magic", "MZ"), 2u);
    EXPECT_EQ(f.str(), "0x01c : 000400 : Magic:    MZ\n");
    std::ostringstream g;
    // The first column is the sum 0x10 + 0x400 = 0x410 in six digits, followed by the first
    // argument in three digits; "e:" is padded to width 6.
    write_field_line_sum(g, 0x10, 0x400, 6, "e", "v");
    EXPECT_EQ(g.str(), "0x000410 : 010 : e:    v\n");
}

// This gives distinct capitalised and lower-case names for 1 to 4 and "x" for anything else, so
// each expectation shows which entries were picked and how their case was changed.
const char* text_of(u64 v)
{
    switch (v) {
    case 1: return "Read";
    case 2: return "Write";
    case 3: return "read";
    case 4: return "write";
    default: return "x";
    }
}

TEST(NumberNames, Compose)
{
    std::ostringstream os;
    // Each of these calls leaves only its own text in the stream. The flags choose the separator
    // and the case: here "Read" comes out lower-case and is joined by '_', and the next call
    // capitalises "read" and joins with a blank.
    compose_name2(os, 0x10000000 | 0x800000, text_of, 1, 2);
    EXPECT_EQ(os.str(), "read_write");
    compose_name2(os, 0x40000000 | 0x80000000, text_of, 3, 4);
    EXPECT_EQ(os.str(), "Read write");
    compose_name2(os, 0, text_of, 1, 0);
    EXPECT_EQ(os.str(), "");
    compose_name3(os, 0x0F | 0x02000000, text_of, 1, 2, 5);  // stray count bits never widen the list
    EXPECT_EQ(os.str(), "Read/Write/x");

    const u64 terminated[] = {5, 6, 0};
    // The zero ends the list, so only 5 and 6 are used, both unknown and so "x", joined by '|'
    // under this flag.
    compose_name(os, 0x00200000, text_of, terminated);
    EXPECT_EQ(os.str(), "x|x");
    const u64 eleven[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    compose_name(os, 0, text_of, eleven);
    EXPECT_EQ(os.str(), "");
    const u64 counted[] = {1, 0};
    // With flags 2 this list gives nothing, while flags 1 further down gives "Read".
    compose_name(os, 2, text_of, counted);
    EXPECT_EQ(os.str(), "");

    // The stream is reset and given a prefix first, to show the composed name following text
    // already written, upper-cased under these flags.
    os.str("");
    os << "pre:";
    compose_name(os, 1 | 0x00400000 | 0x08000000, text_of, counted);
    EXPECT_EQ(os.str(), "pre:READ");
    EXPECT_EQ(compose_name_str(1, text_of, counted), "Read");
    EXPECT_EQ(compose_name_str(1, text_of, nullptr), "");
}

TEST(NumberBytes, OrderAndWords)
{
    EXPECT_EQ(swap16(0x1234), 0x3412);
    EXPECT_EQ(swap32(0x12345678u), 0x78563412u);
    EXPECT_EQ(swap64(0x0102030405060708ULL), 0x0807060504030201ULL);
    // Entry 0 of the table swaps 16 bits and entry 1 swaps 32 bits; swap32_out also stores its
    // result and returns 1.
    EXPECT_EQ(swap_functions[0](0x1234), 0x3412u);
    EXPECT_EQ(swap_functions[1](0x12345678u), 0x78563412u);
    u32 out = 0;
    EXPECT_EQ(swap32_out(0x01020304u, &out), 1);
    EXPECT_EQ(out, 0x04030201u);

    u32 hi, lo;
    split_u64(0x1122334455667788ULL, &hi, &lo);
    EXPECT_EQ(hi, 0x11223344u);
    EXPECT_EQ(lo, 0x55667788u);
    u64 joined;
    EXPECT_EQ(make_u64(hi, lo, &joined), 0x1122334455667788ULL);
    EXPECT_EQ(joined, 0x1122334455667788ULL);

    const u8 le[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    // At most eight bytes are read, least significant first, so a count of 9 ignores the 0x09. A
    // null pointer gives 0.
    EXPECT_EQ(bytes_to_uint64_le(le, 2), 0x0201u);
    EXPECT_EQ(bytes_to_uint64_le(le, 9), 0x0807060504030201ULL);
    EXPECT_EQ(bytes_to_uint64_le(nullptr, 4), 0u);
    EXPECT_EQ(vector_to_uint64_le({0xff}), 0xffu);

    const std::vector<u8> nine(9, 0x01);
    // Nine 0x01 bytes make one full word, 0x0101010101010101, and the trailing single byte adds 1
    // to it.
    EXPECT_EQ(sum_u64_words(nine.data(), 9), 0x0101010101010101ULL + 1);
    EXPECT_EQ(sum_u64_words(nullptr, 9), 0u);
}

TEST(NumberBytes, Utf16Lengths)
{
    std::vector<u16> text(600, 'a');
    text.push_back(0);
    EXPECT_EQ(utf16_length(text.data()), 600u);
    // With no terminator among the first 512 units the bounded form gives 0; a terminator at index
    // 512 gives 512.
    EXPECT_EQ(utf16_length_max512(text.data()), 0u);
    text[512] = 0;
    EXPECT_EQ(utf16_length_max512(text.data()), 512u);
    EXPECT_EQ(utf16_length(nullptr), 0u);

    // Without a zero the whole vector counts, so {'a'} is 1.
    EXPECT_EQ(utf16_vector_length({'a', 'b', 0}), 2u);
    EXPECT_EQ(utf16_vector_length({'a'}), 1u);
    EXPECT_EQ(utf16_vector_length({}), 0u);
    // The single zero between 'a' and 'b' is counted, giving three units or six bytes, while the
    // trailing pair of zeros is not.
    EXPECT_EQ(utf16_vector_byte_length({'a', 0, 'b', 0, 0}), 6u);
    EXPECT_EQ(utf16_vector_byte_length({0, 0}), 0u);
}

TEST(NumberBytes, SmallRecords)
{
    u16_words w;
    set_third_u16(w, 7);
    set_fourth_u16(w, 9);
    EXPECT_EQ(w.w[2], 7);
    EXPECT_EQ(w.w[3], 9);
    EXPECT_EQ(constant_one(), 1);

    two_words p;
    p.first = 5;
    // Only first is set, and the reset record comes back with second equal to it, 5.
    EXPECT_EQ(range_reset(p).second, 5u);
    two_words q;
    pair_assign(q, p);
    EXPECT_EQ(q.first, 5u);
    std::vector<u8> bytes16(16, 0);
    bytes16[0] = 1;
    bytes16[8] = 2;
    // Sixteen bytes fill first from bytes 0 to 7 and second from bytes 8 to 15, low byte first. A
    // vector of 15 leaves q as it was, so first stays 1.
    pair_from_vector(q, bytes16);
    EXPECT_EQ(q.first, 1u);
    EXPECT_EQ(q.second, 2u);
    pair_from_vector(q, std::vector<u8>(15, 9));
    EXPECT_EQ(q.first, 1u);
    three_words t;
    t.a = t.b = t.c = 3;
    zero_three_words(t);
    EXPECT_EQ(t.a + t.b + t.c, 0u);
}

}  // namespace
