// The file handle through which every file is opened, measured, read, written and closed.
#pragma once
#include "common/file_stats.h"
#include "base/types.h"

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

class fileio {
public:
    fileio();
    fileio(const std::string& path, bool write, bool text_flag, bool reserved = false);
    fileio(const std::wstring& path, bool write, bool text_flag, bool reserved = false);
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
    // The same with the handle named first; false for a null handle.
    static bool scan_chunks(fileio* handle, scan_chunk_fn callback, void* context, u32 chunk, u32 overlap, u64 start);

    bool append(const void* buffer, u32 length);
    bool append(const std::vector<u8>& data);
    bool append_stream(const std::ostringstream& text);
    bool append_fill(u8 value, u32 count);
    bool write_at(const void* buffer, u32 length, i64 offset);
    bool write_at(const std::vector<u8>& data, i64 offset);

    bool stat(struct ::stat& st);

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
