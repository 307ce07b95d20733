// The file handle through which every file is opened, measured, read, written and closed.
#pragma once
#include "nv/file_stats.h"
#include "base/printf_check.h"
#include "base/types.h"

#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace uni {

class fileio;
class fileio_output;

// Called by scan_chunks once per window: the handle, the caller's context, the window's bytes and length,
// the count of trailing bytes the next window reads again, and the window's file offset.
typedef int (*scan_chunk_fn)(fileio* handle, void* context, const u8* window, i32 length, u64 overlap, u64 offset);

// Called by scan_text_lines once per chunk that completes lines: the handle, the caller's context, the
// lines, how many of them to take (fewer than all when a line limit is reached) and the chunk's offset.
typedef void (*text_lines_fn)(fileio* handle, void* context, const std::vector<std::string>& lines, u64 count,
                              u64 offset);

// Where long file jobs show their progress: `show` receives each status text, and a null text when the
// job ends and its line should be erased. The file layer draws nothing itself.
struct progress_display {
    void (*show)(void* context, const char* text) = nullptr;
    void* context = nullptr;
};

class fileio {
public:
    fileio();
    fileio(const std::string& path, bool write, bool text_flag, bool reserved = false);
    fileio(const std::wstring& path, bool write, bool text_flag, bool reserved = false);
    // Memory mode over a copy of `data`, positioned at its end.
    fileio(const std::vector<u8>& data, bool write, bool text_flag);
    virtual ~fileio();

    fileio(const fileio&) = delete;
    fileio& operator=(const fileio&) = delete;

    bool open(const std::string& path, bool write, bool text_flag, bool truncate);
    // Trailing separators of `path` are removed in place.
    bool open(std::wstring& path, bool write, bool text_flag, bool truncate);
    bool open_ex(const std::string& path, bool write, bool text_flag, bool truncate, bool unused = false);
    bool open_ex(std::wstring& path, bool write, bool text_flag, bool truncate, bool unused = false);

    bool is_open() const;
    bool is_valid() const;
    u64 stored_size() const;
    // Writes the attached output stream's pending bytes, then closes. False when those bytes, or any
    // earlier buffered output, could not be written.
    bool close();
    fileio_output* create_output();
    int flush();

    u64 size();
    u64 refresh_size();
    // Names of the alternate data streams a download mark leaves beside the file ("<path>:Zone.Identifier").
    bool list_alternate_streams(std::vector<std::string>& out) const;
    u64 tell();
    i64 seek(i64 offset);
    i64 seek_cur(i64 offset);
    i64 seek_end(i64 count);
    void truncate(i64 length);
    bool chmod(const std::string& octal_mode);

    bool read_at(void* buffer, u32* length, u64 offset);
    bool read_at64(void* buffer, u64* length, u64 offset);
    bool read(void* buffer, u32* length);
    bool read_vector(std::vector<u8>& out, u64 count, u64 offset);
    bool read_string(std::string& out, u64 count, u64 offset);
    bool scan_chunks(scan_chunk_fn callback, void* context, u32 chunk, u32 overlap, u64 start);
    // The same through a window of the caller's, which can serve many files; no read is larger than it.
    bool scan_chunks(scan_chunk_fn callback, void* context, u32 chunk, u32 overlap, u64 start, u8* window,
                     u32 window_size);
    // The same with the handle named first; false for a null handle.
    static bool scan_chunks(fileio* handle, scan_chunk_fn callback, void* context, u32 chunk, u32 overlap, u64 start);

    bool append(const void* buffer, u32 length);
    bool append(const std::vector<u8>& data);
    bool append_stream(const std::ostringstream& text);
    bool append_fill(u8 value, u32 count);
    bool write_at(const void* buffer, u32 length, i64 offset);
    bool write_at(const std::vector<u8>& data, i64 offset);

    bool stat(struct ::stat& st);

    // Memory mode: a copy of `data` (positioned at its end), or `size` zero bytes (positioned at 0).
    // An open descriptor is closed first.
    bool open_memory(const std::vector<u8>& data, bool write, bool text_flag);
    bool open_memory_size(u32 size, bool write, bool text_flag);
    // Opens for appending, creating a missing file; an existing file is never truncated.
    bool open_append(const std::wstring& path, bool text_flag);
    bool open_append_utf8(const std::string& path, bool text_flag);

    // Writers appending at the end. The hex dump: "0x" + 6-digit offset + " : ", 16 bytes a line
    // followed by their text; line ends CR LF in text mode, else LF.
    bool append_hex_dump(const void* data, u32 length, u64 first_offset);
    bool append_hex_dump(const std::vector<u8>& data, u64 first_offset);
    // Each string and CR LF; true only when every string was written.
    bool append_lines(const std::vector<std::string>& lines);
    bool append_format(const char* format, ...) BINSIFT_PRINTF(2, 3);

    // Reads the lines of the block at `offset` into `lines` (added at the end). On return `length` is
    // the count of bytes consumed: up to the block's last line break, so a cut line is read again
    // with the next block; a block without any break is taken whole as one line.
    bool read_line_block(std::vector<std::string>& lines, u32& length, u64 offset);
    bool read_lines(std::vector<std::string>& lines);
    // Text mode only: the file in 1 MiB chunks, split into lines, handed to `callback`; with
    // `byte_order` a UTF-8 mark is dropped and a UTF-16LE mark makes the text convert to UTF-8.
    // `max_lines` -1: no limit.
    bool scan_text_lines(text_lines_fn callback, void* context, bool trim, bool skip_empty,
                         const progress_display* progress, i64 max_lines, bool byte_order);

    // Copies: false when not every byte of the range could be read and written.
    bool copy_to_stream(std::ostream& out, u64 offset, i64 count, u32 piece, const progress_display* progress);
    bool copy_to(fileio& target, i64 offset, i64 count, u64 target_offset, u32 piece,
                 const progress_display* progress);
    // The bytes from the current position (memory mode: the whole image, below 128 MiB) to a new file,
    // created exclusively (an existing name or a symbolic link is refused), or appended to `path` with
    // `append`. With nothing to copy: an empty new file when `create_empty`, else false. A target left
    // incomplete by a failure is removed (or, when appending, cut back to its old length).
    bool copy_rest_to_file(const std::wstring& path, bool append, bool create_empty);
    bool copy_rest_to_file(const std::string& utf8_path, bool append, bool create_empty);
    // Memory mode with bytes: the image to a new file, created exclusively as above.
    bool save_image(const std::string& utf8_path);

    // Puts the object in its empty state without closing or freeing anything.
    void reset();

    i32 fd;
    u64 file_size;
    bool write_mode;
    bool opened;
    bool text_mode;
    std::wstring path;
    std::vector<u8> image;
    bool in_memory;
    u64 mem_pos;
    fileio_output* output;

private:
    bool open_flags(const std::wstring& path, int flags, bool text_flag);
    bool open_target(fileio& target, const std::wstring& path, bool append, u64& old_size) const;
    bool write_to_target(const std::wstring& path, bool append, bool create_empty, const u8* data, u64 length);
    template <typename Container>
    bool read_range(Container& out, u64 count, u64 offset);
};

// Whole files by name: at most max_bytes (all ones: no limit) from offset 0.
bool read_file_bytes(std::vector<u8>& out, const std::string& utf8_path, u32 max_bytes);
bool read_file_text(std::string& out, const std::string& utf8_path, u32 max_bytes);

// Writes every byte to a descriptor, retrying interrupted and short writes; false when a write fails.
bool write_fully(int fd, const void* data, u64 length);

// Opens a name with the system's flags after the checks every handle makes (no FIFO, socket or folder).
i32 open_descriptor(const std::wstring& path, int flags, int mode);
// open(2) and stat(2) for a path of any length: past the system's path limit the path is followed
// one folder at a time through directory descriptors. -1 with errno on failure, as the calls give it.
int open_any_length(const char* utf8_path, int flags, int mode);
int stat_any_length(const char* utf8_path, struct ::stat& st, bool follow_link);

int fstat_descriptor(int fd, struct ::stat& st);
int stat_file(const char* utf8_path, struct ::stat& st);
int stat_file_w(const wchar_t* path, struct ::stat& st);
bool stat_path(struct ::stat& st, const std::wstring& path);
bool stat_path_utf8(struct ::stat& st, const std::string& utf8_path);
bool get_file_stats(file_stats& st, const std::wstring& path);

}  // namespace uni
