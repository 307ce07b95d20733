// The report cell record: reset values, header-cell marks, byte cells and independent copies.
#include "common/nv_variant_lite.h"

#include <gtest/gtest.h>

// Tests the report cell's constructors, copy and clear(). The header constructor sets flag 0x80
// and a width, and each integer constructor sets a type from its width. Byte cells refuse a null
// pointer or a length that is not positive, copies own their text and lists, and clear() restores
// max_len 20.
TEST(VariantCell, ConstructorsAndReset)
{
    nv_variant_lite header("Name", 8, 26, 0);
    EXPECT_EQ(header.type, 26);
    EXPECT_EQ(header.flags, 0x80u);
    EXPECT_EQ(header.width, 8u);
    EXPECT_EQ(header.max_len, 20);

    nv_variant_lite plain_header("Size", 12);
    EXPECT_EQ(plain_header.type, 0);
    EXPECT_EQ(plain_header.flags, 0x80u);

    EXPECT_EQ(nv_variant_lite(static_cast<u8>(1)).type, 1);
    EXPECT_EQ(nv_variant_lite(static_cast<u16>(1)).type, 2);
    EXPECT_EQ(nv_variant_lite(static_cast<u32>(1)).type, 4);
    EXPECT_EQ(nv_variant_lite(static_cast<u64>(9), 0x10008).type, 8);  // low 16 bits of the type
    EXPECT_EQ(nv_variant_lite(std::string("t")).type, 11);

    const u8 data[] = {1, 2, 3};
    // A zero or negative length, or a null pointer, gives a cell with no bytes.
    EXPECT_TRUE(nv_variant_lite(data, 0, 28).bytes.empty());
    EXPECT_TRUE(nv_variant_lite(data, -5, 28).bytes.empty());
    EXPECT_TRUE(nv_variant_lite(nullptr, 3, 28).bytes.empty());
    EXPECT_EQ(nv_variant_lite(data, 3, 28).bytes.size(), 3u);

    nv_variant_lite cell(std::string("text"));
    cell.max_len = 5;
    cell.extra = 7;
    cell.numbers = {1, 2};
    nv_variant_lite copy = cell;
    EXPECT_EQ(copy.max_len, 5);
    EXPECT_EQ(copy.extra, 7u);
    copy.text += "x";
    copy.numbers.push_back(3);
    EXPECT_EQ(cell.text, "text");
    EXPECT_EQ(cell.numbers.size(), 2u);

    cell.clear();
    EXPECT_EQ(cell.max_len, 20);
    EXPECT_EQ(cell.type, 0);
    EXPECT_EQ(cell.extra, 0u);
    EXPECT_TRUE(cell.text.empty() && cell.numbers.empty() && cell.bytes.empty());
}
