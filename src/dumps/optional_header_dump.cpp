// Optional-header dumps of both widths and the NT-headers dump.
#include "dumps/optional_header_dump.h"
#include "dumps/dos_header_dump.h"
#include "dumps/dump_lines.h"
#include "dumps/pe_names.h"
#include "image/pe_file_util.h"

#include <cstring>
#include <iomanip>

// Maps a data-directory index to the name shown beside a non-empty directory. Indexes 16 and above
// give null, so a caller that prints the result must stay below 16.
const char* data_directory_name(u32 index)
{
    static const char* const names[16] = {
        "export table", "import table",  "resource table", "exception table", "certificate table", "base relocation table",
        "debug",        "architecture",  "global ptr",     "tls table",       "load config table", "bound import",
        "iat",          "delay import",  "CLR runtime header", "reserved",
    };
    return index < 16 ? names[index] : nullptr;
}

namespace {

// "(0x" + 3-digit offset + ") " + name padded to 32 + "0x" + value; no line end.
std::ostream& field(std::ostream& out, u64 offset, const char* name, u64 value, int digits)
{
    // Writes the position prefix, then the name left-aligned in a 32-wide column filled with
    // spaces. It leaves the fill at '0' after "0x" so the value from dump_hex is zero-padded;
    // callers chain more text after the value before ending the line.
    dump_position(out, offset, 3) << std::left << std::setfill(' ') << std::setw(32) << name << std::right
                                  << std::setfill('0') << "0x";
    return dump_hex(out, value, digits);
}

std::ostream& line(std::ostream& out, u64 offset, const char* name, u64 value, int digits)
{
    return field(out, offset, name, value, digits) << '\n';
}

const char* magic_name(u16 magic)
{
    // Magic values other than these two are tagged as unknown, and the dump still goes on in
    // whichever layout the caller picked.
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) return " [ PE32 ]";
    if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) return " [ PE32+ (64 bit address space, image < 2G) ]";
    return " [ unk ]";
}

void os_version_line(std::ostream& out, u16 major, u16 minor, bool decimal)
{
    // With decimal false, the two numbers print in whatever base the stream is in at that moment.
    // Either way the stream is left in hex for the lines that follow.
    out << "        OS Version ";
    if (decimal) out << std::dec;
    out << major << "." << minor << std::hex << " : " << pe::get_os_version_name(major, minor) << '\n';
}

void checksum_line(std::ostream& out, u64 offset, u32 stored, u32 computed)
{
    field(out, offset, "CheckSum", stored, 8);
    // A computed value of 0 means none was given, so only the stored value shows. A stored 0 is
    // never flagged. A stored value that differs from a nonzero computed one prints the computed
    // value in brackets followed by "-- mismatch --".
    if (computed != 0) {
        out << "   [0x";
        dump_hex(out, computed, 8) << "]";
        if (stored != 0 && stored != computed) out << " -- mismatch --";
    }
    out << '\n';
}

void entry_line(std::ostream& out, u64 offset, u32 entry, u32 entry_file_address)
{
    field(out, offset, "AddressOfEntryPoint", entry, 8);
    // 0 means the caller gave no file address, so only the RVA is shown.
    if (entry_file_address != 0) {
        out << ", file addr [0x";
        dump_hex(out, entry_file_address, 8) << "]";
    }
    out << '\n';
}

void directory_lines(std::ostream& out, u64 first, const IMAGE_DATA_DIRECTORY* dirs)
{
    for (u32 i = 0; i < IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++i) {
        // Each directory entry is 8 bytes (RVA and Size), so entry i sits at first + 8*i. In the
        // narrow form first is offset+96, so entry 15 is at offset+216 and ends at offset+224. The
        // index prints in decimal, padded to two, and the stream then goes back to hex.
        dump_position(out, first + 8 * i, 2) << "DataDirectory[" << std::dec << std::setw(2) << i << std::hex
                                             << "]:  ";
        output_data_directory(out, &dirs[i]);
        // A name is added only when Size is nonzero. The loop bound must not exceed 16, or
        // data_directory_name returns null.
        if (dirs[i].Size != 0) out << " ( " << data_directory_name(i) << " ) ";
        out << '\n';
    }
}

// The tail both widths share from Subsystem on, once the stack and heap sizes are written by the caller.
void subsystem_lines(std::ostream& out, u64 base, u16 subsystem, u16 dll_characteristics)
{
    field(out, base + 68, "Subsystem", subsystem, 4) << " [ " << get_subsystem_name(subsystem) << " ] " << '\n';
    field(out, base + 70, "DllCharacteristics", dll_characteristics, 4)
        << " [ " << get_dll_characteristics(dll_characteristics) << " ] " << '\n';
}

// The field lines of either width: the wide form has no BaseOfData, 64-bit image base and stack and heap
// sizes, and its OS-version name line after the subsystem version.
template <typename Header>
std::ostream& optional_header_lines(std::ostream& out, const Header& h, u32 offset, u32 computed_checksum,
                                    u32 entry_file_address)
{
    // The width comes from the type of ImageBase, which is 8 bytes only in the wide header. Every
    // width choice below is therefore made at compile time.
    constexpr bool wide = sizeof(h.ImageBase) == 8;
    constexpr int size_digits = wide ? 16 : 8;
    constexpr u64 size_step = wide ? 8 : 4;
    dump_format_guard guard(out);
    const u64 b = offset;
    field(out, b + 0, "Magic", h.Magic, 4) << magic_name(h.Magic) << '\n';
    line(out, b + 2, "MajorLinkerVersion", h.MajorLinkerVersion, 2);
    line(out, b + 3, "MinorLinkerVersion", h.MinorLinkerVersion, 2);
    line(out, b + 4, "SizeOfCode", h.SizeOfCode, 8);
    line(out, b + 8, "SizeOfInitializedData", h.SizeOfInitializedData, 8);
    line(out, b + 12, "SizeOfUninitializedData", h.SizeOfUninitializedData, 8);
    entry_line(out, b + 16, h.AddressOfEntryPoint, entry_file_address);
    line(out, b + 20, "BaseOfCode", h.BaseOfCode, 8);
    // Offsets 24..31 hold BaseOfData and a 4-byte ImageBase in the narrow form, but one 8-byte
    // ImageBase in the wide form. Both forms line up again at 32.
    if constexpr (wide) {
        line(out, b + 24, "ImageBase", h.ImageBase, 16);
    } else {
        line(out, b + 24, "BaseOfData", h.BaseOfData, 8);
        line(out, b + 28, "ImageBase", h.ImageBase, 8);
    }
    line(out, b + 32, "SectionAlignment", h.SectionAlignment, 8);
    line(out, b + 36, "FileAlignment", h.FileAlignment, 8);
    line(out, b + 40, "MajorOperatingSystemVersion", h.MajorOperatingSystemVersion, 4);
    line(out, b + 42, "MinorOperatingSystemVersion", h.MinorOperatingSystemVersion, 4);
    // The narrow form prints the OS-version name line here, in decimal. The wide form prints it
    // after the subsystem version instead.
    if (!wide) os_version_line(out, h.MajorOperatingSystemVersion, h.MinorOperatingSystemVersion, true);
    line(out, b + 44, "MajorImageVersion", h.MajorImageVersion, 4);
    line(out, b + 46, "MinorImageVersion", h.MinorImageVersion, 4);
    line(out, b + 48, "MajorSubsystemVersion", h.MajorSubsystemVersion, 4);
    line(out, b + 50, "MinorSubsystemVersion", h.MinorSubsystemVersion, 4);
    if (wide) os_version_line(out, h.MajorOperatingSystemVersion, h.MinorOperatingSystemVersion, false);
    line(out, b + 52, "Win32VersionValue", h.Win32VersionValue, 8);
    line(out, b + 56, "SizeOfImage", h.SizeOfImage, 8);
    line(out, b + 60, "SizeOfHeaders", h.SizeOfHeaders, 8);
    checksum_line(out, b + 64, h.CheckSum, computed_checksum);
    subsystem_lines(out, b, h.Subsystem, h.DllCharacteristics);
    // From 72 on the layouts differ, because the stack and heap sizes are 4 bytes each in the
    // narrow form and 8 in the wide one. So LoaderFlags lands at 88 or 104, NumberOfRvaAndSizes at
    // 92 or 108, and the directories start at 96 or 112.
    u64 at = b + 72;
    line(out, at, "SizeOfStackReserve", h.SizeOfStackReserve, size_digits);
    line(out, at += size_step, "SizeOfStackCommit", h.SizeOfStackCommit, size_digits);
    line(out, at += size_step, "SizeOfHeapReserve", h.SizeOfHeapReserve, size_digits);
    line(out, at += size_step, "SizeOfHeapCommit", h.SizeOfHeapCommit, size_digits);
    line(out, at += size_step, "LoaderFlags", h.LoaderFlags, 8);
    // NumberOfRvaAndSizes is only shown. The directory loop prints its fixed count of entries
    // whatever this value says.
    line(out, at + 4, "NumberOfRvaAndSizes", h.NumberOfRvaAndSizes, 8);
    directory_lines(out, at + 8, h.DataDirectory);
    return out;
}

}  // namespace

std::ostream& output_optional_header32(std::ostream& out, const IMAGE_OPTIONAL_HEADER32& h, u32 offset,
                                       u32 computed_checksum, u32 entry_file_address)
{
    // A narrow header whose Magic says wide is redirected to the wide dump. The computed checksum
    // and entry file address are passed on as 0, so those lines show only the stored values.
    if (h.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        // Only the 224 bytes of the narrow form are known to be there: the wide form's last two
        // directories, which would lie past them, are shown empty rather than read.
        IMAGE_OPTIONAL_HEADER64 wide;
        std::memset(&wide, 0, sizeof(wide));
        std::memcpy(&wide, &h, sizeof(h));
        return output_optional_header64(out, wide, offset, 0, 0);
    }
    return optional_header_lines(out, h, offset, computed_checksum, entry_file_address);
}

std::ostream& output_optional_header32(std::ostream& out, const IMAGE_OPTIONAL_HEADER32& header, u32 offset,
                                       u32 computed_checksum)
{
    return output_optional_header32(out, header, offset, computed_checksum, 0);
}

std::ostream& output_optional_header32(std::ostream& out, const IMAGE_OPTIONAL_HEADER32& header)
{
    return output_optional_header32(out, header, 0, 0, 0);
}

std::ostream& output_optional_header64(std::ostream& out, const IMAGE_OPTIONAL_HEADER64& h, u32 offset,
                                       u32 computed_checksum, u32 entry_file_address)
{
    // This mirrors the narrow case: only the narrow form's bytes are copied and dumped by the
    // narrow routine. The checksum and entry address are dropped here too.
    if (h.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        IMAGE_OPTIONAL_HEADER32 narrow;
        std::memcpy(&narrow, &h, sizeof(narrow));
        return output_optional_header32(out, narrow, offset, 0, 0);
    }
    return optional_header_lines(out, h, offset, computed_checksum, entry_file_address);
}

std::ostream& output_optional_header64(std::ostream& out, const IMAGE_OPTIONAL_HEADER64& header, u32 offset,
                                       u32 computed_checksum)
{
    return output_optional_header64(out, header, offset, computed_checksum, 0);
}

std::ostream& output_optional_header64(std::ostream& out, const IMAGE_OPTIONAL_HEADER64& header)
{
    return output_optional_header64(out, header, 0, 0, 0);
}

std::ostream& output_nt_headers(std::ostream& out, const IMAGE_NT_HEADERS* headers)
{
    // A null pointer writes nothing and returns the stream unchanged.
    if (!headers) return out;
    dump_format_guard guard(out);
    out << "Signature       0x";
    dump_hex(out, headers->Signature, 8) << '\n';
    out << "FileHeader " << '\n';
    output_file_header(out, headers->FileHeader, 0) << '\n';
    out << "OptionalHeader" << '\n';
    // The optional header goes through the narrow entry point. That entry point hands a header
    // with wide Magic on to the wide dump, with its last two directories shown empty.
    return output_optional_header32(out, headers->OptionalHeader, 0, 0, 0) << '\n';
}

std::ostream& output_nt_headers_dump(std::ostream& out, const IMAGE_NT_HEADERS* headers)
{
    return output_nt_headers(out, headers);
}
