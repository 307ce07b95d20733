// Tests of the string-table, bitmap and MUI configuration dumps.
#include "dumps/resource_data_dumps.h"
#include "support/dumpres_expected.h"
#include "support/resource_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>

using testsupport::put16;
using testsupport::put32;
using testsupport::put_text;

namespace {

// Reads the whole file as bytes. A missing file yields an empty vector, which the callers catch
// with ASSERT_FALSE(res.empty()).
std::vector<u8> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Finds (type, name) in the dumpres::resources table of offsets and sizes into the fixture
// executable. It returns those bytes only when the range lies inside the file, else an empty
// vector.
std::vector<u8> fixture_resource(u32 type, u32 name)
{
    const std::vector<u8> file = read_file(std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/dumpres64.exe");
    for (const dumpres::resource& r : dumpres::resources)
        if (r.type == type && r.name == name && r.offset + r.size <= file.size())
            return std::vector<u8>(file.begin() + r.offset, file.begin() + r.offset + r.size);
    return {};
}

}  // namespace

TEST(StringTableDump, FixtureBlocksNameTheirStrings)
{
    for (u32 block : {7u, 8u}) {
        const std::vector<u8> res = fixture_resource(6, block);
        ASSERT_FALSE(res.empty());
        std::ostringstream out;
        // The return value is the number of bytes walked, here the whole block.
        EXPECT_EQ(output_string_table(res.data(), static_cast<i32>(res.size()), out, 0x100, block),
                  static_cast<i32>(res.size()));
        for (const dumpres::string_resource& s : dumpres::string_resources) {
            // Sixteen strings per block, numbered from 1: id 100 is in block 100 / 16 + 1 = 7 at
            // index 100 % 16 = 4. Each string must appear only in its own block's dump.
            const bool here = s.id / 16 + 1 == block;
            const std::string head = "string index: " + std::to_string(s.id % 16) + " [ @<res>.dll,-" +
                                     std::to_string(s.id) + " ]\n";
            EXPECT_EQ(out.str().find(head) != std::string::npos, here) << s.id;
            EXPECT_EQ(out.str().find(std::string("string:       ") + s.text + "\n") != std::string::npos, here);
        }
    }
}

TEST(StringTableDump, SlotsCountsAndShortData)
{
    // Layout: count 2 at 0 with "ab" at 2, a zero count at 6 (an empty slot, so index 1 is not
    // printed), count 1 at 8 with a newline at 10.
    std::vector<u8> b;
    put16(b, 2);
    put_text(b, "ab", false);
    put16(b, 0);
    put16(b, 1);
    put_text(b, "\n", false);
    std::ostringstream out;
    EXPECT_EQ(output_string_table(b.data(), static_cast<i32>(b.size()), out, 0, 0), static_cast<i32>(b.size()));
    // Block number 0 leaves out the bracketed "@<res>.dll" reference; the newline is escaped.
    EXPECT_EQ(out.str(), "string index: 0\n(0x000000) num chars:    0x02\n(0x000002) string:       ab\n\n"
                         "string index: 2\n(0x000008) num chars:    0x01\n(0x00000a) string:       \\x0a\n\n");
    // A count needing more bytes than remain ends the walk; the odd last byte is never read.
    struct cut_case {
        size_t cut;
        i32 walked;
    };
    // At cut 11 or 10 the count at 8 is read but its text does not fit, so the walk ends at 8. At
    // cut 7 the slot at 6 has only one of its two bytes, so it ends at 6.
    for (const cut_case& c : {cut_case{b.size() - 1, 8}, cut_case{b.size() - 2, 8}, cut_case{7, 6}}) {
        std::ostringstream part;
        EXPECT_EQ(output_string_table(b.data(), static_cast<i32>(c.cut), part, 0, 0), c.walked);
        EXPECT_EQ(part.str().find("index: 2"), std::string::npos);
    }
    std::ostringstream none;
    // Two bytes hold only the first count, whose text does not fit, so nothing is walked; a null
    // pointer also gives 0.
    EXPECT_EQ(output_string_table(b.data(), 2, none, 0, 0), 0);
    EXPECT_EQ(output_string_table(nullptr, 10, none, 0, 0), 0);
}

TEST(BitmapDump, FixtureAndFileForms)
{
    const std::vector<u8> res = fixture_resource(2, 20);
    ASSERT_FALSE(res.empty());
    std::ostringstream out;
    // A type 2 resource starts with the 40-byte info header, and that size is returned. With base
    // 0x3990, biWidth at +4 is 0x3994 and the bitmap data is said to start at 0x3990 + 0x28 =
    // 0x39b8.
    EXPECT_EQ(output_bitmap_header(res.data(), static_cast<i32>(res.size()), out, 0x3990), 40u);
    // bitmap_info holds the fixture's expected header values; index 1 is the width and index 4 the
    // bit count.
    const i64* f = dumpres::bitmap_info;
    std::ostringstream want;
    want << "(0x3994) biWidth:         0x" << std::hex << std::setw(8) << std::setfill('0') << f[1] << " [" << std::dec
         << f[1] << "]\n";
    EXPECT_NE(out.str().find(want.str()), std::string::npos);
    EXPECT_NE(out.str().find("biBitCount:      0x0018     [" + std::to_string(f[4]) + "]\n"), std::string::npos);
    EXPECT_NE(out.str().find("start of bitmap data:  [0x39b8] \n"), std::string::npos);

    const std::vector<u8> file = read_file(std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/src/dumpres.bmp");
    std::ostringstream with_header;
    // A .bmp file carries the 14-byte file header first, so 14 + 40 = 54 bytes are returned and
    // bfOffBits is 0x36.
    EXPECT_EQ(output_bitmap_header(file.data(), static_cast<i32>(file.size()), with_header, 0), 54u);
    EXPECT_NE(with_header.str().find("(0x00) bfType:        0x4d42 [19778]\n"), std::string::npos);
    EXPECT_NE(with_header.str().find("(0x0a) bfOffBits:     0x36 [54]\n"), std::string::npos);
    EXPECT_NE(with_header.str().find("(0x0e) biSize:          0x00000028 [40]\n"), std::string::npos);
}

TEST(BitmapDump, RefusedAndSignedFields)
{
    std::vector<u8> info(40, 0);
    info[0] = 40;
    info[4] = 100;
    const i32 height = -100;
    std::memcpy(&info[8], &height, 4);
    std::ostringstream out;
    // The height is signed: its bits print as 0xffffff9c and its value as -100.
    EXPECT_EQ(output_bitmap_header(info.data(), 40, out, 0), 40u);
    EXPECT_NE(out.str().find("0x00000064 [100]"), std::string::npos);
    EXPECT_NE(out.str().find("0xffffff9c [-100]"), std::string::npos);

    struct refused {
        std::vector<u8> bytes;
        const char* text;
    };
    std::vector<u8> bm(50, 0);
    bm[0] = 'B';
    bm[1] = 'M';
    std::vector<u8> small_info = info;
    small_info[0] = 39;
    // "BM" with only 50 bytes cannot hold 14 + 40 header bytes and is refused silently. 30 bytes
    // cannot hold an info header at all. A biSize of 39 is too small to trust.
    for (const refused& c : {refused{bm, ""}, refused{std::vector<u8>(30, 0), "size is less than sizeof(BITMAPINFOHEADER), aborting\n"},
                             refused{small_info, "size is less than sizeof(BITMAPINFOHEADER), unk format\n"}}) {
        std::ostringstream o;
        EXPECT_EQ(output_bitmap_header(c.bytes.data(), static_cast<i32>(c.bytes.size()), o, 0), 0u);
        EXPECT_EQ(o.str(), c.text);
    }
}

TEST(MuiDump, HeaderAndSections)
{
    // A 136-byte header: signature at 0, the returned value at 4, then main name offset and size
    // at 84 and 88 and main ids offset and size at 92 and 96. Both sections follow the header.
    std::vector<u8> b(136, 0);
    auto set32 = [&b](size_t at, u32 v) { std::memcpy(&b[at], &v, 4); };
    set32(0, 0xfecdfecd);
    set32(4, 0x100);
    std::vector<u8> name;
    put_text(name, "app.exe");
    std::vector<u8> ids;
    put32(ids, 3);
    put32(ids, 0x18);
    set32(84, 136);
    set32(88, static_cast<u32>(name.size()));
    set32(92, static_cast<u32>(136 + name.size()));
    set32(96, static_cast<u32>(ids.size()));
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), ids.begin(), ids.end());
    b.push_back(0);  // so the last section ends before the data does
    std::ostringstream out;
    EXPECT_EQ(output_mui_config(b.data(), static_cast<i32>(b.size()), out, 0x1000), 0x100u);
    EXPECT_NE(out.str().find("(0x001000) m_signature         0xfecdfecd\n"), std::string::npos);
    // The name starts at 136 = 0x88, shown as 0x1088 from base 0x1000.
    EXPECT_NE(out.str().find("(0x001088) main name           app.exe\n"), std::string::npos);
    EXPECT_NE(out.str().find("main ids            0x0003 0x0018 \n"), std::string::npos);
    // A section ending exactly at the end of the data is not written.
    b.pop_back();
    std::ostringstream exact;
    output_mui_config(b.data(), static_cast<i32>(b.size()), exact, 0);
    EXPECT_EQ(exact.str().find("main ids"), std::string::npos);
    EXPECT_NE(exact.str().find("main name"), std::string::npos);
    // Offsets and sizes that point outside the data, however large, are skipped.
    set32(84, 0xFFFFFFF0);
    set32(88, 0x20);
    set32(92, 8);
    set32(96, 0xFFFFFFFC);
    std::ostringstream outside;
    output_mui_config(b.data(), static_cast<i32>(b.size()), outside, 0);
    EXPECT_EQ(outside.str().find("main name "), std::string::npos);
    EXPECT_EQ(outside.str().find("main ids "), std::string::npos);
    std::ostringstream none;
    // 135 bytes cannot hold the 136-byte header, so nothing is written and 0 returned.
    EXPECT_EQ(output_mui_config(b.data(), 135, none, 0), 0u);
    EXPECT_EQ(none.str(), "");
}
