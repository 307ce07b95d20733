// The PE image checksum: a folded 16-bit word sum of the file with the stored value taken out, plus the length.
#include "image/pe_checksum.h"

#include "base/le_reader.h"
#include "image/pe_file_util.h"
#include "uni/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

// Read size of the chunked forms: few system calls, a small fixed buffer.
const u32 chunk_size = 0x10000;
const u64 offset_of_checksum = 24 + 64;  // from the PE signature

// Assembled from single bytes so that the order holds on any host; compilers turn this into one load.
inline u32 load_le32(const u8* p)
{
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

// Folds a sum to at most 33 bits, keeping its value modulo 0xFFFF and whether it is zero.
inline u64 fold32(u64 sum) { return (sum & 0xFFFFFFFFull) + (sum >> 32); }

// Reads exactly n bytes at offset; false on a short read or an error.
typedef bool (*read_exact_fn)(void* source, u64 offset, u8* buffer, u32 n);

bool read_fd(void* source, u64 offset, u8* buffer, u32 n)
{
    int fd = *static_cast<int*>(source);
    u32 done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd, buffer + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<u32>(r);
    }
    return true;
}

bool read_handle(void* source, u64 offset, u8* buffer, u32 n)
{
    uni::fileio* file = static_cast<uni::fileio*>(source);
    u32 done = 0;
    while (done < n) {
        u32 len = n - done;
        if (!file->read_at(buffer + done, &len, offset + done) || len == 0) return false;
        done += len;
    }
    return true;
}

bool read_memory(void* source, u64 offset, u8* buffer, u32 n)
{
    return static_cast<bin::le_reader*>(source)->bytes_at(offset, buffer, n);
}

// The stored CheckSum, found through the DOS and PE headers; 0 when the file is not PE.
// A header that the file claims but cannot supply is a failure.
bool stored_checksum(read_exact_fn read, void* source, u32& c)
{
    c = 0;
    u8 dos[64];
    if (!read(source, 0, dos, sizeof(dos))) return false;
    bin::le_reader d(dos, sizeof(dos));
    if (d.u16_or(0) != 0x5A4D) return true;
    u64 lfanew = d.u32_or(0x3C);
    u8 sig[4];
    if (!read(source, lfanew, sig, 4)) return false;
    if (bin::le_reader(sig, 4).u32_or(0) != 0x00004550) return true;
    u8 opt[240];
    if (!read(source, lfanew + 24, opt, 224)) return false;
    bin::le_reader o(opt, sizeof(opt));
    if (o.u16_or(0) == 0x20B && !read(source, lfanew + 24, opt, 240)) return false;
    c = o.u32_or(64);
    return true;
}

// The result is only ever folded to 16 bits, and folding keeps two things: the value modulo 0xFFFF
// and whether it is zero. A little-endian 32-bit word at an even offset is lo + hi * 0x10000, which
// is lo + hi modulo 0xFFFF, so whole 32-bit words can be added in place of their two 16-bit halves.
// 2^30 words of at most 2^32 each stay below 2^62, so no sum of one buffer can overflow.
u64 add_words(u64 sum, const u8* p, u32 n)
{
    u64 a = 0, b = 0, c = 0, d = 0;
    u32 i = 0;
    for (; i + 16 <= n; i += 16) {
        a += load_le32(p + i);
        b += load_le32(p + i + 4);
        c += load_le32(p + i + 8);
        d += load_le32(p + i + 12);
    }
    for (; i + 4 <= n; i += 4) a += load_le32(p + i);
    // The last one to three bytes make a word padded with zeros: an odd trailing byte is a
    // 16-bit word whose high byte is zero, as the loader counts it.
    u32 tail = 0;
    for (u32 k = 0; i + k < n; ++k) tail |= static_cast<u32>(p[i + k]) << (8 * k);
    return fold32(fold32(a + b) + fold32(c + d)) + fold32(sum) + tail;
}

u16 fold(u64 sum)
{
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<u16>(sum);
}

// Takes the stored value back out of the folded sum and adds the length. An odd-length file's last
// byte has already been counted once, zero-padded, in the word sum, which is what the loader does.
u32 finish(u16 s, u32 c, u64 length)
{
    u16 lo = static_cast<u16>(c & 0xFFFF), hi = static_cast<u16>(c >> 16);
    if (s < lo) s = static_cast<u16>(s - 1);
    s = static_cast<u16>(s - lo);
    if (s < hi) s = static_cast<u16>(s - 1);
    s = static_cast<u16>(s - hi);
    return static_cast<u32>(s) + static_cast<u32>(length);
}

bool checksum_by_chunks(read_exact_fn read, void* source, u64 length, u32* out)
{
    if (!out || length == 0) return false;
    u32 c = 0;
    if (!stored_checksum(read, source, c)) return false;
    const u32 window = static_cast<u32>(std::min<u64>(chunk_size, length));
    std::unique_ptr<u8[]> buffer(new (std::nothrow) u8[window]);
    if (!buffer) return false;
    checksum_words words;
    for (u64 off = 0; off < length;) {
        u32 n = static_cast<u32>(std::min<u64>(window, length - off));
        // A short read would leave part of the file out of the sum: no checksum then.
        if (!read(source, off, buffer.get(), n)) return false;
        words.add(buffer.get(), n);
        off += n;
    }
    *out = checksum_from_words(words, c);
    return true;
}

bool checksum_whole(const u8* data, u64 size, u32* out)
{
    if (!out || !data || size == 0 || size > 0xFFFFFFFFull) return false;
    bin::le_reader r(data, size);
    u32 c = 0;
    if (!stored_checksum(read_memory, &r, c)) c = 0;
    u32 checksum = c;
    if (!pe_image_checksum_buffer(data, static_cast<u32>(size), &checksum)) return false;
    *out = checksum;
    return true;
}

// Reads a whole stream into memory; the stream is left cleared and at offset 0.
bool stream_bytes(std::istream& in, u64 limit, std::vector<u8>& bytes)
{
    in.clear();
    if (!in.good()) return false;
    in.seekg(0, std::ios::end);
    std::streamoff len = in.tellg();
    bool ok = len > 0 && static_cast<u64>(len) <= limit;
    if (ok) {
        try {
            bytes.resize(static_cast<size_t>(len));
        } catch (...) {
            ok = false;
        }
    }
    if (ok) {
        in.seekg(0, std::ios::beg);
        in.read(reinterpret_cast<char*>(bytes.data()), len);
        ok = in.gcount() == len;
    }
    in.clear();
    in.seekg(0, std::ios::beg);
    return ok;
}

}  // namespace

void checksum_words::clear()
{
    sum = 0;
    length = 0;
    pending = false;
    low = 0;
}

void checksum_words::add(const u8* data, u64 n)
{
    if (!data || n == 0) return;
    length += n;
    if (pending) {
        sum += static_cast<u32>(low) | (static_cast<u32>(data[0]) << 8);
        pending = false;
        ++data;
        --n;
    }
    // Whole words go to the block sum (an even count, so no block ends inside a word); an odd
    // last byte waits for the next piece.
    const u64 whole = n & ~1ull;
    for (u64 done = 0; done < whole;) {
        const u32 step = static_cast<u32>(std::min<u64>(whole - done, 0x40000000));
        sum = fold32(add_words(sum, data + done, step));
        done += step;
    }
    if (n & 1) {
        pending = true;
        low = data[n - 1];
    }
}

u16 checksum_words::folded() const { return fold(sum + (pending ? low : 0)); }

u32 checksum_from_words(const checksum_words& words, u32 stored)
{
    return finish(words.folded(), stored, words.length);
}

u16 word_sum16(const u16* data, u32 size)
{
    if (!data) return 0;
    return fold(add_words(0, reinterpret_cast<const u8*>(data), size));
}

bool pe_image_checksum_buffer(const void* data, u32 size, u32* checksum)
{
    if (!data || !checksum || size == 0) return false;
    u16 s = word_sum16(static_cast<const u16*>(data), size);
    *checksum = finish(s, *checksum, size);
    return true;
}

bool pe_image_checksum(int fd, u32* out)
{
    if (fd == -1) return false;
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end <= 0) return false;
    return checksum_by_chunks(read_fd, &fd, static_cast<u64>(end), out);
}

bool pe_image_checksum_file(uni::fileio& file, u32* out)
{
    if (!file.is_open()) return false;
    return checksum_by_chunks(read_handle, &file, file.size(), out);
}

bool pe_image_checksum_fd_whole(int fd, u32* out)
{
    if (fd == -1) return false;
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end <= 0 || static_cast<u64>(end) > 0xFFFFFFFFull) return false;
    std::vector<u8> bytes;
    try {
        bytes.resize(static_cast<size_t>(end));
    } catch (...) {
        return false;
    }
    if (!read_fd(&fd, 0, bytes.data(), static_cast<u32>(end))) return false;
    return checksum_whole(bytes.data(), bytes.size(), out);
}

bool pe_image_checksum_mapped(void* image, u32 size, u32* out, bool write_back)
{
    if (!image || !out || size == 0) return false;
    u8* bytes = static_cast<u8*>(image);
    bin::le_reader r(bytes, size);
    if (r.u16_or(0) != 0x5A4D) return false;
    u32 lfanew = 0;
    if (!r.u32_at(0x3C, lfanew) || r.u32_or(lfanew) != 0x00004550 || !r.has(lfanew, 4)) return false;
    u32 c = 0;
    u64 field = static_cast<u64>(lfanew) + offset_of_checksum;
    r.u32_at(field, c);
    u32 checksum = c;
    if (!pe_image_checksum_buffer(bytes, size, &checksum)) return false;
    if (write_back && r.has(field, 4)) {
        for (int i = 0; i < 4; ++i) bytes[field + i] = static_cast<u8>(checksum >> (8 * i));
    }
    *out = checksum;
    return true;
}

bool pe_image_checksum_stream(std::istream& in, u32* out)
{
    std::vector<u8> bytes;
    if (!stream_bytes(in, 0xFFFFFFFFull, bytes)) return false;
    return checksum_whole(bytes.data(), bytes.size(), out);
}

bool pe_image_checksum_path(const char* path, u32* out)
{
    if (!path) return false;
    uni::fileio file(std::string(path), false, false);
    if (!file.is_open()) return false;
    u64 size = file.size();
    if (size == 0 || size > 268435456ull) return false;
    std::vector<u8> bytes;
    if (!file.read_vector(bytes, size, 0) || bytes.size() != size) return false;
    return checksum_whole(bytes.data(), bytes.size(), out);
}

u32 dword_sum(const u32* data, u32 size)
{
    if (!data || size < 4) return 0;
    bin::le_reader r(data, size);
    u64 sum = 0;
    for (u64 off = 0; off + 4 <= size; off += 4) {
        sum += r.u32_or(off);
        sum = fold32(sum);
    }
    return static_cast<u32>(sum);
}

bool dword_sum_checksum(const u32* data, u32 size, u32* inout)
{
    if (!inout) return false;
    u32 d = dword_sum(data, size);
    u32 v = (d & 0xFFFF) + (d >> 22);
    u32 c = *inout;
    *inout = ((v >> 16) + v - ((c >> 16) + c)) & 0xFFFF;
    return true;
}

// ---- image operations ----

bool PE_FILE_UTIL::compute_checksum(u32* out)
{
    if (!valid || !out) return false;
    if (in_memory) return checksum_whole(bytes.data(), bytes.size(), out);
    if (!file.is_open() && !open(true)) return false;
    bool ok = false;
    if (whole_file.checksum_known && whole_file.words.length != 0) {
        // The words were summed by the one read of the whole file; only the stored value is read here.
        u32 c = 0;
        ok = stored_checksum(read_handle, &file, c);
        if (ok) *out = checksum_from_words(whole_file.words, c);
    } else {
        ok = pe_image_checksum_file(file, out);
    }
    close();
    return ok;
}

bool PE_FILE_UTIL::WriteChecksum(u32 value)
{
    if (!valid) return false;
    if (is64)
        optional_header64.CheckSum = value;
    else
        optional_header32.CheckSum = value;
    // Only the CheckSum field goes back: a short optional header would otherwise be overwritten
    // past its end with the zeroed directories of the in-memory copy.
    u8 field[4];
    for (int i = 0; i < 4; ++i) field[i] = static_cast<u8>(value >> (8 * i));
    u64 at = static_cast<u64>(static_cast<u32>(dos_header.e_lfanew)) + offset_of_checksum;
    // The reader's handle is read-only; reopen it for update in place (never truncating) for this write.
    if (!in_memory && file.is_open() && !file.write_mode) close();
    bool ok = at <= 0xFFFFFFFFull && !in_memory && open(false) && FILE_STATS::write(field, 4, static_cast<u32>(at));
    if (!ok) std::fprintf(stderr, "PE_FILE_UTIL::WriteChecksum: prob calling FILE_STATS::write\n");
    return ok;
}

bool PE_FILE_UTIL::compute_and_write_checksum()
{
    u32 value = 0;
    if (!compute_checksum(&value)) {
        std::fprintf(stderr, "PE_FILE_UTIL::compute_and_write_checksum: prob calling compute_checksum\n");
        return false;
    }
    if (!WriteChecksum(value)) {
        std::fprintf(stderr, "PE_FILE_UTIL::compute_and_write_checksum: prob calling WriteChecksum\n");
        return false;
    }
    return true;
}
