// One read of the whole file feeding the statistics, the image checksum and the section string counts.
#include "image/whole_file_tally.h"

#include "image/file_stats_base.h"
#include "image/pe_file_util.h"

#include <algorithm>

void whole_file_tally::begin(FILE_STATS* target, PE_FILE_UTIL* pe, u64 size)
{
    target_ = target;
    // A PE object that is null or not valid is dropped here, so the checksum words and section
    // counts are skipped for the rest of this read while the byte statistics can still be
    // gathered.
    pe_ = pe && pe->is_valid() ? pe : nullptr;
    size_ = size;
    added_ = 0;
    // Region lengths are 32-bit: as with the statistics taken at opening, a larger file has none.
    with_stats_ = target_ && size != 0 && size <= 0xFFFFFFFFull;
    // begin resets every accumulator, so one tally can be reused for the next file.
    stats_.clear();
    sum_ = sum_squares_ = 0.0;
    sections_.clear();
    if (pe_) {
        // Whole-file facts are cleared at the start. If a read that finishes incomplete handed
        // nothing over, stale facts from an earlier file would otherwise stay behind.
        pe_->whole_file = whole_file_facts();
        sections_.resize(SECTION_STRING_COUNT);
        for (u32 i = 0; i < SECTION_STRING_COUNT; ++i) {
            section_count& s = sections_[i];
            s.counter = utf16_string_counter(static_cast<i32>(SECTION_STRING_MIN));
            u32 n = 0;
            // A section that section_string_range does not place in the file gets end 0. add skips
            // it, and finish reports it as known but not scanned.
            s.in_file = pe_->section_string_range(SECTION_STRING_NAMES[i], s.offset, n);
            s.end = s.in_file ? s.offset + n : 0;
        }
    }
}

void whole_file_tally::add(const u8* data, u32 n, u64 offset)
{
    if (!data || n == 0) return;
    added_ += n;
    if (with_stats_) nv::tally_bytes(stats_.histogram, data, n, sum_, sum_squares_);
    if (!pe_) return;
    pe_->whole_file.words.add(data, n);
    const u64 end = offset + n;
    for (section_count& s : sections_) {
        if (!s.in_file) continue;
        // The piece and the section may overlap only in part. For a piece at 4096 of 4096 bytes
        // (end 8192) and a section at 6000..10000, the overlap is 6000..8192: 2192 bytes counted
        // from data + 1904.
        const u64 from = std::max(offset, s.offset), to = std::min(end, s.end);
        if (from < to) s.counter.add(data + (from - offset), to - from);
    }
}

void whole_file_tally::finish(bool complete)
{
    // A caller's claim of completeness counts only if the bytes added match the expected size. A
    // read that delivered 100 of 200 bytes is treated as incomplete.
    complete = complete && added_ == size_;
    if (target_ && with_stats_ && complete) {
        nv::finish_stats(stats_, sum_, sum_squares_, static_cast<double>(size_));
        // Only the STATS base of the target is overwritten; the rest of the FILE_STATS object
        // keeps its fields.
        static_cast<STATS&>(*target_) = stats_;
        target_->stats_valid = true;
    }
    if (!pe_) return;
    if (!complete) {
        // The partial word sum and counts are discarded, so nothing half-read reaches the PE
        // object.
        pe_->whole_file = whole_file_facts();
        return;
    }
    pe_->whole_file.checksum_known = true;
    for (u32 i = 0; i < SECTION_STRING_COUNT && i < sections_.size(); ++i) {
        section_string_tally& t = pe_->whole_file.sections[i];
        t.known = true;
        // A section absent from the file is still marked known, with count 0 and scanned false.
        t.scanned = sections_[i].in_file;
        t.count = sections_[i].in_file ? sections_[i].counter.finish() : 0;
    }
}
