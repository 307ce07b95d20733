// COFF library archive reader: member headers read as decimal text, linker and long-names members read
// inside their own bounds, object members classified as COFF objects, short imports or anonymous objects.
#include "image/coff_archive.h"
#include "base/le_reader.h"
#include "nv/nv_search.h"
#include "nv/nv_string_case.h"
#include "nv/nv_time.h"
#include "uni/fileio.h"

#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>

namespace {

// The marker is compared as 8 bytes without its terminating zero.
const char k_comp_id[] = "@comp.id";
const u32 k_comp_id_size = 8;

// A header field's non-blank characters as a decimal number; false when they are not all digits,
// when there are none, or when the number does not fit in 63 bits.
bool decimal_field(const u8* field, u32 width, u64& out)
{
    out = 0;
    bool any = false;
    for (u32 i = 0; i < width; ++i) {
        const u8 c = field[i];
        if (c == ' ') continue;
        if (c < '0' || c > '9') return false;
        // Stops before out*10 could leave the 64-bit range; blanks are skipped anywhere, so "1
        // 024" reads as 1024.
        if (out > (std::numeric_limits<u64>::max() >> 1) / 10) return false;
        out = out * 10 + (c - '0');
        any = true;
    }
    return any;
}

// A stored count cut to the records the member's bytes hold, before anything is reserved for them.
u64 fitting_count(u64 available, u32 count, u64 record_size)
{
    // E.g. 100 records of 4 bytes claimed in 10 bytes gives 10 / 4 = 2.
    return bin::count_fits(available, count, record_size) ? count : available / record_size;
}

// The first linker member stores its numbers big-endian, unlike the little-endian reads of
// le_reader.
u32 big_endian_u32(const u8* p)
{
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

// NUL-terminated names from offset on, at most `count`, never past the data; returns where reading stopped.
u64 read_names(const bin::le_reader& r, u64 offset, u64 count, std::vector<std::string>& names)
{
    while (names.size() < count && offset < r.size()) {
        std::string name = r.cstring_at(offset, r.size() - offset);
        // Steps past the terminating zero, so even an empty name moves offset on by one and the
        // loop always ends.
        offset += name.size() + 1;
        names.push_back(std::move(name));
    }
    return offset;
}

// The bytes a member takes in the file: its header and data, then any line-feed padding.
u64 skip_member(const u8* data, u64 size, u64 at, const IMAGE_ARCHIVE_MEMBER_HEADER_EX& member)
{
    // A member header takes 60 bytes; the line feeds after the data are padding up to the next
    // header.
    at += IMAGE_SIZEOF_ARCHIVE_MEMBER_HDR + static_cast<u64>(member.size);
    while (at < size && data[at] == '\n') ++at;
    return at;
}

u32 stamp_after_comp_id(const bin::le_reader& r, u64 from)
{
    u64 found = 0;
    const bin::le_reader tail = r.from(from);
    // Empty tails and tails of 4 GiB or more are not searched, since find_pattern takes a 32-bit
    // length.
    if (tail.size() == 0 || tail.size() > 0xFFFFFFFFull) return 0;
    if (!find_pattern(tail.data(), static_cast<u32>(tail.size()), k_comp_id, k_comp_id_size, &found, false))
        return 0;
    // The stamp is the 32-bit value right after the 8-byte marker.
    return tail.u32_or(found + 8);
}

}  // namespace

void IMAGE_ARCHIVE_MEMBER_HEADER_EX::clear()
{
    std::memset(header, 0, sizeof(header));
    name.clear();
    date = 0;
    size = 0;
    data.clear();
    valid = false;
    offset = 0;
    comp_id = 0;
}

void FIRST_LINKER_MEMBER::clear()
{
    // Each derived clear() first resets the shared header fields, then its own.
    IMAGE_ARCHIVE_MEMBER_HEADER_EX::clear();
    symbol_count = 0;
    offsets.clear();
    names.clear();
}

void SECOND_LINKER_MEMBER::clear()
{
    IMAGE_ARCHIVE_MEMBER_HEADER_EX::clear();
    member_count = 0;
    offsets.clear();
    symbol_count = 0;
    indices.clear();
    names.clear();
}

void LONGNAMES_LINKER_MEMBER::clear()
{
    IMAGE_ARCHIVE_MEMBER_HEADER_EX::clear();
    names.clear();
}

void COFF_LINKER_MEMBER::clear()
{
    IMAGE_ARCHIVE_MEMBER_HEADER_EX::clear();
    std::memset(&file_header, 0, sizeof(file_header));
    sections.clear();
    names.clear();
    summary.clear();
    kind = COFF_MEMBER_NONE;
}

const char* COFF_LINKER_MEMBER::append_summary_name(const char* name)
{
    // Only members with a build stamp have a summary; otherwise null and nothing is appended.
    if (comp_id == 0) return nullptr;
    // Appends on every call; the returned pointer stays good until summary next changes.
    if (name) summary += name;
    return summary.c_str();
}

bool parse_member_header(IMAGE_ARCHIVE_MEMBER_HEADER_EX& member)
{
    IMAGE_ARCHIVE_MEMBER_HEADER h;
    std::memcpy(&h, member.header, sizeof(h));
    // The name is copied with its blank padding, which is what parse_longnames_member compares
    // against.
    member.name.append(reinterpret_cast<const char*>(h.Name), sizeof(h.Name));
    u64 date = 0, size = 0;
    const bool date_ok = decimal_field(h.Date, sizeof(h.Date), date);
    const bool size_ok = decimal_field(h.Size, sizeof(h.Size), size);
    member.date = date_ok ? date : 0;
    // A size that is no number or does not fit the signed count cannot place the next member.
    member.size = (size_ok && size <= static_cast<u64>(std::numeric_limits<i32>::max())) ? static_cast<i32>(size) : 0;
    member.valid = false;
    // Valid needs a positive size and a positive date that nv::time accepts as a Unix time; a
    // zero-size member therefore never counts as parsed.
    if (member.size > 0 && date_ok && date > 0)
        member.valid = nv::time(static_cast<i64>(date), static_cast<u32>(nv::TK_UNIX)).valid != 0;
    return member.valid;
}

bool parse_archive_member(IMAGE_ARCHIVE_MEMBER_HEADER_EX& member, const u8* at, i32 bytes_left, bool find_comp_id)
{
    // A negative byte count gives an empty reader, so no header can be read.
    const bin::le_reader r(at, bytes_left > 0 ? static_cast<u64>(bytes_left) : 0);
    // An already valid member keeps its parsed header; the parsers below clear first, so they
    // always read a fresh one.
    if (!member.valid) {
        member.clear();
        if (!r.bytes_at(0, member.header, sizeof(member.header))) return false;
        parse_member_header(member);
    }
    if (!member.valid) return false;
    // The whole declared size must lie within the bytes left, or the member becomes invalid.
    const u8* body = r.ptr(IMAGE_SIZEOF_ARCHIVE_MEMBER_HDR, static_cast<u64>(member.size));
    if (!body) {
        member.valid = false;
        return false;
    }
    member.data.assign(body, body + member.size);
    if (find_comp_id) member.comp_id = stamp_after_comp_id(bin::le_reader(member.data), 0);
    return true;
}

namespace {

// Caps the unsigned byte count at the largest i32, which parse_archive_member takes.
i32 clamp_left(u32 bytes_left)
{
    return bytes_left > static_cast<u32>(std::numeric_limits<i32>::max()) ? std::numeric_limits<i32>::max()
                                                                           : static_cast<i32>(bytes_left);
}

}  // namespace

bool parse_first_linker_member(FIRST_LINKER_MEMBER& member, const u8* at, u32 bytes_left)
{
    member.clear();
    if (!parse_archive_member(member, at, clamp_left(bytes_left), false)) return false;
    const bin::le_reader r(member.data);
    const u8* count = r.ptr(0, 4);
    // Fewer than 4 bytes of data still counts as a parsed member, with no symbols.
    if (!count) return true;
    member.symbol_count = big_endian_u32(count);
    // n bounds the offsets by the bytes after the count, so every ptr call in the loop is in
    // range.
    const u64 n = fitting_count(r.size() - 4, member.symbol_count, 4);
    member.offsets.reserve(static_cast<size_t>(n));
    for (u64 i = 0; i < n; ++i) member.offsets.push_back(big_endian_u32(r.ptr(4 + 4 * i, 4)));
    // The names follow the offsets, one per symbol, and are read no further than the data.
    read_names(r, 4 + 4 * n, n, member.names);
    return true;
}

bool parse_second_linker_member(SECOND_LINKER_MEMBER& member, const u8* at, u32 bytes_left)
{
    member.clear();
    if (!parse_archive_member(member, at, clamp_left(bytes_left), false)) return false;
    const bin::le_reader r(member.data);
    u64 pos = 0;
    // A member that ends early still returns true; the fields read up to that point are kept.
    if (!r.u32_at(pos, member.member_count)) return true;
    pos += 4;
    const u64 members = fitting_count(r.size() - pos, member.member_count, 4);
    member.offsets.reserve(static_cast<size_t>(members));
    for (u64 i = 0; i < members; ++i) member.offsets.push_back(r.u32_or(pos + 4 * i));
    pos += 4 * members;
    if (!r.u32_at(pos, member.symbol_count)) return true;
    pos += 4;
    // Symbol indices are 2 bytes each, and one name is expected per index.
    const u64 symbols = fitting_count(r.size() - pos, member.symbol_count, 2);
    member.indices.reserve(static_cast<size_t>(symbols));
    for (u64 i = 0; i < symbols; ++i) member.indices.push_back(r.u16_or(pos + 2 * i));
    pos += 2 * symbols;
    read_names(r, pos, symbols, member.names);
    return true;
}

bool parse_longnames_member(LONGNAMES_LINKER_MEMBER& member, const u8* at, u32 bytes_left)
{
    member.clear();
    if (!parse_archive_member(member, at, clamp_left(bytes_left), false)) return false;
    // The long-names member is named "//" padded with blanks to the 16-byte field; any other
    // member is refused here.
    if (member.name != std::string("//") + std::string(14, ' ')) {
        member.valid = false;
        return false;
    }
    const bin::le_reader r(member.data);
    u64 pos = 0;
    while (pos < r.size()) {
        std::string name = r.cstring_at(pos, r.size() - pos);
        // The list ends at the first empty string, so a double zero stops it; names are numbered
        // by position, which get_long_name uses.
        if (name.empty()) break;
        pos += name.size() + 1;
        member.names.push_back(std::move(name));
    }
    return true;
}

std::ostream& output_comp_id_version(u32 comp_id, std::ostream& out)
{
    if (comp_id == 0) return out;
    const std::ios_base::fmtflags flags = out.flags();
    const char fill = out.fill();
    // Bits 20-23 and 16-19 print as two digits each and the low 16 bits as five, e.g. 0x00345678
    // gives "03.04.22136".
    out << std::dec << std::setfill('0') << std::setw(2) << ((comp_id >> 20) & 0xF) << "." << std::setw(2)
        << ((comp_id >> 16) & 0xF) << "." << std::setw(5) << (comp_id & 0xFFFF);
    // Fill and flags are restored, so the caller's stream formatting is unchanged.
    out.fill(fill);
    out.flags(flags);
    return out;
}

std::ostream& output_comp_id_version(const COFF_LINKER_MEMBER& member, std::ostream& out)
{
    return output_comp_id_version(member.comp_id, out);
}

bool parse_coff_member(COFF_LINKER_MEMBER& member, const u8* at, u32 bytes_left)
{
    member.clear();
    if (!parse_archive_member(member, at, clamp_left(bytes_left), false)) return false;
    const bin::le_reader r(member.data);
    std::memset(member.object_header, 0, sizeof(member.object_header));
    // A first word of 0 and a second of 0xFFFF mark an import or anonymous object header; the
    // default 1 keeps a member too short to hold the word from matching.
    if (r.u16_or(0, 1) == 0 && r.u16_or(2) == 0xFFFF) {
        const u16 version = r.u16_or(4);
        if (version == 0) {
            member.kind = COFF_MEMBER_SHORT_IMPORT;
            IMPORT_OBJECT_HEADER h{};
            // A member shorter than the header fills only what it holds; the rest stays zero.
            r.bytes_at(0, member.object_header, r.size() < sizeof(h) ? r.size() : sizeof(h));
            std::memcpy(&h, member.object_header, sizeof(h));
            // The names lie within SizeOfData, and within the member whatever SizeOfData claims.
            const bin::le_reader names = r.from(sizeof(h));
            u64 left = h.SizeOfData < names.size() ? h.SizeOfData : names.size();
            u64 pos = 0;
            while (left > 0) {
                std::string name = names.cstring_at(pos, left);
                if (name.empty()) break;
                const u64 used = name.size() + 1;
                member.names.push_back(std::move(name));
                // Stops once a name uses up the bytes left; a typical short import holds two
                // names.
                if (used >= left) break;
                left -= used;
                pos += used;
            }
            return true;
        }
        // Version 1 is the first anonymous header form; every other nonzero version is read as the
        // second form.
        const u64 want = version == 1 ? sizeof(ANON_OBJECT_HEADER) : sizeof(ANON_OBJECT_HEADER_V2);
        member.kind = version == 1 ? COFF_MEMBER_ANON : COFF_MEMBER_ANON_V2;
        r.bytes_at(0, member.object_header, r.size() < want ? r.size() : want);
        return true;
    }
    member.kind = COFF_MEMBER_OBJECT;
    std::memset(&member.file_header, 0, sizeof(member.file_header));
    r.bytes_at(0, &member.file_header, r.size() < sizeof(member.file_header) ? r.size() : sizeof(member.file_header));
    for (u32 i = 0; i < member.file_header.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        // Section headers follow the file header at 40 bytes each; the first one that does not fit
        // ends the list.
        if (!r.object_at(sizeof(IMAGE_FILE_HEADER) + 40ull * i, section)) break;
        member.sections.push_back(section);
        // Names keep all 8 bytes of the field, zero padding included.
        member.names.emplace_back(reinterpret_cast<const char*>(section.Name), sizeof(section.Name));
    }
    const u32 symbols = member.file_header.PointerToSymbolTable;
    // A symbol-table offset of 0 or outside the member leaves comp_id 0.
    if (symbols != 0 && symbols < r.size()) {
        const u8* name = r.ptr(symbols, k_comp_id_size);
        // A symbol record starts with its 8-byte name and then its 32-bit value, so when the first
        // symbol is the marker its value is the stamp; otherwise the stamp is searched from the
        // symbol table on.
        if (name && std::memcmp(name, k_comp_id, k_comp_id_size) == 0)
            member.comp_id = r.u32_or(static_cast<u64>(symbols) + k_comp_id_size);
        else
            member.comp_id = stamp_after_comp_id(r, symbols);
    }
    if (member.comp_id != 0) {
        std::ostringstream text;
        // The summary reads version, then the date of the header's time stamp, each followed by
        // '-'; append_summary_name later adds the library's file name.
        output_comp_id_version(member, text) << "-";
        nv::output_date_ymd(text, nv::time(member.file_header.TimeDateStamp)) << "-";
        member.summary = text.str();
    }
    return true;
}

const u8* member_data_at(const IMAGE_ARCHIVE_MEMBER_HEADER_EX& member, i32 index)
{
    // The index must lie within the declared size and within the bytes actually copied.
    if (index < 0 || index >= member.size || static_cast<size_t>(index) >= member.data.size()) return nullptr;
    return member.data.data() + index;
}

std::string get_long_name(const LONGNAMES_LINKER_MEMBER& longnames, i32 index)
{
    // "<unk>" for any index outside the list.
    if (index < 0 || static_cast<size_t>(index) >= longnames.names.size()) return "<unk>";
    return longnames.names[static_cast<size_t>(index)];
}

bool get_member_date(const u8* header, u32* date, std::string& text)
{
    text.clear();
    if (!header) return false;
    u64 value = 0;
    // The Date field starts at byte 16, right after the 16-byte name, and is 12 characters wide.
    decimal_field(header + 16, 12, value);
    if (date) *date = static_cast<u32>(value);
    std::ostringstream os;
    nv::output_time_ms(os, nv::time(static_cast<i64>(value), static_cast<u32>(nv::TK_UNIX)));
    text = os.str();
    return true;
}

i32 get_member_size(const u8* header)
{
    if (!header) return 0;
    u64 value = 0;
    // The Size field starts at byte 48 (16 name, 12 date, 6 user, 6 group, 8 mode) and is 10
    // characters wide.
    if (!decimal_field(header + 48, 10, value) || value > static_cast<u64>(std::numeric_limits<i32>::max())) return 0;
    return static_cast<i32>(value);
}

// A failed allocation while reading leaves the record as parsed so far, not parsed.
LIBRARY_METADATA::LIBRARY_METADATA(const std::string& file_path) : signature{}
{
    try {
        read_file(file_path);
    } catch (...) {
        parsed = false;
    }
}

LIBRARY_METADATA::LIBRARY_METADATA(const char* file_path) : signature{}
{
    try {
        // A null path leaves the record empty and unparsed.
        if (file_path) read_file(file_path);
    } catch (...) {
        parsed = false;
    }
}

LIBRARY_METADATA::LIBRARY_METADATA(const u8* data, u32 size) : signature{}
{
    try {
        parse(data, size);
    } catch (...) {
        parsed = false;
    }
}

void LIBRARY_METADATA::clear()
{
    path.clear();
    std::memset(signature, 0, sizeof(signature));
    first.clear();
    second.clear();
    longnames.clear();
    members.clear();
    parsed = false;
    invalid_member.clear();
    has_invalid_member = false;
}

void LIBRARY_METADATA::read_file(const std::string& file_path)
{
    uni::fileio file(file_path, false, false);
    // Files over LIBRARY_MAX_FILE_SIZE and failed reads are left unparsed with no path set; path
    // is only set after a successful read.
    if (!file.is_valid() || file.stored_size() > LIBRARY_MAX_FILE_SIZE) return;
    std::vector<u8> bytes;
    if (!file.read_vector(bytes, file.stored_size(), 0)) return;
    path = file_path;
    parse(bytes.data(), static_cast<u32>(bytes.size()));
}

bool LIBRARY_METADATA::parse(const u8* data, u32 size)
{
    std::memset(signature, 0, sizeof(signature));
    members.clear();
    parsed = false;
    has_invalid_member = false;
    invalid_member.clear();
    // The shortest archive accepted is 128 bytes; the first 7 bytes are compared, and the full
    // signature of IMAGE_ARCHIVE_START_SIZE bytes is then kept.
    if (!data || size < 128 || std::memcmp(data, "!<arch>", 7) != 0) return false;
    std::memcpy(signature, data, IMAGE_ARCHIVE_START_SIZE);

    u64 at = IMAGE_ARCHIVE_START_SIZE;
    // Both linker members are required, in this order, or parsing ends with parsed false.
    if (!parse_first_linker_member(first, data + at, static_cast<u32>(size - at))) return false;
    first.offset = static_cast<u32>(at);
    at = skip_member(data, size, at, first);
    if (at >= size || !parse_second_linker_member(second, data + at, static_cast<u32>(size - at))) return false;
    second.offset = static_cast<u32>(at);
    at = skip_member(data, size, at, second);
    // The long-names member is optional: when it is missing, at does not move and the same bytes
    // are read as the first object member.
    if (at < size && parse_longnames_member(longnames, data + at, static_cast<u32>(size - at))) {
        longnames.offset = static_cast<u32>(at);
        at = skip_member(data, size, at, longnames);
    }
    while (at < size && data[at] == '\n') ++at;
    while (at < size) {
        COFF_LINKER_MEMBER member;
        const bool ok = parse_coff_member(member, data + at, static_cast<u32>(size - at));
        // Set before the check, so invalid_member records where reading stopped.
        member.member_offset = static_cast<u32>(at);
        // The first invalid member ends the loop, yet the archive still counts as parsed with the
        // members read before it.
        if (!ok) {
            invalid_member = member;
            has_invalid_member = true;
            break;
        }
        // Every valid member has a positive size, so at moves at least 61 bytes and the loop ends.
        at = skip_member(data, size, at, member);
        members.push_back(std::move(member));
    }
    parsed = true;
    return true;
}

std::string LIBRARY_METADATA::file_name() const
{
    // Only backslashes split the path; a path with only '/' is returned whole.
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void LIBRARY_METADATA::add_summaries(std::map<std::string, std::string>& out)
{
    const std::string name = file_name();
    for (COFF_LINKER_MEMBER& member : members) {
        const char* text = member.append_summary_name(name.c_str());
        if (!text) continue;
        std::string key = text;
        // Keyed by the lowercased summary; when two members give the same key, emplace keeps the
        // first entry.
        out.emplace(string_to_lower(key), path);
    }
}

void LIBRARY_METADATA::output_summary_names(std::ostream& out)
{
    const std::string name = file_name();
    for (COFF_LINKER_MEMBER& member : members) {
        // A member without a build stamp has no summary to show.
        const char* text = member.append_summary_name(name.c_str());
        if (text) out << text << '\n';
    }
}
