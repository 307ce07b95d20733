// Whole-file jobs of the file handle: memory and appending opens, hex-dump and text writers, line readers,
// copies with progress and saving a memory image.
#include "uni/fileio.h"

#include "nv/nv_path.h"
#include "nv/nv_string_basic.h"
#include "nv/nv_string_lines.h"
#include "nv/unicode.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>

namespace uni {

namespace {

const u32 kLineBlock = 0x10000;          // block of read_lines
const u32 kTextChunk = 0x100000;         // chunk of scan_text_lines
const u32 kCopyPiece = 0x400000;         // default piece of the handle-to-handle copies
const u32 kRestPiece = 0x1000000;        // piece of copy_rest_to_file
const u64 kMemoryCopyLimit = 0x8000000;  // memory images from this size on are not copied out
const u32 kDumpFlush = 0x100000;         // dump text handed to the file in pieces of about this size
// A text line that grows past this without a line break is handed out as it stands, so a file without
// breaks cannot make the carried text grow without bound.
const size_t kMaxCarriedLine = 0x1000000;

void show_progress(const progress_display* progress, const char* format, ...) BINSIFT_PRINTF(2, 3);

void show_progress(const progress_display* progress, const char* format, ...)
{
    // Nothing is shown without a display or its show callback.
    if (!progress || !progress->show) return;
    char text[64];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts longer text to 63 characters plus the NUL.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    progress->show(progress->context, text);
}

void end_progress(const progress_display* progress)
{
    // Ends a progress run by calling show with a null text. Like show_progress, it does nothing
    // without a display or a callback.
    if (progress && progress->show) progress->show(progress->context, nullptr);
}

// An empty total counts as fully done, which avoids a division by zero. percent_of(5, 0) is 100
// and percent_of(1, 4) is 25.
double percent_of(u64 done, u64 total) { return total ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 100.0; }

// Both CR and LF are breaks. read_line_block joins CR LF and LF CR into one break.
bool is_break(u8 c) { return c == '\r' || c == '\n'; }

std::string trimmed(const u8* p, size_t n)
{
    std::string s(reinterpret_cast<const char*>(p), n);
    trim_string(s);
    return s;
}

// A zero size still gets one byte, so the result is null only when the allocation fails. Callers
// test for null instead of catching bad_alloc.
u8* new_buffer(u32 size) { return new (std::nothrow) u8[size ? size : 1]; }

// The handle's fields once `image` holds the bytes of a memory-mode open.
void enter_memory_mode(fileio& f, bool write, bool text_flag, u64 position)
{
    // file_size is taken from image, so image must already hold the bytes when this runs.
    f.write_mode = write;
    f.text_mode = text_flag;
    f.in_memory = true;
    f.opened = true;
    f.file_size = f.image.size();
    f.mem_pos = position;
}

}  // namespace

fileio::fileio(const std::vector<u8>& data, bool write, bool text_flag) : output(nullptr)
{
    reset();
    // A failure of open_memory is not reported here; the handle stays as reset left it.
    open_memory(data, write, text_flag);
}

bool fileio::open_memory(const std::vector<u8>& data, bool write, bool text_flag)
{
    std::vector<u8> copy;
    try {
        copy = data;  // before closing: `data` may be this handle's own image
    } catch (...) {
        // A failed copy returns before close, so the handle keeps whatever it had open.
        return false;
    }
    close();
    image.swap(copy);
    // The position starts at the end of the copied bytes, while open_memory_size starts at 0.
    enter_memory_mode(*this, write, text_flag, image.size());
    return true;
}

bool fileio::open_memory_size(u32 size, bool write, bool text_flag)
{
    // The old open is closed before the allocation, so a failed allocation leaves the handle
    // closed with no image.
    close();
    try {
        image.assign(size, 0);
    } catch (...) {
        return false;
    }
    enter_memory_mode(*this, write, text_flag, 0);
    return true;
}

bool fileio::open_flags(const std::wstring& p, int flags, bool text_flag)
{
    // A memory handle cannot be reopened on a file here, and an empty name is refused.
    if (in_memory || p.empty()) return false;
    std::wstring name = p;
    // Trailing separators are stripped, so "dir/" and "dir" open the same name. A name made only
    // of separators is refused.
    strip_trailing_separators_w(name);
    if (name.empty()) return false;
    if (fd != -1 || output) close();
    text_mode = text_flag;
    // Any access mode other than read-only counts as writing. For example, O_RDWR from open_append
    // sets write_mode.
    write_mode = (flags & O_ACCMODE) != O_RDONLY;
    path = name;
    // 0606 is the permission given to a file that O_CREAT makes. path is set before the open, so
    // it holds the name even when the open fails.
    fd = open_descriptor(name, flags, 0606);
    if (fd == -1) return false;
    opened = true;
    file_size = size();
    return true;
}

bool fileio::open_append(const std::wstring& p, bool text_flag)
{
    // The handle can read and write, O_APPEND sends every write to the end, and a missing file is
    // created.
    return open_flags(p, O_RDWR | O_APPEND | O_CREAT, text_flag);
}

bool fileio::open_append_utf8(const std::string& p, bool text_flag)
{
    // The name is decoded like every other name, so `path` names the file that was opened.
    std::wstring name;
    if (!path_to_wide(name, p) || !open_append(name, text_flag)) return false;
    // The position is moved to the end, so reads and tell also start there.
    return seek_end(0) >= 0;
}

bool fileio::append_hex_dump(const void* data, u32 length, u64 first_offset)
{
    // A null buffer fails, while an empty one succeeds and writes nothing.
    if (!is_open() || !data) return false;
    if (length == 0) return true;
    const u8* bytes = static_cast<const u8*>(data);
    const char* eol = text_mode ? "\r\n" : "\n";
    std::string text;
    char buf[40];
    auto prefix = [&](u64 offset) {
        // Each line begins with its offset as at least six hex digits, for example "0x000100 : ".
        std::snprintf(buf, sizeof buf, "0x%06llx : ", static_cast<unsigned long long>(offset));
        text += buf;
    };
    prefix(first_offset);
    for (u32 i = 0; i < length; ++i) {
        std::snprintf(buf, sizeof buf, "%02x ", bytes[i]);
        text += buf;
        if ((i + 1) % 16 != 0) continue;
        // After every 16th byte, that row's bytes follow as printable ASCII, with '.' for bytes
        // outside 32..126. Example: 20 bytes at offset 0x100 give one full row, then "0x000110 : "
        // with four hex bytes and no ASCII column.
        for (u32 k = i - 15; k <= i; ++k) text += (bytes[k] >= 32 && bytes[k] <= 126) ? static_cast<char>(bytes[k]) : '.';
        text += eol;
        // The next prefix is written at once, so a length that is a multiple of 16 ends with a
        // bare prefix and a line end.
        prefix(first_offset + i + 1);
        // Text is handed out once it reaches kDumpFlush, so a large dump never builds one huge
        // string. A failed append stops the dump, and the earlier lines stay written.
        if (text.size() >= kDumpFlush) {
            if (!append(text.data(), static_cast<u32>(text.size()))) return false;
            text.clear();
        }
    }
    text += eol;
    return append(text.data(), static_cast<u32>(text.size()));
}

bool fileio::append_hex_dump(const std::vector<u8>& data, u64 first_offset)
{
    if (!is_open()) return false;
    if (data.empty()) return true;
    // The pointer form takes a u32 length, so larger vectors are refused instead of being cut.
    if (data.size() > 0xFFFFFFFFull) return false;
    return append_hex_dump(data.data(), static_cast<u32>(data.size()), first_offset);
}

bool fileio::append_lines(const std::vector<std::string>& lines)
{
    // An empty list counts as failure.
    if (lines.empty()) return false;
    std::string line;
    for (const std::string& s : lines) {
        // Each line gets CR LF whatever text_mode says, and this limit keeps the size plus the two
        // break bytes within u32. Lines go out one at a time, so a failure leaves the earlier ones
        // in the file.
        if (s.size() > 0xFFFFFFFDull) return false;
        line.assign(s).append("\r\n");
        if (!append(line.data(), static_cast<u32>(line.size()))) return false;
    }
    return true;
}

bool fileio::append_format(const char* format, ...)
{
    if (!format) return false;
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a copy is kept for the second pass that fills the
    // buffer.
    va_copy(again, args);
    // This pass only measures: n is the text length without the NUL.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return false;
    }
    // One extra byte holds the NUL that vsnprintf writes; append gets only the n text bytes.
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
    if (!text) {
        va_end(again);
        return false;
    }
    std::vsnprintf(text.get(), static_cast<size_t>(n) + 1, format, again);
    va_end(again);
    return append(text.get(), static_cast<u32>(n));
}

// length goes in as the most bytes to read at offset. It comes back as the bytes used, ending just
// after the last break, so the next call can start at offset + length. Example: a non-final block
// "ab\r\ncd" adds "ab" and returns length 4, and "cd" is read again with the next block.
bool fileio::read_line_block(std::vector<std::string>& lines, u32& length, u64 offset)
{
    // A read at or past the end, or of no bytes, fails; read_lines stops on this.
    if (!is_open() || offset >= file_size || length == 0) return false;
    bool last = false;
    // The block that reaches the end of the file is the last one, and its unbroken tail becomes a
    // line.
    if (length >= file_size - offset) {
        length = static_cast<u32>(file_size - offset);
        last = true;
    }
    std::vector<u8> block;
    if (!read_vector(block, length, offset) || block.empty()) return false;
    if (block.size() < length) {  // the file shrank: what came is all there is
        length = static_cast<u32>(block.size());
        last = true;
    }
    const u8* b = block.data();
    const size_t n = block.size();
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        // A break right at the start of a run separates nothing: trimming removes it with the next line.
        if (!is_break(b[i]) || i == start) continue;
        lines.push_back(trimmed(b + start, i - start));
        // CR LF and LF CR count as one break. Two equal breaks do not pair, and the second is then
        // skipped as a break at the start of a run.
        const bool pair = i + 1 < n && is_break(b[i + 1]) && b[i + 1] != b[i];
        if (pair) ++i;
        start = i + 1;
    }
    if (last) {
        if (start < n) {
            std::string tail = trimmed(b + start, n - start);
            // A tail that trims to nothing adds no line.
            if (!tail.empty()) lines.push_back(tail);
        }
    } else if (start > 0) {
        length = static_cast<u32>(start);
    } else {
        // No break in a whole block: the block is one line, or read_lines would never move on.
        lines.push_back(trimmed(b, n));
    }
    return true;
}

bool fileio::read_lines(std::vector<std::string>& lines)
{
    lines.clear();
    // Each block starts where the previous block's last whole line ended. The loop runs until
    // read_line_block fails at the end of the file or on a read error, and the result says whether
    // any line came.
    u64 offset = 0;
    for (;;) {
        u32 length = kLineBlock;
        if (!read_line_block(lines, length, offset)) break;
        offset += length;
    }
    return !lines.empty();
}

bool fileio::scan_text_lines(text_lines_fn callback, void* context, bool trim, bool skip_empty,
                             const progress_display* progress, i64 max_lines, bool byte_order)
{
    // Lines are handed to callback chunk by chunk, together with the chunk's file offset, and an
    // unfinished line is carried into the next chunk. The result is false only when the handle is
    // unusable or the buffer cannot be had; a read error simply ends the scan.
    if (!is_open() || !text_mode || !callback) return false;
    const u64 total = file_size;
    const u32 chunk = static_cast<u32>(std::min<u64>(total, kTextChunk));
    // An empty file succeeds without calling callback.
    if (chunk == 0) return true;
    std::unique_ptr<u8[]> buffer(new_buffer(chunk));
    if (!buffer) return false;

    bool utf16 = false;
    std::string carried;  // the incomplete last line of earlier chunks
    std::string units;    // UTF-16 bytes held back: an odd byte or the first half of a surrogate pair
    std::string text, converted;
    std::vector<std::string> lines;
    u64 offset = 0, taken = 0;
    bool stop = false;
    while (offset < total && !stop) {
        u32 n = chunk;
        if (!read_at(buffer.get(), &n, offset) || n == 0) break;
        const bool last = offset + n >= total;
        const u8* p = buffer.get();
        u32 len = n;
        // Byte-order marks are looked for only in the first chunk, and only when that chunk holds
        // at least three bytes. A UTF-16LE mark switches on conversion to UTF-8, and a UTF-8 mark
        // is just skipped.
        if (offset == 0 && byte_order && n >= 3) {
            if (p[0] == 0xFF && p[1] == 0xFE) {
                utf16 = true;
                p += 2, len -= 2;
            } else if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
                p += 3, len -= 3;
            }
        }
        text.swap(carried);
        carried.clear();
        if (utf16) {
            units.append(reinterpret_cast<const char*>(p), len);
            // Only whole two-byte units are converted. With 5 bytes held, 4 are converted and 1
            // waits for the next chunk.
            size_t usable = units.size() & ~static_cast<size_t>(1);
            if (!last && usable >= 2) {
                const u16 unit = static_cast<u16>(static_cast<u8>(units[usable - 2]) | static_cast<u8>(units[usable - 1]) << 8);
                // A high surrogate that ends a non-final chunk is held back, so it is converted
                // together with its low half.
                if (unit >= 0xD800 && unit <= 0xDBFF) usable -= 2;
            }
            if (usable >= 2 && utf16_units_to_utf8(converted, units.data(), static_cast<i32>(usable))) text += converted;
            units.erase(0, usable);
        } else {
            text.append(reinterpret_cast<const char*>(p), len);
        }

        lines.clear();
        u32 consumed = 0;
        // consumed reports how many bytes formed whole lines; the rest is an unfinished line.
        if (!text.empty())
            split_buffer_lines(&consumed, lines, reinterpret_cast<const u8*>(text.data()),
                               static_cast<u32>(text.size()), trim, skip_empty);
        if (consumed < text.size()) {
            // In the last chunk, or once the rest passes kMaxCarriedLine, the rest becomes a line
            // of its own. trim and skip_empty apply to it as they do to the others.
            if (last || text.size() - consumed > kMaxCarriedLine) {
                std::string tail = text.substr(consumed);
                if (trim) trim_string(tail);
                if (!(skip_empty && tail.empty())) lines.push_back(tail);
            } else {
                carried.assign(text, consumed, std::string::npos);
            }
        }
        if (!lines.empty()) {
            u64 count = lines.size();
            // Example: with max_lines 10, 7 lines already taken and 5 new ones, 3 are handed out
            // and the scan stops. With max_lines 0, none are handed out and the scan stops at the
            // first chunk that has lines.
            if (max_lines >= 0 && taken + count >= static_cast<u64>(max_lines)) {
                count = static_cast<u64>(max_lines) - taken;
                stop = true;
            }
            if (count) callback(this, context, lines, count, offset);
            taken += count;
        }
        offset += n;
        if (progress) {
            // With a cap, progress is the lines handed out against max_lines; otherwise it is the
            // bytes read against the file size.
            const double done = max_lines >= 0 ? percent_of(taken, static_cast<u64>(max_lines)) : percent_of(offset, total);
            show_progress(progress, "percent done %d\n", static_cast<int>(done));
        }
    }
    end_progress(progress);
    return true;
}

bool fileio::copy_to_stream(std::ostream& out, u64 offset, i64 count, u32 piece, const progress_display* progress)
{
    // The offset must fit the signed seek, and reading then continues sequentially from there.
    if (!is_open() || offset > static_cast<u64>(INT64_MAX) || seek(static_cast<i64>(offset)) < 0) return false;
    const u64 total = size();
    if (total == 0 || offset > total) return false;
    // A count of zero or less copies nothing and succeeds. A count past the end is cut to the
    // bytes left.
    const u64 range = count <= 0 ? 0 : std::min<u64>(total - offset, static_cast<u64>(count));
    if (piece == 0) piece = kCopyPiece;
    // The buffer is never bigger than the range: a 10-byte range with the default piece uses a
    // 10-byte buffer.
    piece = static_cast<u32>(std::min<u64>(piece, std::max<u64>(range, 1)));
    std::unique_ptr<u8[]> buffer(new_buffer(piece));
    if (!buffer) return false;
    u64 done = 0;
    for (u64 k = 0; done < range; ++k) {
        u32 n = static_cast<u32>(std::min<u64>(range - done, piece));
        // A read that brings nothing before the range is done means the file shrank: the copy is short.
        if (!read(buffer.get(), &n) || n == 0) return false;
        if (!out.write(reinterpret_cast<const char*>(buffer.get()), n)) return false;
        done += n;
        // Progress is shown on the first piece and on every 71st piece after it.
        if (k % 71 == 0) show_progress(progress, "percent done %4.2f", percent_of(done, range));
    }
    return true;
}

bool fileio::copy_to(fileio& target, i64 offset, i64 count, u64 target_offset, u32 piece,
                     const progress_display* progress)
{
    // One descriptor cannot be read at one place and written at another by turns.
    if (!is_open() || !target.is_open() || &target == this || count <= 0 || offset < 0) return false;
    // The source is read sequentially from offset, while the target is written at explicit
    // offsets, so the target's own position plays no part.
    if (seek(offset) < 0) return false;
    const u64 total = size();
    if (total == 0 || static_cast<u64>(offset) > total) return false;
    const u64 range = std::min<u64>(total - static_cast<u64>(offset), static_cast<u64>(count));
    if (piece == 0) piece = kCopyPiece;
    piece = static_cast<u32>(std::min<u64>(piece, std::max<u64>(range, 1)));
    std::unique_ptr<u8[]> buffer(new_buffer(piece));
    if (!buffer) return false;
    u64 done = 0;
    bool ok = true;
    for (u64 k = 0; done < range; ++k) {
        u32 n = static_cast<u32>(std::min<u64>(range - done, piece));
        if (target_offset > static_cast<u64>(INT64_MAX) || !read(buffer.get(), &n) || n == 0 ||
            !target.write_at(buffer.get(), n, static_cast<i64>(target_offset))) {
            // Any failure stops the loop, but the progress display is still ended, and bytes
            // already written stay in the target.
            ok = false;
            break;
        }
        target_offset += n;
        done += n;
        // Progress is shown on the first piece and on every 31st piece after it.
        if (k % 31 == 0) show_progress(progress, "percent done %4.2f", percent_of(done, range));
    }
    end_progress(progress);
    return ok;
}

bool fileio::open_target(fileio& target, const std::wstring& p, bool append_to, u64& old_size) const
{
    // When appending, a missing file is created. Otherwise O_EXCL makes an existing file fail the
    // open. In both cases O_NOFOLLOW refuses a symbolic link as the last part of the path.
    const int flags = append_to ? (O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW) : (O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (!target.open_flags(p, flags, true)) return false;
    // This is the size before writing, which undo_target truncates back to.
    old_size = target.file_size;
    return true;
}

namespace {

// Undoes what a failed copy left in its target: a file it created goes; a file it appended to gets
// its old length back.
void undo_target(fileio& target, bool appended, u64 old_size)
{
    // The name is taken before close, so the unlink still has it after the handle is closed.
    const std::wstring name = target.path;
    if (appended) {
        target.truncate(static_cast<i64>(old_size));
        target.close();
        return;
    }
    target.close();
    std::string utf8;
    // Only a name that converts to UTF-8 can be removed.
    if (path_to_utf8(utf8, name)) ::unlink(utf8.c_str());
}

// Closes a finished target; a close that fails (the last bytes never reached the disk) counts as a
// failed copy.
bool finish_target(fileio& target, bool appended)
{
    const std::wstring name = target.path;
    if (target.close()) return true;
    std::string utf8;
    // A failed close removes a file this copy created but leaves an appended file as it is.
    if (!appended && path_to_utf8(utf8, name)) ::unlink(utf8.c_str());
    return false;
}

}  // namespace

bool fileio::write_to_target(const std::wstring& p, bool append_to, bool create_empty, const u8* data, u64 length)
{
    // Having nothing to write fails unless create_empty asks for the target to be opened anyway.
    if (length == 0 && !create_empty) return false;
    fileio target;
    u64 old_size = 0;
    if (!open_target(target, p, append_to, old_size)) return false;
    for (u64 done = 0; done < length;) {
        // Pieces are at most kRestPiece bytes because append takes a u32 length.
        const u32 n = static_cast<u32>(std::min<u64>(length - done, kRestPiece));
        if (!target.append(data + done, n)) {
            undo_target(target, append_to, old_size);
            return false;
        }
        done += n;
    }
    return finish_target(target, append_to);
}

bool fileio::copy_rest_to_file(const std::wstring& p, bool append_to, bool create_empty)
{
    if (!is_open()) return false;
    if (in_memory) {
        // In memory mode the whole image is written from its start, whatever mem_pos holds.
        if (file_size >= kMemoryCopyLimit) return false;
        return write_to_target(p, append_to, create_empty, image.data(), image.size());
    }
    const u64 position = tell();
    const u64 total = size();
    // The rest is what lies after the current position. A position at or past the end leaves
    // nothing, which is handled as an empty write.
    const u64 rest = total > position ? total - position : 0;
    if (rest == 0) return write_to_target(p, append_to, create_empty, nullptr, 0);

    const u32 piece = static_cast<u32>(std::min<u64>(rest, kRestPiece));
    std::unique_ptr<u8[]> buffer(new_buffer(piece));
    if (!buffer) return false;
    fileio target;
    u64 old_size = 0;
    if (!open_target(target, p, append_to, old_size)) return false;
    for (u64 done = 0; done < rest;) {
        u32 n = static_cast<u32>(std::min<u64>(rest - done, piece));
        // A read that brings nothing before rest is done means the file shrank; the target is then
        // undone.
        if (!read(buffer.get(), &n) || n == 0 || !target.append(buffer.get(), n)) {
            undo_target(target, append_to, old_size);
            return false;
        }
        done += n;
    }
    return finish_target(target, append_to);
}

bool fileio::copy_rest_to_file(const std::string& utf8_path, bool append_to, bool create_empty)
{
    std::wstring name;
    return path_to_wide(name, utf8_path) && copy_rest_to_file(name, append_to, create_empty);
}

bool fileio::save_image(const std::string& utf8_path)
{
    // Only a memory handle that holds bytes can be saved. Since the target is not opened for
    // appending, O_EXCL makes an existing file fail the save.
    if (!in_memory || image.empty()) return false;
    std::wstring name;
    return path_to_wide(name, utf8_path) && write_to_target(name, false, false, image.data(), image.size());
}

}  // namespace uni
