// DOS program reader: header checks, relocation segments, stack and extra data, region map, checksum.
#include "image/dos_reader.h"
#include "base/le_reader.h"
#include "image/ne_reader.h"

#include <cstdio>
#include <iterator>

namespace {

// e_cp counts pages of this size and e_cblp gives the bytes used in the last page; e_cparhdr and
// e_ss count paragraphs, and e_crlc counts relocation entries of the size below.
constexpr u32 page_size = 512;
constexpr u32 paragraph = 16;
constexpr u32 relocation_entry = 4;

}  // namespace

// A null path is read as the empty path; the base opens the file, computes its statistics and
// keeps the handle open for parse.
DOS_16BIT::DOS_16BIT(const char* p) : FILE_STATS(std::string(p ? p : ""), false)
{
    valid = parse();
}

DOS_16BIT::DOS_16BIT(const u8* data, u32 length) : FILE_STATS(data, length)
{
    valid = parse();
}

DOS_16BIT::~DOS_16BIT() = default;

void DOS_16BIT::clear()
{
    dos_checksum = 0;
    valid = false;
    dos_header = IMAGE_DOS_HEADER{};
    relocation_table = load_image = stack_segment = extra_segment = UINT32_PAIR();
    regions.clear();
    segments.clear();
}

bool DOS_16BIT::parse()
{
    // Parsing again rebuilds the record rather than adding to the lists of the first parse;
    // `valid` stays for the caller to set from the result, as the constructors do.
    const bool was_valid = valid;
    clear();
    segment_values.clear();
    valid = was_valid;

    const u64 S = file_size();
    u8 head[64];
    // A file shorter than the 64-byte header fails here; keep_open leaves the handle open for the
    // reads that follow.
    if (!read_at(head, sizeof(head), 0, true)) return false;
    bin::le_reader(head, sizeof(head)).object_at(0, dos_header);
    const IMAGE_DOS_HEADER& h = dos_header;
    // A relocation table offset above 63 is refused, so the "dos header" region never reaches past
    // the 64 bytes read.
    if (h.e_magic != IMAGE_DOS_SIGNATURE || h.e_lfarlc > 63) return false;

    std::set<string_offset_size> work;
    work.insert(string_offset_size("dos header", 0, h.e_lfarlc));

    // All in 64 bits: an image end below its header size is taken as no image at all.
    const u64 H = static_cast<u64>(h.e_cparhdr) * paragraph;
    const u64 T = static_cast<u64>(h.e_ss) * paragraph + H;
    // Example: e_cp 3 and e_cblp 0x20 give 1536 - 480 = 1056 bytes; e_cblp 0 means the last page
    // is full, and e_cp 0 gives E = 0.
    i64 end = static_cast<i64>(h.e_cp) * page_size;
    if (h.e_cblp) end -= static_cast<i64>(page_size) - h.e_cblp;
    const u64 E = end > 0 ? static_cast<u64>(end) : 0;
    const u64 R = static_cast<u64>(h.e_crlc) * relocation_entry;

    // Without relocations the load image is treated as one segment, number 0.
    if (h.e_lfarlc == 0 || R == 0) {
        segment_values.insert(0);
    } else {
        work.insert(string_offset_size("reloc segment", h.e_lfarlc, R));
        relocation_table = region_pair(h.e_lfarlc, R);
        std::vector<u8> table;
        if (read(table, static_cast<u32>(R), h.e_lfarlc, true)) {
            const bin::le_reader r(table);
            // Each entry is offset then segment; only the segment word is kept, and the set sorts
            // and dedupes the values. An unreadable table leaves the set empty, so no segments are
            // listed.
            for (u64 at = 0; r.has(at, relocation_entry); at += relocation_entry)
                segment_values.insert(r.u16_or(at + 2));
        }
    }

    u64 segments_end = E;
    // A stack segment strictly inside the load image cuts the load image and the last segment off
    // at its start.
    if (H < T && T < E) {
        load_image = region_pair(H, static_cast<u64>(h.e_ss) * paragraph);
        segments_end = T;
    } else {
        load_image = region_pair(H, E > H ? E - H : 0);
    }

    // Each segment runs to the next segment number and the last one runs to segments_end. Example:
    // numbers {0, 0x10} with H = 0x20 give seg00:0000 at 0x20 of 0x100 bytes and seg01:0010 at
    // 0x120, reaching segments_end.
    u32 k = 0;
    for (auto it = segment_values.begin(); it != segment_values.end(); ++it, ++k) {
        const u64 start = static_cast<u64>(*it) * paragraph + H;
        auto next = std::next(it);
        u64 size = 0;
        if (next != segment_values.end())
            size = static_cast<u64>(*next - *it) * paragraph;
        else if (segments_end > start)
            size = segments_end - start;
        char name[32];
        std::snprintf(name, sizeof(name), "seg%02u:%04x", k, *it);
        dos_segment s;
        s.offset = static_cast<u32>(start);
        s.size = static_cast<u32>(size);
        s.segment = *it;
        segments.push_back(s);
        work.insert(string_offset_size(name, start, size));
    }

    if (T > H && T < S && E != 0) {
        // The size is the distance between the stack start and the image end, whichever comes
        // first.
        const u64 stack = E > T ? E - T : T - E;
        work.insert(string_offset_size("stack segment", T, stack));
        stack_segment = region_pair(T, stack);
    }
    // Data after the load image; a file shorter than its image has none.
    if (h.e_cp != 0 && S > E) {
        work.insert(string_offset_size("extra segment", E, S - E));
        extra_segment = region_pair(E, S - E);
    }

    u64 cursor = 0;
    map_regions_with_gaps(*this, work, regions, cursor);

    if (S) compute_mz_checksum(*this, S, &dos_checksum);
    return true;
}

bool DOS_16BIT::get_dos_header(IMAGE_DOS_HEADER* out) const
{
    if (!valid || !out) return false;
    *out = dos_header;
    return true;
}

// Fails for an invalid record or a null out; otherwise copies the pair and reports whether it is
// non-empty.
bool DOS_16BIT::pair(const UINT32_PAIR& p, UINT32_PAIR* out) const
{
    if (!valid || !out) return false;
    *out = p;
    return p.size != 0;
}

bool DOS_16BIT::get_relocation_table(UINT32_PAIR* out) const { return pair(relocation_table, out); }
bool DOS_16BIT::get_load_image(UINT32_PAIR* out) const { return pair(load_image, out); }
bool DOS_16BIT::get_stack_segment(UINT32_PAIR* out) const { return pair(stack_segment, out); }
bool DOS_16BIT::get_extra_segment(UINT32_PAIR* out) const { return pair(extra_segment, out); }
