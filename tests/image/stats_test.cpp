// Tests of region statistics, the randomness verdict, their text forms and buffer statistics.
#include "image/stats.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// tally_bytes fills the histogram and sums the values and their squares. finish_stats derives the
// record's fields from those sums over the byte count.
STATS stats_of(const std::vector<u8>& bytes)
{
    STATS s;
    double s1 = 0, s2 = 0;
    EXPECT_TRUE(nv::tally_bytes(s.histogram, bytes.data(), bytes.size(), s1, s2));
    nv::finish_stats(s, s1, s2, static_cast<double>(bytes.size()));
    return s;
}

size_t count_lines(const std::string& text)
{
    size_t n = 0;
    for (char c : text)
        if (c == '\n') ++n;
    return n;
}

TEST(Stats, ClearedRecordHasSentinelMinimum)
{
    STATS s(1.0, 2.0, 3.0);
    EXPECT_EQ(s.mean, 1.0);
    s.clear();
    EXPECT_EQ(s.histogram.size(), 256u);
    // After clear, hist_min holds 0xFFFF so any real bin count can lower it.
    EXPECT_EQ(s.hist_min, 0xFFFFu);
    EXPECT_EQ(s.hist_max, 0u);
    EXPECT_EQ(s.mean, 0.0);
}

TEST(Stats, UniformRegionIsRandom)
{
    STATS s = stats_of(testpe::uniform_bytes(4096));
    EXPECT_DOUBLE_EQ(s.mean, 127.5);
    // 4096 bytes take every value 16 times. The variance is (256 * 256 - 1) / 12 = 5461.25, and
    // its square root is about 73.9003. Entropy 1 is the full eight bits per byte.
    EXPECT_DOUBLE_EQ(s.variance, 5461.25);
    EXPECT_NEAR(s.stddev, 73.9003, 1e-4);
    EXPECT_DOUBLE_EQ(s.entropy, 1.0);
    EXPECT_EQ(s.hist_max, 16u);
    EXPECT_EQ(s.hist_min, 16u);
    EXPECT_TRUE(s.is_random());
}

TEST(Stats, ZeroRegionIsNotRandom)
{
    STATS s = stats_of(std::vector<u8>(1000, 0));
    EXPECT_EQ(s.mean, 0.0);
    EXPECT_EQ(s.entropy, 0.0);
    EXPECT_EQ(s.hist_max, 1000u);
    EXPECT_EQ(s.hist_max_bin, 0u);
    EXPECT_EQ(s.hist_min, 0u);
    // With bins 1 to 255 all empty, the minimum count 0 is first met at bin 1.
    EXPECT_EQ(s.hist_min_bin, 1u);
    EXPECT_FALSE(s.is_random());
}

TEST(Stats, FullBinsKeepTheSentinelAndFailTheRangeTest)
{
    // 32 MiB with every value equally often: each bin holds 131072, above the 65535 start of hist_min.
    STATS s;
    for (u32& bin : s.histogram) bin = 131072;
    double n = 256.0 * 131072;
    double s1 = 0, s2 = 0;
    for (u32 b = 0; b < 256; ++b) {
        s1 += 131072.0 * b;
        s2 += 131072.0 * b * b;
    }
    nv::finish_stats(s, s1, s2, n);
    // No bin is below 65535, so hist_min keeps its start value and hist_min_bin stays 0. max - min
    // is about half of max, over the 40 percent allowed, so the region is not random.
    EXPECT_EQ(s.hist_min, 65535u);
    EXPECT_EQ(s.hist_min_bin, 0u);
    EXPECT_DOUBLE_EQ(s.entropy, 1.0);
    EXPECT_FALSE(s.is_random());
}

// The verdict needs a mean from 120 to 130, a stddev of at least 65, an entropy of at least 0.987,
// and max - min at most 40 percent of max. All bounds are inclusive.
TEST(Stats, VerdictThresholdsAreInclusive)
{
    struct row {
        double mean, stddev, entropy;
        u32 max, min;
        bool random;
    } rows[] = {
        {120.0, 70.0, 0.99, 100, 60, true},   // lower mean bound, ratio exactly 40
        {130.0, 70.0, 0.99, 100, 90, true},   // upper mean bound
        {125.0, 65.0, 0.987, 100, 90, true},  // stddev and entropy bounds
        {119.999, 70.0, 0.99, 100, 90, false},
        {130.001, 70.0, 0.99, 100, 90, false},
        {125.0, 64.999, 0.99, 100, 90, false},
        {125.0, 70.0, 0.98699, 100, 90, false},
        {125.0, 70.0, 0.99, 100, 59, false},  // ratio 41
    };
    for (const row& r : rows) {
        STATS s;
        s.mean = r.mean;
        s.stddev = r.stddev;
        s.entropy = r.entropy;
        s.hist_max = r.max;
        s.hist_min = r.min;
        EXPECT_EQ(s.is_random(), r.random) << r.mean << " " << r.stddev << " " << r.entropy << " " << r.min;
    }
}

TEST(Stats, VarianceIsClampedAtZero)
{
    double mean = 0, variance = 0, stddev = 0;
    // Sums whose rounding would give a variance just below zero.
    nv::moments(0.1 * 3, 0.1 * 0.1 * 3 - 1e-18, 3, mean, variance, stddev);
    EXPECT_GE(variance, 0.0);
    EXPECT_FALSE(std::isnan(stddev));
}

TEST(Stats, OutputOfRandomRegion)
{
    std::ostringstream out;
    // output returns 1. A region without empty bins prints "all bins populated" instead of an
    // empty-bin count. max - min is 0, so the range reads 0 percent.
    EXPECT_EQ(stats_of(testpe::uniform_bytes(4096)).output(out), 1);
    EXPECT_EQ(out.str(),
              "mean:       127.5\n"
              "stddev:     73.9003\n"
              "variance:   5461.25\n"
              "\n"
              "entropy:    1\n"
              "all bins populated\n"
              "\n"
              "min hist:   0x00010\n"
              "max hist:   0x00010\n"
              "range:      0x00000 [ 0% ]\n"
              "\n"
              "Data considered 'random'\n");
}

TEST(Stats, OutputOfPlainRegionEndsWithRange)
{
    std::vector<u8> bytes(300, 'A');
    bytes[0] = 'B';
    std::ostringstream out;
    stats_of(bytes).output(out);
    const std::string text = out.str();
    EXPECT_NE(text.find("num of bins empty: 254\n"), std::string::npos);
    EXPECT_NE(text.find("max hist:   0x0012b\n"), std::string::npos);
    std::string tail = text.substr(text.rfind("range:"));
    // 299 'A' and one 'B' leave 254 bins empty. With min 0, the range equals max (0x12b) at 100
    // percent. Without a random verdict the range line ends the text.
    EXPECT_EQ(tail, "range:      0x0012b [ 100% ]\n");
}

TEST(Stats, HistogramChartGroups)
{
    STATS s = stats_of(testpe::uniform_bytes(4096));
    std::ostringstream all, sixteen;
    // One group per bin gives 256 lines after the four header lines. Each count of 16 draws 16
    // stars.
    EXPECT_EQ(s.output_histogram(all, 256), 1);
    EXPECT_EQ(count_lines(all.str()), 4u + 256u);  // title, blank, two header lines
    EXPECT_NE(all.str().find("\n255 - 255 [ 0x00010 ] ****************\n"), std::string::npos);

    EXPECT_EQ(s.output_histogram(sixteen, 16), 1);
    // Sixteen groups of 16 bins hold 256 bytes each. The integer scale is 256 / 60 = 4, so each
    // bar is 256 / 4 = 64 stars.
    const std::string bar(256 / (256 / 60), '*');  // groups of 256 bytes scaled by 256 / 60
    std::string want = "Histogram\n\n   bins      count     scaled graphic\n --------   -------    --------------\n";
    for (int g = 0; g < 16; ++g) {
        char label[32];
        std::snprintf(label, sizeof(label), "%3d - %3d [ 0x00100 ] ", g * 16, g * 16 + 15);
        want += label + bar + "\n";
    }
    EXPECT_EQ(sixteen.str(), want);

    // 110 bytes in one group: the scale stays 1 and the bar would be too long.
    STATS tall = stats_of(std::vector<u8>(110, 7));
    std::ostringstream chart;
    tall.output_histogram(chart, 1);
    EXPECT_NE(chart.str().find("  0 - 255 [ 0x0006e ]  <-- too large to display -->\n"), std::string::npos);

    std::ostringstream bad;
    // Group counts of 0 and 257 are refused with 0.
    EXPECT_EQ(s.output_histogram(bad, 0), 0);
    EXPECT_EQ(s.output_histogram(bad, 257), 0);
}

// ---- nv::stats ----

TEST(BufferStats, UniformBufferIsRandomAndKeepsItsBytes)
{
    std::vector<u8> bytes = testpe::uniform_bytes(4096, 7);
    // The buffer form also records the smallest and largest byte value seen and keeps a copy of
    // the bytes in values.
    nv::stats s(bytes.data(), static_cast<i32>(bytes.size()));
    EXPECT_TRUE(s.computed);
    EXPECT_EQ(s.count, 4096u);
    EXPECT_DOUBLE_EQ(s.mean, 127.5);
    EXPECT_DOUBLE_EQ(s.entropy, 1.0);
    EXPECT_EQ(s.hist_min, 16u);
    EXPECT_EQ(s.hist_max, 16u);
    EXPECT_EQ(s.min_value, 0.0);
    EXPECT_EQ(s.max_value, 255.0);
    EXPECT_EQ(s.values, bytes);
    EXPECT_TRUE(s.is_random());
}

TEST(BufferStats, FileByPathMatchesTheBuffer)
{
    std::vector<u8> bytes = testpe::uniform_bytes(1024, 5);
    bytes.resize(1500, 0);
    testpe::temp_file f(bytes);
    // The file is 1024 uniform bytes padded with zeros to 1500. Read by path, it matches the
    // buffer form field for field.
    nv::stats from_file(f.path.c_str()), from_buffer(bytes.data(), static_cast<i32>(bytes.size()));
    EXPECT_TRUE(from_file.computed);
    EXPECT_EQ(from_file.count, 1500u);
    EXPECT_EQ(from_file.histogram, from_buffer.histogram);
    EXPECT_DOUBLE_EQ(from_file.mean, from_buffer.mean);
    EXPECT_DOUBLE_EQ(from_file.mean_nz, from_buffer.mean_nz);
    EXPECT_DOUBLE_EQ(from_file.entropy, from_buffer.entropy);
    EXPECT_EQ(from_file.values, bytes);

    nv::stats missing("/nonexistent/binsift/file");
    EXPECT_FALSE(missing.computed);
}

TEST(BufferStats, EmptyInputsComputeNothing)
{
    u8 one = 1;
    // A null buffer, a zero size and a negative size all leave the record uncomputed, with its
    // start values: min_value 255, hist_min 0xFFFF and no stored bytes.
    for (nv::stats* s : {new nv::stats(nullptr, 10), new nv::stats(&one, 0), new nv::stats(&one, -5)}) {
        EXPECT_FALSE(s->computed);
        EXPECT_EQ(s->min_value, 255.0);
        EXPECT_EQ(s->hist_min, 0xFFFFu);
        EXPECT_TRUE(s->values.empty());
        delete s;
    }
}

TEST(BufferStats, AllZeroBufferHasNoNonZeroStatistics)
{
    std::vector<u8> zeros(64, 0);
    nv::stats s(zeros.data(), 64);
    EXPECT_EQ(s.count_nz, 0u);
    // With no non-zero bytes the non-zero mean and variance divide zero by zero and come out NaN.
    EXPECT_TRUE(std::isnan(s.mean_nz));
    EXPECT_TRUE(std::isnan(s.variance_nz));
    EXPECT_EQ(s.min_value_nz, 255.0);
    EXPECT_FALSE(s.is_random());
}

TEST(BufferStats, OutputUsesNonZeroBinsForTheRange)
{
    std::vector<u8> bytes;
    // Bytes 1 to 255 once each, plus two more 5s, make 257 values. Only bin 0 is empty, and bin 5
    // holds 3.
    for (int i = 1; i < 256; ++i) bytes.push_back(static_cast<u8>(i));
    bytes.push_back(5);
    bytes.push_back(5);
    nv::stats s(bytes.data(), static_cast<i32>(bytes.size()));
    std::ostringstream out;
    s.output(out, false);
    const std::string text = out.str();
    EXPECT_NE(text.find("num of bins empty: 1\n"), std::string::npos);
    EXPECT_NE(text.find("min hist:   0x00000\n"), std::string::npos);
    // The min hist line still shows the empty bin 0. The range instead uses the non-zero bins: 3 -
    // 1 = 2, which is 66.6667 percent of 3.
    EXPECT_NE(text.find("range:      0x00002 [ 66.6667% ]\n"), std::string::npos);
    EXPECT_EQ(text.find("Eliminating zeros"), std::string::npos);

    std::ostringstream full;
    // true adds the section that leaves out zero bytes. There all 257 values count and the
    // non-zero minimum is 1.
    s.output(full, true);
    EXPECT_NE(full.str().find("Eliminating zeros\nnum values: 257\n"), std::string::npos);
    EXPECT_NE(full.str().find("min histnz: 0x00001\nmax histnz: 0x00003\n"), std::string::npos);
}

TEST(BufferStats, HistogramSkippingZerosStartsAtBinOne)
{
    std::vector<u8> bytes = testpe::uniform_bytes(256);
    nv::stats s(bytes.data(), 256);
    std::ostringstream out;
    // Skipping zeros starts the groups at bin 1, so 255 groups cover bins 1 to 255, one line each.
    s.output_histogram(out, 255, true);
    const std::string text = out.str();
    EXPECT_EQ(text.find("Histogram skipping zeros\n"), 0u);
    EXPECT_EQ(count_lines(text), 4u + 255u);
    EXPECT_NE(text.find("\n  1 -   1 [ 0x00001 ] *\n"), std::string::npos);
    EXPECT_NE(text.find("\n255 - 255 [ 0x00001 ] *\n"), std::string::npos);
    EXPECT_EQ(text.find("\n  0 -   0"), std::string::npos);
}

TEST(BufferStats, SummaryAndTable)
{
    std::vector<u8> bytes = testpe::uniform_bytes(4096);
    nv::stats s(bytes.data(), 4096);
    std::ostringstream sum;
    s.output_summary(sum);
    // These are the uniform region's values (mean 127.5, stddev 73.9, variance 5461.25) in the
    // summary's compact form.
    EXPECT_EQ(sum.str(), "ran: true, mean: 1.3e+02, std: 74, var: 5461, entropy: 1, pts: 4096");

    std::ostringstream table;
    s.output_histogram_table(table, true, true, 128, true);
    // Each half of the values holds 2048 of the 4096 bytes, which is 50.00 percent drawn as 50
    // stars.
    EXPECT_EQ(table.str(), "  0 - 127:  50.00% : **************************************************\n"
                           "128 - 255:  50.00% : **************************************************\n\n");
}

TEST(BufferStats, NgramsAndSimilarity)
{
    const u8 a_bytes[] = {1, 2, 3, 1, 2, 3};
    const u8 b_bytes[] = {1, 2, 3, 9};
    nv::stats a(a_bytes, 6), b(b_bytes, 4);
    ASSERT_TRUE(a.build_ngrams(2));
    ASSERT_TRUE(b.build_ngrams(2));
    // Sliding pairs over 1 2 3 1 2 3 are 12, 23, 31, 12 and 23: three distinct runs, two of them
    // seen twice.
    EXPECT_EQ(a.ngrams.size(), 3u);  // 12, 23, 31
    byte_run one_two(2);
    const u8 pair[] = {1, 2};
    // A run of capacity 2 holding 1 2 serves as the map key.
    ASSERT_TRUE(one_two.append(pair, 2));
    EXPECT_EQ(a.ngrams[one_two], 2u);
    // Shared runs 12 and 23 of 3 + 3 distinct runs.
    EXPECT_DOUBLE_EQ(nv::ngram_similarity(a.ngrams, b.ngrams), 2.0 * 2 / 6);
    std::ostringstream out;
    a.output_ngrams(out);
    // Runs print as two hex digits per byte, in key order, with their counts.
    EXPECT_EQ(out.str(), "ngram: num of unique signatures: 3\n0102 : 2\n0203 : 2\n0301 : 1\n");
    // Halves round away from zero in both directions.
    EXPECT_EQ(nv::half_away_from_zero(2.5), 3.0);
    EXPECT_EQ(nv::half_away_from_zero(-2.5), -3.0);
}

}  // namespace
