// Byte statistics of a file region or a buffer (STATS, nv::stats) and the randomness test they share.
#pragma once
#include "base/types.h"
#include "nv/nv_byterun.h"

#include <map>
#include <ostream>
#include <vector>

// Statistics of one region of a file. Filled by FILE_STATS::compute_stats.
class STATS {
public:
    explicit STATS(double mean = 0.0, double stddev = 0.0, double variance = 0.0);

    void clear();
    bool is_random() const;
    int output(std::ostream& out) const;
    int output_histogram(std::ostream& out, int groups) const;

    double mean = 0.0;
    double stddev = 0.0;
    double variance = 0.0;
    double entropy = 0.0;
    std::vector<u32> histogram;
    u32 hist_max = 0;
    u32 hist_max_bin = 0;
    u32 hist_min = 0xFFFF;
    u32 hist_min_bin = 0;
};

namespace nv {

// Shared by STATS and nv::stats so the two verdicts can never drift apart.
// `range` is hist_max - hist_min as each caller computes it.
bool random_verdict(double mean, double stddev, double entropy, double range, double hist_max);

// Shannon entropy of a 256-bin histogram over n bytes, in bits per byte divided by 8.
double normalised_entropy(const std::vector<u32>& histogram, double n);

// Population mean, variance (clamped at 0 against rounding) and standard deviation from sums.
void moments(double sum, double sum_squares, double n, double& mean, double& variance, double& stddev);

// Adds bytes to a 256-bin histogram and the running sums; false when a bin would overflow.
bool tally_bytes(std::vector<u32>& histogram, const u8* data, u64 length, double& sum, double& sum_squares);

// Fills the statistics of a STATS from its histogram and the sums over n bytes.
void finish_stats(STATS& out, double sum, double sum_squares, double n);

// Writes the bar chart shared by STATS::output_histogram and nv::stats::output_histogram.
// Groups of `width` bins start at `first` and are cut at bin 255.
void write_histogram_chart(std::ostream& out, const std::vector<u32>& histogram, u32 first, u32 width);

// Byte statistics of a buffer (or of a file by path) with the non-zero variants.
class stats {
public:
    stats(const u8* data, i32 size);
    explicit stats(const char* path);
    virtual ~stats();

    void clear();
    static u32 accumulate(void* ignored, stats* s, const u8* data, u32 length);
    bool is_random() const;

    void output_summary(std::ostream& out) const;
    void output(std::ostream& out, bool unfiltered) const;
    void output_histogram(std::ostream& out, int groups, bool skip_zeros) const;
    void output_histogram_table(std::ostream& out, bool percent, bool graphic, u32 width, bool decimal) const;
    bool build_ngrams(u32 n);
    void output_ngrams(std::ostream& out) const;

    std::map<byte_run, unsigned> ngrams;
    std::vector<u8> values;
    bool keep_values = false;
    u64 count = 0;
    bool computed = false;
    double min_value = 255.0;
    double max_value = 0.0;
    double mean = 0.0;
    double stddev = 0.0;
    double variance = 0.0;
    double sum_squares = 0.0;
    double sum_squares_nz = 0.0;
    u32 count_nz = 0;
    double min_value_nz = 255.0;
    double max_value_nz = 0.0;
    double mean_nz = 0.0;
    double stddev_nz = 0.0;
    double variance_nz = 0.0;
    double entropy = 0.0;
    std::vector<u32> histogram;
    u32 hist_min_nz = 0xFFFF;
    u32 hist_max_nz = 0;
    u32 hist_min = 0xFFFF;
    u32 hist_max = 0;

private:
    void finish(u64 n);
};

typedef std::map<byte_run, unsigned> ngram_counts;

double ngram_similarity(const ngram_counts& a, const ngram_counts& b);
double ngram_weighted_similarity(const ngram_counts& a, const ngram_counts& b);
double ngram_average_similarity(const ngram_counts& a, const ngram_counts& b, double* similarity, double* weighted);
double ngram_average_similarity(const ngram_counts& a, const ngram_counts& b);
double log_base(double x, double base);
double half_away_from_zero(double x);

}  // namespace nv
