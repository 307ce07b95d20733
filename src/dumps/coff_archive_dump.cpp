// COFF object header dumps and the archive listing: linker members, long names, object members, summaries.
#include "dumps/coff_archive_dump.h"
#include "base/le_reader.h"
#include "dumps/dos_header_dump.h"
#include "dumps/dump_lines.h"
#include "image/section_flags.h"
#include "nv/nv_hex_view.h"
#include "nv/nv_time.h"
#include "nv/nv_utf16.h"

#include <cstdlib>
#include <cstring>
#include <iomanip>

namespace {

// The four fields the object headers share, at offset + 0 .. + 8.
void object_header_start(std::ostream& out, u64 offset, u16 sig1, u16 sig2, u16 version, u16 machine, u32 stamp)
{
    dump_field(out, offset + 0, "Sig1                    0x", sig1, 4) << '\n';
    dump_field(out, offset + 2, "Sig2                    0x", sig2, 4) << '\n';
    dump_field(out, offset + 4, "Version                 0x", version, 4) << '\n';
    dump_field(out, offset + 6, "Machine                 0x", machine, 4) << '\n';
    // The 4-byte stamp at offset 8 is printed in hex, and dump_stamp adds its readable form on the
    // same line.
    dump_field(out, offset + 8, "TimeDateStamp           0x", stamp, 8);
    dump_stamp(out, stamp) << '\n';
}

}  // namespace

std::ostream& output_import_object_header(std::ostream& out, const IMPORT_OBJECT_HEADER* h, u32 offset)
{
    if (!h) return out;
    dump_format_guard guard(out);
    const u64 o = offset;
    object_header_start(out, o, h->Sig1, h->Sig2, h->Version, h->Machine, h->TimeDateStamp);
    dump_field(out, o + 12, "SizeOfData              0x", h->SizeOfData, 8) << '\n';
    // OrdinalOrHint fills the low 16 bits and TypeBits the high 16 bits: a hint of 0x0005 with
    // TypeBits 0x0008 shows as 0x00080005.
    const u32 flags = static_cast<u32>(h->OrdinalOrHint) | (static_cast<u32>(h->TypeBits) << 16);
    dump_field(out, o + 16, "Flags                   0x", flags, 8) << '\n';
    return out;
}

std::ostream& output_import_object_header(std::ostream& out, const IMPORT_OBJECT_HEADER* h)
{
    return output_import_object_header(out, h, 0);
}

std::ostream& output_anon_object_header(std::ostream& out, const ANON_OBJECT_HEADER* h, u32 offset)
{
    if (!h) return out;
    dump_format_guard guard(out);
    const u64 o = offset;
    object_header_start(out, o, h->Sig1, h->Sig2, h->Version, h->Machine, h->TimeDateStamp);
    GUID id;
    // ClassID is copied byte for byte into a GUID so format_guid can print it. Its 16 bytes run
    // from offset 12, which puts SizeOfData at 28.
    std::memcpy(&id, h->ClassID, sizeof(id));
    std::string text;
    format_guid(text, &id);
    dump_position(out, o + 12, 2) << "ClassID                 " << text << '\n';
    dump_field(out, o + 28, "SizeOfData              0x", h->SizeOfData, 8) << '\n';
    return out;
}

std::ostream& output_anon_object_header(std::ostream& out, const ANON_OBJECT_HEADER* h)
{
    return output_anon_object_header(out, h, 0);
}

std::ostream& output_anon_object_header_v2(std::ostream& out, const ANON_OBJECT_HEADER_V2* h, u32 offset)
{
    if (!h) return out;
    ANON_OBJECT_HEADER v1;
    // The leading bytes are copied into a version-1 header so its dumper prints the shared fields.
    // The version-2 fields then follow at offsets 32, 36 and 40.
    std::memcpy(&v1, h, sizeof(v1));
    output_anon_object_header(out, &v1, offset);
    dump_format_guard guard(out);
    const u64 o = offset;
    dump_field(out, o + 32, "Flags                   0x", h->Flags, 8);
    // Only bit 1 of Flags is named; any other bit appears only in the hex value.
    if (h->Flags & 1) out << " [ contains metadata ]";
    out << '\n';
    dump_field(out, o + 36, "MetaDataSize            0x", h->MetaDataSize, 8) << '\n';
    dump_field(out, o + 40, "MetaDataOffset          0x", h->MetaDataOffset, 8) << '\n';
    return out;
}

std::ostream& output_anon_object_header_v2(std::ostream& out, const ANON_OBJECT_HEADER_V2* h)
{
    return output_anon_object_header_v2(out, h, 0);
}

namespace {

void raw_data_lines(const IMAGE_ARCHIVE_MEMBER_HEADER_EX& member, std::ostream& out, u32 file_offset)
{
    out << '\n' << "raw data" << '\n';
    // The data starts after the fixed 60-byte member header, so for a member at 0x44 the dump
    // starts at 0x80.
    hex_dump(member.data, out, 0, static_cast<u64>(file_offset) + IMAGE_SIZEOF_ARCHIVE_MEMBER_HDR);
}

}  // namespace

void output_member_header(const IMAGE_ARCHIVE_MEMBER_HEADER_EX& member, std::ostream& out, u32 file_offset,
                          bool raw_data, bool raw_header)
{
    dump_format_guard guard(out);
    out << "name:       " << escape_control_chars(member.name) << '\n';
    out << "time:       ";
    // The member date is read as Unix time.
    nv::output_time(out, nv::time(static_cast<i64>(member.date), static_cast<u32>(nv::TK_UNIX))) << '\n';
    // setw(0) clears any width left over, so the size is printed at its natural width, first in
    // hex and then in decimal.
    out << "size data:  0x" << std::setw(0) << member.size << " [" << std::dec << member.size << std::hex << "]"
        << '\n';
    // The linker version line appears only for a nonzero comp_id.
    if (member.comp_id != 0) {
        out << "linker ver: ";
        dump_hex(out, member.comp_id, 8) << " [ ";
        output_comp_id_version(member.comp_id, out) << " ] " << '\n';
    }
    if (raw_header) {
        out << '\n' << "raw header data" << '\n';
        hex_dump_to_string(member.header, sizeof(member.header), out, 0, file_offset);
    }
    if (raw_data) raw_data_lines(member, out, file_offset);
}

void output_coff_member(const COFF_LINKER_MEMBER& member, std::ostream& out, u32 file_offset, bool verbose)
{
    // raw_data is passed as false here; the data dump is written once, at the end of this
    // function, and only when verbose is set.
    output_member_header(member, out, file_offset, false, verbose);
    out << '\n';
    const u32 object = file_offset + IMAGE_SIZEOF_ARCHIVE_MEMBER_HDR;
    switch (member.kind) {
    case COFF_MEMBER_OBJECT:
        output_file_header(out, member.file_header, object);
        for (size_t i = 0; i < member.sections.size(); ++i)
            output_section_header(out, &member.sections[i], object + 20 + 40 * static_cast<u32>(i));
        break;
    case COFF_MEMBER_SHORT_IMPORT: {
        IMPORT_OBJECT_HEADER h;
        std::memcpy(&h, member.object_header, sizeof(h));
        output_import_object_header(out, &h, object);
        for (size_t i = 0; i < member.names.size(); ++i)
            out << i << " : " << escape_control_chars(member.names[i]) << '\n';
        break;
    }
    case COFF_MEMBER_ANON: {
        ANON_OBJECT_HEADER h;
        std::memcpy(&h, member.object_header, sizeof(h));
        output_anon_object_header(out, &h, object);
        break;
    }
    case COFF_MEMBER_ANON_V2: {
        ANON_OBJECT_HEADER_V2 h;
        std::memcpy(&h, member.object_header, sizeof(h));
        output_anon_object_header_v2(out, &h, object);
        break;
    }
    // Any other member kind shows only its archive member header.
    default: break;
    }
    if (verbose) raw_data_lines(member, out, file_offset);
}

void output_first_linker_member(const FIRST_LINKER_MEMBER& member, std::ostream& out, u32 file_offset, bool verbose)
{
    output_member_header(member, out, file_offset, false, verbose);
    dump_format_guard guard(out);
    out << "num symbols:   " << std::dec << member.symbol_count << '\n';
    // Offsets and names are paired by index and counted from 1; an offset with no matching name is
    // printed without one.
    for (size_t i = 0; i < member.offsets.size(); ++i) {
        out << "offset " << std::dec << i + 1 << " : " << std::hex;
        dump_hex(out, member.offsets[i], 8) << ", ";
        if (i < member.names.size()) out << escape_control_chars(member.names[i]);
        out << '\n';
    }
    if (verbose) raw_data_lines(member, out, file_offset);
}

void output_second_linker_member(const SECOND_LINKER_MEMBER& member, std::ostream& out, u32 file_offset,
                                 bool verbose)
{
    output_member_header(member, out, file_offset, false, verbose);
    dump_format_guard guard(out);
    out << "num members:   " << std::dec << member.member_count << '\n';
    for (size_t i = 0; i < member.offsets.size(); ++i) {
        out << "offset " << std::dec << i + 1 << " : " << std::hex;
        dump_hex(out, member.offsets[i], 8) << '\n';
    }
    out << "num symbols:   " << std::dec << member.symbol_count << '\n';
    // Indices pair with names in the same way the first member's offsets do, and are also counted
    // from 1.
    for (size_t i = 0; i < member.indices.size(); ++i) {
        out << "indices " << std::dec << i + 1 << " : " << std::hex;
        dump_hex(out, member.indices[i], 8) << ", ";
        if (i < member.names.size()) out << escape_control_chars(member.names[i]);
        out << '\n';
    }
    if (verbose) raw_data_lines(member, out, file_offset);
}

void output_longnames_member(const LONGNAMES_LINKER_MEMBER& member, std::ostream& out, u32 file_offset,
                             bool verbose)
{
    output_member_header(member, out, file_offset, false, verbose);
    out << '\n';
    // Long names are counted from 0, while the linker members count from 1.
    for (size_t i = 0; i < member.names.size(); ++i)
        out << i << " : " << escape_control_chars(member.names[i]) << '\n';
    if (verbose) raw_data_lines(member, out, file_offset);
}

namespace {

// The longest long name read, in bytes.
const u64 k_max_long_name = 4096;

// A member name "/N" names the long name at byte N of the long-names data, read inside that data.
std::string summary_member_name(const COFF_LINKER_MEMBER& member, const LONGNAMES_LINKER_MEMBER& longnames)
{
    // Without a long-names member, or for a name that does not start with '/' followed by at least
    // one more character, the member's own name is returned as it is.
    if (!longnames.valid || member.name.size() < 2 || member.name[0] != '/') return member.name;
    // Text after '/' with no leading digits parses as 0, which names the first long name.
    const long index = std::strtol(member.name.c_str() + 1, nullptr, 10);
    // An offset outside the long-names data gives an empty name, not an error.
    if (index < 0 || static_cast<u64>(index) >= longnames.data.size()) return std::string();
    // Every member may name the same offset: the read is cut so the summary stays linear in the file.
    std::string name = bin::le_reader(longnames.data).cstring_at(static_cast<u64>(index), k_max_long_name);
    // Only the part after the last backslash is kept: "dir\\a.obj" becomes "a.obj".
    const size_t slash = name.find_last_of('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

// Writes one line for each object member that has a linker version: its offset, compiler version,
// stamp date, name and the archive path. Other members are passed over without output.
void output_member_summary(const COFF_LINKER_MEMBER& member, std::ostream& out,
                           const LONGNAMES_LINKER_MEMBER& longnames, const std::string& path)
{
    if (member.kind != COFF_MEMBER_OBJECT || member.comp_id == 0) return;
    dump_format_guard guard(out);
    out << "(0x" << std::setw(6) << member.member_offset << ") ";
    output_comp_id_version(member, out) << " : ";
    nv::output_date_mdy_time_ms(out, nv::time(member.file_header.TimeDateStamp), true);
    out << " : " << escape_control_chars(summary_member_name(member, longnames)) << " : "
        << escape_control_chars(path) << '\n';
}

// The order is fixed: signature, first linker member, second linker member, long names when valid,
// then each object member, numbered in decimal from 0.
void LIBRARY_METADATA::output(std::ostream& out, bool verbose) const
{
    const std::string dashes = " ----------------------------------------------------------";
    // The signature's own line feed is kept, which leaves an empty line after it.
    const std::string text(signature);
    // A signature of "!<arch>\n" prints as "!<arch>", a line feed, and then the usual line end.
    const bool line_feed = !text.empty() && text.back() == '\n';
    out << "signature:  " << escape_control_chars(line_feed ? text.substr(0, text.size() - 1) : text)
        << (line_feed ? "\n" : "") << '\n';
    out << "first linker member" << '\n';
    output_first_linker_member(first, out, first.offset, verbose);
    out << '\n' << dashes << '\n' << "second linker member" << '\n';
    output_second_linker_member(second, out, second.offset, verbose);
    if (longnames.valid) {
        out << '\n' << dashes << '\n' << "long names member" << '\n';
        output_longnames_member(longnames, out, longnames.offset, verbose);
    }
    for (size_t k = 0; k < members.size(); ++k) {
        out << '\n' << dashes << '\n' << "coff member " << std::dec << k << '\n';
        output_coff_member(members[k], out, members[k].member_offset, verbose);
    }
}

void LIBRARY_METADATA::output_summary(std::ostream& out) const
{
    // Each member goes through output_member_summary's own test, so the summary may have fewer
    // lines than there are members.
    for (const COFF_LINKER_MEMBER& member : members) output_member_summary(member, out, longnames, path);
}

void LIBRARY_METADATA::output_invalid_member(std::ostream& out) const
{
    // The invalid member is printed verbosely, so its raw header and raw data always appear.
    if (has_invalid_member) output_coff_member(invalid_member, out, invalid_member.member_offset, true);
}
