// Whole-file signature matching (-peid FILE -full) with a generated 3,500-signature database, against the same scan without signatures.
#include "driver/metadata.h"
#include "driver/scan.h"
#include "driver/signature_match.h"
#include "driver/signatures.h"
#include "driver/user_params.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int signature_count = 3500;

// Openings of compiled and packed code that signature databases are full of, so that many
// signatures share their first bytes as they do in practice.
const char* const openings[] = {"55 8B EC",    "60 E8",    "EB",          "B8",          "68",    "83 EC",
                                "E9",          "53 56 57", "8B 44 24",    "6A",          "64 A1", "55 89 E5",
                                "48 83 EC",    "40 53",    "FF 25",       "E8 00 00 00 00", "9C 60", "BE",
                                "87 25",       "33 C0",    "8B FF 55 8B EC", "56 57",    "50",    "B9"};

// A database in the signature-file format; every signature is searched across the whole file.
std::string generate_database()
{
    std::mt19937 rng(20240611);
    std::string text = "; generated for the benchmark\n";
    char word[8];
    for (int i = 0; i < signature_count; ++i) {
        text += "[Generated " + std::to_string(i) + "]\nsignature = ";
        text += openings[rng() % (sizeof(openings) / sizeof(openings[0]))];
        const int tokens = 4 + static_cast<int>(rng() % 36);
        for (int t = 0; t < tokens; ++t) {
            if (rng() % 4 == 0) {
                text += " ??";
            } else {
                std::snprintf(word, sizeof(word), " %02X", static_cast<unsigned>(rng() & 0xFF));
                text += word;
            }
        }
        text += "\nep_only = false\n\n";
    }
    return text;
}

const std::string& database_path()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/binsift_bench_signatures.peid";
        if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
            const std::string text = generate_database();
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        return p;
    }();
    return path;
}

std::vector<std::string> files_in(const fs::path& dir, std::uintmax_t min_size, std::uintmax_t max_size, size_t most)
{
    std::error_code ec;
    std::vector<std::string> out;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::uintmax_t n = it->file_size(ec);
        if (!ec && n >= min_size && n <= max_size) out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    if (out.size() > most) out.resize(most);
    return out;
}

const fs::path wine_dir = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";

// The file sets: BINSIFT_BENCH_FILE or the largest DLL of an installed Windows-compatibility layer;
// a set of medium DLLs from the same place; the committed fixtures.
std::vector<std::string> file_set(int which)
{
    if (which == 0) {
        if (const char* env = std::getenv("BINSIFT_BENCH_FILE")) return {env};
        std::vector<std::string> all = files_in(wine_dir, 0, ~std::uintmax_t(0), ~size_t(0));
        std::string best;
        std::uintmax_t best_size = 0;
        for (const std::string& f : all) {
            std::error_code ec;
            const std::uintmax_t n = fs::file_size(f, ec);
            if (!ec && n > best_size) {
                best_size = n;
                best = f;
            }
        }
        if (!best.empty()) return {best};
    }
    if (which == 1) {
        std::vector<std::string> medium = files_in(wine_dir, 200 * 1024, 2 * 1024 * 1024, 40);
        if (!medium.empty()) return medium;
    }
    return files_in(fs::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures", 1024, 1 << 20, 50);
}

bool make_params(user_params& params, bool with_signatures, const std::string& first)
{
    std::vector<std::string> args{"binsift"};
    if (with_signatures) args.insert(args.end(), {"-peid", database_path(), "-full"});
    args.push_back(first);
    return parse_user_params(params, args, "bench");
}

double scan_all(user_params& params, metadata& record, const std::vector<std::string>& files, size_t& matches)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& f : files) {
        params.file_path = f;
        scan_file(record, params);
        matches += record.signature_matches.size();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Both scans in each iteration, so the ratio compares them under the same conditions.
void BM_FullSignatureScanRatio(benchmark::State& state)
{
    const std::vector<std::string> files = file_set(static_cast<int>(state.range(0)));
    if (files.empty()) {
        state.SkipWithError("no files to scan");
        return;
    }
    user_params plain, full;
    if (!make_params(plain, false, files[0]) || !make_params(full, true, files[0]) ||
        full.peid_not_ep_only.size() != signature_count) {
        state.SkipWithError("options or signature database refused");
        return;
    }
    metadata* record = create_metadata();
    double plain_time = 0, full_time = 0;
    size_t matches = 0, none = 0;
    std::uintmax_t bytes = 0;
    for (const std::string& f : files) {
        std::error_code ec;
        bytes += fs::file_size(f, ec);
    }
    for (auto _ : state) {
        plain_time += scan_all(plain, *record, files, none);
        full_time += scan_all(full, *record, files, matches);
    }
    destroy_metadata(record);
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["plain_ms"] = 1e3 * plain_time / static_cast<double>(state.iterations());
    state.counters["full_ms"] = 1e3 * full_time / static_cast<double>(state.iterations());
    state.counters["ratio"] = plain_time > 0 ? full_time / plain_time : 0;
    state.counters["matches"] = static_cast<double>(matches) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FullSignatureScanRatio)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The set search alone over one 16 MiB window of the large file, against the plain search of each
// signature in turn (the cost the index saves).
void BM_SetSearchWindow(benchmark::State& state)
{
    const std::vector<std::string> files = file_set(0);
    std::vector<extended_pattern> set;
    if (files.empty() || !load_peid_list(database_path(), set, true)) {
        state.SkipWithError("no file or no signatures");
        return;
    }
    std::vector<u8> window;
    if (std::FILE* f = std::fopen(files[0].c_str(), "rb")) {
        window.resize(0x1000000);
        window.resize(std::fread(window.data(), 1, window.size(), f));
        std::fclose(f);
    }
    const bool plain = state.range(0) != 0;
    if (plain) set.resize(100);  // a slice: each signature alone costs a pass over the window
    std::vector<u32> offsets, indices;
    for (auto _ : state) {
        if (plain) {
            for (const extended_pattern& p : set) {
                u32 o = 0;
                benchmark::DoNotOptimize(match_pattern(window.data(), static_cast<u32>(window.size()), p, o));
            }
        } else {
            match_patterns(window.data(), static_cast<u32>(window.size()), 0, 0, set, offsets, indices);
        }
    }
    state.counters["signatures"] = static_cast<double>(set.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * window.size()));
}
BENCHMARK(BM_SetSearchWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A signature of 2,000 "00 00 ??" pieces then 01, searched over 16 MiB in the whole-file pass's 1 MiB
// windows: zeros (its pieces match everywhere), or runs of 5,998 zeros and 6,002 ones (its least
// common byte is in place too, and it is laid up to each run's end). Its cost per MiB against that of
// an ordinary signature over the same bytes; linear work keeps the ratio a constant.
void BM_CraftedSignatureRatio(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "00 00 ?? ";
    text += "01";
    extended_pattern crafted, ordinary;
    if (!pattern_from_hex_text(text, true, crafted) || !pattern_from_hex_text("FF 25 00 20 40 00", true, ordinary)) {
        state.SkipWithError("patterns refused");
        return;
    }
    crafted.kind = ordinary.kind = extended_pattern::kind_anywhere;
    const std::vector<extended_pattern> crafted_set = {crafted}, ordinary_set = {ordinary};
    std::vector<u8> data(16u << 20, 0);
    if (state.range(0) == 1)
        for (size_t i = 0; i < data.size(); ++i) data[i] = i % 12000 < 5998 ? 0x00 : 0x01;
    const u32 window = 1u << 20;
    std::vector<u32> offsets, indices;
    auto pass = [&](const std::vector<extended_pattern>& set) {
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t at = 0; at < data.size(); at += window)
            match_patterns(data.data() + at, window, at, 0, set, offsets, indices);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    double crafted_time = 0, ordinary_time = 0;
    for (auto _ : state) {
        ordinary_time += pass(ordinary_set);
        crafted_time += pass(crafted_set);
    }
    const double mib = 16.0 * static_cast<double>(state.iterations());
    state.counters["crafted_ms_per_MiB"] = 1e3 * crafted_time / mib;
    state.counters["ordinary_ms_per_MiB"] = 1e3 * ordinary_time / mib;
    state.counters["ratio"] = ordinary_time > 0 ? crafted_time / ordinary_time : 0;
}
BENCHMARK(BM_CraftedSignatureRatio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One call of the set search over a small file's bytes: what each file pays whatever its size,
// with the set's own index (as the scan searches the loaded sets) or without (checked each call).
void BM_SetSearchSmallBuffer(benchmark::State& state)
{
    std::vector<extended_pattern> set;
    if (!load_peid_list(database_path(), set, true)) {
        state.SkipWithError("no signatures");
        return;
    }
    signature_index index;
    if (state.range(1) && !index.prepare(set)) {
        state.SkipWithError("index not prepared");
        return;
    }
    std::vector<u8> buffer(static_cast<size_t>(state.range(0)));
    std::mt19937 rng(7);
    for (u8& b : buffer) b = static_cast<u8>(rng() % 7 == 0 ? rng() : 0);
    std::vector<u32> offsets, indices;
    for (auto _ : state)
        match_patterns(buffer.data(), static_cast<u32>(buffer.size()), 0, 0, set, state.range(1) ? &index : nullptr,
                       offsets, indices);
}
BENCHMARK(BM_SetSearchSmallBuffer)->ArgsProduct({{64, 16384}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
