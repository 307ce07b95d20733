// File information records of the portable directory library: path parts, size, mode, four times and
// permissions in a UTF-8 form and a wide form with fixed name buffers; fills, printing, sorting, filtering.
#pragma once
#include "base/types.h"

#include <string>
#include <vector>

namespace nvportdir {

class file_info_utf16;

class file_info {
public:
    std::string path;
    std::string path_lower;
    std::string directory;
    std::string name;
    std::string extension;
    u64 aux_value = 0;  // the caller's, never interpreted
    u16 aux_code = 0;   // the caller's, never interpreted
    u64 size = 0;
    u32 mode = 0;       // POSIX mode bits; below 9 a legacy flag set in which 2 means folder
    u64 created = 0;
    u64 altered = 0;
    u64 mft_changed = 0;
    u64 accessed = 0;
    u32 permissions = 0;
    bool m_using_st_mode_flags = true;

    file_info();
    file_info(const char* utf8_path, u64 size, u64 aux_value, u16 aux_code, u32 mode, u64 created, u64 altered,
              u64 mft_changed, u64 accessed, u32 permissions);
    file_info(const wchar_t* path, u64 size, u64 aux_value, u16 aux_code, u32 mode, u64 created, u64 altered,
              u64 mft_changed, u64 accessed, u32 permissions);
    explicit file_info(const file_info_utf16& wide);

    // Empties everything but `path`.
    void clear();
    // The name keeps its extension: base name + "." + extension (a name without one ends in ".").
    void set(const wchar_t* path, u64 size, u64 aux_value, u16 aux_code, u32 mode, u64 created, u64 altered,
             u64 mft_changed, u64 accessed, u32 permissions);
    void set_plain(const wchar_t* path, u64 unused, u64 size, u32 mode, u64 created, u64 altered, u64 mft_changed,
                   u64 accessed, u32 permissions);
    // Resets, then takes the wide record's parts; `path` = directory + '\' + name + "." + extension.
    void assign_utf16(const file_info_utf16& wide);
    // From the file system: created = status change, altered = modification, accessed = access time,
    // in seconds since 1970. The name of a file lacks its extension; a folder's keeps it.
    bool fill(const char* path);
    bool is_dir() const;
    // Appends the labelled printout; names are written with their control characters escaped.
    void print(std::string& out) const;
};

// Longest name, in wide characters with its terminating NUL, that the wide record holds.
constexpr u32 file_info_name_max = 512;

class file_info_utf16 {
public:
    wchar_t directory[file_info_name_max];
    wchar_t name[file_info_name_max];
    std::wstring extension;
    u64 aux_value = 0;
    u32 mode = 0;
    u64 size = 0;
    u64 created = 0;
    u64 altered = 0;
    u64 mft_changed = 0;
    u64 accessed = 0;
    u32 permissions = 0;
    bool m_using_st_mode_flags = true;
    bool reserved_a = false;
    bool reserved_b = false;

    file_info_utf16();
    // A name of file_info_name_max characters or more is not copied: `name` stays empty.
    file_info_utf16(const wchar_t* name, u64 aux_value, u64 size, u32 mode, u64 created, u64 altered,
                    u64 mft_changed, u64 accessed, u32 permissions);
    file_info_utf16(const wchar_t* name, u64 size, u32 mode, u64 created, u64 altered, u64 mft_changed,
                    u64 accessed, u32 permissions);

    // Resets everything but `directory`.
    void clear();
    // From the file system, as file_info::fill. False when the path cannot be examined or a part of it
    // does not fit its buffer (the buffers are then left empty).
    bool fill_w(const wchar_t* path);
    bool fill(const char* utf8_path);
    bool is_dir() const;

    static bool name_equal(const file_info_utf16& a, const file_info_utf16& b);  // ignoring case
    static bool name_less(const file_info_utf16& a, const file_info_utf16& b);   // ignoring case
    static bool created_less(const file_info_utf16& a, const file_info_utf16& b);
};

// What a file must be like to pass: an extension (empty: any), a size range, a time not before
// `min_time`, and byte patterns in its head range, at the start of its 512-byte sectors and in its tail.
class file_filter_record {
public:
    u64 min_time = 0;
    u64 min_size = 0;
    u64 max_size = 0;
    std::wstring extension;
    u32 head_start = 0;
    u32 head_end = 0;
    std::vector<u8> head_pattern;
    u32 tail_length = 0;  // non-zero and below 16 KiB when a tail pattern is given
    std::vector<u8> tail_pattern;
    u32 sector_length = 0;  // non-zero and below 512 when a sector pattern is given
    std::vector<u8> sector_pattern;
};

// Keeps the paths that some record accepts: its extension, size and time tests pass and every pattern it
// gives is found. False for an empty list; true and the list unchanged without records; otherwise whether
// any path is left.
bool filter_paths_by_records(std::vector<std::string>& paths, const std::vector<file_filter_record>& records);

}  // namespace nvportdir
