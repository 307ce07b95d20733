// MD5, SHA-1 and SHA-256 throughput over 64 MiB, beside the system's libcrypto for a ratio in the same run.
#include "hash/md5.h"
#include "hash/sha1.h"
#include "hash/sha256.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#if BINSIFT_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

// 64u << 20 is 67,108,864 bytes (64 MiB). Every benchmark hashes this whole buffer once per
// iteration.
const size_t k_size = 64u << 20;

const std::vector<u8>& data()
{
    // The buffer is built on the first call only. run() calls data() before its timed loop, so
    // building it is never timed. The fixed seed gives the same bytes on every run, so the results
    // can be set beside the libcrypto rows.
    static const std::vector<u8> bytes = [] {
        std::vector<u8> v(k_size);
        std::mt19937_64 gen(12345);
        for (auto& b : v) b = static_cast<u8>(gen());
        return v;
    }();
    return bytes;
}

template <typename F>
void run(benchmark::State& state, F f)
{
    const auto& d = data();
    for (auto _ : state) f(d);
    // The bytes processed are iterations times the buffer size. For example, 10 iterations report
    // 640 MiB, which the library turns into throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.size()));
}

void BM_md5(benchmark::State& state)
{
    run(state, [](const std::vector<u8>& d) {
        authlib::MD5_CTX c;
        md5_init(&c);
        md5_update64(&c, d.data(), d.size());
        u8 out[16];
        md5_final(out, &c);
        // Passing the digest to DoNotOptimize keeps the compiler from discarding the hash as
        // unused work.
        benchmark::DoNotOptimize(out);
    });
}

void BM_sha1(benchmark::State& state)
{
    sha1_allow_cpu_extensions(state.range(0) != 0);
    run(state, [](const std::vector<u8>& d) {
        authlib::SHA1_CTX c;
        sha1_init(&c);
        sha1_update64(&c, d.data(), d.size());
        u8 out[20];
        sha1_final(out, &c);
        benchmark::DoNotOptimize(out);
    });
    sha1_allow_cpu_extensions(true);
}

void BM_sha256(benchmark::State& state)
{
    run(state, [](const std::vector<u8>& d) {
        u8 out[32];
        sha256_buffer(d.data(), d.size(), out);
        benchmark::DoNotOptimize(out);
    });
}

BENCHMARK(BM_md5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sha1)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);  // 1: CPU instructions when present, 0: portable
BENCHMARK(BM_sha256)->Unit(benchmark::kMillisecond);

#if BINSIFT_HAVE_OPENSSL
void reference(benchmark::State& state, const EVP_MD* md)
{
    run(state, [md](const std::vector<u8>& d) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        // EVP_Digest is OpenSSL's one-shot digest. With a null engine it uses the default
        // implementation, and n receives the digest length, which is not used here.
        EVP_Digest(d.data(), d.size(), out, &n, md, nullptr);
        benchmark::DoNotOptimize(out);
    });
}
void BM_ref_md5(benchmark::State& state) { reference(state, EVP_md5()); }
void BM_ref_sha1(benchmark::State& state) { reference(state, EVP_sha1()); }
void BM_ref_sha256(benchmark::State& state) { reference(state, EVP_sha256()); }
BENCHMARK(BM_ref_md5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ref_sha1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ref_sha256)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
