// The opened file under every image reader: handle control, checked reads, statistics, walks, searches, writes.
#include "image/file_stats_base.h"

#include "base/le_reader.h"
#include "nv/nv_time_convert.h"
#include "nv/unicode.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <memory>
#include <new>
#include <sstream>
#include <sys/stat.h>

namespace {

// Buffer size of the word_sum walk.
const u32 stats_buffer_size = 4096;
// Whole-file statistics read this much at a time: fewer system calls, and still a small fixed buffer.
const u32 stats_read_size = 0x10000;

// A failed conversion yields 0, which the get_*_time methods report as no time.
u64 filetime_of(i64 unix_seconds)
{
    u64 ft = 0;
    if (!nv::unix_to_filetime(unix_seconds, &ft)) return 0;
    return ft;
}

}  // namespace

// ---- construction ----

void FILE_STATS::reset_fields()
{
    // Resets the inherited STATS part as well as this class's fields; each constructor calls it
    // first.
    STATS::clear();
    size = 0;
    opened = false;
    stats_valid = false;
    in_memory = false;
    bytes.clear();
    create_time = access_time = modify_time = 0;
    gid = uid = mode = 0;
}

void FILE_STATS::open_path(const std::string& p, bool with_stats, bool close_after_open)
{
    reset_fields();
    path = p;
    // Times, ids and mode come from stat even when the open below fails, in which case opened
    // stays false.
    load_stat_info(utf8_to_wide(path));
    if (!open(true)) return;
    opened = true;
    refresh_size();
    // Without statistics the handle stays open whatever close_after_open says; with them the
    // handle is rewound after the whole-file pass and only then closed on request.
    if (!with_stats) return;
    stats_valid = compute_file_stats();
    rewind();
    if (close_after_open) close();
}

FILE_STATS::FILE_STATS(const std::string& p, bool close_after_open)
{
    open_path(p, true, close_after_open);
}

FILE_STATS::FILE_STATS(const std::string& p)
{
    open_path(p, false, false);
}

// A vector over 4 GiB is passed as length 0, which the pointer constructor treats as empty.
FILE_STATS::FILE_STATS(const std::vector<u8>& data) : FILE_STATS(data.data(), data.size() <= 0xFFFFFFFFull ? static_cast<u32>(data.size()) : 0)
{
}

FILE_STATS::FILE_STATS(const u8* data, u32 length)
{
    reset_fields();
    // Null or empty input, or a failed copy, leaves an unopened object with size 0.
    if (!data || length == 0) return;
    try {
        bytes.assign(data, data + length);
    } catch (...) {
        bytes.clear();
        return;
    }
    size = length;
    opened = true;
    in_memory = true;
}

FILE_STATS::FILE_STATS(const FILE_STATS& rhs) : STATS()
{
    reset_fields();
    copy_from(rhs);
}

FILE_STATS& FILE_STATS::operator=(const FILE_STATS& rhs)
{
    copy_from(rhs);
    return *this;
}

// Copies the path, size, open flag, mean, deviation, variance and times only; the held bytes, the
// memory flag, stats_valid and the ids keep their own values (reset ones for the copy
// constructor), and no handle is carried over, so a copy of a file reads again through its path.
void FILE_STATS::copy_from(const FILE_STATS& rhs)
{
    if (this == &rhs) return;
    file.close();
    path = rhs.path;
    size = rhs.size;
    opened = rhs.opened;
    mean = rhs.mean;
    stddev = rhs.stddev;
    variance = rhs.variance;
    create_time = rhs.create_time;
    access_time = rhs.access_time;
    modify_time = rhs.modify_time;
}

FILE_STATS::~FILE_STATS()
{
    file.close();
}

// Unlike reset_fields it keeps the path and the handle and does not call STATS::clear.
void FILE_STATS::clear()
{
    size = 0;
    mean = stddev = variance = 0.0;
    opened = false;
    stats_valid = false;
    create_time = access_time = modify_time = 0;
    gid = uid = mode = 0;
    in_memory = false;
    bytes.clear();
}

// ---- queries ----

u64 FILE_STATS::file_size() const
{
    // Reports 0 once a file's handle is closed, though size keeps its value; range_readable and
    // the reads go by size itself.
    return (in_memory || file.is_open()) ? size : 0;
}

bool FILE_STATS::get_create_time(u64* out) const
{
    // out may be null; a time of 0 means the stat call or its conversion gave none.
    if (out) *out = create_time;
    return create_time != 0;
}

bool FILE_STATS::get_access_time(u64* out) const
{
    if (out) *out = access_time;
    return access_time != 0;
}

bool FILE_STATS::get_modify_time(u64* out) const
{
    if (out) *out = modify_time;
    return modify_time != 0;
}

// Each is 0 unless compute_file_stats succeeded on an opened object.
double FILE_STATS::get_mean() const { return opened && stats_valid ? mean : 0.0; }
double FILE_STATS::get_stddev() const { return opened && stats_valid ? stddev : 0.0; }
double FILE_STATS::get_variance() const { return opened && stats_valid ? variance : 0.0; }

bool FILE_STATS::load_stat_info(const std::wstring& wpath)
{
    struct stat st;
    // Ids and mode are cut to 16 bits.
    if (!uni::stat_path(st, wpath)) return false;
    gid = static_cast<u16>(st.st_gid);
    uid = static_cast<u16>(st.st_uid);
    mode = static_cast<u16>(st.st_mode);
    create_time = filetime_of(static_cast<i64>(st.st_ctime));
    access_time = filetime_of(static_cast<i64>(st.st_atime));
    modify_time = filetime_of(static_cast<i64>(st.st_mtime));
    return true;
}

// ---- handle control ----

bool FILE_STATS::open(bool read_only)
{
    // A memory-mode object has an empty path and never opens. An already open handle is kept as it
    // is, so asking for write access after a read-only open keeps the read-only handle.
    if (path.empty()) return false;
    if (file.is_open()) return true;
    // Opening for writing never truncates: this handle updates the examined file in place at most.
    return file.open(path, !read_only, true, false) && file.is_open();
}

bool FILE_STATS::rewind()
{
    if (!file.is_open()) return false;
    file.seek(0);
    return true;
}

bool FILE_STATS::refresh_size()
{
    if (!file.is_open()) return false;
    size = file.size();
    return true;
}

bool FILE_STATS::close()
{
    file.close();
    return true;
}

// ---- reading ----

bool FILE_STATS::range_readable(u64 offset, u64 n) const
{
    // Checks against the recorded size, not the live file length.
    return opened && bin::range_ok(size, offset, n);
}

bool FILE_STATS::ensure_open()
{
    if (in_memory) return true;
    if (file.is_open()) return true;
    return open(true);
}

bool FILE_STATS::raw_read(void* buffer, u32 n, u64 offset)
{
    // Memory mode reads from the held copy; a file read shorter than n fails.
    if (in_memory) {
        bin::le_reader r(bytes);
        return r.bytes_at(offset, buffer, n);
    }
    u32 got = n;
    return file.read_at(buffer, &got, offset) && got == n;
}

bool FILE_STATS::read_at(void* buffer, u32 n, u64 offset, bool keep_open)
{
    if (!buffer || n == 0 || !range_readable(offset, n)) return false;
    if (!ensure_open()) return false;
    if (!raw_read(buffer, n, offset)) return false;
    // Without keep_open the handle is closed, and ensure_open reopens it read-only on the next
    // read.
    if (!keep_open && !in_memory) close();
    return true;
}

bool FILE_STATS::read(std::vector<u8>& out, u32 n, u64 offset, bool keep_open)
{
    // The range is checked before sizing the buffer so a count taken from a file cannot force an allocation.
    if (n == 0 || !range_readable(offset, n)) return false;
    // An existing buffer of the right size is reused; the read overwrites it.
    if (out.size() != n) {
        try {
            out.resize(n);
        } catch (...) {
            return false;
        }
    }
    return read_at(out.data(), n, offset, keep_open);
}

bool FILE_STATS::read_byte(u8* out, u64 offset, bool keep_open)
{
    if (!out || offset >= size) return false;
    return read_at(out, 1, offset, keep_open);
}

bool FILE_STATS::read_to_stream(std::ostream& out, u32 n, u64 offset, bool keep_open)
{
    if (n == 0 || !range_readable(offset, n)) return false;
    std::vector<u8> buffer;
    if (!read(buffer, n, offset, keep_open)) return false;
    // The whole range is buffered before it is written out.
    out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    return true;
}

// ---- statistics ----

bool FILE_STATS::compute_stats(u64 offset, u32 n, STATS& out)
{
    if (n == 0 || !range_readable(offset, n)) return false;
    // Memory mode keeps no handle and has no statistics, as the empty path cannot be reopened.
    if (in_memory) return false;
    if (!file.is_open() && !open(true)) return false;
    out.clear();
    // Example: n = 0x30000 is read in three windows of 0x10000, while n = 100 allocates only 100
    // bytes.
    const u32 window = std::min(n, stats_read_size);
    std::unique_ptr<u8[]> buffer(new (std::nothrow) u8[window]);
    if (!buffer) return false;
    double s1 = 0.0, s2 = 0.0;
    u64 pos = offset;
    u64 remaining = n;
    while (remaining && file.is_open()) {
        u32 k = static_cast<u32>(std::min<u64>(remaining, window));
        u32 got = k;
        // A failed read ends the loop, but the statistics are still finished and true is returned.
        if (!file.read_at(buffer.get(), &got, pos)) break;
        if (got > k) got = k;
        nv::tally_bytes(out.histogram, buffer.get(), got, s1, s2);
        // A short read means the file shrank under us: count only what was really read.
        if (got < k) break;
        pos += k;
        remaining -= k;
    }
    nv::finish_stats(out, s1, s2, static_cast<double>(n));
    // Leaves the handle open and positioned at 0.
    rewind();
    return true;
}

const char* FILE_STATS::classify_gap(u64 offset, u64 n)
{
    // Gaps above gap_tested_max and gaps up to gap_untested_max are labelled without measuring;
    // between them the bytes are measured, and in memory mode, where compute_stats fails, the
    // result is plain "gap".
    if (n > gap_tested_max) return "gap [too large for analysis]";
    if (n <= gap_untested_max) return "gap";
    STATS st;
    return compute_stats(offset, static_cast<u32>(n), st) && st.is_random() ? "gap [entropy high]" : "gap";
}

bool FILE_STATS::compute_file_stats()
{
    if (!rewind() || size == 0) return false;
    // Region lengths are 32-bit; a larger file is refused rather than measured by its low bits.
    if (size > 0xFFFFFFFFull) return false;
    STATS tmp;
    if (!compute_stats(0, static_cast<u32>(size), tmp)) return false;
    // Only the STATS part of this object is replaced.
    static_cast<STATS&>(*this) = tmp;
    return true;
}

// ---- walking ----

bool FILE_STATS::walk_chunks(file_chunk_callback callback, void* context, i32 chunk_size, u32 overlap)
{
    if (!opened || !callback) return false;
    u64 total = size;
    if (in_memory) {
        // Memory mode hands the whole held copy over in one call with overlap 0 at offset 0,
        // whatever chunk_size says.
        callback(this, context, bytes.data(), static_cast<u32>(total), 0, 0);
        return true;
    }
    if (chunk_size <= 0) return false;
    u64 chunk = static_cast<u64>(chunk_size);
    if (total < chunk) {
        chunk = total;
        overlap = 0;
    }
    // Sized after the cut to the file: a small file never costs a whole window of memory.
    std::unique_ptr<u8[]> buffer(new (std::nothrow) u8[chunk]);
    if (!buffer) return false;
    u64 off = 0;
    do {
        // A failed read ends the walk, which still reports true.
        if (!read_at(buffer.get(), static_cast<u32>(chunk), off, true)) break;
        // Example: total 10000, chunk 4096, overlap 96 give calls at 0 and 4000 of 4096 bytes, at
        // 8000 of 2000 bytes, then at 9904 of the last 96 bytes, where the overlap is dropped
        // because it is not below the chunk.
        if (overlap >= chunk) overlap = 0;
        callback(this, context, buffer.get(), static_cast<u32>(chunk), overlap, off);
        off = off + chunk - overlap;
        if (off + chunk > total) chunk = total - off;
    } while (off < total && chunk > 0);
    return true;
}

// ---- searching ----

namespace {

// Reads up to `want` bytes at `offset` from either the held copy or the handle; returns the count read.
u32 read_some(FILE_STATS& fs, u8* buffer, u32 want, u64 offset)
{
    // Reads are clipped to the recorded size; for a file the count really read is returned.
    if (offset >= fs.size) return 0;
    u64 avail = fs.size - offset;
    u32 n = static_cast<u32>(std::min<u64>(want, avail));
    if (fs.in_memory) {
        if (!bin::range_ok(fs.bytes.size(), offset, n)) return 0;
        std::memcpy(buffer, fs.bytes.data() + offset, n);
        return n;
    }
    u32 got = n;
    if (!fs.file.read_at(buffer, &got, offset)) return 0;
    return got > n ? n : got;
}

bool find_in_range(FILE_STATS& fs, const std::vector<u8>& pattern, u32* offset, u64 start, u64 end)
{
    if (!fs.opened || pattern.empty()) return false;
    if (start > fs.size || end > fs.size) return false;
    // An end below start searches from 0 instead: start 50 with end 20 searches 0 to 20.
    if (end < start) start = 0;
    if (!fs.in_memory && !fs.file.is_open() && !fs.open(true)) return false;

    bool found = false;
    u64 range = end - start;
    // Windows of up to 4096 bytes step forward by the window minus the pattern length, so a match
    // lying across a window edge is still seen in the next window.
    u64 window = std::min<u64>(range, 4096);
    u64 plen = pattern.size();
    std::vector<u8> buffer(static_cast<size_t>(window));
    for (u64 p = start; window > 0;) {
        u32 got = read_some(fs, buffer.data(), static_cast<u32>(window), p);
        if (got == 0) break;
        auto it = std::search(buffer.begin(), buffer.begin() + got, pattern.begin(), pattern.end());
        if (it != buffer.begin() + got) {
            u64 at = p + static_cast<u64>(it - buffer.begin());
            // The first match ends the search; one at or after end, which can be read because
            // reads go up to size, or one above 4 GiB counts as not found.
            if (at < end && at <= 0xFFFFFFFFull) {
                if (offset) *offset = static_cast<u32>(at);
                found = true;
            }
            break;
        }
        // No progress is possible when the window cannot hold more than the pattern.
        if (window <= plen || p + window >= end) break;
        p += window - plen;
    }
    // The handle is closed afterwards even if it was open on entry.
    if (!fs.in_memory) fs.close();
    return found;
}

}  // namespace

bool FILE_STATS::find_bytes(const std::vector<u8>& pattern, u32* offset, i32 start, i32 end)
{
    if (start < 0) return false;
    // A negative end means the end of the file.
    u64 e = end < 0 ? size : static_cast<u64>(end);
    return find_in_range(*this, pattern, offset, static_cast<u64>(start), e);
}

bool FILE_STATS::find_bytes(const std::vector<u8>& pattern, u32* offset, i32 start)
{
    return find_bytes(pattern, offset, start, -1);
}

bool FILE_STATS::find_pattern(const std::vector<pattern_byte>& pattern, u32* offset)
{
    if (!offset) return false;
    // Literal runs, with an empty run standing for each wild byte.
    std::vector<std::vector<u8>> runs;
    std::vector<u8> current;
    for (const pattern_byte& pb : pattern) {
        if (pb.wild) {
            if (!current.empty()) runs.push_back(current);
            current.clear();
            runs.push_back(std::vector<u8>());
        } else {
            current.push_back(pb.byte);
        }
    }
    if (!current.empty()) runs.push_back(current);

    *offset = 0;
    std::vector<pattern_match> candidates;
    bool seeded = false;
    u64 pending_wild = 0;
    for (const std::vector<u8>& run : runs) {
        // Wild bytes are only counted and are used up as a distance by the next literal run; those
        // before the first run are dropped when it seeds.
        if (run.empty()) {
            ++pending_wild;
            continue;
        }
        if (!seeded) {
            u64 from = *offset;
            u32 hit = 0;
            while (from < size && find_in_range(*this, run, &hit, from, size)) {
                pattern_match m;
                m.address = hit;
                m.offset = static_cast<u32>(run.size());
                candidates.push_back(m);
                // The next search starts after this hit, so overlapping occurrences are not
                // seeded: AA in AAAA gives 0 and 2 only.
                from = static_cast<u64>(hit) + run.size();
            }
            if (candidates.empty()) return false;
            seeded = true;
        } else {
            std::vector<pattern_match> kept;
            for (size_t i = 0; i < candidates.size(); ++i) {
                const pattern_match& c = candidates[i];
                // A candidate's next run is searched only up to the next candidate's address.
                u64 limit = i + 1 < candidates.size() ? candidates[i + 1].address : size;
                u32 hit = 0;
                u64 want = static_cast<u64>(c.address) + c.offset + pending_wild;
                if (find_in_range(*this, run, &hit, c.address, limit) && hit == want) {
                    pattern_match m = c;
                    // offset grows to the length matched so far, the wild bytes included.
                    m.offset = static_cast<u32>(c.offset + pending_wild + run.size());
                    kept.push_back(m);
                }
            }
            candidates.swap(kept);
        }
        pending_wild = 0;
    }
    if (candidates.empty()) return false;
    *offset = candidates.front().address;
    return true;
}

u32 FILE_STATS::word_sum()
{
    // Returns 0 unless statistics were computed, so a memory-mode object, which never gets them,
    // gives 0.
    if (!opened || !stats_valid) return 0;
    if (!ensure_open()) return 0;
    u64 sum = 0;
    std::vector<u8> buffer(stats_buffer_size);
    for (u64 off = 0; off < size;) {
        u32 got = read_some(*this, buffer.data(), stats_buffer_size, off);
        if (got == 0) break;
        // A trailing partial word is zero-padded.
        for (u32 i = 0; i < got; i += 4) {
            u32 w = 0;
            // Sums little-endian 32-bit words with the carry folded back in: 0xFFFFFFFF + 2 gives
            // 0x100000001, which folds to 2; a trailing 01 02 counts as 0x0201.
            for (u32 j = 0; j < 4 && i + j < got; ++j) w |= static_cast<u32>(buffer[i + j]) << (8 * j);
            sum += w;
            sum = (sum & 0xFFFFFFFFull) + (sum >> 32);
        }
        off += got;
        // After a partial word the next read would be misaligned, so the sum stops there.
        if (got % 4) break;
    }
    close();
    return static_cast<u32>(sum);
}

// ---- writing ----

bool FILE_STATS::write_ready(u64 offset, u64 n)
{
    // Writes need the handle already open, never touch memory mode and stay inside the recorded
    // size, so the file never grows.
    return opened && !in_memory && file.is_open() && bin::range_ok(size, offset, n);
}

bool FILE_STATS::write(const u8* data, u32 n, u32 offset)
{
    if (!data || !write_ready(offset, n)) return false;
    bool ok = file.write_at(data, n, offset);
    // Every write closes the handle afterwards; a second write needs it reopened first.
    close();
    return ok;
}

bool FILE_STATS::write(const std::vector<u8>& data, u32 offset)
{
    if (!write_ready(offset, data.size())) return false;
    bool ok = true;
    // Writes byte by byte and stops at the first failure; earlier bytes stay written.
    for (size_t i = 0; i < data.size() && ok; ++i) ok = file.write_at(&data[i], 1, static_cast<i64>(offset) + static_cast<i64>(i));
    close();
    return ok;
}

bool FILE_STATS::write(std::istream& in, u32 n, u32 offset)
{
    if (!write_ready(offset, n)) return false;
    std::vector<u8> buffer;
    try {
        buffer.assign(n, 0);
    } catch (...) {
        close();
        return false;
    }
    // A short stream read leaves the rest of the buffer zero, and all n bytes are still written.
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(n));
    bool ok = file.write_at(buffer.data(), n, offset);
    close();
    return ok;
}

bool FILE_STATS::write_byte(const u8* data, u32 offset)
{
    if (!data || offset >= size) return false;
    return write(data, 1, offset);
}

// ---- dumps ----

std::ostream& operator<<(std::ostream& out, const std::vector<std::vector<u8>>& v)
{
    // Prints sixteen bytes per line and a newline after each vector; the stream is left in hex
    // with fill '0'.
    out << std::hex << std::setfill('0');
    for (const std::vector<u8>& bv : v) {
        for (size_t i = 0; i < bv.size(); ++i) {
            out << std::setw(2) << static_cast<unsigned>(bv[i]) << ' ';
            if ((i + 1) % 16 == 0) out << '\n';
        }
        out << '\n';
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const std::vector<pattern_match>& v)
{
    for (const pattern_match& m : v) {
        out << std::dec << "address: " << m.address << '\n';
        out << "offset : " << m.offset << '\n';
        out << "dead?  : " << m.dead << '\n' << '\n';
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const std::vector<UINT32_PAIR>& v)
{
    for (const UINT32_PAIR& p : v) {
        out << std::hex << "address: 0x" << p.offset << '\n';
        out << "size : 0x" << p.size << '\n' << '\n';
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const std::vector<pattern_byte>& v)
{
    out << std::setfill(' ') << std::setw(8) << "byte" << std::setw(8) << "wild" << std::setw(8) << "dummy" << '\n';
    out << std::setw(8) << "----" << std::setw(8) << "----" << std::setw(8) << "-----" << '\n';
    out << std::boolalpha;
    for (const pattern_byte& pb : v) {
        std::ostringstream hexbyte;
        hexbyte << "0x" << std::hex << std::setfill('0') << std::setw(2) << static_cast<unsigned>(pb.byte);
        std::ostringstream dummy;
        dummy << std::hex << pb.dummy;
        out << std::setfill(' ') << std::setw(8) << hexbyte.str() << std::setw(8) << pb.wild << std::setw(8)
            << dummy.str() << '\n';
    }
    return out;
}
