// Tests of Rich header decoding, the build table, the entry text and the record of entries.
#include "image/rich_header.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The DOS stub of a built image: the bytes from 64 to the PE header, as the scan hands them over.
std::vector<u8> stub_of(const testpe::pe_builder& b, testpe::pe_layout& lay)
{
    // The layout filled in by build supplies pe_signature, so the slice ends where the PE
    // signature starts. Every offset the decoder reports is therefore relative to image byte 64.
    std::vector<u8> image = b.build(&lay);
    return std::vector<u8>(image.begin() + 64, image.begin() + static_cast<long>(lay.pe_signature));
}

TEST(Rich, DecodesTheBuilderBlock)
{
    // pefile's parse_rich_header reads this block as values [0x937809, 10, 0x1010000, 2].
    testpe::pe_builder b;
    b.rich = {{0x00937809, 10}, {0x01010000, 2}};
    b.rich_key = 0x1A2B3C4D;
    testpe::pe_layout lay;
    std::vector<u8> stub = stub_of(b, lay);
    u32 dans = 0, length = 0, count = 0, key = 0;
    std::vector<u8> decoded;
    ASSERT_TRUE(decode_rich_signature(stub.data(), static_cast<i32>(stub.size()), &dans, &length, &count, &key, decoded));
    // dans is counted from the start of the stub, so the image offset lay.rich is shifted back by
    // 64.
    EXPECT_EQ(dans, lay.rich - 64);
    // 40 bytes are the DanS word and three padding words (16), two entries of 8 bytes each (16),
    // and the Rich word plus the key (8).
    EXPECT_EQ(length, 40u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(key, 0x1A2B3C4Du);
    ASSERT_EQ(decoded.size(), 40u);
    EXPECT_EQ(testpe::get32(decoded, 0), 0x536E6144u);  // "DanS"
    // The padding words decode to zero, so each was stored equal to the key.
    EXPECT_EQ(testpe::get32(decoded, 4), 0u);
    // Entries start at byte 16, with each compid followed by its count.
    EXPECT_EQ(testpe::get32(decoded, 16), 0x00937809u);
    EXPECT_EQ(testpe::get32(decoded, 20), 10u);
    EXPECT_EQ(testpe::get32(decoded, 32), 0x68636952u);  // "Rich", left as it was
    EXPECT_EQ(testpe::get32(decoded, 36), 0x1A2B3C4Du);

    // The record takes the same stub with an unsigned size and keeps the entries in block order as
    // compid and count pairs.
    rich_header record(stub.data(), static_cast<u32>(stub.size()));
    EXPECT_TRUE(record.valid);
    ASSERT_EQ(record.entries.size(), 2u);
    EXPECT_EQ(record.entries[1].compid, 0x01010000u);
    EXPECT_EQ(record.entries[1].count, 2u);
}

TEST(Rich, RefusesWhatIsNotABlock)
{
    // Builds a well-formed block for a key. DanS is stored xored with the key, and the three
    // padding words and every entry word are set to the key so they decode to zero. Plain Rich and
    // the key follow. The size is 16 + 8 * entries + 8, for example 32 bytes for one entry.
    auto block = [](u32 key, u32 entries) {
        std::vector<u8> v(16 + 8 * entries + 8, 0);
        testpe::put32(v, 0, 0x536E6144u ^ key);
        for (u32 i = 1; i < 4 + 2 * entries; ++i) testpe::put32(v, 4 * i, key);
        testpe::put32(v, 16 + 8 * entries, 0x68636952u);
        testpe::put32(v, 20 + 8 * entries, key);
        return v;
    };
    struct row {
        const char* what;
        std::vector<u8> bytes;
        u32 length;
    } rows[] = {
        {"no Rich", std::vector<u8>(64, 0x41), 0},
        {"zero key", block(0, 1), 0},
        {"no entries", block(0x55AA55AA, 0), 24},
        {"no DanS", [&] { auto v = block(0x55AA55AA, 1); v[0] ^= 1; return v; }(), 0},
        {"Rich without room for the key", [] {
             std::vector<u8> v(12, 0);
             testpe::put32(v, 8, 0x68636952u);
             return v;
         }(), 0},
    };
    for (const row& r : rows) {
        // The outputs start at 9 so the loop can see that a refusal writes them. count always
        // becomes zero, and length gets the row's value. The value is 24 only for the empty but
        // otherwise well-formed block, 16 + 0 + 8.
        u32 dans = 9, length = 9, count = 9, key = 9;
        std::vector<u8> decoded(3);
        EXPECT_FALSE(decode_rich_signature(r.bytes.data(), static_cast<i32>(r.bytes.size()), &dans, &length, &count,
                                           &key, decoded))
            << r.what;
        EXPECT_EQ(length, r.length) << r.what;
        EXPECT_EQ(count, 0u) << r.what;
        rich_header record(r.bytes.data(), static_cast<u32>(r.bytes.size()));
        EXPECT_FALSE(record.valid) << r.what;
    }
    std::vector<u8> decoded;
    // Null data and a negative size are refused without writing through the null output pointers
    // passed here.
    EXPECT_FALSE(decode_rich_signature(nullptr, 10, nullptr, nullptr, nullptr, nullptr, decoded));
    u8 one = 0;
    EXPECT_FALSE(decode_rich_signature(&one, -1, nullptr, nullptr, nullptr, nullptr, decoded));
}

TEST(Rich, KnownBuildsAndEntryText)
{
    // Lookup is by exact build number. 30720, close to a known build, gets the empty string.
    EXPECT_EQ(known_build_name(30729), "7100 x86/x64 complier/linker");
    EXPECT_EQ(known_build_name(30720), "");
    EXPECT_EQ(known_build_name(21022), "VS9 x86 complier/linker");

    _RICH_LIB_NODE node;
    node.compid = 0x00937809;  // product 0x93, build 30729
    node.count = 10;
    std::ostringstream out;
    output_rich_entry(out, &node);
    // The text holds the compid and count in bracketed hex, then the product byte 0x93 printed as
    // 09.03, the build 0x7809 in decimal (30729), the count (10) and finally the build's name.
    EXPECT_EQ(out.str(), "[ 00937809, 0000000a ], 09.03.30729.10  7100 x86/x64 complier/linker");

    node.compid = 0x00010005;
    node.count = 3;
    std::ostringstream plain;
    output_rich_entry(plain, &node);
    // An unknown build adds no name or trailing spaces. Build 5 is padded to 0005 and count 3 to
    // 03.
    EXPECT_EQ(plain.str(), "[ 00010005, 00000003 ], 00.01.0005.03");
}

TEST(Rich, Dump)
{
    testpe::pe_builder b;
    b.rich = {{0x00937809, 10}, {0x00010005, 3}};
    testpe::pe_layout lay;
    std::vector<u8> stub = stub_of(b, lay);
    std::ostringstream out;
    // The last argument is added to each printed offset, so the DanS word at stub offset 0x40
    // prints as 0x080. The lines show decoded words, which is why the padding reads zero while the
    // Mask line shows the key the builder used.
    output_rich_signature(out, stub.data(), static_cast<u32>(stub.size()), 64);
    const std::string text = out.str();
    // Only the title is fixed at the start. The tail comparison below leaves whatever lies between
    // the title and the table unchecked.
    EXPECT_EQ(text.find("... raw translated rich signature dump ...\n\n"), 0u);
    const std::string table = "(0x080) DanS signature     0x536e6144\n"
                              "(0x084) XOR mask1          0x00000000\n"
                              "(0x088) XOR mask2          0x00000000\n"
                              "(0x08c) XOR mask3          0x00000000\n"
                              "(0x090) lib node           [ 00937809, 0000000a ], 09.03.30729.10  7100 x86/x64 complier/linker\n"
                              "(0x098) lib node           [ 00010005, 00000003 ], 00.01.0005.03\n"
                              "(0x0a0) Rich signature     0x68636952\n"
                              "(0x0a4) Mask               0x1a2b3c4d\n";
    ASSERT_GE(text.size(), table.size());
    EXPECT_EQ(text.substr(text.size() - table.size()), table);
}

TEST(Rich, DumpWithoutABlock)
{
    std::vector<u8> zeros(64, 0);
    std::ostringstream out;
    output_rich_signature(out, zeros.data(), 64, 64);
    // Without a Rich word only this notice is written, with no title.
    EXPECT_EQ(out.str(), " ... no rich signature found ... \n");
}

}  // namespace
