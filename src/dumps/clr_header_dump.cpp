// CLR runtime header, "#~" stream header and Module row dumps.
#include "dumps/clr_header_dump.h"
#include "base/le_reader.h"
#include "dumps/dump_lines.h"

#include <iomanip>

namespace {

// Writes the position and the label, then the directory's RVA and size as output_data_directory
// formats them.
void directory_line(std::ostream& out, u64 position, const char* label, const IMAGE_DATA_DIRECTORY& dir)
{
    dump_position(out, position, 2) << label;
    output_data_directory(out, &dir) << '\n';
}

}  // namespace

// The printed offsets follow the 72-byte header layout: cb at 0, the runtime versions at 4 and 6,
// MetaData at 8, Flags at 16, the entry point token at 20, then six 8-byte directories from 24 to
// 64.
std::ostream& output_cor20_header(std::ostream& out, const IMAGE_COR20_HEADER* h, u32 position)
{
    if (!h) return out;
    dump_format_guard guard(out);
    const u64 p = position;
    dump_field(out, p + 0, "cb                              0x", h->cb, 8) << '\n';
    dump_field(out, p + 4, "MajorRuntimeVersion             0x", h->MajorRuntimeVersion, 4) << '\n';
    dump_field(out, p + 6, "MinorRuntimeVersion             0x", h->MinorRuntimeVersion, 4) << '\n';
    directory_line(out, p + 8, "MetaData                        ", h->MetaData);
    dump_field(out, p + 16, "Flags                           0x", h->Flags, 8) << " [";
    static const struct {
        u32 bit;
        const char* name;
    } flags[] = {
        {COMIMAGE_FLAGS_ILONLY, " COMIMAGE_FLAGS_ILONLY"},
        {COMIMAGE_FLAGS_32BITREQUIRED, " COMIMAGE_FLAGS_32BITREQUIRED"},
        {COMIMAGE_FLAGS_IL_LIBRARY, " COMIMAGE_FLAGS_IL_LIBRARY"},
        {COMIMAGE_FLAGS_STRONGNAMESIGNED, " COMIMAGE_FLAGS_STRONGNAMESIGNED"},
        {COMIMAGE_FLAGS_NATIVE_ENTRYPOINT, " COMIMAGE_FLAGS_NATIVE_ENTRYPOINT"},
        {COMIMAGE_FLAGS_TRACKDEBUGDATA, " COMIMAGE_FLAGS_TRACKDEBUGDATA"},
    };
    // Set bits are named in table order, and unknown bits appear only in the hex value. Flags 0x9
    // prints " [ COMIMAGE_FLAGS_ILONLY COMIMAGE_FLAGS_STRONGNAMESIGNED ]".
    for (const auto& f : flags)
        if (h->Flags & f.bit) out << f.name;
    out << " ]" << '\n';
    dump_field(out, p + 20, "EntryPointToken                 0x", h->EntryPointToken, 8) << '\n';
    directory_line(out, p + 24, "Resources                       ", h->Resources);
    directory_line(out, p + 32, "StrongNameSignature             ", h->StrongNameSignature);
    directory_line(out, p + 40, "CodeManagerTable                ", h->CodeManagerTable);
    directory_line(out, p + 48, "VTableFixups                    ", h->VTableFixups);
    directory_line(out, p + 56, "ExportAddressTableJumps         ", h->ExportAddressTableJumps);
    directory_line(out, p + 64, "ManagedNativeHeader             ", h->ManagedNativeHeader);
    return out;
}

// Position 0 makes every printed offset relative to the start of the header.
std::ostream& output_cor20_header(std::ostream& out, const IMAGE_COR20_HEADER* header)
{
    return output_cor20_header(out, header, 0);
}

// The header is copied into a local through le_reader before printing, so the dump reads that copy
// and not the raw bytes.
std::ostream& output_cor20_directory(const u8* data, u32 size, std::ostream& out, u32 position)
{
    IMAGE_COR20_HEADER header;
    if (!data || size == 0 || !bin::le_reader(data, size).object_at(0, header)) return out;
    return output_cor20_header(out, &header, position);
}

std::ostream& output_metadata_tables_header(std::ostream& out, const METADATA_TABLES_HEADER_RECORD* h,
                                            u32 position)
{
    if (!h) return out;
    dump_format_guard guard(out);
    const u64 p = position;
    dump_field(out, p + 0, "reserved                    0x", h->reserved, 8) << '\n';
    dump_field(out, p + 4, "majorversion                0x", h->major_version, 2) << '\n';
    dump_field(out, p + 5, "minorversion                0x", h->minor_version, 2) << '\n';
    const u8 sizes = h->heap_offset_sizes;
    dump_field(out, p + 6, "heap_offset_sizes           0x", sizes, 2);
    // Bit 1 selects the #String index width, bit 2 the #GUID width and bit 4 the #Blob width. For
    // example, 0x5 gives String 4, GUID 2, Blob 4. Higher bits are not named.
    if (sizes == 0) {
        out << " [ indexes into heaps are 2 bytes wide ]";
    } else {
        out << " [ " << ((sizes & 1) ? "#String (4 bytes wide) | " : "#String (2 bytes wide) | ")
            << ((sizes & 2) ? "#GUID (4 bytes wide) | " : "#GUID (2 bytes wide) | ")
            << ((sizes & 4) ? "#Blob (4 bytes wide)" : "#Blob (2 bytes wide)") << " ] ";
    }
    out << '\n';
    dump_field(out, p + 7, "rid_placeholder             0x", h->rid_placeholder, 2) << '\n';
    dump_field(out, p + 8, "mask_valid                  0x", h->mask_valid, 16) << '\n';
    dump_field(out, p + 16, "mask_sorted                 0x", h->mask_sorted, 16) << '\n';
    // Only nonzero row counts are printed, and the position moves on only for printed ones, so
    // consecutive counts are assumed to be stored one after another. With nonzero counts for
    // tables 0 and 2, they are shown at p+24 and p+28.
    u64 at = p + 24;
    for (u32 t = 0; t < 64; ++t) {
        if (h->row_counts[t] == 0) continue;
        // The table number is printed in decimal with width 2, then the stream goes back to hex
        // for the count.
        dump_position(out, at, 2) << "table_lengths " << std::dec << std::setw(2) << t << std::hex
                                  << "            0x";
        dump_hex(out, h->row_counts[t], 8) << '\n';
        at += 4;
    }
    return out;
}

std::ostream& output_metadata_tables_header(std::ostream& out, const METADATA_TABLES_HEADER_RECORD* header)
{
    return output_metadata_tables_header(out, header, 0);
}

// The offsets 0, 2, 6, 10 and 14 assume a 2-byte generation followed by 4-byte name, mvid, encid
// and encbaseid indexes, whatever heap_offset_sizes says; each index is shown as 8 hex digits.
std::ostream& output_module_row(std::ostream& out, const MODULE_ROW_RECORD* row, u32 position)
{
    if (!row) return out;
    dump_format_guard guard(out);
    const u64 p = position;
    dump_field(out, p + 0, "generation                  0x", row->generation, 4) << '\n';
    dump_field(out, p + 2, "name                        0x", row->name, 8) << '\n';
    dump_field(out, p + 6, "mvid                        0x", row->mvid, 8) << '\n';
    dump_field(out, p + 10, "encid                       0x", row->encid, 8) << '\n';
    dump_field(out, p + 14, "encbaseid                   0x", row->encbaseid, 8) << '\n';
    return out;
}

std::ostream& output_module_row(std::ostream& out, const MODULE_ROW_RECORD* row)
{
    return output_module_row(out, row, 0);
}
