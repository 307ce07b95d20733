// A version resource as one flat map of lower-cased entry names to records.
#include "base/le_reader.h"
#include "dumps/version_dump.h"
#include "dumps/version_names.h"
#include "image/version_node.h"
#include "nv/nv_string_basic.h"
#include "nv/nv_string_case.h"

#include <algorithm>
#include <sstream>

namespace {

// The name is lower-cased before insertion, and emplace leaves an existing key untouched, so when
// two nodes map to the same lower-cased name the first one walked keeps its record.
void add_entry(std::map<std::string, string_offset_size>& out, std::string name, const string_offset_size& record)
{
    string_to_lower(name);
    out.emplace(std::move(name), record);
}

std::string version_words(u32 ms, u32 ls)
{
    std::ostringstream text;
    text << (ms >> 16) << '.' << (ms & 0xFFFFu) << '.' << (ls >> 16) << '.' << (ls & 0xFFFFu);
    return text.str();
}

// Each entry's offset is base plus the field's byte offset inside VS_FIXEDFILEINFO, so with the
// structure at file offset 0x100, FileVersion (field offset 8, 8 bytes) is recorded at 0x108; the
// one record is cleared and refilled for every field.
void add_fixed_entries(std::map<std::string, string_offset_size>& out, const VS_FIXEDFILEINFO& info, u64 base)
{
    string_offset_size record;
    auto add = [&](const char* name, u64 field, u64 size, std::string text, u64 number) {
        record.clear();
        record.name = name;
        record.value = std::move(text);
        record.number = number;
        record.offset = base + field;
        record.size = size;
        add_entry(out, name, record);
    };
    // The MS word goes into the high 32 bits, so the number orders the same way as the printed
    // version text.
    auto pair = [](u32 ms, u32 ls) { return (static_cast<u64>(ms) << 32) | ls; };
    add("Version", 4, 4,
        std::to_string(info.dwStrucVersion >> 16) + "." + std::to_string(info.dwStrucVersion & 0xFFFFu),
        info.dwStrucVersion);
    add("FileVersion", 8, 8, version_words(info.dwFileVersionMS, info.dwFileVersionLS),
        pair(info.dwFileVersionMS, info.dwFileVersionLS));
    add("ProductVersion", 16, 8, version_words(info.dwProductVersionMS, info.dwProductVersionLS),
        pair(info.dwProductVersionMS, info.dwProductVersionLS));
    add("FileFlags", 28, 4, std::to_string(info.dwFileFlags) + " [" + version_flags_text(info.dwFileFlags) + "]",
        info.dwFileFlags);
    add("FileOS", 32, 4, version_os_name(info.dwFileOS), info.dwFileOS);
    add("FileType", 36, 4, version_type_text(info.dwFileType), info.dwFileType);
    // The subtype name depends on the file type, so both fields are passed.
    add("FileSubtype", 40, 4, version_subtype_name(info.dwFileType, info.dwFileSubtype), info.dwFileSubtype);
    std::ostringstream date;
    const u64 stamp = pair(info.dwFileDateMS, info.dwFileDateLS);
    // The 64-bit stamp is printed in hex without zero padding.
    date << "0x" << std::hex << stamp;
    add("FileDate", 44, 8, date.str(), stamp);
}

}  // namespace

// Every early exit returns whether the map holds anything, so a map already filled by earlier
// calls still reports true.
bool get_version_info_map(std::map<std::string, string_offset_size>& out, const u16* data, i32 size, i32 offset)
{
    if (!data || size <= 0) return !out.empty();
    const bin::le_reader r(data, static_cast<u64>(size));
    // The offset is taken as unsigned 32 bits before widening, so it is never sign-extended.
    const u64 base = static_cast<u32>(offset);
    version_node root;
    if (!read_version_node(r, 0, r.size(), VERSION_TEXT_MAX_UNITS, root) || root.length == 0) return !out.empty();
    std::wstring key = root.key;
    // The key is compared in upper case, so any casing of VS_VERSION_INFO is accepted.
    wstring_to_upper(key);
    if (key != L"VS_VERSION_INFO" || root.value_length == 0 || root.length < 8) return !out.empty();

    const i64 S = size;
    // Header of three u16 fields (6 bytes), the key's units with their terminator, rounded up to
    // 4: the 15-unit key VS_VERSION_INFO gives 6 + 30 + 2 = 38, rounded to 40.
    i64 P = (6 + 2 * static_cast<i64>(root.key_units) + 2 + 3) & ~static_cast<i64>(3);
    // Only a value of exactly 52 bytes is read as the fixed part and stepped over.
    if (root.value_length == 52) {
        VS_FIXEDFILEINFO info;
        // A fixed part that runs past the resource ends the call: nothing after it can be placed.
        if (!r.object_at(static_cast<u64>(P), info)) return !out.empty();
        add_fixed_entries(out, info, base + static_cast<u64>(P));
        P += 52;
    }

    i64 R = S - P;
    u64 language = 0;
    std::string prefix;
    string_offset_size record, table;
    version_node node;
    const u8* bytes = r.data();
    auto at = [bytes](i64 p) { return reinterpret_cast<const u16*>(bytes + p); };
    // StringFileInfo and VarFileInfo are told by their place, as children of the root, never by a key that a
    // string or a Var entry may carry too: a node is a child of the root once the walk has left every
    // container it entered, whose ends are kept here.
    i64 containers_end = 0;
    // The walk stops once 8 or fewer bytes remain after P.
    while (R > 8) {
        i64 step = parse_version_string_node(record, at(P), static_cast<u32>(R), static_cast<i32>(P));
        // A step of 0 (wLength 0 or no readable header) ends the walk, since P could not advance.
        if (step == 0) break;
        read_version_node_header(r, static_cast<u64>(P), node);
        const bool root_child = P >= containers_end;
        if (root_child && record.name == "StringFileInfo") {
            if (node.length > R) break;
            containers_end = std::max(containers_end, P + static_cast<i64>(node.length));
            record.number2 = language;
            record.offset = base + static_cast<u64>(P);
            add_entry(out, record.name, record);
            // "StringFileInfo" is 14 units, so its header is 6 + 28 + 2 = 36 bytes, already
            // aligned; P lands on the first StringTable.
            P += 36 + static_cast<i64>(node.value_length);
            if (P >= S) break;
            version_node table_node;
            if (parse_version_string_node(table, at(P), static_cast<u32>(S - P), static_cast<i32>(P)) == 0) break;
            read_version_node_header(r, static_cast<u64>(P), table_node);
            if (table_node.length > S - P) break;
            containers_end = std::max(containers_end, P + static_cast<i64>(table_node.length));
            u32 lang = 0;
            // The table key's first four characters are read as hex: a key "040904b0" gives
            // 0x0409, which is 1033.
            string_to_uint32_str("0x" + table.name.substr(0, 4), &lang);
            language = lang;
            prefix = "StringFileInfo_" + table.name;
            table.number2 = language;
            table.offset = base + static_cast<u64>(P);
            add_entry(out, prefix, table);
            // A StringTable header with an 8-unit key is 6 + 16 + 2 = 24 bytes, so P lands on the
            // table's first String.
            P += 24 + static_cast<i64>(table_node.value_length);
            R = S - P;
            if (R < 9) break;
            // Both containers' records are already added and P points past their headers, so the
            // loop goes straight to the first String.
            continue;
        }
        if (root_child && record.name == "VarFileInfo") {
            if (node.length > R) break;
            containers_end = std::max(containers_end, P + static_cast<i64>(node.length));
            prefix = "VarFileInfo";
            // "VarFileInfo" is 11 units, 6 + 22 + 2 = 30 rounded to 32, so the step enters the
            // container and its Var children are walked with the "VarFileInfo" prefix.
            step = 32 + static_cast<i64>(node.value_length);
        }
        // Strings inside a table become StringFileInfo_<table key>_<string key>; nodes met before
        // any container keep their bare key.
        const std::string name = prefix.empty() ? record.name : prefix + "_" + record.name;
        // The language is that of the last StringTable met, 0 before any.
        record.number2 = language;
        record.offset = base + static_cast<u64>(P);
        add_entry(out, name, record);
        P += step;
        R = S - P;
    }
    return !out.empty();
}
