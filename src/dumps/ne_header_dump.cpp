// The NE header dumps and the DOS program dump (DOS_16BIT::output).
#include "dumps/ne_header_dump.h"
#include "base/le_reader.h"
#include "dumps/dos_header_dump.h"
#include "dumps/dump_lines.h"
#include "image/dos_reader.h"

#include <string>
#include <vector>

namespace {

// One NE header field: its offset, its width in bytes (1, 2 or 4) and its labels.
struct ne_field {
    u32 offset;
    int width;  // bytes
    const char* label;
    const char* label_at;  // the label of the form without the DOS header
};

// In header order. The width picks the read and the digit count, two per byte.
const ne_field ne_fields[] = {
    {0, 2, "signature:                      0x", nullptr},
    {2, 1, "linker version:                 0x", nullptr},
    {3, 1, "linker revision:                0x", nullptr},
    {4, 2, "entry table offset:             0x", nullptr},
    {6, 2, "entry table size:               0x", nullptr},
    {8, 4, "crc:                            0x", nullptr},
    {12, 2, "flags:                          0x", nullptr},
    {14, 2, "num of data segments:           0x", nullptr},
    {16, 2, "size heap:                      0x", nullptr},
    {18, 2, "size stack:                     0x", nullptr},
    {20, 4, "CS:IP segment num:offset:       0x", "CS:IP segment num : offset:     0x"},
    {24, 4, "SS:SP segment num:offset:       0x", "SS:SP segment num : offset:     0x"},
    {28, 2, "segment table count:            0x", nullptr},
    {30, 2, "mod ref table count:            0x", nullptr},
    {32, 2, "size nonres name table:         0x", "size nonres nametable:          0x"},
    {34, 2, "offset seg table:               0x", nullptr},
    {36, 2, "offset res table:               0x", nullptr},
    {38, 2, "offset resident table:          0x", nullptr},
    {40, 2, "offset mod ref table:           0x", nullptr},
    {42, 2, "offset import name table:       0x", nullptr},
    {44, 4, "offset nonresident name table:  0x", nullptr},
    {48, 2, "movable entry table count:      0x", nullptr},
    {50, 2, "sector shift count:             0x", nullptr},
    {52, 2, "resource count:                 0x", nullptr},
    {54, 1, "executable type:                0x", nullptr},
};

// The reserved bytes begin right after the one-byte executable type at 54.
const u32 reserved_offset = 55;

// 0 gives "NOAUTODATA". Otherwise the set flags among these four are joined with " | ", as in
// "SINGLEDATA | LIBMODULE". Other bits are not named, so a value with none of the four gives an
// empty string.
std::string flag_names(u16 flags)
{
    if (flags == 0) return "NOAUTODATA";
    static const std::pair<u16, const char*> names[] = {{NE_FLAG_SINGLEDATA, "SINGLEDATA"},
                                                        {NE_FLAG_MULTIPLEDATA, "MULTIPLEDATA"},
                                                        {NE_FLAG_LINKERRORS, "LINKERRORS"},
                                                        {NE_FLAG_LIBMODULE, "LIBMODULE"}};
    std::string text;
    for (const auto& n : names) {
        if (!(flags & n.first)) continue;
        if (!text.empty()) text += " | ";
        text += n.second;
    }
    return text;
}

// Both NE dumps: `at_form` selects the "(0x..) " prefix and its labels over the "offset : " form.
void ne_lines(std::ostream& out, const NE_SEGMENTED_HEADER& h, u64 base, u32 crc, bool at_form)
{
    dump_format_guard guard(out);
    const bin::le_reader r(&h, sizeof(h));
    // In the "at" form the prefix is "(0xPOS) " with at least 3 digits. Otherwise it is POS in 6
    // hex digits plus " : ". POS is base plus the field offset in both.
    auto prefix = [&](u32 field) -> std::ostream& {
        if (at_form) return dump_position(out, base + field, 3);
        return dump_hex(out, base + field, 6) << " : ";
    };
    for (const ne_field& f : ne_fields) {
        // label_at replaces the label only in the "at" form, and only for fields that have one.
        prefix(f.offset) << (at_form && f.label_at ? f.label_at : f.label);
        const u64 value = f.width == 1 ? r.u8_or(f.offset) : f.width == 2 ? r.u16_or(f.offset) : r.u32_or(f.offset);
        dump_hex(out, value, 2 * f.width);
        // Offset 8 is the crc field. A nonzero crc argument goes in brackets in hex, since the
        // guard has set hex.
        if (f.offset == 8 && crc != 0) out << "  [" << crc << "]";
        if (f.offset == 12) out << " [" << flag_names(h.flags) << "]";
        out << '\n';
    }
    prefix(reserved_offset) << "reserved:                       ";
    for (u8 b : h.reserved) dump_hex(out, b, 2) << " ";
    out << '\n';
}

}  // namespace

// A whole-file dump. The DOS header goes first, with no checksum shown. If the NE header does not
// fit at e_lfanew, read as unsigned 32 bits, false comes back after the DOS lines were already
// written.
bool output_ne_header(std::ostream& out, const u8* file, u32 size, u32 crc)
{
    if (!NE_SEGMENTED_HEADER::is_ne(reinterpret_cast<const char*>(file), size)) return false;
    const bin::le_reader r(file, size);
    IMAGE_DOS_HEADER dos{};
    if (!r.object_at(0, dos)) return false;
    output_dos_header_with_checksum(out, dos, 0);
    const u64 lfanew = static_cast<u32>(dos.e_lfanew);
    NE_SEGMENTED_HEADER ne{};
    if (!r.object_at(lfanew, ne)) return false;
    out << '\n';
    ne_lines(out, ne, lfanew, crc, false);
    return true;
}

// For a header already located. base_offset is its file offset, used for the positions.
bool output_ne_header_at(std::ostream& out, const NE_SEGMENTED_HEADER* header, u32 base_offset, u32 crc)
{
    if (!header) return false;
    ne_lines(out, *header, base_offset, crc, true);
    return true;
}

// Each 4-byte entry is an offset word, then a segment word. The bracket shows segment * 16 plus
// the load image's offset, so segment 0x10 with load offset 0x200 gives 0x300. A table under 4
// bytes, or a failed read, writes nothing.
void DOS_16BIT::output_relocations(std::ostream& out)
{
    if (relocation_table.size < 4) return;
    std::vector<u8> table;
    if (!read(table, relocation_table.size, relocation_table.offset, true)) return;
    dump_format_guard guard(out);
    const bin::le_reader r(table);
    // Trailing bytes short of a whole entry are ignored.
    for (u64 at = 0; r.has(at, 4); at += 4) {
        const u16 offset = r.u16_or(at);
        const u16 segment = r.u16_or(at + 2);
        out << "[offset/seg]: 0x";
        dump_hex(out, offset, 4) << " : 0x";
        dump_hex(out, segment, 4) << " [0x";
        dump_hex(out, static_cast<u64>(segment) * 16 + load_image.offset, 4) << '\n';
    }
}

// The DOS header, then the relocation table, then the load image and extra segment offsets. This
// guard starts only after output_relocations, which has its own guard.
void DOS_16BIT::output(std::ostream& out)
{
    output_dos_header(out, dos_header);
    out << '\n' << " -------- relocation table -------" << '\n';
    output_relocations(out);
    dump_format_guard guard(out);
    out << '\n' << "start of exe: 0x";
    dump_hex(out, load_image.offset, 4) << '\n' << "extra data:   0x";
    dump_hex(out, extra_segment.offset, 4) << '\n';
}
