// The plain 16-bit DOS program reader (DOS_16BIT): relocations, load image, segments and region map.
#pragma once
#include "base/types.h"
#include "image/file_stats_base.h"
#include "image/pe_structs.h"
#include "image/string_offset_size.h"

#include <ostream>
#include <set>
#include <string>
#include <vector>

// One segment of the load image named by the relocation table.
struct dos_segment {
    u32 offset = 0;   // file offset
    u32 size = 0;
    u32 segment = 0;  // segment number
};

class DOS_16BIT : public FILE_STATS {
public:
    std::set<string_offset_size> regions;
    u16 dos_checksum = 0;
    bool valid = false;
    IMAGE_DOS_HEADER dos_header{};
    UINT32_PAIR relocation_table;
    UINT32_PAIR load_image;
    UINT32_PAIR stack_segment;
    UINT32_PAIR extra_segment;
    std::set<u32> segment_values;
    std::vector<dos_segment> segments;

    explicit DOS_16BIT(const char* path);
    // Reads bytes held in memory (no file, so no gap is given the randomness test).
    DOS_16BIT(const u8* data, u32 size);
    virtual ~DOS_16BIT();
    DOS_16BIT(const DOS_16BIT&) = delete;
    DOS_16BIT& operator=(const DOS_16BIT&) = delete;

    bool is_valid() const { return valid; }
    bool get_dos_header(IMAGE_DOS_HEADER* out) const;
    bool get_relocation_table(UINT32_PAIR* out) const;
    bool get_load_image(UINT32_PAIR* out) const;
    bool get_stack_segment(UINT32_PAIR* out) const;
    bool get_extra_segment(UINT32_PAIR* out) const;

    // Zeroes the checksum, the flag, the header and the pairs and empties the region map and the
    // segment list; the set of segment numbers stays.
    void clear();
    // Rebuilds the record from the file, the segment numbers included; `valid` is the caller's to set.
    bool parse();

    // The header dump with the relocations, the start of the load image and the extra data.
    void output(std::ostream& out);
    // One line per relocation entry.
    void output_relocations(std::ostream& out);

private:
    bool pair(const UINT32_PAIR& p, UINT32_PAIR* out) const;
};
