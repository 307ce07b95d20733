// What the image readers take from one read of the whole file: byte statistics, checksum words, section string counts.
#pragma once
#include "base/types.h"
#include "image/stats.h"
#include "nv/nv_search.h"

#include <vector>

class FILE_STATS;
class PE_FILE_UTIL;

// Fed every byte of a file once, in file order, it gathers what an image object would otherwise read
// the file for again: the whole-file statistics, the checksum's word sum and the UTF-16 string counts
// of the sections the record fill counts. The results reach the object only when every byte came.
class whole_file_tally {
public:
    // `target` takes the statistics; `pe` (may be null) the checksum words and the section counts.
    // `size` is the byte count the read is expected to deliver.
    void begin(FILE_STATS* target, PE_FILE_UTIL* pe, u64 size);
    // The next piece of the file, at file offset `offset`.
    void add(const u8* data, u32 n, u64 offset);
    // complete: every byte of the file was added. Otherwise nothing is handed over and the objects
    // read the file themselves when asked.
    void finish(bool complete);

private:
    struct section_count {
        u64 offset = 0;
        u64 end = 0;
        bool in_file = false;
        utf16_string_counter counter{0};
    };

    FILE_STATS* target_ = nullptr;
    PE_FILE_UTIL* pe_ = nullptr;
    u64 size_ = 0;
    u64 added_ = 0;
    bool with_stats_ = false;
    STATS stats_;
    double sum_ = 0.0;
    double sum_squares_ = 0.0;
    std::vector<section_count> sections_;
};
