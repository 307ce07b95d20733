// Tests of the byte histogram and the image checksum over lengths and contents that reach every branch of their fast loops.
#include "image/file_stats_base.h"
#include "image/pe_checksum.h"
#include "image/stats.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// Noise, long runs of one value (where counters collide) and 0xFF stretches (where word sums carry).
std::vector<u8> mixed_bytes(size_t n, u32 seed)
{
    std::vector<u8> out(n);
    u64 state = seed;
    for (size_t i = 0; i < n; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const size_t zone = (i / 1000) % 3;
        out[i] = zone == 0 ? static_cast<u8>(state >> 56) : zone == 1 ? 0x00 : 0xFF;
    }
    return out;
}

// The plain definition: 16-bit little-endian words, an odd last byte zero-padded, folded with end-around carry.
u16 reference_word_sum(const std::vector<u8>& b)
{
    u64 sum = 0;
    for (size_t i = 0; i < b.size(); i += 2) sum += b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<u16>(sum);
}

const size_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 18, 19, 31, 33, 4095, 4097, 65535, 65537, 200003};

TEST(ByteSums, HistogramAndSumsMatchAPlainCount)
{
    for (size_t n : lengths) {
        SCOPED_TRACE(n);
        const std::vector<u8> b = mixed_bytes(n, static_cast<u32>(n));
        std::vector<u32> want(256, 0);
        double want_sum = 0, want_squares = 0;
        for (u8 v : b) {
            ++want[v];
            want_sum += v;
            want_squares += static_cast<double>(v) * v;
        }
        // Start from a non-empty histogram: a second region adds to what is there.
        std::vector<u32> hist(256, 3);
        double sum = 1, squares = 1;
        ASSERT_TRUE(nv::tally_bytes(hist, b.data(), b.size(), sum, squares));
        for (u32 v = 0; v < 256; ++v) ASSERT_EQ(hist[v], want[v] + 3) << v;
        EXPECT_EQ(sum, want_sum + 1);
        EXPECT_EQ(squares, want_squares + 1);
    }
}

TEST(ByteSums, HistogramRefusesABinThatWouldOverflow)
{
    std::vector<u32> hist(256, 0);
    hist[0x41] = 0xFFFFFFFEu;
    const std::vector<u8> b(9, 0x41);
    double sum = 0, squares = 0;
    EXPECT_FALSE(nv::tally_bytes(hist, b.data(), b.size(), sum, squares));
    EXPECT_EQ(hist[0x41], 0xFFFFFFFEu);
    EXPECT_EQ(sum, 0.0);
}

TEST(ByteSums, WordSumMatchesThePlainDefinition)
{
    for (size_t n : lengths) {
        SCOPED_TRACE(n);
        const std::vector<u8> b = mixed_bytes(n, static_cast<u32>(n) * 7);
        std::vector<u16> words((n + 1) / 2, 0);
        std::memcpy(words.data(), b.data(), n);
        EXPECT_EQ(word_sum16(words.data(), static_cast<u32>(n)), reference_word_sum(b));
    }
    // Only all-zero data sums to 0; any other multiple of 0xFFFF folds to 0xFFFF.
    const std::vector<u16> zeros(50, 0);
    EXPECT_EQ(word_sum16(zeros.data(), 99), 0);
    const std::vector<u16> ones(50, 0xFFFF);
    EXPECT_EQ(word_sum16(ones.data(), 100), 0xFFFF);
}

// A real image with a long odd-length overlay, whose stored value is taken out.
TEST(ByteSums, ImageChecksumOverManyChunksAndAnOddTail)
{
    const std::string fixture = std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/hello32_overlay.exe";
    std::ifstream in(fixture, std::ios::binary);
    std::vector<u8> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(image.size(), 0x100u);
    const std::vector<u8> overlay = mixed_bytes(3 * 65536 + 4093, 11);
    image.insert(image.end(), overlay.begin(), overlay.end());
    ASSERT_EQ(image.size() % 2, 0u);  // the fixture's own length is odd
    image.push_back(0xC3);

    const u32 lfanew = image[0x3C] | image[0x3D] << 8 | image[0x3E] << 16 | static_cast<u32>(image[0x3F]) << 24;
    const size_t field = lfanew + 24 + 64;
    ASSERT_LT(field + 4, image.size());
    const u32 stored = image[field] | image[field + 1] << 8 | image[field + 2] << 16 |
                       static_cast<u32>(image[field + 3]) << 24;
    std::vector<u8> cleared = image;
    for (size_t i = 0; i < 4; ++i) cleared[field + i] = 0;
    const u32 want = reference_word_sum(cleared) + static_cast<u32>(image.size());
    EXPECT_EQ(want, 0x3B2AFu);  // recorded with pefile's generate_checksum

    // The chunked forms, which the small fixtures never take past one read.
    testpe::temp_file f(image);
    ASSERT_FALSE(f.path.empty());
    uni::fileio file(f.path, false, false);
    u32 by_handle = 0;
    EXPECT_TRUE(pe_image_checksum_file(file, &by_handle));
    EXPECT_EQ(by_handle, want);
    const int fd = ::open(f.path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    u32 by_descriptor = 0;
    EXPECT_TRUE(pe_image_checksum(fd, &by_descriptor));
    ::close(fd);
    EXPECT_EQ(by_descriptor, want);
    u32 in_memory = stored;
    EXPECT_TRUE(pe_image_checksum_buffer(image.data(), static_cast<u32>(image.size()), &in_memory));
    EXPECT_EQ(in_memory, want);
}

// Whole-file statistics read the file in pieces; the result must be that of the bytes in one go.
TEST(ByteSums, FileStatisticsOverManyReads)
{
    const std::vector<u8> b = mixed_bytes(3 * 65536 + 4093, 5);
    testpe::temp_file f(b);
    FILE_STATS fs(f.path, false);
    ASSERT_TRUE(fs.stats_valid);
    std::vector<u32> counts(256, 0);
    double sum = 0;
    for (u8 v : b) {
        ++counts[v];
        sum += v;
    }
    EXPECT_EQ(fs.histogram, counts);
    EXPECT_DOUBLE_EQ(fs.mean, sum / static_cast<double>(b.size()));

    STATS region;
    ASSERT_TRUE(fs.compute_stats(1, 70001, region));
    counts.assign(256, 0);
    for (size_t i = 1; i < 70002; ++i) ++counts[b[i]];
    EXPECT_EQ(region.histogram, counts);
}

}  // namespace
