// Printable-string extraction throughput on random data, fed in 1 MiB chunks as a file scan does.
#include "nv/nv_search.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// 64 MiB of uniform random bytes from a fixed seed. Printable runs long enough to count are sparse
// here, and text_data is the dense opposite.
const std::vector<u8>& random_data()
{
    static const std::vector<u8> bytes = [] {
        std::vector<u8> v(64u << 20);
        std::mt19937_64 gen(777);
        for (auto& b : v) b = static_cast<u8>(gen());
        return v;
    }();
    return bytes;
}

// Text-heavy data: mostly printable ASCII with UTF-16 stretches, the other extreme.
const std::vector<u8>& text_data()
{
    static const std::vector<u8> bytes = [] {
        std::vector<u8> v;
        // Reserving the full 64 MiB up front keeps push_back from reallocating while the data is
        // generated.
        v.reserve(64u << 20);
        std::mt19937 gen(5);
        // Each record is 4 to 43 lowercase letters (4 + gen() % 40). One record in four puts a
        // zero after each letter, and every record ends with a zero. For example, a wide record of
        // 5 letters takes 11 bytes.
        while (v.size() < (64u << 20)) {
            const int len = 4 + static_cast<int>(gen() % 40);
            const bool wide = gen() % 4 == 0;
            for (int i = 0; i < len; ++i) {
                v.push_back(static_cast<u8>('a' + gen() % 26));
                if (wide) v.push_back(0);
            }
            v.push_back(0);
        }
        // The last record can run past 64 MiB. Trimming to exactly 64 MiB gives both data sets the
        // same size, and extract's chunk loop relies on that size.
        v.resize(64u << 20);
        return v;
    }();
    return bytes;
}

template <bool Ascii, bool Unicode>
void extract(benchmark::State& state, const std::vector<u8>& d)
{
    std::vector<std::string> strings;
    std::vector<u64> offsets;
    // The data size is an exact multiple of the chunk size, so each pass makes 64 calls per
    // enabled extractor and pos + chunk never passes d.size(). A data size that is not a multiple
    // of 1 MiB would make the last call read past the end.
    const size_t chunk = 1u << 20;
    for (auto _ : state) {
        size_t found = 0;
        for (size_t pos = 0; pos < d.size(); pos += chunk) {
            // Ascii and Unicode are template arguments, so each branch is fixed at compile time
            // and a disabled extractor costs nothing.
            if (Ascii) {
                // 4 is the minimum string length given to both extractors.
                extract_ascii_strings(d.data() + pos, static_cast<i32>(chunk), 4, strings, offsets, false, true);
                found += strings.size();
            }
            if (Unicode) {
                extract_unicode_strings(d.data() + pos, static_cast<u32>(chunk), 4, strings, offsets, false, true);
                found += strings.size();
            }
        }
        // The counts go to DoNotOptimize so that the extraction calls are not removed.
        benchmark::DoNotOptimize(found);
    }
    // The input size is counted once per iteration even when both extractors run. The "both" rows
    // therefore report throughput per input byte, not per extractor pass.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.size()));
}

void BM_strings_both_random(benchmark::State& s) { extract<true, true>(s, random_data()); }
void BM_strings_ascii_random(benchmark::State& s) { extract<true, false>(s, random_data()); }
void BM_strings_utf16_random(benchmark::State& s) { extract<false, true>(s, random_data()); }
// Only the combined extraction runs over the text-heavy data.
void BM_strings_both_text(benchmark::State& s) { extract<true, true>(s, text_data()); }

BENCHMARK(BM_strings_both_random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_strings_ascii_random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_strings_utf16_random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_strings_both_text)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
