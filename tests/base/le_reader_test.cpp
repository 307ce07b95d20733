// Bounds of the checked little-endian reader.
#include "base/le_reader.h"

#include <gtest/gtest.h>

// Checks the checked little-endian reader and its guard helpers: a read succeeds only when the
// whole value fits, leaves the output untouched when it fails, and refuses an offset whose sum
// with the size would wrap.
TEST(LeReader, ReadsLittleEndianAndRefusesOutOfRange)
{
    const u8 bytes[] = {0x4d, 0x5a, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00, 0xff};
    bin::le_reader r(bytes, sizeof bytes);
    u16 w = 0;
    u32 d = 0;
    u8 b = 0;
    EXPECT_TRUE(r.u16_at(0, w));
    EXPECT_EQ(w, 0x5a4d);
    EXPECT_TRUE(r.u32_at(4, d));
    EXPECT_EQ(d, 3u);
    EXPECT_FALSE(r.u32_at(6, d));
    EXPECT_EQ(d, 3u);  // untouched on failure
    EXPECT_TRUE(r.u8_at(8, b));
    EXPECT_FALSE(r.u8_at(9, b));
    EXPECT_FALSE(r.u16_at(~0ull, w));  // offset + size would wrap
    // Two bytes at offset 8 of a 9-byte buffer overrun it, so the sub-reader comes back empty.
    EXPECT_EQ(r.sub(8, 2).size(), 0u);
    EXPECT_EQ(r.cstring_at(0, 100), std::string("MZ\x90"));
}

TEST(LeReader, CountFitsGuardsAllocations)
{
    EXPECT_TRUE(bin::count_fits(40, 5, 8));
    EXPECT_FALSE(bin::count_fits(40, 6, 8));
    EXPECT_FALSE(bin::count_fits(40, ~0ull, 8));
    EXPECT_TRUE(bin::range_ok(10, 10, 0));
    EXPECT_FALSE(bin::range_ok(10, 11, 0));
}
