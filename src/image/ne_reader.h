// The 16-bit new-executable reader (DOS_NEW_EXE), its header layout and the DOS checksum.
#pragma once
#include "base/types.h"
#include "image/file_stats_base.h"
#include "image/pe_structs.h"
#include "image/string_offset_size.h"

#include <set>
#include <string>

// The 64-byte NE header at e_lfanew.
struct NE_SEGMENTED_HEADER {
    u16 signature;
    u8 linker_version;
    u8 linker_revision;
    u16 entry_table_offset;  // from the NE header
    u16 entry_table_size;
    u32 crc;
    u16 flags;
    u16 num_data_segments;
    u16 size_heap;
    u16 size_stack;
    u32 cs_ip;
    u32 ss_sp;
    u16 segment_table_count;
    u16 mod_ref_table_count;
    u16 size_nonres_name_table;
    u16 offset_seg_table;          // from the NE header
    u16 offset_res_table;          // from the NE header
    u16 offset_resident_table;     // from the NE header
    u16 offset_mod_ref_table;      // from the NE header
    u16 offset_import_name_table;  // from the NE header
    u32 offset_nonresident_name_table;  // from the start of the file
    u16 movable_entry_table_count;
    u16 sector_shift_count;
    u16 resource_count;
    u8 executable_type;
    u8 reserved[9];

    // Whether the bytes hold a DOS header with e_lfarlc >= 64 whose e_lfanew points at "NE".
    static bool is_ne(const char* data, u32 size);
};
static_assert(sizeof(NE_SEGMENTED_HEADER) == 64, "NE_SEGMENTED_HEADER is 64 bytes");

constexpr u16 NE_FLAG_SINGLEDATA = 0x0001;
constexpr u16 NE_FLAG_MULTIPLEDATA = 0x0002;
constexpr u16 NE_FLAG_LINKERRORS = 0x2000;
constexpr u16 NE_FLAG_LIBMODULE = 0x8000;

// A region as the readers keep it in 32 bits: the offset's low bits, the size capped.
UINT32_PAIR region_pair(u64 offset, u64 size);

// The DOS checksum: the 16-bit sum of the little-endian words with e_csum taken as 0, an odd
// last byte added alone, complemented. False for null data or size 0. The data is not changed.
bool compute_mz_checksum(const u8* data, u32 size, u16* out);
// The same over the first `size` bytes of an opened file, read in bounded chunks.
bool compute_mz_checksum(FILE_STATS& file, u64 size, u16* out);

// The gap pass shared by the DOS and NE readers: walks `gathered` in offset order from 0,
// drops empty regions, keeps overlapping ones, and names each gap before a region by its size
// and, between 4 KiB and 16 MiB, by the randomness test of its bytes.
void map_regions_with_gaps(FILE_STATS& file, const std::set<string_offset_size>& gathered,
                           std::set<string_offset_size>& regions, u64& cursor);

class DOS_NEW_EXE : public FILE_STATS {
public:
    std::set<string_offset_size> regions;
    u16 dos_checksum = 0;
    bool valid = false;
    IMAGE_DOS_HEADER dos_header{};
    UINT32_PAIR dos_stub;
    UINT32_PAIR exe_header;
    NE_SEGMENTED_HEADER ne_header{};
    UINT32_PAIR segment_table;
    UINT32_PAIR resource_table;
    UINT32_PAIR resident_name_table;
    UINT32_PAIR module_reference_table;
    UINT32_PAIR imported_names_table;
    UINT32_PAIR entry_table;
    UINT32_PAIR non_resident_name_table;

    explicit DOS_NEW_EXE(const std::string& path);
    explicit DOS_NEW_EXE(const char* path);
    // Reads bytes held in memory (no file, so no gap is given the randomness test).
    DOS_NEW_EXE(const u8* data, u32 size);
    virtual ~DOS_NEW_EXE();
    DOS_NEW_EXE(const DOS_NEW_EXE&) = delete;
    DOS_NEW_EXE& operator=(const DOS_NEW_EXE&) = delete;

    bool is_valid() const { return valid; }
    bool get_dos_header(IMAGE_DOS_HEADER* out) const;
    bool get_ne_header(NE_SEGMENTED_HEADER* out) const;
    bool get_dos_stub(UINT32_PAIR* out) const;
    bool get_exe_header(UINT32_PAIR* out) const;
    bool get_segment_table(UINT32_PAIR* out) const;
    bool get_resource_table(UINT32_PAIR* out) const;
    bool get_resident_name_table(UINT32_PAIR* out) const;
    bool get_module_reference_table(UINT32_PAIR* out) const;
    bool get_imported_names_table(UINT32_PAIR* out) const;
    bool get_entry_table(UINT32_PAIR* out) const;
    bool get_non_resident_name_table(UINT32_PAIR* out) const;

    // Zeroes the checksum, the flag, both headers and every pair; the region map stays.
    void clear();
    bool parse();

private:
    void init_fields();
    bool pair(const UINT32_PAIR& p, UINT32_PAIR* out) const;
};
