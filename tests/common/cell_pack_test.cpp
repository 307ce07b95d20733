// Tests of packing report cells to bytes and reading them back, and of the property_value record.
#include "common/cell_pack.h"

#include <gtest/gtest.h>

namespace {

// Tests packing report cells to bytes and reading them back: cell_of builds a cell from a type,
// value and flags, pack_bytes appends one record, and pack_cells and unpack_cells handle whole
// lists. The known layouts show a record as a 2-byte type, a 4-byte flags word and then a payload
// sized by the type, with text and lists led by a 4-byte count. The tests also cover types outside
// the table, cut lists and counts larger than the data.
nv_variant_lite cell_of(u16 type, u64 value, u32 flags = 0)
{
    nv_variant_lite c;
    c.type = type;
    c.value = value;
    c.flags = flags;
    return c;
}

}  // namespace

TEST(CellPack, KnownLayouts)
{
    std::vector<u8> out;
    pack_bytes(cell_of(3, 0x12345678, 0x01020304), out);
    // Type 3 carries 4 value bytes: the type 03 00, then the flags 0x01020304 low byte first, then
    // 0x12345678 low byte first.
    EXPECT_EQ(out, (std::vector<u8>{0x03, 0, 0x04, 0x03, 0x02, 0x01, 0x78, 0x56, 0x34, 0x12}));
    nv_variant_lite text(std::string("abc"));
    out.clear();
    pack_bytes(text, out);
    EXPECT_EQ(out, (std::vector<u8>{0x0B, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}));
    nv_variant_lite back;
    // 13 is the number of bytes consumed: 2 type bytes, 4 flag bytes, a 4-byte length and 3 text
    // bytes.
    EXPECT_EQ(unpack_bytes(back, out, 0), 13u);
    EXPECT_EQ(back.type, 11);
    EXPECT_EQ(back.text, "abc");
}

TEST(CellPack, EveryPackedTypeReadsBack)
{
    nv_variant_lite guid;
    guid.type = CELL_GUID;
    for (u8 i = 0; i < 16; ++i) guid.bytes.push_back(i);
    nv_variant_lite bytes(reinterpret_cast<const u8*>("\x01\x02\x03"), 3, CELL_HEX_BYTES);
    nv_variant_lite header("Label", 42);
    nv_variant_lite list = cell_of(CELL_U64, 0, CF_LIST_FORM);
    list.numbers = {7, 8, 9};
    nv_variant_lite raw_text(std::string("x\ny"));
    raw_text.type = CELL_RECORD_SEPARATOR;
    // Values wider than their type are cut on packing: type 1 keeps one byte, type 2 two, type 16
    // four, while type 12 keeps all eight.
    std::vector<nv_variant_lite> cells = {cell_of(1, 0x1FF), cell_of(2, 0x12345), cell_of(16, 0x1122334455), cell_of(12, 0x01d02555e2b98000),
                                          cell_of(21, 5), cell_of(22, 6), guid, bytes, header, list, raw_text};
    std::vector<u8> packed;
    ASSERT_TRUE(pack_cells(packed, cells, false));
    std::vector<nv_variant_lite> read;
    ASSERT_TRUE(unpack_cells(read, packed, false));
    ASSERT_EQ(read.size(), cells.size());
    EXPECT_EQ(read[0].value, 0xFFu);  // the low byte only
    EXPECT_EQ(read[1].value, 0x2345u);
    EXPECT_EQ(read[2].value, 0x22334455u);
    EXPECT_EQ(read[3].value, 0x01d02555e2b98000u);
    EXPECT_EQ(read[4].value, 5u);
    EXPECT_EQ(read[5].value, 6u);
    EXPECT_EQ(read[6].bytes, guid.bytes);
    EXPECT_EQ(read[7].bytes, bytes.bytes);
    EXPECT_EQ(read[8].width, 42u);
    EXPECT_EQ(read[8].flags, CF_HEADER);
    EXPECT_EQ(read[9].numbers, list.numbers);
    EXPECT_EQ(read[10].text, "x\ny");
    for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(read[i].type, cells[i].type) << i;
}

TEST(CellPack, RefusedAndShortRecords)
{
    // A type outside the table is not packed, and unpacking one gives 0 with the cell reset.
    std::vector<u8> out;
    pack_bytes(cell_of(5, 1), out);
    EXPECT_TRUE(out.empty());
    const std::vector<u8> five = {5, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    nv_variant_lite cell = cell_of(3, 9);
    EXPECT_EQ(unpack_bytes(cell, five, 0), 0u);
    EXPECT_EQ(cell.type, 0);
    EXPECT_EQ(cell.value, 0u);
    EXPECT_EQ(cell.max_len, 20);

    std::vector<u8> packed;
    pack_bytes(cell_of(3, 1), packed);
    pack_bytes(cell_of(0, 0), packed);  // a lone 6-byte cell at the end is not read
    std::vector<nv_variant_lite> cells;
    EXPECT_TRUE(unpack_cells(cells, packed, false));
    EXPECT_EQ(cells.size(), 1u);

    // Every cut of a packed list: whole cells only, and nothing read past the end.
    std::vector<u8> list;
    pack_bytes(cell_of(8, 1), list);
    pack_bytes(nv_variant_lite(std::string("hello")), list);
    nv_variant_lite numbers = cell_of(8, 0, CF_LIST_FORM);
    numbers.numbers = {1, 2};
    pack_bytes(numbers, list);
    for (size_t cut = 0; cut <= list.size(); ++cut) {
        const std::vector<u8> part(list.begin(), list.begin() + cut);
        std::vector<nv_variant_lite> got;
        unpack_cells(got, part, false);
        // The records here take 14 bytes for the number, 15 for the five-letter text and 26 for
        // the two-number list, so a cut counts only the records that end at or before it; a cut of
        // 28, for example, gives 1.
        const size_t whole = cut >= 14 + 15 + 26 ? 3 : cut >= 14 + 15 ? 2 : cut >= 14 ? 1 : 0;
        EXPECT_EQ(got.size(), whole) << cut;
    }
    // Lengths and counts beyond the data are refused before anything is allocated.
    const std::vector<u8> long_text = {11, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'};
    // The text length 0xFFFFFFFF and the list count 0x7FFFFFFF both far exceed the bytes that
    // follow them.
    const std::vector<u8> long_list = {8, 0, 0, 0x40, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0};
    EXPECT_EQ(unpack_bytes(cell, long_text, 0), 0u);
    EXPECT_EQ(unpack_bytes(cell, long_list, 0), 0u);
    // The same record is refused when the start offset lies far past the end of the data.
    EXPECT_EQ(unpack_bytes(cell, long_list, 0xFFFFFFFFu), 0u);
    // An empty byte list gives false, while a list holding only a short trailing record gives
    // true.
    EXPECT_FALSE(unpack_cells(cells, {}, false));
}

TEST(PropertyValue, ClearedState)
{
    property_value v;
    v.kind = 4;
    v.strings.push_back("x");
    v.values64.push_back(1);
    v.extra2 = 3;
    // After clear() the kind is 1, not 0, and every list and the extra field are emptied.
    v.clear();
    EXPECT_EQ(v.kind, 1);
    EXPECT_TRUE(v.strings.empty() && v.values64.empty() && v.values32.empty() && v.blocks.empty() &&
                v.offsets.empty());
    EXPECT_EQ(v.extra2, 0u);
}
