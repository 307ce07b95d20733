// Reading a large real DLL's structure (regions, resources, imports, exports) against hashing the same file with MD5.
#include "hash/md5.h"
#include "image/pe_file_util.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The largest file of a folder with the given extension; "" when there is none.
std::string largest_in(const fs::path& dir, const std::string& ext)
{
    std::error_code ec;
    std::string best;
    std::uintmax_t best_size = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || (!ext.empty() && it->path().extension() != ext)) continue;
        const std::uintmax_t n = it->file_size(ec);
        if (!ec && (n > best_size || (n == best_size && it->path().string() < best))) {
            best_size = n;
            best = it->path().string();
        }
    }
    return best;
}

// BINSIFT_BENCH_FILE, else the largest DLL of an installed Windows-compatibility layer,
// else the largest committed fixture.
const std::string& bench_file()
{
    static const std::string path = [] {
        if (const char* env = std::getenv("BINSIFT_BENCH_FILE")) return std::string(env);
        std::string p = largest_in("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", ".dll");
        if (p.empty()) p = largest_in(fs::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures", "");
        return p;
    }();
    return path;
}

u64 file_size_of(const std::string& path)
{
    std::error_code ec;
    const std::uintmax_t n = fs::file_size(path, ec);
    return ec ? 0 : static_cast<u64>(n);
}

void walk_structure(PE_FILE_UTIL& pe, benchmark::State& state)
{
    if (!pe.is_valid()) {
        state.SkipWithError("not a PE image");
        return;
    }
    std::vector<std::string> dlls;
    pe.get_import_dll_names(dlls);
    size_t funcs_total = 0;
    for (const std::string& dll : dlls) {
        std::vector<IMPORT_FUNC> funcs;
        pe.get_import_funcs(dll.c_str(), funcs);
        funcs_total += funcs.size();
    }
    std::vector<uint32_uint32_string> exports;
    std::vector<std::pair<std::string, std::string>> forwarders;
    pe.get_export_list(exports, forwarders, false);
    benchmark::DoNotOptimize(funcs_total);
    state.counters["regions"] = static_cast<double>(pe.regions.size());
    state.counters["resources"] = static_cast<double>(pe.resources.size());
    state.counters["exports"] = static_cast<double>(exports.size());
}

// The image reader as the scan builds it: whole-file statistics, region map with tested
// gaps, resources with tested leaves, then imports and exports.
void BM_PeReader(benchmark::State& state)
{
    const std::string& path = bench_file();
    for (auto _ : state) {
        PE_FILE_UTIL pe(path);
        walk_structure(pe, state);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_size_of(path)));
    state.SetLabel(path);
}
BENCHMARK(BM_PeReader)->Unit(benchmark::kMillisecond);

// The opened-file base alone (it computes the whole file's statistics), to show what the
// reader adds on top of it.
void BM_OpenedFileBase(benchmark::State& state)
{
    const std::string& path = bench_file();
    for (auto _ : state) {
        FILE_STATS base(path, false);
        benchmark::DoNotOptimize(base.stats_valid);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_size_of(path)));
}
BENCHMARK(BM_OpenedFileBase)->Unit(benchmark::kMillisecond);

// The structure alone, from bytes already in memory (no statistics exist in memory mode).
void BM_PeStructureInMemory(benchmark::State& state)
{
    const std::string& path = bench_file();
    std::vector<u8> bytes(file_size_of(path));
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    for (auto _ : state) {
        PE_FILE_UTIL pe(bytes);
        walk_structure(pe, state);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PeStructureInMemory)->Unit(benchmark::kMillisecond);

// MD5 of the same file, read in 1 MiB chunks as the scan reads it.
void BM_Md5File(benchmark::State& state)
{
    const std::string& path = bench_file();
    std::vector<u8> chunk(1 << 20);
    for (auto _ : state) {
        authlib::MD5_CTX ctx;
        md5_init(&ctx);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("cannot open the file");
            return;
        }
        for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0;)
            md5_update(&ctx, chunk.data(), static_cast<u32>(n));
        std::fclose(f);
        u8 digest[16];
        md5_final(digest, &ctx);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_size_of(path)));
}
BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
