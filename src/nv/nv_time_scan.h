// Timestamp scanner: encoded instants found in buffers and varints, kind guessing, and lists of times in a buffer.
#pragma once
#include "nv/nv_time.h"

#include <iosfwd>
#include <map>
#include <vector>

namespace nv {

// One hit: a value that decoded, under one kind, to an instant inside the caller's window.
class time_stats {
public:
    std::vector<u8> raw;  // the value's bytes in the order they stand in the buffer
    u64 filetime = 0;
    u64 offset = 0;  // the caller's base offset plus the index in the buffer
    u32 kind = 0;
    bool little_endian = true;
    u32 size = 0;

    time_stats() = default;
    // Copies size bytes of raw: in order when little_endian, reversed otherwise (a value assembled
    // most significant byte first then comes back in buffer order).
    time_stats(const u8* raw_value, u64 filetime_value, u64 offset_value, u32 kind_value, bool little, u32 size_value);
    void clear();
};

// Hits by offset; hits at one offset stay in the order they were added.
typedef std::multimap<u64, time_stats> time_hits;

// Single tests. Each accepts a time only when it is valid and lower <= FILETIME <= upper (signed);
// clear_first empties the map first; true when a hit was added.
bool scan_value_for_times(time_hits& hits, u64 value, i64 upper, i64 lower, u64 offset, bool little_endian,
                          bool clear_first, u32 kinds);
bool scan_guid_for_time(time_hits& hits, const u8 bytes[16], i64 upper, i64 lower, u64 offset, bool clear_first);
bool scan_snowflake_for_time(time_hits& hits, const u8 bytes[8], i64 upper, i64 lower, u64 offset,
                             bool clear_first);
bool scan_ole_for_time(time_hits& hits, i64 upper, i64 lower, u64 offset, bool clear_first, double value);
bool scan_systemtime_for_time(time_hits& hits, const u8 bytes[16], i64 upper, i64 lower, u64 offset,
                              bool clear_first);
// {u32 first, u32 second, FILETIME}: true, with the three fields, when the FILETIME is a valid time.
bool parse_filetime_record16(u64& filetime, u32& first, u32& second, const u8 record[16]);

// Sweeps every 4-, 8- and 16-byte window of the buffer in both byte orders and writes the hits
// (when os is not null) in offset order; the number of tests that found something. Window starts
// lie in [first, limit) and every window lies inside the buffer. Hits are kept and written in
// bounded batches, so memory does not grow with the buffer.
u64 scan_buffer_range_for_times(std::ostream* os, const u8* buffer, u64 length, u64 first, u64 limit, u64 upper,
                                u64 lower, u64 base_offset, u32 kinds);
i32 scan_buffer_for_times(std::ostream& os, const u8* buffer, i32 length, u64 upper, u64 lower, u64 base_offset,
                          u32 kinds);
i32 scan_buffer_and_varints_for_times(std::ostream& os, const u8* buffer, u32 length, u64 upper, u64 lower,
                                      u64 base_offset, u32 kinds);
i32 scan_bytes_for_times(std::ostream& os, const std::vector<u8>& bytes, u64 upper, u64 lower, u64 base_offset,
                         u32 kinds);
i32 scan_bytes_and_varints_for_times(std::ostream& os, const std::vector<u8>& bytes, u64 upper, u64 lower,
                                     u64 base_offset, u32 kinds);
// "offset, LE|BE, kind, date time UTC|LOC, raw bytes" on one line.
void print_time_hit(const time_stats& hit, std::ostream& os);

// Kind guessing: the first kind of the mask (lowest bit first) under which the value is a valid
// time whose UTC year lies in [min_year, max_year]; kind holds the last bit tried.
bool guess_time_kind(time& out, u32& kind, u32 max_year, u32 min_year, u64 value, u32 kinds);
bool guess_time_kind_of_double(time& out, u32& kind, u32 max_year, u32 min_year, u32 kinds, double value);
// The value's first hit between 1 January of the two years (local time), read as it stands and
// then byte-swapped; values below 0x1000000 are not tried.
bool guess_time_kind_and_order(u64& filetime, u32& kind, u64 value, u32 max_year, u32 min_year);
bool guess_filetime(u64& filetime, u64 value, u32 max_year, u32 min_year);

// Lists: offsets of 8-byte aligned slots in [lower, upper] (a hit skips step / 8 slots); the valid
// Unix seconds of every 4-byte window; the valid Unix seconds and FILETIMEs of every 8-byte window.
bool find_u64_in_range(std::vector<u64>& out, const u8* buffer, i32 length, u64 base_offset, u64 lower, u64 upper,
                       i32 step);
bool list_unix32_times(const u8* buffer, u64 length, std::vector<time>& times, std::vector<u64>& offsets);
bool list_unix64_and_filetimes(const u8* buffer, u64 length, std::vector<time>& times, std::vector<u64>& offsets);

}  // namespace nv
