// Whole-file digests and checksums by path, read in bounded chunks, with an optional progress line.
#include "common/file_digest.h"

#include "common/status_line.h"
#include "hash/adler32.h"
#include "hash/crc.h"
#include "hash/md5.h"
#include "hash/sha1.h"
#include "hash/sha256.h"
#include "uni/fileio.h"
#include "nv/unicode.h"

#include <cstdio>
#include <fstream>
#include <new>
#include <vector>

namespace {

const u64 k_chunk_max = 0x1000000;  // 16 MiB

double progress_percent(u64 done, u64 size)
{
    const double fraction = static_cast<double>(done) / static_cast<double>(size);
    return fraction > 0.99 ? 100.0 : fraction * 100.0;
}

// Reads the whole file in chunks and hands each to `feed`. True only when every byte up to the size
// recorded at open was read: a read that fails or stops early is a failure, never a digest of a prefix.
template <typename Feed>
bool read_whole_file(const std::wstring& path, bool progress, Feed feed)
{
    if (path.empty()) return false;
    uni::fileio file(path, false, false);
    const u64 size = file.is_open() ? file.stored_size() : 0;
    if (size == 0) return false;
    std::vector<u8> buffer;
    try {
        buffer.assign(static_cast<size_t>(size < k_chunk_max ? size : k_chunk_max), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    bool complete = true;
    u64 offset = 0;
    while (offset < size) {
        u32 count = static_cast<u32>(buffer.size());
        if (!file.read_at(buffer.data(), &count, offset) || count == 0 || count == 0xFFFFFFFFu) {
            complete = false;
            break;
        }
        feed(buffer.data(), count);
        offset += count;
        if (progress) show_status("percent done %4.2f", progress_percent(offset, size));
    }
    if (progress) clear_status_line();
    file.close();
    return complete;
}

}  // namespace

i32 sha1_file_w(const std::wstring& path, u8 digest[20], bool progress)
{
    authlib::SHA1_CTX ctx;
    sha1_init(&ctx);
    if (!read_whole_file(path, progress, [&](const u8* p, u32 n) { sha1_update(&ctx, p, n); })) return 0;
    return sha1_final(digest, &ctx);
}

i32 md5_file_w(const std::wstring& path, u8 digest[16], bool progress)
{
    authlib::MD5_CTX ctx;
    md5_init(&ctx);
    if (!read_whole_file(path, progress, [&](const u8* p, u32 n) { md5_update(&ctx, p, n); })) return 0;
    return md5_final(digest, &ctx);
}

i32 crc32_file_w(const std::wstring& path, u32* crc, bool progress)
{
    if (!crc) return 0;
    *crc = 0;
    authlib::CRC32_CTX ctx;
    if (!crc32_init(&ctx)) return 0;
    // Chunks are at most 16 MiB, so each fits the signed length of the update.
    if (!read_whole_file(path, progress, [&](const u8* p, u32 n) { crc32_update(&ctx, p, static_cast<i32>(n)); }))
        return 0;
    *crc = crc32_final(&ctx);
    return 1;
}

i32 adler32_file_w(const std::wstring& path, u32* adler, bool progress)
{
    if (!adler) return 0;
    authlib::ADLER32_CTX ctx;
    ctx.value = 1;
    if (!read_whole_file(path, progress,
                         [&](const u8* p, u32 n) { adler32_update(&ctx.value, p, static_cast<i32>(n)); }))
        return 0;
    *adler = adler32_final(&ctx);
    return 1;
}

i32 sha1_file(const std::string& path, u8 digest[20], bool progress)
{
    return sha1_file_w(utf8_to_wide(path), digest, progress);
}

i32 md5_file(const std::string& path, u8 digest[16], bool progress)
{
    return md5_file_w(utf8_to_wide(path), digest, progress);
}

i32 crc32_file(const char* path, u32* crc, bool progress)
{
    if (crc) *crc = 0;
    if (!path) return 0;
    return crc32_file_w(utf8_to_wide(path), crc, progress);
}

i32 adler32_file(const char* path, u32* adler)
{
    if (!path) return 0;
    return adler32_file_w(utf8_to_wide(path), adler, false);
}

i32 sha256_file(const char* path, u8 digest[32])
{
    if (!path || !digest) {
        std::fprintf(stdout, "sha1: invalid parameters, aborting\n");
        std::fflush(stdout);
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stdout, "prob opening file %s, aborting\n", path);
        std::fflush(stdout);
        return 0;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(0, std::ios::beg);
    if (end <= 0) return 0;
    const u64 size = static_cast<u64>(end);
    // Fed through the context in bounded pieces: the same digest as hashing the whole file at once,
    // without holding it all in memory and without a 4 GiB limit.
    std::vector<u8> buffer;
    try {
        buffer.resize(static_cast<size_t>(size < k_chunk_max ? size : k_chunk_max));
    } catch (const std::bad_alloc&) {
        std::fprintf(stdout, "prob allocating heap, aborting\n");
        std::fflush(stdout);
        return 0;
    }
    authlib::SHA256_CTX ctx;
    u64 done = 0;
    while (done < size) {
        const u64 want = size - done < buffer.size() ? size - done : buffer.size();
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(want));
        if (static_cast<u64>(in.gcount()) != want) return 0;  // a short read is a failure
        if (!sha256_update(&ctx, buffer.data(), static_cast<u32>(want))) return 0;
        done += want;
    }
    return sha256_final(&ctx, digest);
}
