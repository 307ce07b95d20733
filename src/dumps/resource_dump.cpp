// Resource directory, entry, tree and summary dumps, with the tree walk kept inside the resource data.
#include "dumps/resource_dump.h"
#include "base/le_reader.h"
#include "dumps/dump_lines.h"
#include "nv/nv_time.h"

#include <set>

namespace {

// Maps a root-level ID to its resource type name; IDs not listed, 13, 15 and 18 among them, come
// out as custom.
const char* type_meaning(u32 id)
{
    switch (id) {
    case 1: return " [ CURSOR ]";
    case 2: return " [ BITMAP ]";
    case 3: return " [ ICON ]";
    case 4: return " [ MENU ]";
    case 5: return " [ DIALOG ]";
    case 6: return " [ STRING ]";
    case 7: return " [ FONTDIR ]";
    case 8: return " [ FONT ]";
    case 9: return " [ ACCELERATOR ]";
    case 10: return " [ RCDATA ]";
    case 11: return " [ MESSAGETABLE ]";
    case 12: return " [ GROUP_CURSOR ]";
    case 14: return " [ GROUP_ICON ]";
    case 16: return " [ VERSION ]";
    case 17: return " [ DLGINCLUDE ]";
    case 19: return " [ PLUGPLAY ]";
    case 20: return " [ VXD ]";
    case 21: return " [ ANICURSOR ]";
    case 22: return " [ ANIICON ]";
    case 23: return " [ HTML ]";
    case 24: return " [ MANIFEST ]";
    case 1033: return " [ us lang id ]";
    default: return " [ custom ]";
    }
}

}  // namespace

std::ostream& output_resource_directory(std::ostream& out, const IMAGE_RESOURCE_DIRECTORY* dir, u32 position)
{
    if (!dir) return out;
    dump_format_guard guard(out);
    // Fields sit at 0, 4, 8, 10, 12 and 14 of the 16-byte directory, and each line is tagged with
    // position plus that offset.
    const u64 p = position;
    dump_field(out, p + 0, "Characteristics (unused) 0x", dir->Characteristics, 8) << '\n';
    dump_field(out, p + 4, "TimeDateStamp            0x", dir->TimeDateStamp, 8);
    dump_stamp(out, dir->TimeDateStamp) << '\n';
    dump_field(out, p + 8, "MajorVersion             0x", dir->MajorVersion, 4) << '\n';
    dump_field(out, p + 10, "MinorVersion             0x", dir->MinorVersion, 4) << '\n';
    dump_field(out, p + 12, "NumberOfNamedEntries     0x", dir->NumberOfNamedEntries, 4) << '\n';
    dump_field(out, p + 14, "NumberOfIdEntries        0x", dir->NumberOfIdEntries, 4) << '\n';
    return out;
}

std::ostream& output_resource_directory(std::ostream& out, const IMAGE_RESOURCE_DIRECTORY* dir)
{
    // Position 0 makes the shown offsets relative to the directory itself.
    return output_resource_directory(out, dir, 0);
}

std::ostream& output_resource_directory_entry(std::ostream& out, const IMAGE_RESOURCE_DIRECTORY_ENTRY* entry,
                                              u32 position, bool type_level)
{
    if (!entry) return out;
    dump_format_guard guard(out);
    const u64 p = position;
    // When the high bit of Name is set, its low 31 bits are the offset of a name string; otherwise
    // only its low 16 bits are shown, as an ID.
    if (entry->Name & IMAGE_RESOURCE_NAME_IS_STRING) {
        out << "(0x" << std::setw(2) << p << ":31) " << "NameOffset       :31 0x";
        dump_hex(out, entry->Name & 0x7FFFFFFFu, 8) << '\n';
        out << "(0x" << std::setw(2) << p << ":01) " << "NameIsString     :01 " << 1 << '\n';
    } else {
        out << "(0x" << std::setw(2) << p << ")    " << "ID                   0x";
        dump_hex(out, entry->Name & 0xFFFFu, 4);
        // Only at the root level is an ID a resource type, so only there is it named.
        if (type_level) out << type_meaning(entry->Name & 0xFFFFu);
        out << '\n';
    }
    // When the high bit of OffsetToData is set, its low 31 bits point to a subdirectory; otherwise
    // the whole value is the offset of a data entry. Both are tagged at position + 4.
    if (entry->OffsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) {
        out << "(0x" << std::setw(2) << p + 4 << ":31) " << "OffsetToDirectory:31 0x";
        dump_hex(out, entry->OffsetToData & 0x7FFFFFFFu, 8) << '\n';
        out << "(0x" << std::setw(2) << p + 4 << ":01) " << "DataIsDirectory  :01 " << 1 << '\n';
    } else {
        out << "(0x" << std::setw(2) << p + 4 << ")    " << "OffsetToData:        0x";
        dump_hex(out, entry->OffsetToData, 8) << '\n';
    }
    return out;
}

std::ostream& output_resource_directory_entry(std::ostream& out, const IMAGE_RESOURCE_DIRECTORY_ENTRY* entry)
{
    // Without a position or a level, offsets start at 0 and IDs are not named.
    return output_resource_directory_entry(out, entry, 0, false);
}

void output_resource_tree(const u8* rsrc, u32 size, u32 directory_offset, std::vector<u32>& data_entries,
                          std::ostream& out, u32 position)
{
    // Null data gets a size of 0, so the first read fails and the walk reports the root as outside
    // the data.
    const bin::le_reader r(rsrc, rsrc ? size : 0);
    dump_format_guard guard(out);
    // Depth-first in entry order with an explicit stack, so a deep chain of tables costs no call depth.
    // Every table is shown once, which bounds the work by the number of distinct tables in the data.
    std::vector<u32> pending{directory_offset};
    std::set<u32> seen;
    const u64 base = position;
    // Entries of a sound tree never share bytes, so more of them than the data holds means
    // tables that overlap one another: the walk stops there.
    u64 entries_left = r.size() / sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY);
    while (!pending.empty()) {
        const u32 at = pending.back();
        pending.pop_back();
        // A directory met twice ends the whole walk, not just that branch; anything still pending
        // is not shown.
        if (!seen.insert(at).second) {
            out << '\n' << "Res Directory at 0x" << at << " reached again, walk ended" << '\n';
            return;
        }
        IMAGE_RESOURCE_DIRECTORY dir;
        if (!r.object_at(at, dir)) {
            out << '\n' << "Res Directory at 0x" << at << " lies outside the resource data" << '\n';
            return;
        }
        out << '\n' << "Res Directory" << '\n';
        output_resource_directory(out, &dir, static_cast<u32>(base + at));
        // Named entries come first, then ID entries. Both counts are u16, so their sum cannot
        // overflow u32.
        const u32 n = static_cast<u32>(dir.NumberOfNamedEntries) + dir.NumberOfIdEntries;
        // Only entries of the directory the walk started at are named as types.
        const bool root = at == directory_offset;
        std::vector<u32> children;
        bool cut = false;
        for (u32 i = 0; i < n; ++i) {
            // Entries follow the 16-byte directory header, 8 bytes each: entry 2 of a directory at
            // 0x10 sits at 0x30.
            const u64 entry_at = static_cast<u64>(at) + 16 + 8ull * i;
            IMAGE_RESOURCE_DIRECTORY_ENTRY entry;
            // An exhausted entry budget or a failed read cuts the walk. Entries of this directory
            // already shown stay in the output and in data_entries.
            if (entries_left == 0 || !r.object_at(entry_at, entry)) {
                cut = true;
                break;
            }
            --entries_left;
            out << '\n' << "Res entry" << '\n';
            output_resource_directory_entry(out, &entry, static_cast<u32>(base + entry_at), root);
            // Subdirectories are collected rather than walked at once, so all of this directory's
            // entries print before any child.
            if (entry.OffsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) {
                children.push_back(entry.OffsetToData & 0x7FFFFFFFu);
                continue;
            }
            // Here OffsetToData is the offset of a data entry within the resource data; only
            // readable entries are appended to data_entries.
            const u32 e = entry.OffsetToData;
            out << '\n' << "Found resource (type: 0x" << entry.Name << ") at" << '\n';
            IMAGE_RESOURCE_DATA_ENTRY data;
            if (!r.object_at(e, data)) {
                out << "data entry at 0x" << e << " lies outside the resource data" << '\n';
                continue;
            }
            dump_position(out, static_cast<u64>(e) + base, 2) << "Address:    0x";
            dump_hex(out, data.OffsetToData, 8) << '\n';
            dump_position(out, static_cast<u64>(e) + base + 4, 2) << "Size:       0x";
            dump_hex(out, data.Size, 8) << '\n';
            data_entries.push_back(e);
        }
        // A cut directory's children are not walked.
        if (cut) {
            out << '\n' << "Res Directory at 0x" << at << " has entries past the resource data or overlapping others, walk ended" << '\n';
            return;
        }
        // Children are pushed in reverse so the first child is popped first, which keeps the
        // depth-first walk in entry order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
}

std::ostream& output_resource_summary(const u8* rsrc, i32 size, std::ostream& out, u32 position, i32 rva)
{
    if (!rsrc || size <= 0) return out;
    std::vector<u32> entries;
    // The walk starts from the root, at offset 0 of the resource data.
    output_resource_tree(rsrc, static_cast<u32>(size), 0, entries, out, position);
    // With no data entries, only the tree is printed and no summary follows.
    if (entries.empty()) return out;
    dump_format_guard guard(out);
    const bin::le_reader r(rsrc, static_cast<u32>(size));
    out << '\n' << " ---------------------- " << '\n' << '\n' << "summary of resources found" << '\n';
    for (size_t k = 0; k < entries.size(); ++k) {
        IMAGE_RESOURCE_DATA_ENTRY data;
        // Each offset in entries was read from the same bytes during the walk, so this read
        // succeeds too.
        r.object_at(entries[k], data);
        out << "resource: 0x" << std::setw(2) << k << " : " << "va: 0x";
        dump_hex(out, data.OffsetToData, 8) << "; file addr: 0x";
        // The data entry holds an RVA; subtracting rva and adding position gives the file offset,
        // in u32 arithmetic. With rva 0x5000 and position 0x400, 0x5100 maps to 0x500.
        dump_hex(out, static_cast<u32>(data.OffsetToData + position - static_cast<u32>(rva)), 8) << "; size: 0x";
        dump_hex(out, data.Size, 8) << '\n';
    }
    return out;
}
