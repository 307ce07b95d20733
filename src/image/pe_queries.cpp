// PE image queries: header copies, section lookups, data directories, debug data, section strings, reads and writes.
#include "image/pe_file_util.h"
#include "nv/nv_search.h"
#include "nv/nv_utf16.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#ifndef O_NOFOLLOW
// On platforms without O_NOFOLLOW the flag is defined as 0, so it drops out of the open call in
// write_range_to_file and that call makes no link check of its own.
#define O_NOFOLLOW 0
#endif
#ifndef O_CLOEXEC
// Likewise, where O_CLOEXEC is absent, defining it as 0 leaves the output descriptor inheritable
// across exec.
#define O_CLOEXEC 0
#endif

namespace {

// A null name never matches, so lookups by a null section name simply fail. Otherwise the
// comparison is exact and case-sensitive against the stored section name.
bool name_equals(const std::string& section_name, const char* name)
{
    return name && section_name == name;
}

// RVA r inside section s as a file offset; false when the result is negative or beyond 32 bits.
bool section_offset(const IMAGE_SECTION_HEADER& s, u32 r, u32& out)
{
    // Computed in 64 signed bits so an RVA below the section's VirtualAddress goes negative
    // instead of wrapping. Example: VirtualAddress 0x1000, PointerToRawData 0x400, r 0x1234 gives
    // f = 0x634.
    const i64 f = static_cast<i64>(r) - s.VirtualAddress + s.PointerToRawData;
    if (f < 0 || f > 0xFFFFFFFFll) return false;
    out = static_cast<u32>(f);
    return true;
}

// Index of the first section whose raw extent (by RVA or by file offset) holds x; the
// upper end counts when `inclusive`. -1 when none does.
long find_section(const pe_section_list& sections, u32 x, bool by_rva, bool inclusive)
{
    // Linear scan in table order, so when sections overlap the earliest one in the table wins.
    for (size_t i = 0; i < sections.size(); ++i) {
        const IMAGE_SECTION_HEADER& h = sections[i].second;
        const u64 start = by_rva ? h.VirtualAddress : h.PointerToRawData;
        // The end is taken in 64 bits so start plus SizeOfRawData cannot wrap, and the raw size is
        // used even for RVA lookups, not VirtualSize. Example: start 0x1000, size 0x200, x 0x1200
        // matches only when inclusive.
        const u64 end = start + h.SizeOfRawData;
        if (start <= x && (inclusive ? x <= end : x < end)) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Header and list copies
// ---------------------------------------------------------------------------------------

bool PE_FILE_UTIL::get_time_date_stamp(u32* out) const
{
    // Each getter in this group fails when the image did not parse or the output pointer is null,
    // and then leaves the output untouched.
    if (!valid || !out) return false;
    *out = file_header.TimeDateStamp;
    return true;
}

bool PE_FILE_UTIL::get_dos_header(IMAGE_DOS_HEADER* out) const
{
    if (!valid || !out) return false;
    *out = dos_header;
    return true;
}

bool PE_FILE_UTIL::get_file_header(IMAGE_FILE_HEADER* out) const
{
    if (!valid || !out) return false;
    *out = file_header;
    return true;
}

bool PE_FILE_UTIL::get_optional_header32(IMAGE_OPTIONAL_HEADER32* out) const
{
    // The 32-bit header is refused for a 64-bit image, and get_optional_header64 refuses the
    // reverse, so a caller must pick by the image's width.
    if (!valid || !out || is64) return false;
    *out = optional_header32;
    return true;
}

bool PE_FILE_UTIL::get_optional_header64(IMAGE_OPTIONAL_HEADER64* out) const
{
    if (!valid || !out || !is64) return false;
    *out = optional_header64;
    return true;
}

bool PE_FILE_UTIL::get_image_base32(u32* out) const
{
    // image_base is cut to its low 32 bits, so for a 64-bit image based above 4 GiB only the lower
    // half comes back.
    if (!valid || !out) return false;
    *out = static_cast<u32>(image_base);
    return true;
}

bool PE_FILE_UTIL::get_header_offset(u32 index, u32* out, u32 section) const
{
    if (!valid || !out) return false;
    const u32 nt = static_cast<u32>(dos_header.e_lfanew);  // 64 .. file size after a successful parse
    // Index selects a header location: 0 the DOS header at file start, 1 just past its 64 bytes, 2
    // the file header after the 4-byte signature, 3 and 4 the optional header 20 bytes further, 5
    // and 6 the data directories of a 32-bit header (96 bytes in) and of a 64-bit header (112
    // bytes in).
    switch (index) {
    case 0: *out = 0; return true;
    case 1: *out = 64; return true;
    case 2: *out = nt + 4; return true;
    case 3:
    case 4: *out = nt + 24; return true;
    case 5: *out = nt + 120; return true;
    case 6: *out = nt + 136; return true;
    case 7:
        // Section indices up to 4096 are accepted without checking the real section count; each
        // table entry is 40 bytes, so section 2 lies 80 bytes past the table start.
        if (section > 4096) return false;
        *out = static_cast<u32>(section_table_offset()) + 40 * section;
        return true;
    default: return false;
    }
}

bool PE_FILE_UTIL::get_sections(pe_section_list& out) const
{
    if (!valid) return false;
    // Copies the whole list; out is overwritten, not appended to.
    out = sections;
    return true;
}

bool PE_FILE_UTIL::get_resource_list(std::vector<string_offset_size>& out) const
{
    if (!valid) return false;
    out = resources;
    return true;
}

bool PE_FILE_UTIL::get_resource_pairs(std::vector<UINT32_PAIR>& out) const
{
    if (!valid) return false;
    out = resource_pairs;
    return true;
}

bool PE_FILE_UTIL::get_section_ranges(std::vector<std::string>& names, std::vector<u32>& starts,
                                      std::vector<u32>& ends) const
{
    if (!valid) return false;
    names.clear();
    starts.clear();
    ends.clear();
    for (const auto& s : sections) {
        names.push_back(s.first);
        starts.push_back(s.second.VirtualAddress);
        ends.push_back(s.second.VirtualAddress + s.second.VirtualSize);
    }
    return true;
}

bool PE_FILE_UTIL::get_dos_stub(std::vector<u8>& out) const
{
    // Unlike the other getters this does not check `valid`; out is cleared either way and the
    // result is false when there is no stub.
    out.clear();
    out.insert(out.end(), dos_stub.begin(), dos_stub.end());
    return !dos_stub.empty();
}

// ---------------------------------------------------------------------------------------
// Section lookups
// ---------------------------------------------------------------------------------------

bool PE_FILE_UTIL::GetSectionHeaderByName(const char* name, IMAGE_SECTION_HEADER* out) const
{
    // Does not check `valid`, unlike get_section_by_name; the first section with an exactly equal
    // name is returned.
    for (const auto& s : sections) {
        if (name_equals(s.first, name)) {
            if (out) *out = s.second;
            return true;
        }
    }
    return false;
}

bool PE_FILE_UTIL::get_section_by_name(const char* name, u32* index, IMAGE_SECTION_HEADER* out) const
{
    if (!valid) return false;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (name_equals(sections[i].first, name)) {
            if (index) *index = static_cast<u32>(i);
            if (out) *out = sections[i].second;
            return true;
        }
    }
    return false;
}

bool PE_FILE_UTIL::get_section_by_file_offset(u32 x, u32* index, IMAGE_SECTION_HEADER* out) const
{
    // File-offset lookup with an exclusive upper end, so an offset equal to PointerToRawData +
    // SizeOfRawData belongs to no section here.
    const long i = valid ? find_section(sections, x, false, false) : -1;
    if (i < 0) return false;
    if (index) *index = static_cast<u32>(i);
    if (out) *out = sections[static_cast<size_t>(i)].second;
    return true;
}

bool PE_FILE_UTIL::get_section_by_rva(u32 x, u32* index, IMAGE_SECTION_HEADER* out) const
{
    const long i = valid ? find_section(sections, x, true, false) : -1;
    if (i < 0) return false;
    if (index) *index = static_cast<u32>(i);
    if (out) *out = sections[static_cast<size_t>(i)].second;
    return true;
}

bool PE_FILE_UTIL::GetSectionHeaderByRva(u32 x, IMAGE_SECTION_HEADER* out) const
{
    // This variant counts the upper end as inside, so an RVA exactly at VirtualAddress +
    // SizeOfRawData still matches, and out is zero-filled on a miss so callers never see stale
    // data.
    const long i = find_section(sections, x, true, true);
    if (out) {
        if (i >= 0)
            *out = sections[static_cast<size_t>(i)].second;
        else
            std::memset(out, 0, sizeof *out);
    }
    return i >= 0;
}

bool PE_FILE_UTIL::get_section_name_by_file_offset(u32 x, std::string& name, u32* delta) const
{
    name.clear();
    if (delta) *delta = 0;
    // Inclusive upper end here too; delta is the distance from the section's raw start, left at 0
    // on failure.
    const long i = find_section(sections, x, false, true);
    if (i < 0) return false;
    name = sections[static_cast<size_t>(i)].first;
    if (delta) *delta = x - sections[static_cast<size_t>(i)].second.PointerToRawData;
    return true;
}

bool PE_FILE_UTIL::va_to_file_offset(u32 va, u32 base, u32* out) const
{
    IMAGE_SECTION_HEADER h{};
    // Unsigned subtraction: a va below base wraps to a large value that normally matches no
    // section. Example: va 0x401234, base 0x400000 gives RVA 0x1234.
    const u32 x = va - base;
    if (!out || !get_section_by_rva(x, nullptr, &h)) return false;
    *out = x - h.VirtualAddress + h.PointerToRawData;
    return true;
}

bool PE_FILE_UTIL::file_offset_to_va(u32 x, u32* out, std::string& name) const
{
    u32 delta = 0;
    IMAGE_SECTION_HEADER h{};
    if (!out || !get_section_name_by_file_offset(x, name, &delta)) return false;
    // The header is fetched again by name, so with duplicate section names the first section of
    // that name supplies the addresses.
    if (!GetSectionHeaderByName(name.c_str(), &h)) return false;
    *out = static_cast<u32>(image_base) + h.VirtualAddress + (x - h.PointerToRawData);
    return true;
}

bool PE_FILE_UTIL::file_offset_to_va(u32 x, u32* out) const
{
    std::string name;
    return file_offset_to_va(x, out, name);
}

// ---------------------------------------------------------------------------------------
// Data directories
// ---------------------------------------------------------------------------------------

u64 PE_FILE_UTIL::section_table_offset() const
{
    // Where the loader looks: right after the optional header as the file header sizes it,
    // which is shorter than the full structure when fewer data directories are declared.
    return static_cast<u64>(static_cast<u32>(dos_header.e_lfanew)) + 24 + file_header.SizeOfOptionalHeader;
}

u32 PE_FILE_UTIL::number_of_rva_and_sizes() const
{
    // Clamped to IMAGE_NUMBEROF_DIRECTORY_ENTRIES so a declared count larger than the fixed
    // DataDirectory array can never index past it.
    const u32 n = is64 ? optional_header64.NumberOfRvaAndSizes : optional_header32.NumberOfRvaAndSizes;
    return std::min(n, IMAGE_NUMBEROF_DIRECTORY_ENTRIES);
}

bool PE_FILE_UTIL::data_directory(u32 index, IMAGE_DATA_DIRECTORY& out) const
{
    // Cleared first so a caller that ignores the result still sees an empty directory on failure.
    out = IMAGE_DATA_DIRECTORY{};
    if (index >= number_of_rva_and_sizes()) return false;
    out = is64 ? optional_header64.DataDirectory[index] : optional_header32.DataDirectory[index];
    return true;
}

bool PE_FILE_UTIL::rva_to_file_offset(u32 rva, u64& out) const
{
    IMAGE_SECTION_HEADER h{};
    u32 f = 0;
    // Uses the inclusive RVA lookup, then section_offset to reject results that go negative or
    // exceed 32 bits.
    if (!GetSectionHeaderByRva(rva, &h) || !section_offset(h, rva, f)) return false;
    out = f;
    return true;
}

// ---------------------------------------------------------------------------------------
// Debug directory
// ---------------------------------------------------------------------------------------

bool PE_FILE_UTIL::get_debug_data(u32* file_offset, IMAGE_DEBUG_DIRECTORY* out, std::vector<u8>& data)
{
    data.clear();
    IMAGE_DATA_DIRECTORY dir{};
    IMAGE_SECTION_HEADER h{};
    // A missing, zero-sized or zero-RVA debug directory means there is no debug data.
    if (!data_directory(IMAGE_DIRECTORY_ENTRY_DEBUG, dir) || dir.Size == 0 || dir.VirtualAddress == 0) return false;
    if (!GetSectionHeaderByRva(dir.VirtualAddress, &h)) return false;
    u32 at = 0;
    if (!section_offset(h, dir.VirtualAddress, at)) return false;
    if (file_offset) *file_offset = at;
    IMAGE_DEBUG_DIRECTORY entry{};
    // Only the first IMAGE_DEBUG_DIRECTORY entry is read; a computed offset of 0 counts as
    // failure.
    if (at == 0 || !read_object(at, entry)) return false;
    if (out) *out = entry;
    // When the entry claims at least the whole file size, the entry alone is returned with data
    // left empty, still reporting success.
    if (entry.SizeOfData >= size) return true;
    std::vector<u8> bytes;
    // Swapped in only on a successful read, so a failed read also returns true with empty data.
    if (read_bytes(entry.PointerToRawData, entry.SizeOfData, bytes)) data.swap(bytes);
    return true;
}

// ---------------------------------------------------------------------------------------
// Section strings
// ---------------------------------------------------------------------------------------

const char* const SECTION_STRING_NAMES[SECTION_STRING_COUNT] = {".rdata", ".rsrc", ".text"};

bool PE_FILE_UTIL::section_string_range(const char* section, u64& offset, u32& n) const
{
    IMAGE_SECTION_HEADER h{};
    if (sections.empty() || !GetSectionHeaderByName(section, &h)) return false;
    // Raw size is capped at 0x7FFFFFFF so it later fits the i32 length passed to
    // extract_ascii_strings.
    if (h.PointerToRawData == 0 || h.SizeOfRawData == 0 || h.SizeOfRawData > 0x7FFFFFFFu) return false;
    // Requires the file to be open and the raw extent to pass bin::range_ok against the file size
    // before any bytes are read.
    if (!opened || !bin::range_ok(size, h.PointerToRawData, h.SizeOfRawData)) return false;
    offset = h.PointerToRawData;
    n = h.SizeOfRawData;
    return true;
}

bool PE_FILE_UTIL::scan_section_strings(const std::string& section, u32 min_len, bool ascii, bool utf16,
                                        std::vector<std::string>& ascii_out, std::vector<std::string>& utf16_out)
{
    ascii_out.clear();
    utf16_out.clear();
    u64 offset = 0;
    u32 n = 0;
    if (!section_string_range(section.c_str(), offset, n)) return false;
    std::vector<u8> bytes;
    if (!read_bytes(offset, n, bytes)) return false;
    // min_len is clamped into the positive i32 range the extractors take.
    const i32 min = static_cast<i32>(std::min<u32>(min_len, 0x7FFFFFFFu));
    bool result = false;
    std::vector<u64> offsets;
    // The offsets vector is scratch only; its contents are discarded.
    if (ascii) result = extract_ascii_strings(bytes.data(), static_cast<i32>(bytes.size()), min, ascii_out, offsets, false, false);
    if (utf16) {
        offsets.clear();
        // When both kinds are requested the UTF-16 result replaces the ASCII one, so the return
        // reflects only the last scan run; with neither requested it is false.
        result = extract_unicode_strings(bytes.data(), static_cast<u32>(bytes.size()), min, utf16_out, offsets, false, false);
    }
    return result;
}

bool PE_FILE_UTIL::count_section_utf16(const char* section, u32 min_len, u64& count)
{
    count = 0;
    // Cached tallies from whole_file are used only at the default minimum length and for a known
    // section name; any other case falls through to a fresh scan.
    if (min_len == SECTION_STRING_MIN)
        for (u32 i = 0; i < SECTION_STRING_COUNT; ++i) {
            const section_string_tally& t = whole_file.sections[i];
            if (!t.known || std::strcmp(section, SECTION_STRING_NAMES[i]) != 0) continue;
            count = t.count;
            // The cached answer returns the tally's scanned flag, so a known but unscanned tally
            // reports false with its count.
            return t.scanned;
        }
    std::vector<std::string> ascii, utf16;
    if (!scan_section_strings(section, min_len, false, true, ascii, utf16)) return false;
    count = utf16.size();
    return true;
}

bool PE_FILE_UTIL::scan_rsrc_strings(u32 min_len, bool ascii, bool utf16, std::vector<std::string>& ascii_out,
                                     std::vector<std::string>& utf16_out)
{
    // Thin wrappers that fix the section name for scan_section_strings.
    return scan_section_strings(".rsrc", min_len, ascii, utf16, ascii_out, utf16_out);
}

bool PE_FILE_UTIL::scan_rdata_strings(u32 min_len, bool ascii, bool utf16, std::vector<std::string>& ascii_out,
                                      std::vector<std::string>& utf16_out)
{
    return scan_section_strings(".rdata", min_len, ascii, utf16, ascii_out, utf16_out);
}

bool PE_FILE_UTIL::scan_text_strings(u32 min_len, bool ascii, bool utf16, std::vector<std::string>& ascii_out,
                                     std::vector<std::string>& utf16_out)
{
    return scan_section_strings(".text", min_len, ascii, utf16, ascii_out, utf16_out);
}

// ---------------------------------------------------------------------------------------
// Reads, writes and searches
// ---------------------------------------------------------------------------------------

bool PE_FILE_UTIL::read(std::vector<u8>& out, u32 offset, u32 n)
{
    if (!valid) return false;
    // FILE_STATS::read takes the count before the offset, the reverse of this method's parameters.
    return FILE_STATS::read(out, n, offset, true);
}

bool PE_FILE_UTIL::read(const char* section, std::vector<u8>& out)
{
    if (!valid) return false;
    IMAGE_SECTION_HEADER h{};
    if (!GetSectionHeaderByName(section, &h)) {
        std::fputs("PE_FILE_UTIL::read: prob calling GetSectionHeaderByName\n", stderr);
        return false;
    }
    // Reads the section's entire raw data, SizeOfRawData bytes from PointerToRawData.
    if (!FILE_STATS::read(out, h.SizeOfRawData, h.PointerToRawData, true)) {
        std::fputs("PE_FILE_UTIL::read: prob calling FILE_STATS::read\n", stderr);
        return false;
    }
    return true;
}

bool PE_FILE_UTIL::read(const char* section, u32 n, u32 offset, std::vector<u8>& out)
{
    if (!valid) return false;
    IMAGE_SECTION_HEADER h{};
    if (!GetSectionHeaderByName(section, &h)) {
        std::fputs("PE_FILE_UTIL::read: prob calling GetSectionHeaderByName\n", stderr);
        return false;
    }
    // The end is summed in 64 bits so it cannot wrap, and both checks are strict. Example:
    // SizeOfRawData 0x200, offset 0x100, n 0x100 gives end 0x200, which is not below 0x200 and is
    // rejected.
    if (!(offset < h.SizeOfRawData && static_cast<u64>(offset) + n < h.SizeOfRawData)) {
        std::fputs("PE_FILE_UTIL::read: trying to read at an illegal offset.\n", stderr);
        return false;
    }
    if (!FILE_STATS::read(out, n, static_cast<u64>(h.PointerToRawData) + offset, true)) {
        std::fputs("PE_FILE_UTIL::read: prob calling FILE_STATS::read\n", stderr);
        return false;
    }
    return true;
}

bool PE_FILE_UTIL::write(const char* section, u32 offset, const std::vector<u8>& data)
{
    if (!valid) return false;
    IMAGE_SECTION_HEADER h{};
    if (!GetSectionHeaderByName(section, &h)) {
        std::fprintf(stderr, "PE_FILE_UTIL::write: section header %s doesn't exist.\n", section ? section : "");
        return false;
    }
    // Same strict bounds as the ranged read, with the data size as the length.
    if (!(offset < h.SizeOfRawData && static_cast<u64>(offset) + data.size() < h.SizeOfRawData)) {
        std::fputs("PE_FILE_UTIL::write:  trying to write at an illegal offset.\n", stderr);
        return false;
    }
    const u64 at = static_cast<u64>(h.PointerToRawData) + offset;
    // FILE_STATS::write takes a 32-bit position, so an absolute offset above that fails, as does
    // an empty buffer.
    if (at > 0xFFFFFFFFull || data.empty() || !FILE_STATS::write(data.data(), static_cast<u32>(data.size()), static_cast<u32>(at))) {
        std::fputs("PE_FILE_UTIL::write: prob calling FILE_STATS::write\n", stderr);
        return false;
    }
    return true;
}

bool PE_FILE_UTIL::find(const std::vector<u8>& pattern, const char* section, u32* offset)
{
    if (!valid) return false;
    IMAGE_SECTION_HEADER h{};
    if (!GetSectionHeaderByName(section, &h)) {
        std::fprintf(stderr, "In PE_FILE_UTIL::find: section header %s doesn't exist.\n", section ? section : "");
        return false;
    }
    const u64 end = static_cast<u64>(h.PointerToRawData) + h.SizeOfRawData;
    // find_bytes takes signed 32-bit bounds, so sections ending past 0x7FFFFFFF are refused rather
    // than truncated.
    if (end > 0x7FFFFFFFull) return false;
    return find_bytes(pattern, offset, static_cast<i32>(h.PointerToRawData), static_cast<i32>(end));
}

bool PE_FILE_UTIL::write_range_to_file(const char* out_path, u32 offset, u32 n)
{
    if (!valid || !out_path || !*out_path) return false;
    // Zero-length and out-of-range requests fail before any file is created.
    if (n == 0 || !bin::range_ok(size, offset, n)) return false;
    // A new file only: an existing file or a link planted at the path is never written through.
    const int fd = ::open(out_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    std::vector<u8> chunk;
    u64 done = 0;
    while (ok && done < n) {
        // Copies in chunks of at most 1 MiB to bound memory; a 2.5 MiB range goes out as 1, 1 and
        // 0.5 MiB.
        const u32 k = static_cast<u32>(std::min<u64>(n - done, 1u << 20));
        ok = read_bytes(static_cast<u64>(offset) + done, k, chunk);
        // write may accept fewer bytes than asked, so the loop resumes at `put` until the chunk is
        // fully written.
        for (u32 put = 0; ok && put < k;) {
            const ssize_t w = ::write(fd, chunk.data() + put, k - put);
            // A zero return or an error stops the copy.
            if (w <= 0) ok = false;
            else put += static_cast<u32>(w);
        }
        done += k;
    }
    if (::close(fd) != 0) ok = false;
    // Because O_EXCL guaranteed this call created the file, removing it on failure deletes only
    // its own partial output.
    if (!ok) ::unlink(out_path);
    return ok;
}

bool PE_FILE_UTIL::check_loaded_image()
{
    if (!valid) return false;
    const u64 base = is64 ? optional_header64.ImageBase : optional_header32.ImageBase;
    const u32 code = is64 ? optional_header64.SizeOfCode : optional_header32.SizeOfCode;
    const u32 image = is64 ? optional_header64.SizeOfImage : optional_header32.SizeOfImage;
    // The header fields are still checked, but every path returns false.
    if (base == 0 || code == 0 || image == 0) return false;
    // This host never has the examined image mapped into its own address space, and an
    // address taken from a file is never dereferenced, so there is nothing to compare with.
    return false;
}

// ---------------------------------------------------------------------------------------
// Version-information entry key
// ---------------------------------------------------------------------------------------

u32 version_entry_key(std::wstring& key, const u8* entry, u32 available, u32* pos)
{
    key.clear();
    if (!entry || !pos) return 0;
    const bin::le_reader r(entry, available);
    u16 length = 0;
    // The entry's leading 16-bit length must exceed 8; beyond that check it does not limit the key
    // scan, which is bounded by `available`.
    if (!r.u16_at(0, length) || length <= 8) return 0;
    u64 units = 0;
    // The key is read as UTF-16 units from offset 6 until a zero unit, the end of the available
    // bytes, or 500 units, whichever comes first.
    while (units < 500) {
        u16 c = 0;
        if (!r.u16_at(6 + 2 * units, c) || c == 0) break;
        ++units;
    }
    std::vector<u8> raw(static_cast<size_t>(units) * 2);
    if (units) r.bytes_at(6, raw.data(), raw.size());
    if (!raw.empty()) utf16_to_wide(raw.data(), key, static_cast<i32>(raw.size()));
    const u64 start = *pos;
    // The next position skips the 6-byte prefix, the key, its 2-byte terminator, then rounds up to
    // 4. Example: start 0 with a 15-unit key gives 6 + 30 + 2 = 38, rounded to 40.
    const u64 end = (start + 6 + 2 * units + 2 + 3) & ~static_cast<u64>(3);
    // On overflow past 32 bits, *pos is left unchanged and 0 is returned, the same value as the
    // other failures.
    if (end > 0xFFFFFFFFull) return 0;
    *pos = static_cast<u32>(end);
    return static_cast<u32>(end - start);
}
