// The DOS header dumps and the COFF file header dump.
#include "dumps/dos_header_dump.h"
#include "base/le_reader.h"
#include "dumps/dump_lines.h"
#include "image/section_flags.h"
#include "nv/nv_time.h"

#include <string>

namespace {

// One fixed DOS header field: its byte offset in IMAGE_DOS_HEADER and its padded label.
struct dos_field {
    u32 offset;
    const char* label;
};

// e_magic to e_ovno: always shown.
const dos_field fixed_fields[] = {
    {0, "e_magic     (Magic number)                      "},
    {2, "e_cblp      (Bytes on last page of file)        "},
    {4, "e_cp        (Pages in file)                     "},
    {6, "e_crlc      (Relocations)                       "},
    {8, "e_cparhdr   (Size of header in paragraphs)      "},
    {10, "e_minalloc  (Minimum extra paragraphs needed)   "},
    {12, "e_maxalloc  (Maximum extra paragraphs needed)   "},
    {14, "e_ss        (Initial (relative) SS value)       "},
    {16, "e_sp        (Initial SP value)                  "},
    {18, "e_csum      (Checksum)                          "},
    {20, "e_ip        (Initial IP value)                  "},
    {22, "e_cs        (Initial (relative) CS value)       "},
    {24, "e_lfarlc    (File address of relocation table)  "},
    {26, "e_ovno      (Overlay number)                    "},
};

// Writes position, label, "0x" and value with no line end, so the caller can append to the line,
// as the e_csum case does.
void dos_line(std::ostream& out, u32 offset, const std::string& label, u64 value, int digits)
{
    dump_position(out, offset, 2) << label << "0x";
    dump_hex(out, value, digits);
}

// Shared by both public DOS dumps. A computed checksum of 0 means none is shown, so a checksum
// that really computes to 0 cannot be displayed.
std::ostream& dos_header_lines(std::ostream& out, const IMAGE_DOS_HEADER& h, u16 computed)
{
    // The guard restores the caller's fill and flags on every return, including the early one
    // after the fixed fields.
    dump_format_guard guard(out);
    // The fixed fields are read as little-endian words by offset from the struct's bytes, not
    // through its members.
    const bin::le_reader words(&h, sizeof(h));
    for (const dos_field& f : fixed_fields) {
        dos_line(out, f.offset, f.label, words.u16_or(f.offset), 4);
        // Offset 18 is e_csum. The computed value goes in brackets after the stored one.
        if (f.offset == 18 && computed != 0) {
            out << "  [0x";
            dump_hex(out, computed, 4) << "]";
        }
        out << '\n';
    }
    // A relocation table inside the 64 bytes means the rest of the header is relocation data.
    if (h.e_lfarlc != 0 && h.e_lfarlc < 64) return out;
    // Reached only when e_lfarlc is 0 or at least 64. For example, 0x40 shows the rest of the
    // header, while 0x1c stops after e_ovno. e_res[0..3] sit at 28..34.
    for (u32 i = 0; i < 4; ++i) {
        dos_line(out, 28 + 2 * i, "e_res[" + std::to_string(i) + "]    (Reserved word)                     ",
                 h.e_res[i], 4);
        out << '\n';
    }
    dos_line(out, 36, "e_oemid     (OEM identifier, for e_oeminfo)     ", h.e_oemid, 4);
    out << '\n';
    dos_line(out, 38, "e_oeminfo   (OEM information e_oemid specific)  ", h.e_oeminfo, 4);
    out << '\n';
    // e_res2[0..9] sit at offsets 40 to 58.
    for (u32 i = 0; i < 10; ++i) {
        dos_line(out, 40 + 2 * i, "e_res2[" + std::to_string(i) + "]   (Reserved word)                     ",
                 h.e_res2[i], 4);
        out << '\n';
    }
    // e_lfanew is signed in the struct. The cast shows a negative value as its 8-digit
    // two's-complement hex.
    dos_line(out, 60, "e_lfanew    (File address of new exe header)    ", static_cast<u32>(h.e_lfanew), 8);
    return out << '\n';
}

// Bracketed machine name for the Machine field. Any value not listed gives the UNKNOWN name.
const char* machine_name(u16 machine)
{
    switch (machine) {
    case 0x014C: return " [ IMAGE_FILE_MACHINE_I386 ]";
    case 0x0166: return " [ IMAGE_FILE_MACHINE_R4000 ]";
    case 0x0169: return " [ IMAGE_FILE_MACHINE_WCEMIPSV2 ]";
    case 0x01A2: return " [ IMAGE_FILE_MACHINE_SH3 ]";
    case 0x01A3: return " [ IMAGE_FILE_MACHINE_SH3DSP ]";
    case 0x01A6: return " [ IMAGE_FILE_MACHINE_SH4 ]";
    case 0x01A8: return " [ IMAGE_FILE_MACHINE_SH5 ]";
    case 0x01C0: return " [ IMAGE_FILE_MACHINE_ARM ]";
    case 0x01C2: return " [ IMAGE_FILE_MACHINE_THUMB ]";
    case 0x01D3: return " [ IMAGE_FILE_MACHINE_AM33 ]";
    case 0x01F0: return " [ IMAGE_FILE_MACHINE_POWERPC ]";
    case 0x01F1: return " [ IMAGE_FILE_MACHINE_POWERPCFP ]";
    case 0x0200: return " [ IMAGE_FILE_MACHINE_IA64 ]";
    case 0x0266: return " [ IMAGE_FILE_MACHINE_MIPS16 ]";
    case 0x0366: return " [ IMAGE_FILE_MACHINE_MIPSFPU ]";
    case 0x0466: return " [ IMAGE_FILE_MACHINE_MIPSFPU16 ]";
    case 0x0EBC: return " [ IMAGE_FILE_MACHINE_EBC ]";
    case 0x8664: return " [ IMAGE_FILE_MACHINE_AMD64 ]";
    case 0x9041: return " [ IMAGE_FILE_MACHINE_M32R ]";
    case 0xAA64: return " [ IMAGE_FILE_MACHINE_ARM64 (little endian) ]";
    default: return " [ IMAGE_FILE_MACHINE_UNKNOWN ]";
    }
}

}  // namespace

std::ostream& output_dos_header_with_checksum(std::ostream& out, const IMAGE_DOS_HEADER& header,
                                              u16 computed_checksum)
{
    return dos_header_lines(out, header, computed_checksum);
}

// Passes 0, so the e_csum line has no bracketed value.
std::ostream& output_dos_header(std::ostream& out, const IMAGE_DOS_HEADER& header)
{
    return dos_header_lines(out, header, 0);
}

// `offset` is the file offset of the header. Each field's position is that offset plus its place
// in IMAGE_FILE_HEADER, shown with at least 3 digits.
std::ostream& output_file_header(std::ostream& out, const IMAGE_FILE_HEADER& h, u32 offset)
{
    dump_format_guard guard(out);
    const u64 base = offset;
    dump_position(out, base + 0, 3) << "Machine                 0x";
    dump_hex(out, h.Machine, 4) << machine_name(h.Machine) << '\n';
    dump_position(out, base + 2, 3) << "NumberOfSections        0x";
    dump_hex(out, h.NumberOfSections, 4) << '\n';
    dump_position(out, base + 4, 3) << "TimeDateStamp           0x";
    dump_hex(out, h.TimeDateStamp, 8);
    // The stamp shows as a date and time, or as "not set" for 0.
    dump_stamp(out, h.TimeDateStamp) << '\n';
    dump_position(out, base + 8, 3) << "PointerToSymbolTable    0x";
    dump_hex(out, h.PointerToSymbolTable, 8);
    // The bracketed value is the pointer plus this header's offset. For example, a pointer of
    // 0x1000 at offset 0x80 shows 0x00001080.
    if (h.PointerToSymbolTable != 0) {
        out << " [ 0x";
        // The file position of the table is shown in the 32 bits the field has.
        dump_hex(out, static_cast<u32>(h.PointerToSymbolTable + offset), 8) << " ] ";
    }
    out << '\n';
    dump_position(out, base + 12, 3) << "NumberOfSymbols         0x";
    dump_hex(out, h.NumberOfSymbols, 8) << '\n';
    dump_position(out, base + 16, 3) << "SizeOfOptionalHeader    0x";
    dump_hex(out, h.SizeOfOptionalHeader, 4) << '\n';
    dump_position(out, base + 18, 3) << "Characteristics         0x";
    dump_hex(out, h.Characteristics, 4) << '\n';
    // output_file_characteristics fills `meaning`, which is printed after a "(meaning)" line.
    std::string meaning;
    output_file_characteristics(h.Characteristics, meaning);
    return out << "...  (meaning) ..." << '\n' << meaning << '\n';
}

// With offset 0, positions count from the header's first byte.
std::ostream& output_file_header(std::ostream& out, const IMAGE_FILE_HEADER& header)
{
    return output_file_header(out, header, 0);
}
