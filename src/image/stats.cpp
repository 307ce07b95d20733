// Byte statistics of regions and buffers, their text forms and the randomness test.
#include "image/stats.h"

#include "uni/fileio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <new>

namespace {

// This equals 8, the most bits a byte can carry, so dividing by it maps entropy onto 0 to 1.
const double entropy_divisor = std::log(256.0) / std::log(2.0);

u32 empty_bins(const std::vector<u32>& histogram)
{
    u32 n = 0;
    for (u32 c : histogram)
        if (c == 0) ++n;
    return n;
}

// A bin is empty when no byte had that value; e.g. text using 90 distinct bytes leaves 166 empty
// bins.
void write_empty_bins(std::ostream& out, const std::vector<u32>& histogram)
{
    u32 n = empty_bins(histogram);
    if (n)
        out << "num of bins empty: " << std::dec << n << '\n';
    else
        out << "all bins populated" << '\n';
}

// "0x" followed by at least five hexadecimal digits; leaves the fill at '0' and the base decimal.
void write_hex5(std::ostream& out, u32 v)
{
    // The fill and base are left changed for the caller's later output, apart from the base, which
    // is put back to decimal.
    out << "0x" << std::hex << std::setfill('0') << std::setw(5) << v << std::dec;
}

void write_hist_line(std::ostream& out, const char* label, u32 v)
{
    out << label;
    write_hex5(out, v);
    out << '\n';
}

// The spread of the bins in hexadecimal and as a share of the fullest bin.
void write_range_line(std::ostream& out, u32 hist_max, u32 hist_min)
{
    // Example: a fullest bin of 0x500 and an emptiest of 0x300 give a range of 0x200, printed as
    // 40% of the fullest bin.
    u32 range = hist_max - hist_min;
    out << "range:      ";
    write_hex5(out, range);
    out << " [ " << static_cast<double>(range) / static_cast<double>(hist_max) * 100.0 << "% ]" << '\n';
}

}  // namespace

// clear() runs first so the histogram has its 256 bins and the min/max sentinels are set before
// the three moments are stored.
STATS::STATS(double m, double sd, double var)
{
    clear();
    mean = m;
    stddev = sd;
    variance = var;
}

void STATS::clear()
{
    mean = stddev = variance = entropy = 0.0;
    // If sizing the histogram throws, it stays empty and later code that checks for 256 bins skips
    // it.
    try {
        histogram.clear();
        histogram.resize(256, 0);
    } catch (...) {
    }
    hist_max = 0;
    hist_max_bin = 0;
    // 0xFFFF is a starting maximum that finish_stats lowers to the smallest bin count.
    hist_min = 0xFFFF;
    hist_min_bin = 0;
}

bool STATS::is_random() const
{
    // The range is taken unsigned; it is passed with hist_max so the verdict can use it as a share
    // of the fullest bin.
    u32 range = hist_max - hist_min;
    return nv::random_verdict(mean, stddev, entropy, static_cast<double>(range), static_cast<double>(hist_max));
}

int STATS::output(std::ostream& out) const
{
    out << "mean:       " << mean << '\n';
    out << "stddev:     " << stddev << '\n';
    out << "variance:   " << variance << '\n';
    out << '\n';
    out << "entropy:    " << entropy << '\n';
    write_empty_bins(out, histogram);
    out << '\n';
    write_hist_line(out, "min hist:   ", hist_min);
    write_hist_line(out, "max hist:   ", hist_max);
    write_range_line(out, hist_max, hist_min);
    if (is_random()) out << '\n' << "Data considered 'random'" << '\n';
    return 1;
}

int STATS::output_histogram(std::ostream& out, int groups) const
{
    out << "Histogram" << '\n';
    // Groups must be 1 to 256; the width is 256 divided by the group count, e.g. 16 groups give
    // bins of 16 values. Returns 0 on bad input or an allocation failure, 1 otherwise.
    if (groups < 1 || groups > 256) return 0;
    try {
        nv::write_histogram_chart(out, histogram, 0, 256 / static_cast<u32>(groups));
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (...) {
    }
    return 1;
}

namespace nv {

bool random_verdict(double mean, double stddev, double entropy, double range, double hist_max)
{
    // Uniformly random bytes average 127.5 with a standard deviation near 73.9 and normalised
    // entropy near 1, so all four tests must pass, the last being a bin spread of at most 40% of
    // the fullest bin.
    if (!(mean >= 120.0 && mean <= 130.0)) return false;
    if (!(stddev >= 65.0)) return false;
    if (!(entropy >= 0.987)) return false;
    return range / hist_max * 100.0 <= 40.0;
}

double normalised_entropy(const std::vector<u32>& histogram, double n)
{
    double h = 0.0;
    for (u32 c : histogram) {
        if (!c) continue;
        // Each present byte value adds -p·log2(p); e.g. 256 equal bins give p = 1/256, a total of
        // 8 bits, and a result of 1.0.
        double p = c / n;
        h -= p * std::log2(p);
    }
    return h / entropy_divisor;
}

void moments(double sum, double sum_squares, double n, double& mean, double& variance, double& stddev)
{
    mean = sum / n;
    // Population variance is E[x²] − mean²; e.g. bytes 0 and 2 give a mean of 1, an E[x²] of 2 and
    // a variance of 1.
    variance = sum_squares / n - mean * mean;
    // Rounding can leave a hair below zero for constant data; a negative variance has no root.
    if (variance < 0.0) variance = 0.0;
    stddev = std::sqrt(variance);
}

bool tally_bytes(std::vector<u32>& histogram, const u8* data, u64 length, double& sum, double& sum_squares)
{
    // Counts are built in a local 64-bit table and merged only after every bin passes the overflow
    // check, so a false return leaves the histogram and sums untouched.
    if (histogram.size() != 256) return false;
    u64 local[256] = {};
    // Eight tables filled in turn: runs of one byte value (zero padding, mostly) would otherwise make
    // every increment wait for the one before it to the same counter.
    u32 lanes[8][256];
    // Each table then takes at most an eighth of a block, far below the 32-bit limit of its counters.
    const u64 block = 0x40000000;
    while (length) {
        std::memset(lanes, 0, sizeof(lanes));
        const u64 n = std::min(length, block);
        u64 i = 0;
        // Eight bytes at a time go to the eight tables; the tail loop puts the last 0 to 7 bytes
        // into table 0.
        for (; i + 8 <= n; i += 8) {
            ++lanes[0][data[i]];
            ++lanes[1][data[i + 1]];
            ++lanes[2][data[i + 2]];
            ++lanes[3][data[i + 3]];
            ++lanes[4][data[i + 4]];
            ++lanes[5][data[i + 5]];
            ++lanes[6][data[i + 6]];
            ++lanes[7][data[i + 7]];
        }
        for (; i < n; ++i) ++lanes[0][data[i]];
        // The eight tables are folded into the 64-bit totals before they are zeroed for the next
        // block.
        for (u32 b = 0; b < 256; ++b) {
            u64 c = 0;
            for (u32 l = 0; l < 8; ++l) c += lanes[l][b];
            local[b] += c;
        }
        data += n;
        length -= n;
    }
    u64 s1 = 0, s2 = 0;
    for (u32 b = 0; b < 256; ++b) {
        // This checks that adding the new count keeps each bin within 32 bits.
        if (local[b] > 0xFFFFFFFFull - histogram[b]) return false;
    }
    for (u32 b = 0; b < 256; ++b) {
        histogram[b] += static_cast<u32>(local[b]);
        // Sums are built exactly in integers, since b² ≤ 65025, and converted to double only once.
        s1 += local[b] * b;
        s2 += local[b] * b * b;
    }
    sum += static_cast<double>(s1);
    sum_squares += static_cast<double>(s2);
    return true;
}

void finish_stats(STATS& out, double sum, double sum_squares, double n)
{
    moments(sum, sum_squares, n, out.mean, out.variance, out.stddev);
    // The minimum and maximum bin counts and their bins are found by scanning; ties keep the
    // lowest bin index, since only strictly smaller or larger counts replace them.
    for (u32 i = 0; i < out.histogram.size(); ++i) {
        u32 c = out.histogram[i];
        if (c < out.hist_min) {
            out.hist_min = c;
            out.hist_min_bin = i;
        }
        if (c > out.hist_max) {
            out.hist_max = c;
            out.hist_max_bin = i;
        }
    }
    out.entropy = normalised_entropy(out.histogram, n);
}

void write_histogram_chart(std::ostream& out, const std::vector<u32>& histogram, u32 first, u32 width)
{
    if (width == 0 || histogram.size() != 256) return;
    std::vector<u64> groups;
    // Groups start at `first` and step by `width`, with the last group cut at bin 255; e.g.
    // `first` 1 and width 15 give 17 groups, 1–15 through 241–255.
    for (u32 start = first; start <= 255; start += width) {
        u64 sum = 0;
        for (u32 b = start; b < start + width && b <= 255; ++b) sum += histogram[b];
        groups.push_back(sum);
    }
    u64 largest = 0;
    for (u64 g : groups)
        if (g > largest) largest = g;
    // The scale is an integer, so the largest bar is between 60 and 119 stars; e.g. a largest
    // group of 6000 gives scale 100 and 60 stars. Any bar over 100 is replaced by a text marker.
    u64 scale = largest > 60 ? largest / 60 : 1;

    std::ios_base::fmtflags flags = out.flags();
    char fill = out.fill();
    out << '\n' << "   bins      count     scaled graphic" << '\n' << " --------   -------    --------------" << '\n';
    u32 start = first;
    for (u64 g : groups) {
        out << std::dec << std::setfill(' ') << std::setw(3) << start << " - " << std::setw(3) << (start + width - 1)
            << " ";
        out << std::hex << std::setfill('0') << "[ 0x" << std::setw(5) << g << " ] ";
        u64 scaled = g / scale;
        if (scaled <= 100)
            out << std::string(static_cast<size_t>(scaled), '*');
        else
            out << " <-- too large to display -->";
        out << '\n';
        start += width;
    }
    out.flags(flags);
    out.fill(fill);
}

// ---- nv::stats ----

stats::stats(const u8* data, i32 size)
{
    clear();
    // A null or empty buffer leaves the cleared state with `computed` false.
    if (!data || size <= 0) return;
    keep_values = true;
    count = static_cast<u64>(size);
    try {
        // The values are kept so that build_ngrams can work; reserving first avoids reallocating
        // while accumulate appends them.
        values.reserve(static_cast<size_t>(size));
    } catch (...) {
        return;
    }
    accumulate(nullptr, this, data, static_cast<u32>(size));
    finish(count);
}

namespace {
int stats_chunk(uni::fileio*, void* context, const u8* data, i32 length, u64, u64)
{
    // This adapts accumulate to the file scanner's callback; a chunk with no bytes reports 0.
    if (length <= 0) return 0;
    return static_cast<int>(stats::accumulate(nullptr, static_cast<stats*>(context), data, static_cast<u32>(length)));
}
}  // namespace

stats::stats(const char* path)
{
    clear();
    if (!path) return;
    uni::fileio file(path, false, false, false);
    if (!file.is_valid()) return;
    u64 size = file.stored_size();
    // Bin counts and the non-zero count are 32-bit: a larger file cannot be tallied.
    if (size == 0 || size > 0xFFFFFFFFull) return;
    count = size;
    // Files under 128 MiB are read in one chunk and their bytes kept for n-grams; larger ones are
    // streamed in 1 MiB chunks without keeping them.
    u32 chunk = 0x100000;
    if (size < 0x8000000) {
        keep_values = true;
        chunk = static_cast<u32>(size);
    }
    if (!file.scan_chunks(stats_chunk, this, chunk, 0, 0)) return;
    finish(count);
}

stats::~stats() {}

void stats::clear()
{
    values.clear();
    keep_values = false;
    count = 0;
    computed = false;
    // The minimum values start at 255 and the maximum values at 0, so the first byte seen replaces
    // them.
    min_value = min_value_nz = 255.0;
    max_value = mean = stddev = variance = sum_squares = sum_squares_nz = 0.0;
    max_value_nz = mean_nz = stddev_nz = variance_nz = entropy = 0.0;
    count_nz = 0;
    try {
        histogram.assign(256, 0);
    } catch (...) {
    }
    hist_min_nz = hist_min = 0xFFFF;
    hist_max_nz = hist_max = 0;
}

u32 stats::accumulate(void*, stats* s, const u8* data, u32 length)
{
    // A missing object or a bin or count about to pass 32 bits returns 0xFFFFFFFF, unlike the
    // normal return of `length`; an overflow inside the loop leaves the bytes before it counted.
    if (!s) return 0xFFFFFFFF;
    if (!data || s->histogram.size() != 256) return length;
    if (s->count_nz > 0xFFFFFFFFu - length) return 0xFFFFFFFF;
    for (u32 i = 0; i < length; ++i) {
        u8 b = data[i];
        if (b > s->max_value) s->max_value = s->max_value_nz = b;
        if (b < s->min_value) s->min_value = b;
        if (b != 0 && b < s->min_value_nz) s->min_value_nz = b;
        if (s->histogram[b] == 0xFFFFFFFFu) return 0xFFFFFFFF;
        ++s->histogram[b];
        // Until finish runs, `mean` and `mean_nz` hold running sums, not averages.
        s->mean += b;
        s->sum_squares += static_cast<double>(b) * b;
        if (b != 0) {
            ++s->count_nz;
            s->mean_nz += b;
            s->sum_squares_nz += static_cast<double>(b) * b;
        }
    }
    // If the byte copy cannot grow, keeping stops for good and build_ngrams will then refuse to
    // run.
    if (s->keep_values) {
        try {
            s->values.insert(s->values.end(), data, data + length);
        } catch (...) {
            s->keep_values = false;
        }
    }
    return length;
}

void stats::finish(u64 n)
{
    // A histogram that could not be sized means nothing was tallied.
    if (histogram.size() != 256) return;
    double dn = static_cast<double>(n);
    // Here `mean` is passed as the sum and also receives the mean; the sum is read by value before
    // it is overwritten.
    moments(mean, sum_squares, dn, mean, variance, stddev);
    // With no non-zero byte these are 0/0 and stay not-a-number on purpose: there is no such mean.
    mean_nz = mean_nz / count_nz;
    variance_nz = sum_squares_nz / count_nz - mean_nz * mean_nz;
    if (variance_nz < 0.0) variance_nz = 0.0;
    stddev_nz = std::sqrt(variance_nz);
    // The overall minimum and maximum cover all 256 bins; the non-zero variants skip bin 0.
    for (u32 i = 0; i < 256; ++i) {
        u32 c = histogram[i];
        if (c > hist_max) hist_max = c;
        if (c < hist_min) hist_min = c;
        if (i >= 1) {
            if (c > hist_max_nz) hist_max_nz = c;
            if (c < hist_min_nz) hist_min_nz = c;
        }
    }
    entropy = normalised_entropy(histogram, dn);
    computed = true;
}

bool stats::is_random() const
{
    // The counts are converted through a signed 32-bit type before the range is formed and passed
    // to the shared verdict.
    double range = static_cast<double>(static_cast<i32>(hist_max)) - static_cast<double>(static_cast<i32>(hist_min));
    return random_verdict(mean, stddev, entropy, range, static_cast<double>(static_cast<i32>(hist_max)));
}

void stats::output_summary(std::ostream& out) const
{
    // The precision set here stays on the stream after the call.
    out << std::setfill('0');
    out << "ran: " << (is_random() ? "true" : "false");
    out << ", mean: " << std::setprecision(2) << mean << ", std: " << stddev;
    out << ", var: " << std::setprecision(4) << variance;
    out << ", entropy: " << std::setprecision(2) << entropy << ", pts: " << count;
}

void stats::output(std::ostream& out, bool unfiltered) const
{
    if (unfiltered) out << "Unfiltered data" << '\n';
    out << "num values: " << count << '\n';
    out << "min value:  " << min_value << '\n';
    out << "max value:  " << max_value << '\n';
    out << "mean:       " << mean << '\n';
    out << "stddev:     " << stddev << '\n';
    out << "variance:   " << variance << '\n' << '\n';
    if (unfiltered) {
        out << "Eliminating zeros" << '\n';
        out << "num values: " << count_nz << '\n';
        out << "mean:       " << mean_nz << '\n';
        out << "stddev:     " << stddev_nz << '\n';
        out << "variance:   " << variance_nz << '\n' << '\n';
    }
    out << "entropy:    " << entropy << '\n';
    write_empty_bins(out, histogram);
    out << '\n';
    write_hist_line(out, "min hist:   ", hist_min);
    write_hist_line(out, "max hist:   ", hist_max);
    if (unfiltered) {
        write_hist_line(out, "min histnz: ", hist_min_nz);
        write_hist_line(out, "max histnz: ", hist_max_nz);
    }
    // The range line uses the non-zero bin extremes, so zero padding does not swamp the spread.
    write_range_line(out, hist_max_nz, hist_min_nz);
}

void stats::output_histogram(std::ostream& out, int groups, bool skip_zeros) const
{
    out << "Histogram";
    if (skip_zeros) out << " skipping zeros";
    out << '\n';
    if (groups < 1 || groups > 256) return;
    try {
        if (skip_zeros) {
            // Skipping zeros leaves the 255 bins from 1 to 255, so the width is 255 divided by the
            // group count; e.g. 16 groups give a width of 15, and 256 groups become 255 so the
            // width stays 1.
            u32 g = groups == 256 ? 255u : static_cast<u32>(groups);
            write_histogram_chart(out, histogram, 1, 255 / g);
        } else {
            write_histogram_chart(out, histogram, 0, 256 / static_cast<u32>(groups));
        }
    } catch (const char* text) {
        out << '\n' << "Exception caught" << text << '\n';
    } catch (...) {
    }
}

void stats::output_histogram_table(std::ostream& out, bool percent, bool graphic, u32 width, bool decimal) const
{
    if (width == 0 || histogram.size() != 256) return;
    // Each row sums `width` bins; e.g. a width of 16 gives 16 rows, labelled 00-0f through f0-ff
    // in hexadecimal.
    for (u32 start = 0; start < 256; start += width) {
        u16 last = static_cast<u16>(start + width - 1);
        if (decimal)
            out << std::setfill(' ') << std::dec << std::setw(3) << start << " - " << std::setw(3) << last << ": ";
        else
            out << std::setfill('0') << std::hex << std::setw(2) << start << "-" << std::setw(2) << last << ": ";
        u64 sum = 0;
        for (u32 b = start; b < start + width && b <= 255; ++b) sum += histogram[b];
        u64 bar = 0;
        if (percent) {
            double p = static_cast<double>(sum) / static_cast<double>(count) * 100.0;
            std::ios_base::fmtflags f = out.flags();
            out << std::fixed << std::setfill(' ') << std::setw(6) << std::setprecision(2) << p << "%";
            out.flags(f);
            // The percentage is rounded to a whole number of stars, e.g. 12.5% draws 13 and 0.4%
            // draws none.
            double h = half_away_from_zero(p);
            bar = h > 0.0 ? static_cast<u64>(h) : 0;
        } else {
            out << sum;
            bar = sum;
        }
        if (graphic) out << " : " << std::string(static_cast<size_t>(bar), '*');
        out << '\n';
    }
    out << '\n';
}

bool stats::build_ngrams(u32 n)
{
    if (!keep_values) return false;
    ngrams.clear();
    // A window size of 0, or one longer than the kept bytes, gives an empty table and still
    // reports success.
    if (n == 0 || n > values.size() || n > 0x7FFFFFFFu) return true;
    try {
        // The window slides one byte at a time, so L kept bytes give L − n + 1 windows, e.g. 5
        // bytes with n 3 give 3.
        for (size_t i = 0; i + n <= values.size(); ++i) {
            byte_run run(static_cast<i32>(n));
            if (!run.append(values.data() + i, static_cast<i32>(n))) return false;
            ++ngrams[run];
        }
    } catch (...) {
        return false;
    }
    return true;
}

void stats::output_ngrams(std::ostream& out) const
{
    if (ngrams.empty()) return;
    out << "ngram: num of unique signatures: " << std::dec << ngrams.size() << '\n';
    for (const auto& kv : ngrams) {
        out << std::hex << std::setfill('0');
        // Each n-gram prints as two hex digits per byte followed by its count in decimal.
        for (i32 i = 0; i < kv.first.size(); ++i) out << std::setw(2) << static_cast<unsigned>(kv.first[i]);
        out << std::dec << " : " << kv.second << '\n';
    }
}

double ngram_similarity(const ngram_counts& a, const ngram_counts& b)
{
    if (a.empty() || b.empty()) return 0.0;
    size_t common = 0;
    for (const auto& kv : a)
        if (b.count(kv.first)) ++common;
    // Dice coefficient over distinct n-grams: e.g. 3 and 5 distinct with 2 shared give 2·2 / 8 =
    // 0.5.
    return 2.0 * static_cast<double>(common) / static_cast<double>(a.size() + b.size());
}

namespace {
// Runs of all zero or all one bits are padding and would inflate similarity, so the weighted
// measure leaves them out.
bool filler_run(const byte_run& run) { return run.is_zero() || run.is_allones(); }
}  // namespace

double ngram_weighted_similarity(const ngram_counts& a, const ngram_counts& b)
{
    if (a.empty() || b.empty()) return 0.0;
    double shared = 0.0, total = 0.0;
    for (const auto& kv : a) {
        if (filler_run(kv.first)) continue;
        total += kv.second;
        auto it = b.find(kv.first);
        // Shared n-grams add their counts from both sides, so e.g. a {x:3, y:1} and b {x:2, z:4}
        // give 5 / 10 = 0.5.
        if (it != b.end()) shared += static_cast<double>(kv.second) + it->second;
    }
    for (const auto& kv : b)
        if (!filler_run(kv.first)) total += kv.second;
    return total > 0.0 ? shared / total : 0.0;
}

double ngram_average_similarity(const ngram_counts& a, const ngram_counts& b, double* similarity, double* weighted)
{
    double s = ngram_similarity(a, b);
    double w = ngram_weighted_similarity(a, b);
    if (similarity) *similarity = s;
    if (weighted) *weighted = w;
    return (s + w) * 0.5;
}

double ngram_average_similarity(const ngram_counts& a, const ngram_counts& b)
{
    return ngram_average_similarity(a, b, nullptr, nullptr);
}

// Example: log_base(8, 2) is 3.
double log_base(double x, double base) { return std::log(x) / std::log(base); }

// Ties round outward, e.g. 2.5 to 3 and −2.5 to −3.
double half_away_from_zero(double x) { return x > 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }

}  // namespace nv
