// The file handle: a POSIX descriptor (or an in-memory image) with 64-bit sizes and offsets and checked reads.
#include "uni/fileio.h"

#include "host/platform.h"

#include "nv/nv_number.h"
#include "nv/nv_path.h"
#include "uni/output_stream.h"
#include "nv/unicode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <type_traits>
#include <unistd.h>


namespace uni {

namespace {

// Caps each read(2) in read_range and each write(2) in write_fully, so one step never asks for
// more than this: a 600 MiB range goes in steps of 256, 256 and 88 MiB, fewer when a call returns
// short.
const u64 kMaxTransfer = 0x10000000;  // largest single read of a range: 256 MiB

// Size of a device that cannot seek to its end; 0 when the device will not say.
u64 device_size(int fd)
{
    // host::block_device_size fills bytes only on success; any failure yields 0, so callers cannot
    // tell a failed query from an empty device.
    u64 bytes = 0;
    return host::block_device_size(fd, bytes) ? bytes : 0;
}

// Retries only a read that failed with EINTR; a short count, 0 at end of file, or -1 with any
// other errno goes straight back to the caller.
ssize_t read_retry(int fd, void* buffer, size_t count)
{
    ssize_t n;
    do {
        n = ::read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

// Offsets arrive as u64 but lseek takes the signed off_t, so values above INT64_MAX are refused
// before the cast instead of turning negative.
bool fits_off_t(u64 v) { return v <= static_cast<u64>(INT64_MAX); }

}  // namespace

// reset() puts every field in its closed state: descriptor -1, no image, no output stream, memory
// mode off.
fileio::fileio() : output(nullptr) { reset(); }

// A failed open goes through close(), which also resets, so is_open() is false afterwards; the
// constructor has no other way to report failure. open_ex gets truncate true, so a writable handle
// built here empties an existing file or creates a missing one.
fileio::fileio(const std::string& p, bool write, bool text_flag, bool reserved) : output(nullptr)
{
    reset();
    text_mode = text_flag;
    if (!open_ex(p, write, text_flag, true, reserved)) {
        close();
        return;
    }
    file_size = size();
}

fileio::fileio(const std::wstring& p, bool write, bool text_flag, bool reserved) : output(nullptr)
{
    reset();
    text_mode = text_flag;
    // open() takes the wide path by non-const reference and strips trailing separators from it, so
    // a copy keeps the caller's string unchanged.
    std::wstring name = p;
    if (!open_ex(name, write, text_flag, true, reserved)) {
        close();
        return;
    }
    file_size = size();
}

// close() and reset() only clear() the path and image; shrink_to_fit and the swap are what give
// their storage back.
fileio::~fileio()
{
    close();
    path.shrink_to_fit();
    std::vector<u8>().swap(image);
}

// Closes nothing and frees nothing: call it on a fresh object or after close() has released the
// descriptor and the output stream, as close() itself does.
void fileio::reset()
{
    fd = -1;
    file_size = 0;
    write_mode = false;
    opened = false;
    text_mode = false;
    path.clear();
    image.clear();
    in_memory = false;
    mem_pos = 0;
    output = nullptr;
}

// A name that path_to_wide cannot convert fails before any state changes, so an already open
// descriptor stays open.
bool fileio::open(const std::string& p, bool write, bool text_flag, bool truncate_file)
{
    std::wstring name;
    if (!path_to_wide(name, p)) return false;
    return open(name, write, text_flag, truncate_file);
}

bool fileio::open(std::wstring& p, bool write, bool text_flag, bool truncate_file)
{
    // A handle in memory mode refuses to open a file over its image. An open descriptor is closed
    // first, which also flushes and deletes the output stream.
    if (p.empty() || in_memory) return false;
    strip_trailing_separators_w(p);
    if (fd != -1) close();

    text_mode = text_flag;
    write_mode = write;
    path = p;

    // The modes matter only when O_CREAT is given, that is, write with truncate, and the process
    // mask can clear further bits; a write open without truncate needs the file to exist.
    int flags = O_RDONLY;
    int perms = 0404;
    if (write) {
        flags = truncate_file ? (O_RDWR | O_CREAT | O_TRUNC) : O_RDWR;
        perms = 0606;
    }
    // open_descriptor adds O_NONBLOCK and O_CLOEXEC and rejects FIFOs, sockets and folders,
    // returning -1 for them as for any failure.
    fd = open_descriptor(p, flags, perms);
    if (fd == -1) return false;
    opened = true;
    // The cached size bounds read, read_at and read_range, so bytes a writer adds after this point
    // stay unseen until refresh_size().
    file_size = size();
    return true;
}

// The trailing flag is ignored; open_ex differs from open in nothing else.
bool fileio::open_ex(const std::string& p, bool write, bool text_flag, bool truncate_file, bool)
{
    return open(p, write, text_flag, truncate_file);
}

bool fileio::open_ex(std::wstring& p, bool write, bool text_flag, bool truncate_file, bool)
{
    return open(p, write, text_flag, truncate_file);
}

// Memory mode counts as open without any descriptor; a descriptor counts only after open() has set
// opened.
bool fileio::is_open() const { return in_memory || (fd != -1 && opened); }

bool fileio::is_valid() const { return is_open(); }

// Returns the size cached at open or at the last write, append, truncate or refresh, not a fresh
// measurement.
u64 fileio::stored_size() const { return is_open() ? file_size : 0; }

bool fileio::close()
{
    bool ok = true;
    if (output) {
        // The stream's own flush writes nothing; the buffer's flush hands over what is pending while the
        // descriptor is still open. A stream that went bad earlier has already dropped output.
        output->flush();
        if (output->bad() || output->buf.flush() != 0) ok = false;
        delete output;
        output = nullptr;
    }
    // Memory mode drops the image's bytes but keeps its capacity; only the destructor releases
    // that.
    if (in_memory) {
        image.clear();
        mem_pos = 0;
        file_size = 0;
    } else if (fd != -1) {
        // A close error fails the call only for a writable handle, where it can mean written data
        // was not stored; for a read handle it is ignored.
        if (::close(fd) != 0 && write_mode) ok = false;
    }
    reset();
    return ok;
}

fileio_output* fileio::create_output()
{
    // One stream per handle: later calls return the same one. The handle owns it and close()
    // deletes it.
    if (output) return output;
    if (!is_open()) return nullptr;
    // A failed allocation yields null instead of letting the exception escape.
    try {
        output = new fileio_output(this, 0x40000);
    } catch (...) {
        output = nullptr;
    }
    return output;
}

// Calls only the stream's own flush, which as close() notes does not hand pending bytes to the
// descriptor, and returns -1 in every case, so the result says nothing about success.
int fileio::flush()
{
    if (output) output->flush();
    return -1;
}

u64 fileio::size()
{
    if (!is_open()) return 0;
    if (in_memory) return image.size();
    // Measures by seeking to the end and back, so size() can be called between reads without
    // moving the read position.
    const off_t here = lseek(fd, 0, SEEK_CUR);
    off_t end = lseek(fd, 0, SEEK_END);
    u64 result;
    // An end of 0 or a failed seek is treated as a device that reports no length this way and is
    // asked through device_size; an empty regular file takes this path too and gets 0 whenever
    // that query fails.
    if (end == 0 || end == -1)
        result = device_size(fd);
    else
        result = static_cast<u64>(end);
    if (here != -1) lseek(fd, here, SEEK_SET);
    return result;
}

bool fileio::list_alternate_streams(std::vector<std::string>& out) const
{
    // Builds the stream name from the stored path, so it names the file this handle was opened on,
    // even if the file has since been renamed.
    if (!is_open() || path.empty()) return false;
    std::string name;
    if (!path_to_utf8(name, path)) return false;
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
    name += ":Zone.Identifier";
    struct ::stat st;
    if (::stat(name.c_str(), &st) == 0) out.push_back(name);
    // True whenever out holds any name, including names it already held on entry.
    return !out.empty();
}

u64 fileio::refresh_size()
{
    file_size = size();
    return file_size;
}

u64 fileio::tell()
{
    if (!is_open()) return 0;
    if (in_memory) return mem_pos;
    const off_t pos = lseek(fd, 0, SEEK_CUR);
    // A failed lseek reads as 0, the same as the start of the file.
    return pos < 0 ? 0 : static_cast<u64>(pos);
}

i64 fileio::seek(i64 offset)
{
    if (!is_open()) return -1;
    if (in_memory) {
        // The valid range includes image.size() itself, so a seek to the very end succeeds. File
        // mode hands back lseek's result: the new position, or -1, and may go past the end.
        if (offset < 0 || static_cast<u64>(offset) > image.size()) return -1;
        mem_pos = static_cast<u64>(offset);
        return offset;
    }
    return lseek(fd, offset, SEEK_SET);
}

i64 fileio::seek_cur(i64 offset)
{
    if (!is_open()) return -1;
    if (in_memory) {
        if (offset < 0) {
            // The magnitude is taken as -(offset + 1) + 1 so that INT64_MIN never overflows on
            // negation: -5 gives 4 + 1 = 5. In memory mode the offset passed in is returned,
            // whereas file mode returns lseek's new absolute position.
            if (static_cast<u64>(-(offset + 1)) + 1 > mem_pos) return -1;
            mem_pos -= static_cast<u64>(-(offset + 1)) + 1;
            return offset;
        }
        // Checked against file_size in two comparisons so mem_pos + offset never overflows: with
        // file_size 100 and mem_pos 90, offset 20 fails since 90 > 80.
        if (static_cast<u64>(offset) > file_size || mem_pos > file_size - static_cast<u64>(offset)) return -1;
        mem_pos += static_cast<u64>(offset);
        return offset;
    }
    return lseek(fd, offset, SEEK_CUR);
}

// count is a distance back from the end, negative treated as 0 and clamped at the start: size 100
// with count 30 gives 70, with count 150 gives 0. The target is then set absolutely with SEEK_SET.
i64 fileio::seek_end(i64 count)
{
    if (!is_open()) return -1;
    const u64 total = size();
    const u64 back = count < 0 ? 0 : static_cast<u64>(count);
    const u64 target = back >= total ? 0 : total - back;
    if (in_memory) {
        mem_pos = target;
        return static_cast<i64>(mem_pos);
    }
    if (!fits_off_t(target)) return -1;
    return lseek(fd, static_cast<off_t>(target), SEEK_SET);
}

// Memory mode zero-fills any growth and rewinds to 0; file mode leaves the position where it was.
// A failure leaves file_size unchanged and is not reported.
void fileio::truncate(i64 length)
{
    if (!is_open() || length < 0) return;
    if (in_memory) {
        try {
            image.resize(static_cast<size_t>(length), 0);
        } catch (...) {
            return;
        }
        mem_pos = 0;
        file_size = static_cast<u64>(length);
        return;
    }
    if (ftruncate(fd, length) == 0) file_size = static_cast<u64>(length);
}

bool fileio::chmod(const std::string& octal_mode)
{
    // Memory mode reports success and changes nothing.
    if (in_memory) return true;
    if (fd == -1) return false;
    u32 mode = 0;
    // The text is handed to parse_uint32_str behind an "O" prefix; its result is not checked, and
    // mode starts at 0.
    parse_uint32_str("O" + octal_mode, &mode);
    return fchmod(fd, static_cast<mode_t>(mode)) == 0;
}

bool fileio::read_at(void* buffer, u32* length, u64 offset)
{
    // An offset at or past the cached size fails even for a zero-length request; length is in/out,
    // the bytes asked for in, the bytes read out.
    if (!is_open() || !length || offset >= file_size) return false;
    // A null buffer is allowed only when nothing is requested.
    if (*length && !buffer) return false;
    const u64 avail = file_size - offset;
    if (in_memory) {
        if (offset >= image.size()) return false;
        // Bounded by both the cached size and the image, which write paths keep equal but truncate
        // can set apart on failure.
        u64 n = std::min<u64>(std::min<u64>(*length, avail), image.size() - offset);
        if (n) std::memcpy(buffer, image.data() + offset, static_cast<size_t>(n));
        *length = static_cast<u32>(n);
        return true;
    }
    if (!fits_off_t(offset) || lseek(fd, static_cast<off_t>(offset), SEEK_SET) == -1) return false;
    // A zero-length request still moves the descriptor to offset.
    if (*length == 0) return true;
    const u64 want = std::min<u64>(*length, avail);
    // One read call only: a short count still returns true, so callers needing every byte must
    // loop.
    const ssize_t n = read_retry(fd, buffer, static_cast<size_t>(want));
    if (n < 0) {
        *length = 0xFFFFFFFF;
        return false;
    }
    *length = static_cast<u32>(n);
    return true;
}

bool fileio::read_at64(void* buffer, u64* length, u64 offset)
{
    // Counts above 32 bits are refused rather than cut; on failure length becomes 0, not read_at's
    // all ones.
    if (!length || *length > 0xFFFFFFFFull) return false;
    u32 n = static_cast<u32>(*length);
    if (!read_at(buffer, &n, offset)) {
        *length = 0;
        return false;
    }
    *length = n;
    return true;
}

bool fileio::read(void* buffer, u32* length)
{
    if (!is_open() || !length) return false;
    if (*length == 0) return true;
    if (!buffer) return false;
    // Reads from the current position. In file mode the request is capped by the whole size, not
    // by what remains, so near the end the count the system returns decides.
    u64 want = std::min<u64>(*length, file_size);
    if (in_memory) {
        const u64 end = std::min<u64>(file_size, image.size());
        const u64 left = mem_pos < end ? end - mem_pos : 0;
        want = std::min(want, left);
        if (want) std::memcpy(buffer, image.data() + mem_pos, static_cast<size_t>(want));
        mem_pos += want;
        *length = static_cast<u32>(want);
        return true;
    }
    const ssize_t n = read_retry(fd, buffer, static_cast<size_t>(want));
    if (n < 0) {
        *length = 0xFFFFFFFF;
        return false;
    }
    *length = static_cast<u32>(n);
    return true;
}

template <typename Container>
bool fileio::read_range(Container& out, u64 count, u64 offset)
{
    if (!is_open() || offset >= file_size) return false;
    if (count == 0) return true;
    const u64 n = std::min(count, file_size - offset);
    // Counts are 32-bit: a larger range is refused rather than cut to its low bits.
    if (n > 0xFFFFFFFFull) return false;
    try {
        if (out.size() != n) out.resize(static_cast<size_t>(n));
    } catch (...) {
        return false;
    }
    // out is non-empty here: count is non-zero and offset is below file_size, so n is at least 1
    // and &out[0] is a valid address.
    auto* dst = reinterpret_cast<u8*>(&out[0]);
    if (in_memory) {
        const u64 have = offset < image.size() ? std::min<u64>(n, image.size() - offset) : 0;
        if (have) std::memcpy(dst, image.data() + offset, static_cast<size_t>(have));
        // out ends as long as the bytes actually copied, and the memory position moves past them;
        // file mode keeps no position of its own.
        out.resize(static_cast<size_t>(have));
        mem_pos = offset + have;
        return true;
    }
    if (!fits_off_t(offset) || lseek(fd, static_cast<off_t>(offset), SEEK_SET) == -1) return false;
    u64 done = 0;
    while (done < n) {
        const u64 step = std::min(n - done, kMaxTransfer);
        const ssize_t got = read_retry(fd, dst + done, static_cast<size_t>(step));
        // A file that shrank since it was measured ends the loop on its first empty read.
        if (got <= 0) break;
        done += static_cast<u64>(got);
    }
    if (done < n) out.resize(static_cast<size_t>(done));
    return true;
}

bool fileio::read_vector(std::vector<u8>& out, u64 count, u64 offset) { return read_range(out, count, offset); }

bool fileio::read_string(std::string& out, u64 count, u64 offset) { return read_range(out, count, offset); }

bool fileio::scan_chunks(scan_chunk_fn callback, void* context, u32 chunk, u32 overlap, u64 start)
{
    if (!is_open() || !callback) return false;
    const u64 total = size();
    // The window fits the chunk, or only the tail when fewer bytes remain: total 1000, start 900,
    // chunk 256 gives a 100-byte window. A zero size still allocates one byte so the pointer is
    // not null.
    const u32 window_size = start <= total && total - start < chunk ? static_cast<u32>(total - start) : chunk;
    // Not value-initialised: every byte handed on is read first.
    std::unique_ptr<u8[]> buffer(new (std::nothrow) u8[window_size ? window_size : 1]);
    if (!buffer) return false;
    return scan_chunks(callback, context, chunk, overlap, start, buffer.get(), window_size);
}

bool fileio::scan_chunks(scan_chunk_fn callback, void* context, u32 chunk, u32 overlap, u64 start, u8* window,
                         u32 window_size)
{
    if (!is_open() || !callback || !window) return false;
    const u64 total = size();
    // When less than one chunk remains, one window takes all of it and there is no next window to
    // share bytes with, so overlap is dropped.
    if (start <= total && total - start < chunk) {
        chunk = static_cast<u32>(total - start);
        overlap = 0;
    }

    u64 position = start;
    u32 request = chunk;
    for (;;) {
        // Only a file that grew since the window was sized asks for more than it holds.
        u32 n = std::min(request, window_size);
        if (!read_at(window, &n, position)) break;
        // Nothing came back although bytes were asked for: the file shrank under us.
        if (n == 0 && request != 0) break;
        // An overlap at least as long as the bytes read would keep position from advancing, so it
        // is dropped for that window.
        if (overlap >= n) overlap = 0;
        // The callback's return value is ignored; a scan stops only at the end or on a failed or
        // empty read.
        callback(this, context, window, static_cast<i32>(n), overlap, position);
        // The next window starts overlap bytes before this one ends, so data across a boundary is
        // seen whole: chunk 100 and overlap 10 from 0 give windows at 0, 90, 180 and so on.
        position = position + n - overlap;
        // Near the end the request shrinks to the bytes left, at most chunk; at or past the end it
        // becomes 0 and the next check ends the loop.
        if (position + n > total) request = position < total ? static_cast<u32>(std::min<u64>(total - position, chunk)) : 0;
        if (!(position < total && static_cast<i32>(request) > 0)) break;
    }
    // True once the loop has started, even when a failed read ended it early.
    return true;
}

bool fileio::scan_chunks(fileio* handle, scan_chunk_fn callback, void* context, u32 chunk, u32 overlap, u64 start)
{
    return handle && handle->scan_chunks(callback, context, chunk, overlap, start);
}

bool write_fully(int fd, const void* data, u64 length)
{
    const u8* p = static_cast<const u8*>(data);
    while (length) {
        const size_t step = static_cast<size_t>(std::min<u64>(length, kMaxTransfer));
        const ssize_t n = ::write(fd, p, step);
        // A zero-byte write counts as failure so the loop cannot spin forever; only EINTR is
        // retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<u64>(n);
    }
    return true;
}

bool fileio::append(const void* buffer, u32 length)
{
    if (!is_open() || !buffer) return false;
    if (length == 0) return true;
    if (in_memory) {
        try {
            const u8* p = static_cast<const u8*>(buffer);
            image.insert(image.end(), p, p + length);
        } catch (...) {
            return false;
        }
        file_size = mem_pos = image.size();
        return true;
    }
    // Each append seeks to the end first, so it lands there even after reads moved the position;
    // the size is then re-measured from the new end, where the position stays.
    if (lseek(fd, 0, SEEK_END) == -1) return false;
    if (!write_fully(fd, buffer, length)) return false;
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end >= 0) file_size = static_cast<u64>(end);
    return true;
}

bool fileio::append(const std::vector<u8>& data)
{
    // An empty vector fails here, although append with length 0 returns true.
    if (data.empty() || data.size() > 0xFFFFFFFFull) return false;
    return append(data.data(), static_cast<u32>(data.size()));
}

bool fileio::append_stream(const std::ostringstream& text)
{
    if (!is_open()) return false;
    const std::string s = text.str();
    // Empty text succeeds without writing.
    if (s.empty()) return true;
    if (s.size() > 0xFFFFFFFFull) return false;
    return append(s.data(), static_cast<u32>(s.size()));
}

bool fileio::append_fill(u8 value, u32 count)
{
    // A zero count fails; one byte is appended directly without building a vector.
    if (count == 0) return false;
    if (count == 1) return append(&value, 1);
    std::vector<u8> fill;
    try {
        fill.assign(count, value);
    } catch (...) {
        return false;
    }
    return append(fill);
}

bool fileio::write_at(const void* buffer, u32 length, i64 offset)
{
    if (!is_open() || !buffer || offset < 0) return false;
    if (length == 0) return true;
    const u8* p = static_cast<const u8*>(buffer);
    if (in_memory) {
        // An offset past the image is pulled back to its end, so no gap appears: a 10-byte image
        // written at 8 with 5 bytes overwrites 2, appends 3 and ends 13 long with the position at
        // 13.
        u64 at = std::min<u64>(static_cast<u64>(offset), image.size());
        try {
            const u64 inside = std::min<u64>(length, image.size() - at);
            if (inside) std::memcpy(image.data() + at, p, static_cast<size_t>(inside));
            image.insert(image.end(), p + inside, p + length);
        } catch (...) {
            return false;
        }
        mem_pos = at + length;
        file_size = image.size();
        return true;
    }
    // In file mode an offset past the end leaves a gap the system reads as zeros. The size is
    // re-measured by seeking to the end, so the position is left there, not after the written
    // bytes as in memory mode.
    if (lseek(fd, offset, SEEK_SET) == -1) return false;
    if (!write_fully(fd, p, length)) return false;
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end >= 0) file_size = static_cast<u64>(end);
    return true;
}

bool fileio::write_at(const std::vector<u8>& data, i64 offset)
{
    if (data.empty() || data.size() > 0xFFFFFFFFull) return false;
    return write_at(data.data(), static_cast<u32>(data.size()), offset);
}

bool fileio::stat(struct ::stat& st)
{
    if (!is_open()) return false;
    if (in_memory) {
        // Memory mode reports only the size; every other field is zero.
        std::memset(&st, 0, sizeof st);
        st.st_size = static_cast<off_t>(file_size);
        return true;
    }
    return fstat_descriptor(fd, st) == 0;
}

namespace {
template <typename Container>
bool read_whole(Container& out, const std::string& utf8_path, u32 max_bytes)
{
    out.clear();
    if (utf8_path.empty() || max_bytes == 0) return false;
    fileio f;
    if (!f.open(utf8_path, false, true, false)) return false;
    const u64 total = f.size();
    // An empty file counts as failure, with out left empty.
    if (total == 0) return false;
    // All ones means no limit; a whole file that does not fit a 32-bit count is refused, not cut short.
    if (max_bytes == 0xFFFFFFFFu && total > 0xFFFFFFFFull) return false;
    // Any limit other than all ones caps the count: a 5000-byte file with max_bytes 1000 yields
    // its first 1000 bytes.
    const u64 count = std::min<u64>(total, max_bytes);
    if constexpr (std::is_same<Container, std::string>::value)
        return f.read_string(out, count, 0);
    else
        return f.read_vector(out, count, 0);
}
}  // namespace

bool read_file_bytes(std::vector<u8>& out, const std::string& utf8_path, u32 max_bytes)
{
    return read_whole(out, utf8_path, max_bytes);
}

bool read_file_text(std::string& out, const std::string& utf8_path, u32 max_bytes)
{
    return read_whole(out, utf8_path, max_bytes);
}

namespace {

// Only the right to pass through a folder is needed to reach what it holds.
#if defined(O_PATH)
const int kFolderStep = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
const int kFolderStep = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
const int kFolderStep = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Keeps the errno of the call that failed, not one set by close, for callers of open_any_length
// and stat_any_length.
void close_keeping_errno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// A descriptor of the folder that holds the path's last name, reached one name at a time; the
// last name is handed back. -1 when a folder on the way cannot be entered.
int open_holding_folder(const std::string& path, std::string& last)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        // Empty names are skipped, so "a//b/" splits into a and b; "." and ".." are kept and
        // resolved by openat like any name.
        if (end > at) names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    if (names.empty()) {
        errno = ENOENT;
        return -1;
    }
    last = names.back();
    names.pop_back();
    // An absolute path starts from the root, a relative one from the working folder.
    int folder = ::open(!path.empty() && path[0] == '/' ? "/" : ".", kFolderStep);
    for (const std::string& name : names) {
        // Checked at the top so a failed first open or a failed previous step ends the walk; each
        // step closes the folder it came from, so at most two descriptors are open.
        if (folder < 0) return -1;
        int next;
        do {
            next = ::openat(folder, name.c_str(), kFolderStep);
        } while (next < 0 && errno == EINTR);
        close_keeping_errno(folder);
        folder = next;
    }
    return folder;
}

}  // namespace

int open_any_length(const char* utf8_path, int flags, int mode)
{
    if (!utf8_path) {
        errno = EINVAL;
        return -1;
    }
    int fd;
    do {
        fd = ::open(utf8_path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    // The folder-by-folder walk is tried only when the whole path was too long; every other
    // failure returns as the system gave it.
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;
    std::string last;
    const int folder = open_holding_folder(utf8_path, last);
    if (folder < 0) return -1;
    do {
        fd = ::openat(folder, last.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    close_keeping_errno(folder);
    return fd;
}

int stat_any_length(const char* utf8_path, struct ::stat& st, bool follow_link)
{
    // Zeroed first so every failure leaves a zeroed result.
    std::memset(&st, 0, sizeof st);
    if (!utf8_path) {
        errno = EINVAL;
        return -1;
    }
    const int r = follow_link ? ::stat(utf8_path, &st) : ::lstat(utf8_path, &st);
    if (r == 0 || errno != ENAMETOOLONG) return r;
    std::string last;
    const int folder = open_holding_folder(utf8_path, last);
    if (folder < 0) return -1;
    // AT_SYMLINK_NOFOLLOW gives the lstat behaviour for the last name when follow_link is false;
    // folders on the way are followed either way.
    const int s = ::fstatat(folder, last.c_str(), &st, follow_link ? 0 : AT_SYMLINK_NOFOLLOW);
    close_keeping_errno(folder);
    return s;
}

i32 open_descriptor(const std::wstring& p, int flags, int mode)
{
    std::string name;
    if (!path_to_utf8(name, p)) return -1;
    // O_NONBLOCK also keeps the open of a FIFO from waiting for a writer before the check below
    // rejects it; the flag stays set on the returned descriptor.
    const int fd = open_any_length(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct ::stat st;
    // FIFOs and sockets would block or never end; a folder has no bytes of its own to read.
    if (fstat_descriptor(fd, st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int fstat_descriptor(int fd, struct ::stat& st)
{
    // Zeroed so a failed call leaves zeros, not stale fields.
    std::memset(&st, 0, sizeof st);
    return ::fstat(fd, &st);
}

int stat_file(const char* utf8_path, struct ::stat& st)
{
    return stat_any_length(utf8_path, st, true);
}

int stat_file_w(const wchar_t* p, struct ::stat& st)
{
    std::memset(&st, 0, sizeof st);
    std::string name;
    // A null pointer or a failed conversion returns -1 with the result zeroed and errno not set
    // here.
    if (!p || !path_to_utf8(name, p)) return -1;
    return stat_file(name.c_str(), st);
}

bool stat_path(struct ::stat& st, const std::wstring& p)
{
    std::string name;
    if (!path_to_utf8(name, p)) {
        std::memset(&st, 0, sizeof st);
        return false;
    }
    return stat_file(name.c_str(), st) == 0;
}

bool stat_path_utf8(struct ::stat& st, const std::string& utf8_path)
{
    std::wstring name;
    // Passing through the wide form strips trailing separators the same way open() does before the
    // name is converted back and checked.
    if (!path_to_wide(name, utf8_path)) {
        std::memset(&st, 0, sizeof st);
        return false;
    }
    strip_trailing_separators_w(name);
    return stat_path(st, name);
}

bool get_file_stats(file_stats& fs, const std::wstring& p)
{
    fs.clear();
    struct ::stat st;
    if (p.empty() || !stat_path(st, p)) return false;
    // Only the low 16 bits of the mode are kept; times are whole seconds from the stat fields.
    fs.mode = static_cast<u64>(st.st_mode) & 0xFFFF;
    fs.inode = static_cast<u64>(st.st_ino);
    fs.size = static_cast<u64>(st.st_size);
    fs.modified = static_cast<u64>(st.st_mtime);
    fs.changed = static_cast<u64>(st.st_ctime);
    fs.accessed = static_cast<u64>(st.st_atime);
    std::string name;
    u64 born = 0;
    // The birth time is set only when the host reports one; otherwise it keeps the value clear()
    // gave it.
    if (path_to_utf8(name, p) && host::birth_time(name.c_str(), born)) fs.born = born;
    fs.is_dir = S_ISDIR(st.st_mode) ? 1 : 0;
    // time_kind is 16 when the modification time needs more than 32 bits, else 8.
    fs.time_kind = fs.modified > 0xFFFFFFFFull ? 16 : 8;
    return true;
}

}  // namespace uni
