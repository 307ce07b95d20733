// Grouped pattern positions, strided value scans, 4-byte steps and non-zero blocks.
#include "nv/nv_value_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

typedef std::vector<u64> offsets;

TEST(GroupedScan, VisitedPositions)
{
    // Every position holds the pattern, so the offsets are exactly the positions visited.
    std::vector<u8> buf(40, 0xAA);
    const u8 pat[] = {0xAA};
    const struct {
        u32 len, group, align;
        offsets visited;
    } cases[] = {
        {24, 0, 8, {0, 8, 16}},
        {40, 4, 16, {0, 1, 2, 3, 16, 17, 18, 19, 32, 33, 34, 35}},
        {10, 1, 4, {0, 4, 8}},
        {6, 16, 4, {0, 1, 2, 3, 4, 5}},  // a group wider than the block visits everything
    };
    for (const auto& c : cases) {
        offsets out;
        EXPECT_TRUE(find_pattern_grouped(out, buf.data(), static_cast<i32>(c.len), pat, 1, c.group, c.align, false));
        EXPECT_EQ(out, c.visited) << c.group << "/" << c.align;
    }
    // The last window starts at len - m; a pattern as long as the buffer is tried at 0.
    offsets out;
    EXPECT_TRUE(find_pattern_grouped(out, buf.data(), 24, buf.data(), 24, 0, 8, false));
    EXPECT_EQ(out, offsets{0});
    out.clear();
    EXPECT_TRUE(find_pattern_grouped(out, buf.data(), 24, buf.data(), 9, 0, 8, false));
    EXPECT_EQ(out, (offsets{0, 8}));
    out.clear();
    EXPECT_TRUE(find_pattern_grouped(out, buf.data(), 40, pat, 1, 4, 16, true));
    EXPECT_EQ(out, offsets{0});
}

TEST(GroupedScan, Refusals)
{
    const u8 buf[8] = {0};
    offsets out;
    EXPECT_FALSE(find_pattern_grouped(out, nullptr, 8, buf, 1, 0, 4, false));
    EXPECT_FALSE(find_pattern_grouped(out, buf, 0, buf, 1, 0, 4, false));
    EXPECT_FALSE(find_pattern_grouped(out, buf, 4, buf, 5, 0, 4, false));
    EXPECT_FALSE(find_pattern_grouped(out, buf, 8, buf, 0, 0, 4, false));
    EXPECT_FALSE(find_pattern_grouped(out, buf, 8, buf, 1, 0, 0, false));
    // Not a power of two: refused rather than looping on a position that never advances.
    EXPECT_FALSE(find_pattern_grouped(out, buf, 8, buf, 1, 0, 3, false));
    std::vector<i32> idx;
    EXPECT_FALSE(find_any_pattern_grouped(out, idx, buf, 8, {{0}}, 1, 6, false));
    EXPECT_FALSE(find_any_pattern_grouped(out, idx, buf, 8, {}, 1, 4, false));
}

TEST(GroupedScan, FirstFittingPatternWins)
{
    const u8 buf[] = {0xA, 0xB, 0, 0, 0xA, 0xC, 0, 0, 0xA};
    const std::vector<std::vector<u8>> pats = {{0xA, 0xB}, {0xA}};
    offsets at{77};
    std::vector<i32> idx{5};
    EXPECT_TRUE(find_any_pattern_grouped(at, idx, buf, sizeof buf, pats, 0, 4, false));
    EXPECT_EQ(at, (offsets{0, 4, 8}));
    EXPECT_EQ(idx, (std::vector<i32>{0, 1, 1}));  // at 8 only the one-byte pattern fits
    EXPECT_TRUE(find_any_pattern_grouped(at, idx, buf, sizeof buf, pats, 0, 4, true));
    EXPECT_EQ(at, offsets{0});
    // An empty pattern fits and matches everywhere.
    EXPECT_TRUE(find_any_pattern_grouped(at, idx, buf, 5, {{0xF}, {}}, 2, 4, false));
    EXPECT_EQ(at, (offsets{0, 1, 4}));
    EXPECT_EQ(idx, (std::vector<i32>{1, 1, 1}));
}

TEST(StridedScan, ElementSteps)
{
    // Unaligned storage: the scans read their elements bytewise.
    std::vector<u8> raw(1 + 64, 0);
    u8* b = raw.data() + 1;
    const u16 w = 0x1234;
    for (u32 off : {0u, 2u, 6u, 12u}) std::memcpy(b + off, &w, 2);
    offsets out;
    EXPECT_TRUE(find_u16_strided(out, reinterpret_cast<const u16*>(b), 16, 0x1234, 3));  // steps of one element
    EXPECT_EQ(out, (offsets{0, 2, 6, 12}));
    out.clear();
    EXPECT_TRUE(find_u16_strided(out, reinterpret_cast<const u16*>(b), 16, 0x1234, 4));
    EXPECT_EQ(out, (offsets{0, 12}));
    EXPECT_FALSE(find_u16_strided(out = {}, reinterpret_cast<const u16*>(b), 16, 0x1234, 1));

    std::vector<u8> z(64, 0);
    const u32 d = 0xCAFEBABE;
    for (u32 off : {8u, 12u, 40u}) std::memcpy(z.data() + off, &d, 4);
    out.clear();
    EXPECT_TRUE(find_u32_strided(out, reinterpret_cast<const u32*>(z.data()), 64, d, 4, false));
    EXPECT_EQ(out, (offsets{8, 12, 40}));
    out.clear();
    EXPECT_TRUE(find_u32_strided(out, reinterpret_cast<const u32*>(z.data()), 64, d, 9, false));  // 8-byte steps
    EXPECT_EQ(out, (offsets{8, 40}));
    out.clear();
    EXPECT_TRUE(find_u32_strided(out, reinterpret_cast<const u32*>(z.data()), 64, d, 4, true));
    EXPECT_EQ(out, offsets{8});
    EXPECT_FALSE(find_u32_strided(out = {}, reinterpret_cast<const u32*>(z.data()), 3, d, 4, false));

    const u64 q = 0x1122334455667788ull;
    std::vector<u8> y(48, 0);
    std::memcpy(y.data() + 16, &q, 8);
    std::memcpy(y.data() + 40, &q, 8);
    out.clear();
    EXPECT_TRUE(find_u64_strided(out, reinterpret_cast<const u64*>(y.data()), 48, q, 8, false));
    EXPECT_EQ(out, (offsets{16, 40}));
    out.clear();
    EXPECT_TRUE(find_u64_strided(out, reinterpret_cast<const u64*>(y.data()), 48, q, 16, false));
    EXPECT_EQ(out, offsets{16});
    EXPECT_FALSE(find_u64_strided(out = {}, reinterpret_cast<const u64*>(y.data()), 48, q, 7, false));
}

TEST(StridedScan, Step4)
{
    const u8 buf[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    offsets out;
    EXPECT_TRUE(find_u64_step4(out, buf, 12, 0, false));
    EXPECT_EQ(out, offsets{4});  // offset 8 would need bytes past the end
    out.clear();
    EXPECT_TRUE(find_u64_step4(out, buf, 12, 1, false));
    EXPECT_EQ(out, offsets{0});
    const u8 le[] = {0, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    out.clear();
    EXPECT_TRUE(find_u64_step4(out, le, sizeof le, 0x1122334455667788ull, true));
    EXPECT_EQ(out, offsets{4});
    EXPECT_FALSE(find_u64_step4(out = {}, buf, 3, 0, false));
    EXPECT_FALSE(find_u64_step4(out = {}, buf, 7, 0, false));  // no whole word
}

TEST(StridedScan, ValueSets)
{
    std::vector<u32> words(8, 0);
    words[3] = 7;
    words[5] = 9;
    words[6] = 7;
    std::vector<std::vector<u64>> out(5);
    EXPECT_TRUE(find_u32_values_strided(out, words.data(), 32, {7, 9, 7}, 4, false));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], (offsets{12, 24}));
    EXPECT_EQ(out[1], offsets{20});
    EXPECT_EQ(out[2], (offsets{12, 24}));  // every equal value is given the offset
    EXPECT_TRUE(find_u32_values_strided(out, words.data(), 32, {9, 7, 7}, 4, true));
    EXPECT_EQ(out[0], offsets{});
    EXPECT_EQ(out[1], offsets{12});  // the first match only, under the first equal value
    EXPECT_EQ(out[2], offsets{});
    EXPECT_FALSE(find_u32_values_strided(out, words.data(), 32, {42}, 4, false));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_FALSE(find_u32_values_strided(out, words.data(), 32, {7}, 3, false));
    EXPECT_TRUE(out.empty());

    std::vector<u64> big(4, 0);
    big[2] = 5;
    EXPECT_TRUE(find_u64_values_strided(out, big.data(), 32, {1, 5}, 8, false));
    EXPECT_EQ(out[0], offsets{});
    EXPECT_EQ(out[1], offsets{16});
    EXPECT_FALSE(find_u64_values_strided(out, big.data(), 7, {5}, 8, false));
}

TEST(NonzeroBlocks, BlocksAndWords)
{
    std::vector<u64> buf(1024 / 8, 0);
    buf[3] = 1;             // block 0, word 3
    buf[64 + 10] = 2;       // block 1, word 10
    buf[64 + 11] = 3;
    offsets out{9};
    EXPECT_TRUE(find_nonzero_blocks(out, buf.data(), 1024, 512, false, 0x1000));
    EXPECT_EQ(out, (offsets{0x1000 + 24, 0x1000 + 512 + 80}));
    EXPECT_TRUE(find_nonzero_blocks(out, buf.data(), 1024, 512, true, 0));
    EXPECT_EQ(out, offsets{24});
    // A block below 512 is taken as 512; a part block at the end is not examined.
    EXPECT_TRUE(find_nonzero_blocks(out, buf.data(), 1000, 100, false, 0));
    EXPECT_EQ(out, offsets{24});
    // All-zero blocks report nothing and still succeed.
    std::vector<u64> zero(64, 0);
    EXPECT_TRUE(find_nonzero_blocks(out, zero.data(), 512, 0, false, 0));
    EXPECT_TRUE(out.empty());
    // A block size that is not a multiple of 8 keeps its own offsets.
    buf.assign(256, 0);
    u8* bytes = reinterpret_cast<u8*>(buf.data());
    bytes[600 + 5] = 1;  // block 1 starts at 600: its first word holds this byte
    EXPECT_TRUE(find_nonzero_blocks(out, buf.data(), 2048, 600, false, 0));
    EXPECT_EQ(out, offsets{600});
    EXPECT_FALSE(find_nonzero_blocks(out, buf.data(), 511, 0, false, 0));
    EXPECT_FALSE(find_nonzero_blocks(out, nullptr, 1024, 0, false, 0));
    EXPECT_FALSE(find_nonzero_blocks(out, buf.data(), 0, 0, false, 0));
}

}  // namespace
