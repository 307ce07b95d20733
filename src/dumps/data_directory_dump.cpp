// Export, import, bound-import, debug, TLS, base-relocation and COFF-symbol table dumps and their dispatcher.
#include "dumps/data_directory_dump.h"
#include "base/le_reader.h"
#include "dumps/clr_header_dump.h"
#include "dumps/debug_record_dump.h"
#include "dumps/dump_lines.h"
#include "dumps/resource_dump.h"
#include "nv/nv_time.h"

#include <iomanip>
#include <string>

namespace {

// Library names are short; a name without its NUL is cut here, so many descriptors naming one long
// run of bytes cost no more than the table itself.
const u64 k_max_module_name = 260;

// A NUL-terminated name inside the table, cut at the table's end, control characters escaped.
std::string name_at(const bin::le_reader& r, u64 offset)
{
    // The name starts at offset within the reader's bytes and ends at a NUL, at the reader's end,
    // or after k_max_module_name bytes, whichever comes first; control characters are escaped so
    // the name stays on one line.
    return escape_control_chars(r.cstring_at(offset, k_max_module_name));
}

// Each text carries its own closing parenthesis because output_debug_directory writes " ( ", then
// this text, then the newline; any type above 10 falls to the default.
const char* debug_type_text(u32 type)
{
    switch (type) {
    case 0: return "IMAGE_DEBUG_TYPE_UNKNOWN )";
    case 1: return "IMAGE_DEBUG_TYPE_COFF )";
    case 2: return "IMAGE_DEBUG_TYPE_CODEVIEW )";
    case 3: return "IMAGE_DEBUG_TYPE_FPO )";
    case 4: return "IMAGE_DEBUG_TYPE_MISC )";
    case 5: return "IMAGE_DEBUG_TYPE_EXCEPTION )";
    case 6: return "IMAGE_DEBUG_TYPE_FIXUP )";
    case 7: return "IMAGE_DEBUG_TYPE_OMAP_TO_SRC )";
    case 8: return "IMAGE_DEBUG_TYPE_OMAP_FROM_SRC )";
    case 9: return "IMAGE_DEBUG_TYPE_BORLAND )";
    case 10: return "IMAGE_DEBUG_TYPE_RESERVED10 )";
    default: return "unknown )";
    }
}

}  // namespace

// Each field is labelled with position plus its offset inside the structure: 32-bit fields at 0
// and 4, the 16-bit versions at 8 and 10 (four hex digits), then seven 32-bit fields from 12 to
// 36. A null directory writes nothing.
std::ostream& output_export_directory(std::ostream& out, const IMAGE_EXPORT_DIRECTORY* d, u32 position)
{
    if (!d) return out;
    dump_format_guard guard(out);
    const u64 p = position;
    dump_field(out, p + 0, "Characteristics         0x", d->Characteristics, 8) << '\n';
    dump_field(out, p + 4, "TimeDateStamp           0x", d->TimeDateStamp, 8);
    dump_stamp(out, d->TimeDateStamp) << '\n';
    dump_field(out, p + 8, "MajorVersion            0x", d->MajorVersion, 4) << '\n';
    dump_field(out, p + 10, "MinorVersion            0x", d->MinorVersion, 4) << '\n';
    dump_field(out, p + 12, "Name                    0x", d->Name, 8) << '\n';
    dump_field(out, p + 16, "Base                    0x", d->Base, 8) << '\n';
    dump_field(out, p + 20, "NumberOfFunctions       0x", d->NumberOfFunctions, 8) << '\n';
    dump_field(out, p + 24, "NumberOfNames           0x", d->NumberOfNames, 8) << '\n';
    dump_field(out, p + 28, "AddressOfFunctions      0x", d->AddressOfFunctions, 8) << '\n';
    dump_field(out, p + 32, "AddressOfNames          0x", d->AddressOfNames, 8) << '\n';
    dump_field(out, p + 36, "AddressOfNameOrdinals   0x", d->AddressOfNameOrdinals, 8) << '\n';
    return out;
}

std::ostream& output_export_directory(const u8* data, u32 size, std::ostream& out, u32 position)
{
    IMAGE_EXPORT_DIRECTORY dir;
    // The directory is read into a local copy at offset 0, so null data or data shorter than the
    // structure writes nothing at all.
    if (!data || !bin::le_reader(data, size).object_at(0, dir)) return out;
    return output_export_directory(out, &dir, position);
}

std::ostream& output_export_directory(std::ostream& out, const IMAGE_EXPORT_DIRECTORY* dir)
{
    // Without a file offset every line is labelled with the field's offset inside the structure,
    // counted from 0.
    return output_export_directory(out, dir, 0);
}

namespace {

// The descriptor's lines; names are read from `r`, which begins at the descriptor.
void import_descriptor_lines(std::ostream& out, const IMAGE_IMPORT_DESCRIPTOR& d, const bin::le_reader& r,
                             u32 position, u32 delta)
{
    const u64 p = position;
    // Positions follow the 20-byte descriptor layout: 0, 4, 8, 12 and 16.
    dump_field(out, p + 0, "Characteristics/OriginalFirstThunk  0x", d.OriginalFirstThunk, 8) << '\n';
    // The stamp has three readings. 0 means not bound. All ones means the real stamp is in the
    // bound-import table. Any other value is shown both raw and as a date.
    if (d.TimeDateStamp == 0) {
        dump_position(out, p + 4, 2) << "TimeDateStamp  (not bound)          0";
    } else if (d.TimeDateStamp == 0xFFFFFFFFu) {
        dump_position(out, p + 4, 2)
            << "TimeDateStamp  (new bound) -1 real date/time stamp in IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT";
    } else {
        dump_field(out, p + 4, "TimeDateStamp (old bound)           0x", d.TimeDateStamp, 8) << " ( ";
        nv::output_time(out, nv::time(d.TimeDateStamp)) << " ) ";
    }
    out << '\n';
    dump_field(out, p + 8, "ForwarderChain                      0x", d.ForwarderChain, 8) << '\n';
    dump_field(out, p + 12, "Name                                0x", d.Name, 8);
    // Offsets and deltas are 32-bit quantities: the sum wraps, and a name before the descriptor lands past the end.
    const u32 distance = d.Name + delta - position;
    // Example: a section at RVA 0x3000 stored at file offset 0x2000 gives delta 0xFFFFF000. Name
    // 0x3040 then maps to file offset 0x2040. A descriptor at position 0x2000 gives distance 0x40,
    // so the name is read 0x40 bytes into r. A distance at or past r.size() prints no name.
    if (distance < r.size()) out << " ( " << name_at(r, distance) << " ) ";
    out << '\n';
    dump_field(out, p + 16, "FirstThunk                          0x", d.FirstThunk, 8) << '\n';
}

}  // namespace

std::ostream& output_import_descriptor(std::ostream& out, const IMAGE_IMPORT_DESCRIPTOR* descriptor, u32 available,
                                       u32 position, u32 delta)
{
    // A null descriptor writes nothing.
    if (!descriptor) return out;
    dump_format_guard guard(out);
    // available is the caller's count of bytes present from the descriptor on.
    import_descriptor_lines(out, *descriptor, bin::le_reader(descriptor, available), position, delta);
    return out;
}

std::ostream& output_import_descriptor(std::ostream& out, const IMAGE_IMPORT_DESCRIPTOR* descriptor)
{
    // The 20 available bytes cover just one descriptor. With position and delta both 0 the
    // distance equals Name, so a name is printed only when Name is below 20.
    return output_import_descriptor(out, descriptor, 20, 0, 0);
}

std::ostream& output_import_descriptors(const u8* data, u32 size, std::ostream& out, i32 position, u32 delta)
{
    // Null data is treated as an empty table, so the first read fails and only a newline is
    // written.
    const bin::le_reader r(data, data ? size : 0);
    IMAGE_IMPORT_DESCRIPTOR d;
    // The list ends at the first descriptor whose OriginalFirstThunk is 0, or where less than a
    // whole descriptor remains. An empty list writes a single newline.
    if (!r.object_at(0, d) || d.OriginalFirstThunk == 0) return out << '\n';
    dump_format_guard guard(out);
    u64 at = 0;
    while (r.object_at(at, d) && d.OriginalFirstThunk != 0) {
        // Each descriptor gets a reader that starts at itself, so the name distance is measured
        // from its own file offset, position + at. The 32-bit cast makes that sum wrap the same
        // way as Name + delta.
        import_descriptor_lines(out, d, r.from(at), static_cast<u32>(position) + static_cast<u32>(at), delta);
        out << '\n';
        at += sizeof(d);
    }
    return out << '\n';
}

std::ostream& output_bound_imports(const u8* data, i32 size, std::ostream& out, u32 position)
{
    // A null table or a size of zero or less writes nothing.
    if (!data || size <= 0) return out;
    const bin::le_reader r(data, static_cast<u32>(size));
    dump_format_guard guard(out);
    // remaining always equals r.size() minus at. Each descriptor read below therefore has its 8
    // bytes inside the table, and each forwarder run is checked against remaining before it is
    // read.
    u64 remaining = r.size();
    u64 at = 0;
    // Module-name offsets count from the start of the bound-import table, not from the descriptor,
    // so the whole-table reader is used. An offset at or past its end prints no name.
    const auto name_part = [&](u16 offset) {
        if (offset < r.size()) out << " ( " << name_at(r, offset) << " ) ";
    };
    while (remaining != 0) {
        // A tail of 1 to 7 bytes ends the walk without the closing newline.
        if (remaining < 8) return out;
        out << '\n';
        IMAGE_BOUND_IMPORT_DESCRIPTOR d;
        r.object_at(at, d);
        // An all-zero descriptor terminates the table.
        if (d.TimeDateStamp == 0 && d.OffsetModuleName == 0 && d.NumberOfModuleForwarderRefs == 0) return out;
        remaining -= 8;
        const u64 p = static_cast<u64>(position) + at;
        dump_field(out, p, "TimeDateStamp:     0x", d.TimeDateStamp, 8);
        dump_stamp(out, d.TimeDateStamp) << '\n';
        dump_field(out, p + 4, "OffsetModuleName:  0x", d.OffsetModuleName, 4);
        name_part(d.OffsetModuleName);
        out << '\n';
        dump_field(out, p + 6, "NumberOfModuleForwarderRefs: 0x", d.NumberOfModuleForwarderRefs, 4) << '\n';
        const u64 refs = d.NumberOfModuleForwarderRefs;
        out << '\n';
        // The forwarder refs directly follow their descriptor. If they would run past the table,
        // the walk stops before any is read. Example: refs = 2 needs 16 more bytes, and the next
        // descriptor sits 24 bytes after this one.
        if (remaining < 8 * refs) return out;
        remaining -= 8 * refs;
        for (u64 j = 0; j < refs; ++j) {
            IMAGE_BOUND_FORWARDER_REF f;
            r.object_at(at + 8 + 8 * j, f);
            const u64 q = p + 8 + 8 * j;
            dump_field(out, q, "==> Fwdr TimeDateStamp:     0x", f.TimeDateStamp, 8) << " ( ";
            nv::output_time(out, nv::time(f.TimeDateStamp)) << " ) " << '\n';
            dump_field(out, q + 4, "==> Fwdr OffsetModuleName:  0x", f.OffsetModuleName, 4);
            name_part(f.OffsetModuleName);
            out << '\n';
            dump_field(out, q + 6, "==> Fwdr Reserved:          0x", f.Reserved, 4) << '\n';
            out << '\n';
        }
        at += 8 + 8 * refs;
    }
    return out << '\n';
}

// Only the first debug directory entry is shown. Null data or data shorter than the 28-byte
// structure writes nothing.
std::ostream& output_debug_directory(const u8* data, u32 size, std::ostream& out, u32 position)
{
    IMAGE_DEBUG_DIRECTORY d;
    if (!data || !bin::le_reader(data, size).object_at(0, d)) return out;
    dump_format_guard guard(out);
    const u64 p = position;
    out << '\n';
    dump_field(out, p + 0, "Characteristics:   0x", d.Characteristics, 8) << '\n';
    dump_field(out, p + 4, "TimeDateStamp      0x", d.TimeDateStamp, 8);
    dump_stamp(out, d.TimeDateStamp) << '\n';
    dump_field(out, p + 8, "MajorVersion       0x", d.MajorVersion, 4) << '\n';
    dump_field(out, p + 10, "MinorVersion       0x", d.MinorVersion, 4) << '\n';
    dump_field(out, p + 12, "Type               0x", d.Type, 8) << " ( " << debug_type_text(d.Type) << '\n';
    dump_field(out, p + 16, "SizeOfData         0x", d.SizeOfData, 8) << '\n';
    dump_field(out, p + 20, "AddressOfRawData   0x", d.AddressOfRawData, 8) << '\n';
    dump_field(out, p + 24, "PointerToRawData   0x", d.PointerToRawData, 8) << '\n';
    return out << '\n';
}

std::ostream& output_dir_entry_tls(const u8* data, u32 size, std::ostream& out, u32, u32, u64 image_base)
{
    if (!data || size == 0) return out;
    dump_format_guard guard(out);
    const bin::le_reader r(data, size);
    static const char* const labels[4] = {"StartAddressOfRawData:   0x", "EndAddressOfRawData:     0x",
                                          "AddressOfIndex:          0x", "AddressOfCallBacks:      0x"};
    // The layout is chosen only from size. Exactly the 64-bit structure's size means 8-byte
    // addresses and exactly the 32-bit one's means 4-byte ones; any other size writes a
    // placeholder line instead.
    const bool wide = size == sizeof(IMAGE_TLS_DIRECTORY64);
    if (!wide && size != sizeof(IMAGE_TLS_DIRECTORY32)) return out << "output_dir_entry_tls parser [todo]" << '\n';
    const u64 step = wide ? 8 : 4;
    for (u64 i = 0; i < 4; ++i) {
        // The four addresses lie back to back at i * step, i.e. at 0, 8, 16, 24 or at 0, 4, 8, 12.
        const u64 value = wide ? r.u64_or(i * step) : r.u32_or(i * step);
        out << labels[i];
        dump_hex(out, value, wide ? 16 : 8);
        // A nonzero address also shows its distance from image_base, cut to 32 bits. Example:
        // 0x140005000 with base 0x140000000 shows 0x00005000.
        if (value != 0) {
            out << " [va: 0x";
            dump_hex(out, static_cast<u32>(value - image_base), 8) << "]";
        }
        out << '\n';
    }
    // SizeOfZeroFill and Characteristics are 32 bits in both layouts and follow the addresses, at
    // 4 * step and 4 * step + 4.
    out << "SizeOfZeroFill:          0x";
    dump_hex(out, r.u32_or(4 * step), 8) << '\n';
    out << "Characteristics:         0x";
    return dump_hex(out, r.u32_or(4 * step + 4), 8) << '\n';
}

std::ostream& output_dir_entry_basereloc(const u8* data, u32 size, std::ostream& out, i32 position)
{
    if (!data || size == 0) return out;
    dump_format_guard guard(out);
    const bin::le_reader r(data, size);
    out << "output_dir_entry_basereloc parser [may have issues, since it was commented out_metadata]" << '\n';
    // consumed counts the bytes written so far (8 per block header, 2 per entry) and labels each
    // line as position plus consumed. block_at is where the next block is read, advanced by that
    // block's own SizeOfBlock.
    u64 consumed = 0;
    u64 block_at = 0;
    // position is taken as unsigned 32 bits, so a negative value labels lines with large offsets
    // rather than negative ones.
    const u64 base = static_cast<u32>(position);
    while (consumed < size) {
        IMAGE_BASE_RELOCATION block;
        if (!r.object_at(block_at, block)) break;
        output_basereloc_block(out, &block, static_cast<u32>(base + consumed));
        // Entries fill the block after its 8-byte header, two bytes each: SizeOfBlock 0x10 gives
        // (0x10 - 8) / 2 = 4 entries, and sizes under 10 give none.
        const u64 n = block.SizeOfBlock < 10 ? 0 : (block.SizeOfBlock - 8) / 2;
        consumed += 8;
        if (n != 0 && consumed < size) {
            for (u64 k = 0; k < n; ++k) {
                u16 entry;
                // An entry past the end of the data stops only this block's entries; the outer
                // loop then tries the next block.
                if (!r.u16_at(block_at + 8 + 2 * k, entry)) break;
                output_basereloc_entry(out, &entry, static_cast<u32>(base + consumed), 0, 0);
                consumed += 2;
            }
        }
        // A block shorter than its own header never moves the walk on: the table ends there.
        if (block.SizeOfBlock < sizeof(IMAGE_BASE_RELOCATION)) break;
        block_at += block.SizeOfBlock;
    }
    return out;
}

std::ostream& output_coff_symbols_header(const u8* data, u32 size, std::ostream& out, u32 position)
{
    IMAGE_COFF_SYMBOLS_HEADER h;
    // The header is eight consecutive 32-bit fields at offsets 0 to 28. Null or short data writes
    // nothing.
    if (!data || !bin::le_reader(data, size).object_at(0, h)) return out;
    dump_format_guard guard(out);
    const u64 p = position;
    dump_field(out, p + 0, "num_sym:      0x", h.NumberOfSymbols, 8) << '\n';
    dump_field(out, p + 4, "sym_offset:   0x", h.LvaToFirstSymbol, 8) << '\n';
    dump_field(out, p + 8, "num_linenum:  0x", h.NumberOfLinenumbers, 8) << '\n';
    dump_field(out, p + 12, "linenumoffset:0x", h.LvaToFirstLinenumber, 8) << '\n';
    dump_field(out, p + 16, "unused:       0x", h.RvaToFirstByteOfCode, 8) << '\n';
    dump_field(out, p + 20, "unused:       0x", h.RvaToLastByteOfCode, 8) << '\n';
    dump_field(out, p + 24, "unused:       0x", h.RvaToFirstByteOfData, 8) << '\n';
    dump_field(out, p + 28, "unused:       0x", h.RvaToLastByteOfData, 8) << '\n';
    return out;
}

std::ostream& output_debug_misc(const u8* data, u32 size, std::ostream& out, u32 position)
{
    dump_format_guard guard(out);
    return output_debug_misc_record(data, size, out, position);
}

i32 output_parsing_stub(const u8* data, i32 size, std::ostream& out)
{
    // Null data or size 0 writes nothing and returns 0. Otherwise one placeholder line is written
    // and size is returned unchanged.
    if (!data || size == 0) return 0;
    out << "parsing under construction" << '\n';
    return size;
}

std::ostream& output_data_directory_entry(u32 index, const u8* data, u32 size, std::ostream& out, u32 position,
                                          u32 rva, u32 delta, u64 image_base)
{
    // Each index selects one table dump, given the table already cut to size bytes.
    switch (index) {
    case IMAGE_DIRECTORY_ENTRY_EXPORT: return output_export_directory(data, size, out, position);
    case IMAGE_DIRECTORY_ENTRY_IMPORT:
        // The import dump takes a signed position and converts it back to 32 bits, so the round
        // trip keeps the value bit for bit.
        return output_import_descriptors(data, size, out, static_cast<i32>(position), delta);
    case IMAGE_DIRECTORY_ENTRY_RESOURCE:
        // The tree's sizes are signed in its own interface; a directory over 2 GiB is not walked.
        if (size > 0x7FFFFFFFu) return out;
        return output_resource_summary(data, static_cast<i32>(size), out, position, static_cast<i32>(rva));
    case IMAGE_DIRECTORY_ENTRY_DEBUG: return output_debug_directory(data, size, out, position);
    case IMAGE_DIRECTORY_ENTRY_TLS: return output_dir_entry_tls(data, size, out, position, rva, image_base);
    case IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR: return output_cor20_directory(data, size, out, position);
    // These indices have no dump here and write nothing; any other index not handled above writes
    // "unknown entry".
    case 3: case 4: case 5: case 7: case 8: case 10: case 11: case 12: case 13: return out;
    default: return out << "unknown entry" << '\n';
    }
}
