// NE reader: DOS header checks, the NE header and tables, the region map and the DOS checksum.
#include "image/ne_reader.h"
#include "base/le_reader.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

// parse() gives up on any file smaller than this before it reads a byte.
constexpr u64 min_ne_file = 256;
constexpr u64 checksum_offset = 18;    // e_csum, left out of the sum
constexpr u32 checksum_chunk = 1u << 20;  // even, so words never straddle two chunks
constexpr u32 segment_entry_size = 8;
// A sector_shift_count at or above this value makes every segment entry be skipped rather than
// shifted.
constexpr u32 max_sector_shift = 32;

// Adds the little-endian words of `n` bytes that start at file offset `base` (even) to `sum`;
// the two bytes of e_csum count as 0 and an odd last byte counts alone.
void add_words(const u8* p, u64 n, u64 base, u32& sum)
{
    // i steps by two from an even base, so at has the same parity as i; with the 1 MiB chunks this
    // puts bytes 18 and 19 in one word, which is the one skipped.
    for (u64 i = 0; i < n; i += 2) {
        const u64 at = base + i;
        if (at == checksum_offset) continue;
        u32 word = p[i];
        if (i + 1 < n) word |= static_cast<u32>(p[i + 1]) << 8;
        // The sum is masked to 16 bits after each word, so a carry out of bit 15 is dropped:
        // 0xFFFF + 0x0002 gives 0x0001.
        sum = (sum + word) & 0xFFFF;
    }
}

// Size of a table that runs from `start` to `end`; a table whose end lies before its start
// has no size anyone can trust, so it gets none.
u64 span(u64 start, u64 end)
{
    // For example, span(0x40, 0x30) is 0 rather than a wrapped 64-bit value.
    return end >= start ? end - start : 0;
}

}  // namespace

// The offset keeps only its low 32 bits, while the size is capped: a size of 0x100000000 becomes
// 0xFFFFFFFF.
UINT32_PAIR region_pair(u64 offset, u64 size)
{
    UINT32_PAIR p;
    p.offset = static_cast<u32>(offset);
    p.size = static_cast<u32>(std::min<u64>(size, 0xFFFFFFFFull));
    return p;
}

bool compute_mz_checksum(const u8* data, u32 size, u16* out)
{
    if (!data || size == 0) return false;
    u32 sum = 0;
    add_words(data, size, 0, sum);
    // The stored result is the one's complement of the masked sum; out is written only on success.
    if (out) *out = static_cast<u16>(~sum & 0xFFFF);
    return true;
}

bool compute_mz_checksum(FILE_STATS& file, u64 size, u16* out)
{
    // The sum covers at most the file. One heap buffer of checksum_chunk bytes is reused, and a
    // failed nothrow allocation returns false.
    if (size == 0 || size > file.file_size()) return false;
    std::unique_ptr<u8[]> buffer(new (std::nothrow) u8[checksum_chunk]);
    if (!buffer) return false;
    u32 sum = 0;
    for (u64 at = 0; at < size;) {
        const u32 n = static_cast<u32>(std::min<u64>(checksum_chunk, size - at));
        // keep_open holds the handle across chunks. Passing at as the base lets add_words find
        // e_csum, which only the first chunk can contain.
        if (!file.read_at(buffer.get(), n, at, true)) return false;
        add_words(buffer.get(), n, at, sum);
        at += n;
    }
    if (out) *out = static_cast<u16>(~sum & 0xFFFF);
    return true;
}

void map_regions_with_gaps(FILE_STATS& file, const std::set<string_offset_size>& gathered,
                           std::set<string_offset_size>& regions, u64& cursor)
{
    // A region starting past the cursor gets a gap entry for the space before it. For example,
    // regions (0,64) then (100,20) add a gap (64,36) and leave the cursor at 120.
    cursor = 0;
    for (const string_offset_size& r : gathered) {
        if (r.size == 0) continue;
        if (r.offset > cursor) {
            const u64 gap = r.offset - cursor;
            regions.insert(string_offset_size(file.classify_gap(cursor, gap), cursor, gap));
            cursor = r.offset;
        }
        regions.insert(r);
        // An overlapping region leaves the cursor where it is; sizes come from 16- and 32-bit
        // fields, so the sum cannot wrap in 64 bits.
        if (r.offset == cursor) cursor += r.size;
    }
}

// Reads e_lfarlc at 24 and e_lfanew at 60. A signature that cannot be read at e_lfanew is a
// rejection, not a zero.
bool NE_SEGMENTED_HEADER::is_ne(const char* data, u32 size)
{
    if (!data || size < 64) return false;
    const bin::le_reader r(data, size);
    const u16 lfarlc = r.u16_or(24);
    const u32 lfanew = r.u32_or(60);
    if (lfarlc < 64) return false;
    u16 signature = 0;
    return r.u16_at(lfanew, signature) && signature == IMAGE_OS2_SIGNATURE;
}

// close_after_open is false, so the handle opened here is still available to parse(); valid
// records parse()'s result.
DOS_NEW_EXE::DOS_NEW_EXE(const std::string& p) : FILE_STATS(p, false)
{
    init_fields();
    valid = parse();
}

// A null path becomes an empty string and is passed on as such.
DOS_NEW_EXE::DOS_NEW_EXE(const char* p) : DOS_NEW_EXE(std::string(p ? p : "")) {}

DOS_NEW_EXE::DOS_NEW_EXE(const u8* data, u32 length) : FILE_STATS(data, length)
{
    init_fields();
    valid = parse();
}

DOS_NEW_EXE::~DOS_NEW_EXE() = default;

void DOS_NEW_EXE::init_fields()
{
    // Only this path empties the region map; clear() leaves it as it is.
    regions.clear();
    clear();
}

void DOS_NEW_EXE::clear()
{
    dos_checksum = 0;
    valid = false;
    dos_header = IMAGE_DOS_HEADER{};
    ne_header = NE_SEGMENTED_HEADER{};
    dos_stub = exe_header = segment_table = resource_table = resident_name_table = module_reference_table =
        imported_names_table = entry_table = non_resident_name_table = UINT32_PAIR();
}

// The order matters: the DOS header is checked before the checksum pass, and the NE header is read
// only after the 64 bytes at e_lfanew are known to lie inside the file.
bool DOS_NEW_EXE::parse()
{
    const u64 S = file_size();
    if (!opened || S < min_ne_file) return false;

    // Only the headers and tables are read, each with a bounded read, so a large file is
    // never held in memory whole.
    u8 head[64];
    if (!read_at(head, sizeof(head), 0, true)) return false;
    bin::le_reader(head, sizeof(head)).object_at(0, dos_header);
    // e_lfanew goes through u32, so its bits are taken as an unsigned 32-bit offset before
    // range_ok tests that 64 bytes fit.
    const u64 lfanew = static_cast<u32>(dos_header.e_lfanew);
    if (dos_header.e_magic != IMAGE_DOS_SIGNATURE || dos_header.e_lfarlc < 64 || !bin::range_ok(S, lfanew, 64))
        return false;

    // The result is not tested; on failure dos_checksum keeps the 0 that clear() set.
    compute_mz_checksum(*this, S, &dos_checksum);

    u8 ne[64];
    if (!read_at(ne, sizeof(ne), lfanew, true)) return false;
    bin::le_reader(ne, sizeof(ne)).object_at(0, ne_header);
    const NE_SEGMENTED_HEADER& h = ne_header;

    std::set<string_offset_size> work;
    auto add = [&work](const char* name, u64 offset, u64 size) { work.insert(string_offset_size(name, offset, size)); };

    add("dos header", 0, dos_header.e_lfarlc);
    // The stub runs from e_lfarlc to e_lfanew, and is empty when e_lfanew lies before e_lfarlc.
    dos_stub = region_pair(dos_header.e_lfarlc, span(dos_header.e_lfarlc, lfanew));
    add("dos stub", dos_header.e_lfarlc, dos_stub.size);
    exe_header = region_pair(lfanew, 64);
    add("exe hdr", lfanew, 64);

    // The segment table offset is relative to the NE header, and each entry is 8 bytes.
    const u64 seg_table = lfanew + h.offset_seg_table;
    const u64 seg_bytes = static_cast<u64>(h.segment_table_count) * segment_entry_size;
    segment_table = region_pair(seg_table, seg_bytes);
    add("segment table", seg_table, seg_bytes);

    if (seg_table < S) {
        // An entry is read only when more than 8 bytes of the file remain from its start.
        const u64 usable = (S - seg_table - 1) / segment_entry_size;
        const u64 count = std::min<u64>(h.segment_table_count, usable);
        std::vector<u8> entries;
        if (count && read(entries, static_cast<u32>(count * segment_entry_size), seg_table, true)) {
            const bin::le_reader r(entries);
            for (u64 i = 0; i < count; ++i) {
                // Each entry holds a 16-bit sector and a 16-bit length. For example, sector 4 with
                // shift 9 is offset 2048, and the length is clamped to the bytes left after that
                // offset.
                const u64 sector = r.u16_or(i * segment_entry_size);
                u64 length = r.u16_or(i * segment_entry_size + 2);
                if (h.sector_shift_count >= max_sector_shift) continue;
                const u64 offset = sector << h.sector_shift_count;
                if (offset >= S) continue;
                if (length > S - offset) length = S - offset;
                add(("segment " + std::to_string(i)).c_str(), offset, length);
            }
        }
    }

    // The first five tables lie relative to the NE header; the non-resident name table offset is
    // taken from the start of the file.
    const u64 res = lfanew + h.offset_res_table;
    const u64 resident = lfanew + h.offset_resident_table;
    const u64 modref = lfanew + h.offset_mod_ref_table;
    const u64 imports = lfanew + h.offset_import_name_table;
    const u64 entries_at = lfanew + h.entry_table_offset;
    const u64 nonres = h.offset_nonresident_name_table;

    // Each table's size is the distance to the next table in header order. For example, resource
    // at 0x40 and resident at 0x58 give 0x18. The entry table's size is measured between absolute
    // offsets.
    resource_table = region_pair(res, span(h.offset_res_table, h.offset_resident_table));
    resident_name_table = region_pair(resident, span(h.offset_resident_table, h.offset_mod_ref_table));
    module_reference_table = region_pair(modref, span(h.offset_mod_ref_table, h.offset_import_name_table));
    imported_names_table = region_pair(imports, span(h.offset_import_name_table, h.entry_table_offset));
    entry_table = region_pair(entries_at, span(entries_at, nonres));
    // This size comes straight from the header field, with no neighbour to bound it.
    non_resident_name_table = region_pair(nonres, h.size_nonres_name_table);

    add("resource table", res, resource_table.size);
    add("resident name table", resident, resident_name_table.size);
    add("module reference table", modref, module_reference_table.size);
    add("imported names table", imports, imported_names_table.size);
    add("entry table", entries_at, entry_table.size);
    add("non resident name table", nonres, non_resident_name_table.size);

    u64 cursor = 0;
    map_regions_with_gaps(*this, work, regions, cursor);
    // The tail past the last contiguous region is named plain "gap" without classify_gap.
    if (cursor < S) regions.insert(string_offset_size("gap", cursor, S - cursor));
    return true;
}

bool DOS_NEW_EXE::get_dos_header(IMAGE_DOS_HEADER* out) const
{
    if (!valid || !out) return false;
    *out = dos_header;
    return true;
}

bool DOS_NEW_EXE::get_ne_header(NE_SEGMENTED_HEADER* out) const
{
    if (!valid || !out) return false;
    *out = ne_header;
    return true;
}

// The pair is copied whenever valid and out are set, but an empty region still returns false.
bool DOS_NEW_EXE::pair(const UINT32_PAIR& p, UINT32_PAIR* out) const
{
    if (!valid || !out) return false;
    *out = p;
    return p.size != 0;
}

// All nine region getters go through pair().
bool DOS_NEW_EXE::get_dos_stub(UINT32_PAIR* out) const { return pair(dos_stub, out); }
bool DOS_NEW_EXE::get_exe_header(UINT32_PAIR* out) const { return pair(exe_header, out); }
bool DOS_NEW_EXE::get_segment_table(UINT32_PAIR* out) const { return pair(segment_table, out); }
bool DOS_NEW_EXE::get_resource_table(UINT32_PAIR* out) const { return pair(resource_table, out); }
bool DOS_NEW_EXE::get_resident_name_table(UINT32_PAIR* out) const { return pair(resident_name_table, out); }
bool DOS_NEW_EXE::get_module_reference_table(UINT32_PAIR* out) const { return pair(module_reference_table, out); }
bool DOS_NEW_EXE::get_imported_names_table(UINT32_PAIR* out) const { return pair(imported_names_table, out); }
bool DOS_NEW_EXE::get_entry_table(UINT32_PAIR* out) const { return pair(entry_table, out); }
bool DOS_NEW_EXE::get_non_resident_name_table(UINT32_PAIR* out) const { return pair(non_resident_name_table, out); }
