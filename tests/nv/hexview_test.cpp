// Hex dump line layout, address columns, dump drivers and nv::binary_data editing.
#include "nv/nv_hex_view.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Produces consecutive byte values from first, wrapping after 0xff through the u8 cast.
std::vector<u8> seq(size_t n, u8 first = 0x41)
{
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<u8>(first + i);
    return v;
}

std::string line_of(const std::vector<u8>& bytes, u64 base, bool text_line = false)
{
    // false makes a view over bytes rather than an owned copy; the editing test shows such a view
    // refuses changes.
    const nv::binary_data bd(bytes, false);
    std::ostringstream os;
    // The line writers receive the stream set to hex with fill '0', matching the lowercase
    // zero-padded expected text.
    os << std::hex;
    os.fill('0');
    if (text_line)
        hex_dump_text_line(os, bd, 0, static_cast<u32>(bytes.size()), base, true);
    else
        hex_dump_line(os, bd, 0, static_cast<u32>(bytes.size()), base, true);
    return os.str();
}

// Each missing byte costs three blanks, and the middle gap costs one more. Five bytes leave eleven
// groups, 33 blanks, plus the gap, 34. Nine bytes leave seven groups, 21 blanks, with the gap
// already written.
TEST(HexDumpLine, Layout)
{
    // Full line: address, 8 bytes, extra blank, 8 bytes, one blank, 16 characters.
    EXPECT_EQ(line_of(seq(16), 0x00401000),
              "0040 1000:  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP");
    // 5 bytes: five groups, 34 blanks, one blank, five characters.
    EXPECT_EQ(line_of(seq(5), 0), "0000 0000:  41 42 43 44 45 " + std::string(34, ' ') + " ABCDE");
    // 9 bytes: the character column starts where a full line's does.
    const std::string nine = line_of(seq(9), 0);
    EXPECT_EQ(nine, "0000 0000:  41 42 43 44 45 46 47 48  49 " + std::string(21, ' ') + " ABCDEFGHI");
    EXPECT_EQ(nine.find("ABC"), line_of(seq(16), 0).find("ABC"));
    // Non-printable bytes show as dots, the blank as itself.
    const std::string odd = line_of({0x7F, 0x1F, 0x20, 0x7E}, 0);
    EXPECT_EQ(odd.substr(odd.size() - 4), ".. ~");
}

// The plain form pads the address to groups of four digits, at least two groups. The text-line
// writer drops leading zeros of the top group, so 0x100401000 prints as "1 0040 1000". The
// 0x1000000000000 row prints the same in both.
TEST(HexDumpLine, AddressGroups)
{
    const struct {
        u64 address;
        const char *plain, *fitted;
    } cases[] = {
        {0x00401000, "0040 1000:  ", "0040 1000:  "},
        {0x100401000, "0001 0040 1000:  ", "1 0040 1000:  "},
        {0xAB00401000, "00ab 0040 1000:  ", "ab 0040 1000:  "},
        {0x1000000000000, "0001 0000 0000 0000:  ", "0001 0000 0000 0000:  "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line_of({0x41}, c.address, false).substr(0, std::string(c.plain).size()), c.plain);
        EXPECT_EQ(line_of({0x41}, c.address, true).substr(0, std::string(c.fitted).size()), c.fitted);
    }
}

TEST(HexDump, DriversAndStreamState)
{
    std::ostringstream none;
    // An empty buffer writes nothing.
    hex_dump({}, none, 0, 0);
    EXPECT_EQ(none.str(), "");

    std::ostringstream os;
    // Dumping from offset 5 shows the fifteen bytes F to T under the base address 0x1000 itself.
    // The one missing group leaves three blanks before the single blank ahead of the characters.
    hex_dump(seq(20), os, 5, 0x1000);
    EXPECT_EQ(os.str(), "0000 1000:  46 47 48 49 4a 4b 4c 4d  4e 4f 50 51 52 53 54 " + std::string(4, ' ') +
                            "FGHIJKLMNOPQRST\n");
    os << 255;  // format flags restored to decimal
    EXPECT_EQ(os.str().substr(os.str().size() - 3), "255");

    std::ostringstream two;
    hex_dump(seq(17), two, 0, 0);
    // The second line's address advances by 16.
    EXPECT_EQ(two.str().substr(two.str().find('\n') + 1, 12), "0000 0010:  ");

    std::ostringstream via_string;
    hex_dump_to_string(seq(17).data(), 17, via_string, 0, 0);
    // The raw-pointer driver writes the same text as the vector one.
    EXPECT_EQ(via_string.str(), two.str());

    std::string text;
    std::vector<u64> seen;
    // The callback gets each line's start and the total end, recorded as pos*1000+end. Lines start
    // at 0, 16 and 32 of 40.
    hex_dump_text_progress(
        seq(40).data(), 40, text, 0, 0,
        [](void* ctx, u64 pos, u64 end) {
            static_cast<std::vector<u64>*>(ctx)->push_back(pos * 1000 + end);
            return 0;
        },
        &seen);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(seen, (std::vector<u64>{40, 16040, 32040}));
}

TEST(HexDump, SizeLimit)
{
    // 0x1000001 bytes exceed the limit, so only the message is written. 0x1000000 bytes are
    // dumped, here from the last 16, and that line still shows the base address 0.
    std::vector<u8> big(0x1000001, 0);
    std::ostringstream refused;
    hex_dump_to_string(big.data(), 0x1000001, refused, 0, 0);
    EXPECT_EQ(refused.str(), "size to big to output: size 0x1000001\n");
    std::ostringstream dumped;
    hex_dump_to_string(big.data(), 0x1000000, dumped, 0x1000000 - 16, 0);
    EXPECT_EQ(dumped.str().substr(0, 12), "0000 0000:  ");

    std::ostringstream sink_os;
    // A default sink writes nothing until enabled is set.
    hex_dump_sink sink;
    sink.stream = &sink_os;
    hex_dump_to_sink(sink, big.data(), 4, 0);
    EXPECT_EQ(sink_os.str(), "");  // disabled
    sink.enabled = 1;
    hex_dump_to_sink(sink, big.data(), 4, 0);
    EXPECT_EQ(sink_os.str().substr(0, 15), "0000 0000:  00 ");
}

TEST(HexDump, CompactAndByteForms)
{
    std::ostringstream os;
    // A buffer of one repeated value collapses to one line giving address, value and byte count in
    // hex. {1,1,2} is dumped normally.
    hex_dump_compact(std::vector<u8>(512, 0), os, 0, 0x1000);
    EXPECT_EQ(os.str(), "0x001000 : value 0x00 : 0x200 bytes\n");
    std::ostringstream mixed;
    hex_dump_compact({1, 1, 2}, mixed, 0, 0);
    EXPECT_EQ(mixed.str().substr(0, 21), "0000 0000:  01 01 02 ");

    const std::vector<u8> sixteen = seq(16, 0);
    const nv::binary_data bd(sixteen, false);
    std::ostringstream hb;
    // Writes sixteen bytes as hex, each followed by a blank, then two newlines.
    output_hex_bytes(hb, bd, 0, 16);
    EXPECT_EQ(hb.str(), "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \n\n");

    std::ostringstream crlf;
    // The CRLF form drops the colon after the address. Three bytes leave thirteen groups, 39
    // blanks, plus the gap, 40.
    hex_dump_crlf(seq(3).data(), 3, crlf, 0, 0x100401000);
    EXPECT_EQ(crlf.str(), "0001 0040 1000 41 42 43 " + std::string(40, ' ') + " ABC\r\n");

    const std::vector<u8> twenty = seq(20);
    const nv::binary_data letters(twenty, false);
    std::ostringstream ascii;
    // The ASCII form prints characters in groups of four, with an extra gap after sixteen.
    output_ascii_dump(ascii, letters, 0, 20, 0x10, true);
    EXPECT_EQ(ascii.str(), "0000 0010:  ABCD EFGH IJKL MNOP   QRST\n");
}

TEST(BinaryData, FormatSelectsOutput)
{
    // The format number chooses what operator<< writes: 2 gives hex bytes, 6 full dump lines, 4
    // address and characters, and 0 raw bytes.
    nv::binary_data bd(seq(3), true);
    const struct {
        u16 format;
        std::string want;
    } cases[] = {
        {2, "41 42 43 \n"},
        {6, "0000 0000:  41 42 43 " + std::string(40, ' ') + " ABC\n"},
        {4, "0000 0000:  ABC\n"},
        {0, "ABC"},
    };
    for (const auto& c : cases) {
        bd.set_format(c.format);
        std::ostringstream os;
        os << bd;
        EXPECT_EQ(os.str(), c.want) << c.format;
    }
    bd.set_format(2);
    std::ostringstream none;
    // A start at the end writes nothing, and an overlong length is clipped to the data. With
    // format 0, output_range writes nothing, even though operator<< writes raw bytes.
    bd.output_range(none, 3, 10, 0);
    EXPECT_EQ(none.str(), "");
    std::ostringstream clipped;
    bd.output_range(clipped, 1, 100, 0);
    EXPECT_EQ(clipped.str(), "42 43 \n");
    bd.set_format(0);
    std::ostringstream silent;
    bd.output_range(silent, 0, 3, 0);
    EXPECT_EQ(silent.str(), "");
}

TEST(BinaryData, EditingOwnedAndViewed)
{
    nv::binary_data owned(seq(10), true);
    // Erasing clips at the end, leaving 3 bytes. A start past the size fails.
    EXPECT_TRUE(owned.erase(3, 100));
    EXPECT_EQ(owned.size(), 3u);
    EXPECT_FALSE(owned.erase(10, 1));
    EXPECT_TRUE(owned.push_back(0x99));
    EXPECT_TRUE(owned.append(seq(2).data(), 2));
    EXPECT_EQ(owned.size(), 6u);
    EXPECT_EQ(owned(3), 0x99);

    const std::vector<u8> src = seq(4);
    nv::binary_data view(src, false);
    // A view refuses all four edits and keeps its size and contents.
    EXPECT_FALSE(view.append(src.data(), 1));
    EXPECT_FALSE(view.push_back(1));
    EXPECT_FALSE(view.erase(0, 1));
    EXPECT_FALSE(view.clear());
    EXPECT_EQ(view.size(), 4u);
    EXPECT_EQ(view(1), 0x42);

    // A null source gives an empty buffer whatever length is passed. The count-and-value
    // constructor fills the buffer and defaults to format 2.
    const nv::binary_data empty(nullptr, 5, true);
    EXPECT_EQ(empty.size(), 0u);
    const nv::binary_data filled(3, static_cast<u8>(0xEE));
    EXPECT_EQ(filled(2), 0xEE);
    EXPECT_EQ(filled.format(), 2u);
}

TEST(BinaryData, FileRoundTrip)
{
    const std::string p = testing::TempDir() + "binsift_hexview_" + std::to_string(getpid());
    nv::binary_data out(seq(10), true);
    // With format 0 set, the saved file holds the ten raw bytes: loading from offset 4 gives six
    // bytes starting with 0x45.
    out.set_format(0);
    ASSERT_TRUE(out.save_to_file(p.c_str()));
    nv::binary_data in;
    EXPECT_TRUE(in.load_from_file(p.c_str(), 4, 100));
    EXPECT_EQ(in.size(), 6u);
    EXPECT_EQ(in(0), 0x45);
    // A failed load keeps the earlier contents. A missing file fails, and a view refuses to load.
    EXPECT_FALSE(in.load_from_file(p.c_str(), 10, 1));  // not longer than the offset
    EXPECT_EQ(in.size(), 6u);
    EXPECT_FALSE(in.load_from_file((p + ".missing").c_str(), 0, 1));
    const std::vector<u8> src = seq(2);
    nv::binary_data view(src, false);
    EXPECT_FALSE(view.load_from_file(p.c_str(), 0, 1));
    std::remove(p.c_str());
}

}  // namespace
