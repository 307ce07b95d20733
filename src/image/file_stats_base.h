// The opened file every image reader stands on (FILE_STATS): bounded reads, region statistics, chunk walks.
#pragma once
#include "base/types.h"
#include "image/stats.h"
#include "uni/fileio.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

// One byte of a search pattern; `wild` matches any byte.
struct pattern_byte {
    u8 byte = 0;
    bool wild = false;
    u32 dummy = 0;
};

// A candidate of the wildcard search: where it starts and how far it has matched.
struct pattern_match {
    u32 address = 0;
    u32 offset = 0;
    bool dead = false;
};

// File offset and size of one region (a resource, a search hit).
struct UINT32_PAIR {
    u32 offset = 0;
    u32 size = 0;
};

class FILE_STATS;

// Receives one window of a chunk walk: (object, context, buffer, length, overlap, offset).
typedef void (*file_chunk_callback)(FILE_STATS* object, void* context, u8* buffer, u32 length, u64 overlap,
                                    u64 offset);

class FILE_STATS : public STATS {
public:
    FILE_STATS(const std::string& path, bool close_after_open);
    // with_stats false: the file is opened and measured but not read for its statistics.
    FILE_STATS(const std::string& path, bool close_after_open, bool with_stats);
    explicit FILE_STATS(const std::string& path);
    explicit FILE_STATS(const std::vector<u8>& data);
    FILE_STATS(const u8* data, u32 length);
    FILE_STATS(const FILE_STATS& rhs);
    FILE_STATS& operator=(const FILE_STATS& rhs);
    virtual ~FILE_STATS();

    void copy_from(const FILE_STATS& rhs);
    void clear();

    u64 file_size() const;
    bool get_create_time(u64* out) const;
    bool get_access_time(u64* out) const;
    bool get_modify_time(u64* out) const;
    double get_mean() const;
    double get_stddev() const;
    double get_variance() const;
    bool load_stat_info(const std::wstring& wpath);

    bool open(bool read_only);
    bool rewind();
    bool refresh_size();
    bool close();

    bool read_at(void* buffer, u32 n, u64 offset, bool keep_open);
    bool read(std::vector<u8>& out, u32 n, u64 offset, bool keep_open);
    bool read_byte(u8* out, u64 offset, bool keep_open);
    bool read_to_stream(std::ostream& out, u32 n, u64 offset, bool keep_open);

    bool compute_stats(u64 offset, u32 n, STATS& out);
    // Gaps of the region maps up to this size are not tested; above the larger one they are too large to test.
    static constexpr u64 gap_untested_max = 4096;
    static constexpr u64 gap_tested_max = 0x1000000;
    // The region-map name of a gap: "gap", "gap [entropy high]" or "gap [too large for analysis]".
    const char* classify_gap(u64 offset, u64 n);
    bool compute_file_stats();

    bool walk_chunks(file_chunk_callback callback, void* context, i32 chunk_size, u32 overlap);

    bool find_bytes(const std::vector<u8>& pattern, u32* offset, i32 start, i32 end);
    bool find_bytes(const std::vector<u8>& pattern, u32* offset, i32 start);
    bool find_pattern(const std::vector<pattern_byte>& pattern, u32* offset);
    u32 word_sum();

    bool write(const u8* data, u32 n, u32 offset);
    bool write(const std::vector<u8>& data, u32 offset);
    bool write(std::istream& in, u32 n, u32 offset);
    bool write_byte(const u8* data, u32 offset);

    std::string path;
    u64 size = 0;
    bool opened = false;
    bool stats_valid = false;
    uni::fileio file;
    bool in_memory = false;
    std::vector<u8> bytes;
    u64 create_time = 0;
    u64 access_time = 0;
    u64 modify_time = 0;
    u16 gid = 0;
    u16 uid = 0;
    u16 mode = 0;

private:
    void reset_fields();
    void open_path(const std::string& p, bool with_stats, bool close_after_open);
    bool range_readable(u64 offset, u64 n) const;
    bool ensure_open();
    bool raw_read(void* buffer, u32 n, u64 offset);
    bool write_ready(u64 offset, u64 n);
};

std::ostream& operator<<(std::ostream& out, const std::vector<std::vector<u8>>& v);
std::ostream& operator<<(std::ostream& out, const std::vector<pattern_match>& v);
std::ostream& operator<<(std::ostream& out, const std::vector<UINT32_PAIR>& v);
std::ostream& operator<<(std::ostream& out, const std::vector<pattern_byte>& v);
