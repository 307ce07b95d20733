// Packed time lists: layout of the packed bytes, round trips, and lists that are cut short or malformed.
#include "nv/nv_time_pack.h"

#include <gtest/gtest.h>

using namespace nv;

namespace {

std::vector<u8> packed(const std::vector<u64>& values, bool ms)
{
    std::vector<u8> out;
    const u16 n = pack_times(values, out, ms);
    EXPECT_EQ(n, out.size());
    return out;
}

TEST(PackTimes, Layout)
{
    const u64 ft = 133563204000000000ULL;
    EXPECT_EQ(packed({ft}, false),
              (std::vector<u8>{0x00, 0x00, 0xa8, 0x7b, 0xc1, 0x06, 0x83, 0xda, 0x01}));

    // Base index 0, width 2, distances 10 and 1000.
    EXPECT_EQ(packed({1000, 990, 0}, false),
              (std::vector<u8>{0x02, 0xe8, 0x03, 0, 0, 0, 0, 0, 0x10, 0x0a, 0x00, 0xe8, 0x03}));

    // Equal largest values: the first (index 1) is the base, the second a distance of 0; with the
    // millisecond bit 0x40, 69995 ticks are 6 whole milliseconds.
    EXPECT_EQ(packed({5, 70000, 70000}, true),
              (std::vector<u8>{0x4a, 0x70, 0x11, 0x01, 0, 0, 0, 0, 0x00, 0x06, 0x00}));

    const std::vector<u8> wide = packed({1ULL << 41, (1ULL << 41) - (1ULL << 40)}, false);
    EXPECT_EQ(wide.size(), 15u);
    EXPECT_EQ(wide[8] >> 4, 5);  // width 6
    EXPECT_EQ(packed({1ULL << 50, 0}, false).size(), 17u);
    EXPECT_EQ(packed({70000, 0}, false).size(), 13u);
}

TEST(PackTimes, RoundTrips)
{
    const std::vector<std::vector<u64>> lists = {
        {0},
        {0, 0, 0},
        {133563204000000000ULL, 133563204000000001ULL, 116444736000000000ULL, 0, 133744644000000000ULL},
        {1, 2, 3, 4, 5, 6, 7, 8},
        {(1ULL << 60) - 1, 0},
        {300, 299, 65536 + 300, 5},
    };
    for (const auto& values : lists) {
        for (bool ms : {false, true}) {
            const std::vector<u8> bytes = packed(values, ms);
            ASSERT_FALSE(bytes.empty());
            std::vector<u64> back{42};
            EXPECT_EQ(unpack_times(bytes.data(), static_cast<u32>(bytes.size()), back), bytes.size());
            u64 base = 0;
            for (u64 v : values) base = v > base ? v : base;
            ASSERT_EQ(back.size(), values.size());
            for (size_t i = 0; i < values.size(); ++i) {
                // Milliseconds drop the finer ticks of each distance.
                const u64 expect = ms ? base - (base - values[i]) / 10000 * 10000 : values[i];
                EXPECT_EQ(back[i], expect) << i;
            }
        }
    }
    // A distance below one millisecond is stored as 0 and comes back as the base.
    std::vector<u64> back;
    const std::vector<u8> bytes = packed({20000, 20000 - 9999}, true);
    unpack_times(bytes.data(), static_cast<u32>(bytes.size()), back);
    EXPECT_EQ(back, (std::vector<u64>{20000, 20000}));
}

TEST(PackTimes, RefusedLists)
{
    std::vector<u8> out{7};
    EXPECT_EQ(pack_times({}, out, false), 0);
    EXPECT_EQ(pack_times(std::vector<u64>(9, 1), out, false), 0);
    // The base word holds 60 bits: a larger value would come back changed.
    EXPECT_EQ(pack_times({1ULL << 60}, out, false), 0);
    EXPECT_EQ(pack_times({1, 0x8000000000000000ULL}, out, false), 0);
    EXPECT_EQ(out, std::vector<u8>{7});
}

TEST(UnpackTimes, MalformedLists)
{
    std::vector<u64> out{1};
    const std::vector<u8> good = packed({1000, 990, 0}, false);
    EXPECT_EQ(unpack_times(nullptr, 20, out), 0u);
    // Every cut-short copy is refused without reading past its end.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<u8> cut(good.begin(), good.begin() + static_cast<long>(n));
        out = {1};
        EXPECT_EQ(unpack_times(cut.data(), static_cast<u32>(n), out), 0u) << n;
        EXPECT_TRUE(out.empty());
    }
    // A base index past the count names no base value.
    std::vector<u8> no_base = good;
    no_base[0] = 0x1a;  // count 3, base index 3
    EXPECT_EQ(unpack_times(no_base.data(), static_cast<u32>(no_base.size()), out), 0u);

    // Width 3: its entries are passed over, the base still read.
    std::vector<u8> odd = {0x02, 0xe8, 0x03, 0, 0, 0, 0, 0, 0x20, 1, 0, 0, 2, 0, 0};
    EXPECT_EQ(unpack_times(odd.data(), static_cast<u32>(odd.size()), out), 15u);
    EXPECT_EQ(out, std::vector<u64>{1000});

    // A distance larger than the base would reach below zero: that entry is passed over.
    std::vector<u8> below = {0x01, 0x0a, 0, 0, 0, 0, 0, 0, 0, 0x0b};
    EXPECT_EQ(unpack_times(below.data(), static_cast<u32>(below.size()), out), 10u);
    EXPECT_EQ(out, std::vector<u64>{10});
}

TEST(PackTimes, TrailingBytes)
{
    const u8 group[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<u8> out;
    EXPECT_EQ(append_trailing_bytes(group, out, 2), 1);
    EXPECT_EQ(out, (std::vector<u8>{3, 4}));
    out.clear();
    append_trailing_bytes(group, out, 0);
    append_trailing_bytes(group, out, 5);
    EXPECT_EQ(out, (std::vector<u8>{1, 2, 3, 4, 1, 2, 3, 4}));
    out.clear();
    append_trailing_bytes_hi(group, out, 3);
    EXPECT_EQ(out, (std::vector<u8>{6, 7, 8}));
}

}  // namespace
