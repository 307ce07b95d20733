// Names of the section and file-header flag bits, one padded line per set bit, and the section header dump.
#include "image/section_flags.h"

#include <cstdio>
#include <iomanip>

namespace {

// One table row: the bit it tests, the text printed for it, and whether a set bit should raise the
// caller's reserved indicator.
struct flag_name {
    u32 bit;
    const char* name;
    bool reserved;
};

// Bit 0x4000 and 0x8000 carry two historical names each, so both lines are written.
const flag_name section_flags_low[] = {
    {0x00000001, "IMAGE_SCN_TYPE_DSECT  (resv'd)", true},
    {0x00000002, "IMAGE_SCN_TYPE_NO_LOAD (resv'd)", true},
    {0x00000004, "IMAGE_SCN_TYPE_GROUPED (resv'd)", true},
    {0x00000008, "IMAGE_SCN_TYPE_NO_PAD (resv'd)", true},
    {0x00000010, "IMAGE_SCN_TYPE_COPY  (resv'd)", true},
    {0x00000020, "IMAGE_SCN_CNT_CODE", false},
    {0x00000040, "IMAGE_SCN_CNT_INITIALIZED_DATA", false},
    {0x00000080, "IMAGE_SCN_CNT_UNINITIALIZED_DATA", false},
    {0x00000100, "IMAGE_SCN_LNK_OTHER (resv'd)", true},
    {0x00000200, "IMAGE_SCN_LNK_INFO", false},
    {0x00000400, "IMAGE_SCN_LNK_OVERLAY (resv'd)", true},
    {0x00000800, "IMAGE_SCN_LNK_REMOVE", false},
    {0x00001000, "IMAGE_SCN_LNK_COMDAT", false},
    {0x00002000, "IMAGE_SCN_MEM_RESERVED", false},
    {0x00004000, "IMAGE_SCN_MEM_PROTECTED (obsolete)", false},
    {0x00004000, "IMAGE_SCN_NO_DEFER_SPEC_EXC", false},
    {0x00008000, "IMAGE_SCN_GPREL", false},
    {0x00008000, "IMAGE_SCN_MEM_FARDATA", false},
    {0x00010000, "IMAGE_SCN_MEM_SYSHEAP (obsolete)", true},
    {0x00020000, "IMAGE_SCN_MEM_PURGEABLE", false},
    {0x00040000, "IMAGE_SCN_MEM_LOCKED", false},
    {0x00080000, "IMAGE_SCN_MEM_PRELOAD", false},
};

// These bits are printed after the alignment line, so the dump stays in ascending bit order around
// the alignment field in bits 20 to 23.
const flag_name section_flags_high[] = {
    {0x01000000, "IMAGE_SCN_LNK_NRELOC_OVFL", false},
    {0x02000000, "IMAGE_SCN_MEM_DISCARDABLE", false},
    {0x04000000, "IMAGE_SCN_MEM_NOT_CACHED", false},
    {0x08000000, "IMAGE_SCN_MEM_NOT_PAGED", false},
    {0x10000000, "IMAGE_SCN_MEM_SHARED", false},
    {0x20000000, "IMAGE_SCN_MEM_EXECUTE", false},
    {0x40000000, "IMAGE_SCN_MEM_READ", false},
    {0x80000000, "IMAGE_SCN_MEM_WRITE", false},
};

// Bit 0x0040 has no row, so if it is set it produces no line.
const flag_name file_flags[] = {
    {0x0001, "IMAGE_FILE_RELOCS_STRIPPED", false},
    {0x0002, "IMAGE_FILE_EXECUTABLE_IMAGE", false},
    {0x0004, "IMAGE_FILE_LINE_NUMS_STRIPPED", false},
    {0x0008, "IMAGE_FILE_LOCAL_SYMS_STRIPPED", false},
    {0x0010, "IMAGE_FILE_AGGRESIVE_WS_TRIM", false},
    {0x0020, "IMAGE_FILE_LARGE_ADDRESS_AWARE", false},
    {0x0080, "IMAGE_FILE_BYTES_REVERSED_LO", false},
    {0x0100, "IMAGE_FILE_32BIT_MACHINE", false},
    {0x0200, "IMAGE_FILE_DEBUG_STRIPPED", false},
    {0x0400, "IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP", false},
    {0x0800, "IMAGE_FILE_NET_RUN_FROM_SWAP", false},
    {0x1000, "IMAGE_FILE_SYSTEM", false},
    {0x2000, "IMAGE_FILE_DLL", false},
    {0x4000, "IMAGE_FILE_UP_SYSTEM_ONLY", false},
    {0x8000, "IMAGE_FILE_BYTES_REVERSED_HI", false},
};

// "<name padded to 32> ( 0x<value> ) \n"; longer names are written whole.
void flag_line(std::string& text, const std::string& name, u32 value, int digits)
{
    // Example: an 18-character name gets 14 spaces, and with digits 8 the value 0x20 prints as
    // "00000020", so the line ends in "( 0x00000020 )".
    text += name;
    if (name.size() < 32) text.append(32 - name.size(), ' ');
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%0*x", digits, value);
    text += " ( 0x";
    text += hex;
    text += " ) \n";
}

// Rows are visited in table order and every row whose bit is set prints, so a bit listed twice
// prints two lines; `reserved` may be null when the caller does not track reserved bits.
template <size_t N>
void flag_lines(std::string& text, u32 word, const flag_name (&table)[N], int digits, bool* reserved)
{
    for (const flag_name& f : table) {
        if (!(word & f.bit)) continue;
        flag_line(text, f.name, f.bit, digits);
        if (f.reserved && reserved) *reserved = true;
    }
}

}  // namespace

// Each call starts the text afresh and resets `reserved`; `write_exec` is never cleared, so one
// flag can collect results over several sections.
void get_section_characteristics(u32 characteristics, std::string& text, bool& reserved, bool& write_exec)
{
    text.clear();
    reserved = false;
    flag_lines(text, characteristics, section_flags_low, 8, &reserved);
    // Bits 20 to 23 hold a number rather than flags: values 1 to 14 mean an alignment of 2^(n-1)
    // bytes, e.g. 0x00500000 gives n 5 and IMAGE_SCN_ALIGN_16BYTES, while 0 and 15 print no line.
    u32 align = characteristics & 0x00F00000;
    u32 n = align >> 20;
    if (n >= 1 && n <= 14) flag_line(text, "IMAGE_SCN_ALIGN_" + std::to_string(1u << (n - 1)) + "BYTES", align, 8);
    flag_lines(text, characteristics, section_flags_high, 8, &reserved);
    // The flag is raised only when the write bit 0x80000000 and the execute bit 0x20000000 are
    // both set.
    if ((characteristics & 0x80000000) && (characteristics & 0x20000000)) write_exec = true;
}

void output_file_characteristics(u16 characteristics, std::string& text)
{
    // No reserved tracking here, so a null pointer is passed for it.
    text.clear();
    flag_lines(text, characteristics, file_flags, 4, nullptr);
}

std::ostream& output_section_header(std::ostream& out, const _IMAGE_SECTION_HEADER* header, u32 base_offset)
{
    // A null header writes nothing and hands the stream back unchanged.
    if (!header) return out;
    // The fill character and format flags are saved before switching to zero-padded hexadecimal
    // for the field dump.
    std::ios_base::fmtflags flags = out.flags();
    char fill = out.fill();
    out << std::hex << std::setfill('0');
    // Each field is labelled with its absolute offset, e.g. a base of 0x178 puts VirtualSize
    // (field offset 8) at "(0x180)".
    auto at = [&](u32 field) -> std::ostream& {
        return out << "(0x" << std::setw(2) << (base_offset + field) << ") ";
    };
    // The eight name bytes need not end in a NUL, so the length stops at the first NUL or at 8.
    size_t name_len = 0;
    while (name_len < 8 && header->Name[name_len]) ++name_len;
    at(0) << std::string(reinterpret_cast<const char*>(header->Name), name_len) << '\n';
    at(8) << "PhyAddr or VirtSize     0x" << std::setw(8) << header->VirtualSize << '\n';
    at(12) << "VirtualAddress          0x" << std::setw(8) << header->VirtualAddress << '\n';
    at(16) << "SizeOfRawData           0x" << std::setw(8) << header->SizeOfRawData << '\n';
    at(20) << "PointerToRawData        0x" << std::setw(8) << header->PointerToRawData << '\n';
    at(24) << "PointerToRelocations    0x" << std::setw(8) << header->PointerToRelocations << '\n';
    at(28) << "PointerToLinenumbers    0x" << std::setw(8) << header->PointerToLinenumbers << '\n';
    at(32) << "NumberOfRelocations     0x" << std::setw(4) << header->NumberOfRelocations << '\n';
    at(34) << "NumberOfLinenumbers     0x" << std::setw(4) << header->NumberOfLinenumbers << '\n';
    at(36) << "Characteristics         0x" << std::setw(8) << header->Characteristics << '\n';
    std::string text;
    bool reserved = false, write_exec = false;
    // Only the decoded text is shown here; the reserved and write/execute results are discarded.
    get_section_characteristics(header->Characteristics, text, reserved, write_exec);
    out << "...  (meaning) ..." << '\n' << text << '\n';
    out.fill(fill);
    out.flags(out.flags() | flags);
    return out;
}

// Offsets are printed relative to the header itself.
std::ostream& output_section_header(std::ostream& out, const _IMAGE_SECTION_HEADER* header)
{
    return output_section_header(out, header, 0);
}
