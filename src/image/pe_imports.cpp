// Import and export tables of a PE image: imported DLLs and functions, import slots, export lists and lookups.
#include "image/pe_file_util.h"
#include "nv/nv_text_compare.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

constexpr u32 import_text_max = 100;   // DLL and hint/name texts
constexpr u32 export_text_max = 260;   // export names and forwarder strings
constexpr u32 module_text_max = 200;   // the export directory's module name
constexpr u32 no_name = 0xFFFFFFFFu;

// Where the import directory starts, after the checks every import reader shares.
bool import_preamble(PE_FILE_UTIL& pe, u64& first, IMAGE_IMPORT_DESCRIPTOR& desc)
{
    IMAGE_DATA_DIRECTORY dir{};
    if (!pe.data_directory(IMAGE_DIRECTORY_ENTRY_IMPORT, dir) || dir.Size == 0) return false;
    if (!pe.rva_to_file_offset(dir.VirtualAddress, first) || first == 0) return false;
    return pe.read_object(first, desc);
}

bool rva_text(PE_FILE_UTIL& pe, u32 rva, u32 max, std::string& out)
{
    u64 at = 0;
    out.clear();
    return pe.rva_to_file_offset(rva, at) && pe.read_cstring(at, max, out);
}

// One entry of an import lookup or address table.
bool read_thunk(PE_FILE_UTIL& pe, u64 at, u64& value)
{
    if (pe.is64) return pe.read_object(at, value);
    u32 v = 0;
    if (!pe.read_object(at, v)) return false;
    value = v;
    return true;
}

bool is_ordinal(const PE_FILE_UTIL& pe, u64 thunk)
{
    return pe.is64 ? (thunk & IMAGE_ORDINAL_FLAG64) != 0 : (thunk & IMAGE_ORDINAL_FLAG32) != 0;
}

// How many lookup entries the readers examine across all descriptors of a DLL. Tables of
// well-formed descriptors never overlap; hostile ones that share entries are held to as many
// entries as the file could hold without sharing.
u64 import_entry_cap(const PE_FILE_UTIL& pe)
{
    return pe.size / (pe.is64 ? 8 : 4);
}

// Appends the functions of one import descriptor; false when its tables cannot be started.
// Each entry listed uses one of entries_left; none left ends the table.
bool descriptor_imports(PE_FILE_UTIL& pe, const IMAGE_IMPORT_DESCRIPTOR& desc, u64& entries_left,
                        std::vector<std::string>& names, std::vector<i32>& ordinals, std::vector<IMPORT_FUNC>& funcs)
{
    const u64 step = pe.is64 ? 8 : 4;
    const bool has_lookup = desc.OriginalFirstThunk != 0;
    u64 iat = 0, ilt = 0;
    if (!pe.rva_to_file_offset(desc.FirstThunk, iat)) return false;
    if (has_lookup && !pe.rva_to_file_offset(desc.OriginalFirstThunk, ilt)) return false;
    u64 entry = 0, thunk = 0;
    if (has_lookup ? !(read_thunk(pe, ilt, entry) && read_thunk(pe, iat, thunk)) : !read_thunk(pe, iat, entry))
        return false;
    if (!has_lookup) thunk = entry;

    std::string name;
    // Tables end with a zero entry or, when malformed, at the end of the file.
    while (entry != 0 && entries_left != 0) {
        --entries_left;
        const u64 slot = iat;
        if (is_ordinal(pe, entry)) {
            const u16 ordinal = static_cast<u16>(entry & 0xFFFF);
            ordinals.push_back(ordinal);
            funcs.emplace_back("<ordinal>", ordinal, thunk, slot);
        } else {
            u64 hn = 0;
            u16 hint = 0;
            if (!pe.rva_to_file_offset(static_cast<u32>(entry), hn) || !pe.read_object(hn, hint)) return true;
            if (!pe.read_cstring(hn + 2, import_text_max, name)) name.clear();
            if (name.empty()) name = "<null name>";
            names.push_back(name);
            funcs.emplace_back(name, hint, thunk, slot);
        }
        iat += step;
        if (has_lookup) {
            ilt += step;
            if (!read_thunk(pe, ilt, entry) || !read_thunk(pe, iat, thunk)) return true;
        } else {
            if (!read_thunk(pe, iat, entry)) return true;
            thunk = entry;
        }
    }
    return true;
}

// Calls visit(descriptor) for each import descriptor naming `dll` (case-blind), in file order,
// until visit returns false. When the first descriptor has a lookup table the directory ends at
// the first one without; otherwise at the first without a name or an address table. A name that
// cannot be read ends the walk when unreadable_name_ends, else only its descriptor is passed over.
// Every step reads 20 more bytes, so the walk ends at the end of the file at the latest.
template <typename Visit>
void each_descriptor_of(PE_FILE_UTIL& pe, u64 at, IMAGE_IMPORT_DESCRIPTOR desc, const char* dll,
                        bool unreadable_name_ends, Visit visit)
{
    const bool lookup = desc.OriginalFirstThunk != 0;
    std::string name;
    for (;;) {
        if (lookup ? desc.OriginalFirstThunk == 0 : (desc.Name == 0 || desc.FirstThunk == 0)) break;
        if (rva_text(pe, desc.Name, import_text_max, name)) {
            if (compare_text(name.c_str(), dll, true) == 0 && !visit(desc)) break;
        } else if (unreadable_name_ends) {
            break;
        }
        at += sizeof(IMAGE_IMPORT_DESCRIPTOR);
        if (!pe.read_object(at, desc)) break;
    }
}

// Looks for `function` by name in one descriptor's lookup table and gives the file offset and
// RVA of its address-table slot. Each entry examined uses one of entries_left; the table ends
// at a zero entry, at an entry that cannot be read, or when none are left.
bool descriptor_slot(PE_FILE_UTIL& pe, const IMAGE_IMPORT_DESCRIPTOR& desc, const char* function, u64& entries_left,
                     u64& slot_offset, u64& slot_rva)
{
    const u64 step = pe.is64 ? 8 : 4;
    u64 ilt = 0, iat = 0;
    if (!pe.rva_to_file_offset(desc.OriginalFirstThunk, ilt) || !pe.rva_to_file_offset(desc.FirstThunk, iat))
        return false;
    std::string name;
    for (u64 k = 0; entries_left != 0; ++k) {
        u64 entry = 0;
        if (!read_thunk(pe, ilt + k * step, entry) || entry == 0) return false;
        --entries_left;
        if (is_ordinal(pe, entry)) continue;
        u64 hn = 0;
        if (!pe.rva_to_file_offset(static_cast<u32>(entry), hn) || !pe.read_cstring(hn + 2, import_text_max, name))
            return false;
        if (!name.empty() && compare_text(name.c_str(), function, true) == 0) {
            slot_offset = iat + k * step;
            slot_rva = static_cast<u64>(desc.FirstThunk) + k * step;
            return true;
        }
    }
    return false;
}

// The export directory with its three arrays, checked against the bytes present.
struct export_view {
    IMAGE_EXPORT_DIRECTORY dir{};
    u64 lo = 0, hi = 0;  // the directory's RVA range; a function RVA inside it is a forwarder
    std::vector<u32> functions;
    std::vector<u16> ordinals;
    std::vector<u32> names;
    std::vector<u32> first_name;  // function index -> first name index naming it, or no_name

    bool forwarder(u32 rva) const { return rva >= lo && rva <= hi; }
};

enum class load_result { failed, nothing, loaded };

template <typename T>
bool read_array(PE_FILE_UTIL& pe, u64 at, u32 count, std::vector<T>& out)
{
    const u64 bytes = static_cast<u64>(count) * sizeof(T);
    if (count == 0 || at >= pe.size || !bin::count_fits(pe.size - at, count, sizeof(T)) || bytes > 0xFFFFFFFFull)
        return false;
    std::vector<u8> raw;
    if (!pe.read_bytes(at, static_cast<u32>(bytes), raw)) return false;
    const bin::le_reader r(raw);
    out.resize(count);
    for (u32 i = 0; i < count; ++i) r.object_at(static_cast<u64>(i) * sizeof(T), out[i]);
    return true;
}

u64 array_offset(PE_FILE_UTIL& pe, u32 rva)
{
    u64 at = 0;
    return pe.rva_to_file_offset(rva, at) ? at : 0;
}

// all_arrays: every array must map into the file (the code readers); otherwise only the
// function array must, and the name arrays are read when names exist (the list readers).
load_result load_exports(PE_FILE_UTIL& pe, export_view& v, bool all_arrays)
{
    IMAGE_DATA_DIRECTORY dir{};
    if (!pe.data_directory(IMAGE_DIRECTORY_ENTRY_EXPORT, dir) || dir.Size == 0) return load_result::nothing;
    u64 at = 0;
    if (dir.VirtualAddress == 0 || !pe.rva_to_file_offset(dir.VirtualAddress, at) || at == 0) return load_result::failed;
    if (!pe.read_object(at, v.dir)) return load_result::failed;
    v.lo = dir.VirtualAddress;
    v.hi = static_cast<u64>(dir.VirtualAddress) + dir.Size;

    const u64 functions = array_offset(pe, v.dir.AddressOfFunctions);
    const u64 names = array_offset(pe, v.dir.AddressOfNames);
    const u64 ordinals = array_offset(pe, v.dir.AddressOfNameOrdinals);
    if (all_arrays && (functions == 0 || names == 0 || ordinals == 0)) return load_result::failed;
    if (v.dir.NumberOfFunctions == 0 || functions == 0) return load_result::nothing;

    // Counts are checked against the bytes present inside read_array before anything is sized.
    if (!read_array(pe, functions, v.dir.NumberOfFunctions, v.functions)) return load_result::nothing;
    if (v.dir.NumberOfNames != 0) {
        if (!read_array(pe, ordinals, v.dir.NumberOfNames, v.ordinals) ||
            !read_array(pe, names, v.dir.NumberOfNames, v.names)) {
            v.functions.clear();
            return load_result::nothing;
        }
    }
    v.first_name.assign(v.functions.size(), no_name);
    for (size_t j = 0; j < v.ordinals.size(); ++j) {
        const u16 idx = v.ordinals[j];
        if (idx < v.first_name.size() && v.first_name[idx] == no_name) v.first_name[idx] = static_cast<u32>(j);
    }
    return load_result::loaded;
}

// Loads the exports and calls visit(index, function RVA) for every function with a
// non-zero RVA; visit returning false ends the listing. The result is the reader's.
template <typename Visit>
bool each_export(PE_FILE_UTIL& pe, export_view& v, bool all_arrays, Visit visit)
{
    const load_result lr = load_exports(pe, v, all_arrays);
    if (lr != load_result::loaded) return lr == load_result::nothing;
    for (u32 i = 0; i < v.functions.size(); ++i)
        if (v.functions[i] != 0 && !visit(i, v.functions[i])) break;
    return true;
}

bool export_name(PE_FILE_UTIL& pe, const export_view& v, u32 i, std::string& out)
{
    out.clear();
    if (i >= v.first_name.size() || v.first_name[i] == no_name) return false;
    return rva_text(pe, v.names[v.first_name[i]], export_text_max, out);
}

std::string hex_ordinal(u32 ordinal)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4x", ordinal);
    return buf;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Imports
// ---------------------------------------------------------------------------------------

bool PE_FILE_UTIL::has_import_lookup_table()
{
    u64 first = 0;
    IMAGE_IMPORT_DESCRIPTOR desc{};
    return import_preamble(*this, first, desc) && desc.OriginalFirstThunk != 0;
}

bool PE_FILE_UTIL::get_import_dll_names(std::vector<std::string>& names)
{
    names.clear();
    u64 at = 0;
    IMAGE_IMPORT_DESCRIPTOR desc{};
    if (!import_preamble(*this, at, desc)) return false;
    std::set<std::string> found;
    std::string name;
    // Every step reads 20 more bytes, so the walk ends at the end of the file at the latest.
    while (desc.FirstThunk != 0 && desc.Name != 0) {
        if (!rva_text(*this, desc.Name, import_text_max, name)) break;
        found.insert(name);
        at += sizeof(IMAGE_IMPORT_DESCRIPTOR);
        if (!read_object(at, desc)) break;
    }
    names.assign(found.begin(), found.end());
    return true;
}

bool PE_FILE_UTIL::get_imports(const char* dll, std::vector<std::string>& names, std::vector<i32>& ordinals,
                               std::vector<IMPORT_FUNC>& funcs)
{
    names.clear();
    ordinals.clear();
    funcs.clear();
    u64 at = 0;
    IMAGE_IMPORT_DESCRIPTOR desc{};
    if (!dll || !import_preamble(*this, at, desc)) return false;

    // The loader takes spellings that differ only in case for one DLL, so every descriptor of the
    // name adds its functions.
    u64 entries_left = import_entry_cap(*this);
    bool found = false;
    each_descriptor_of(*this, at, desc, dll, true, [&](const IMAGE_IMPORT_DESCRIPTOR& d) {
        if (descriptor_imports(*this, d, entries_left, names, ordinals, funcs)) found = true;
        return true;
    });
    return found;
}

bool PE_FILE_UTIL::get_import_names(const char* dll, std::vector<std::string>& names, std::vector<i32>& ordinals)
{
    std::vector<IMPORT_FUNC> funcs;
    return get_imports(dll, names, ordinals, funcs);
}

bool PE_FILE_UTIL::get_import_funcs(const char* dll, std::vector<IMPORT_FUNC>& funcs)
{
    std::vector<std::string> names;
    std::vector<i32> ordinals;
    return get_imports(dll, names, ordinals, funcs);
}

bool PE_FILE_UTIL::find_import_thunk(const char* function, const char* dll, u32* slot_offset, u32* slot_rva)
{
    u64 at = 0;
    IMAGE_IMPORT_DESCRIPTOR desc{};
    if (!function || !dll || number_of_rva_and_sizes() < IMAGE_NUMBEROF_DIRECTORY_ENTRIES) return false;
    // Only lookup tables are searched, so a directory whose first descriptor has none holds nothing.
    if (!import_preamble(*this, at, desc) || desc.OriginalFirstThunk == 0) return false;
    // Every descriptor of the DLL is searched in file order, as the import list reads them.
    u64 entries_left = import_entry_cap(*this);
    u64 off = 0, rva = 0;
    bool found = false;
    each_descriptor_of(*this, at, desc, dll, false, [&](const IMAGE_IMPORT_DESCRIPTOR& d) {
        found = descriptor_slot(*this, d, function, entries_left, off, rva);
        return !found;
    });
    if (!found || off > 0xFFFFFFFFull || rva > 0xFFFFFFFFull) return false;
    if (slot_offset) *slot_offset = static_cast<u32>(off);
    if (slot_rva) *slot_rva = static_cast<u32>(rva);
    return true;
}

// ---------------------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------------------

bool PE_FILE_UTIL::get_export_directory(u32* file_offset, IMAGE_EXPORT_DIRECTORY* out, std::string& module,
                                        std::string& section)
{
    module.clear();
    IMAGE_DATA_DIRECTORY dir{};
    IMAGE_SECTION_HEADER h{};
    if (!data_directory(IMAGE_DIRECTORY_ENTRY_EXPORT, dir) || dir.Size == 0 || dir.VirtualAddress == 0) return false;
    if (!GetSectionHeaderByRva(dir.VirtualAddress, &h)) return false;
    section.assign(reinterpret_cast<const char*>(h.Name), IMAGE_SIZEOF_SHORT_NAME);
    u64 at = 0;
    if (!rva_to_file_offset(dir.VirtualAddress, at) || at == 0) return false;
    if (file_offset) *file_offset = static_cast<u32>(at);
    IMAGE_EXPORT_DIRECTORY ed{};
    if (!read_object(at, ed)) return false;
    if (out) *out = ed;
    u64 name_at = 0;
    if (!rva_to_file_offset(ed.Name, name_at) || name_at >= size) return true;
    read_cstring(name_at, module_text_max, module);
    return true;
}

bool PE_FILE_UTIL::find_export(const char* name, u32* file_offset, u32* rva, std::string& forwarder,
                               std::vector<u8>& code)
{
    code.clear();
    IMAGE_DATA_DIRECTORY dir{};
    u64 at = 0;
    IMAGE_EXPORT_DIRECTORY ed{};
    if (!name || !data_directory(IMAGE_DIRECTORY_ENTRY_EXPORT, dir) || dir.Size == 0) return false;
    if (!rva_to_file_offset(dir.VirtualAddress, at) || at == 0 || !read_object(at, ed)) return false;
    const u64 names = array_offset(*this, ed.AddressOfNames);
    const u64 ordinals = array_offset(*this, ed.AddressOfNameOrdinals);
    const u64 functions = array_offset(*this, ed.AddressOfFunctions);
    if (names == 0) return false;
    std::string text;
    // Each step reads 4 more bytes of the name array; it ends at the end of the file at the latest.
    for (u32 i = 0; i < ed.NumberOfNames; ++i) {
        u32 name_rva = 0;
        if (!read_object(names + 4ull * i, name_rva)) return false;
        if (!rva_text(*this, name_rva, export_text_max, text)) return false;
        if (text != name) continue;
        u16 index = 0;
        u32 function = 0;
        if (ordinals == 0 || functions == 0) return false;
        if (!read_object(ordinals + 2ull * i, index) || index >= ed.NumberOfFunctions) return false;
        if (!read_object(functions + 4ull * index, function)) return false;
        if (function < dir.VirtualAddress || static_cast<u64>(function) > static_cast<u64>(dir.VirtualAddress) + dir.Size) {
            u64 code_at = 0;
            if (!rva_to_file_offset(function, code_at) || code_at > 0xFFFFFFFFull) return false;
            if (file_offset) *file_offset = static_cast<u32>(code_at);
            if (rva) *rva = function;
            std::vector<u8> bytes;
            if (read_bytes(code_at, 5, bytes)) code.swap(bytes);
        } else {
            if (file_offset) *file_offset = 0;
            if (rva) *rva = 0;
            rva_text(*this, function, export_text_max, forwarder);
        }
        return true;
    }
    return false;
}

bool PE_FILE_UTIL::get_export_list(std::vector<uint32_uint32_string>& exports,
                                   std::vector<std::pair<std::string, std::string>>& forwarders, bool file_offsets)
{
    exports.clear();
    forwarders.clear();
    export_view v;
    std::string text;
    return each_export(*this, v, false, [&](u32 i, u32 function) {
        uint32_uint32_string entry(v.dir.Base + i, function, "<ordinal>");
        if (export_name(*this, v, i, text)) {
            entry.name = text;
            u64 at = 0;
            if (file_offsets && rva_to_file_offset(function, at)) entry.address = static_cast<u32>(at);
        }
        if (v.forwarder(function)) {
            if (!rva_text(*this, function, export_text_max, text)) return false;
            forwarders.emplace_back(entry.name, text);
            entry.name += " (forwarder->" + text + ")";
        }
        exports.push_back(std::move(entry));
        return true;
    });
}

bool PE_FILE_UTIL::get_export_addresses(std::vector<std::pair<std::string, u32>>& out,
                                        std::vector<std::pair<std::string, std::string>>& forwarders, bool file_offsets)
{
    out.clear();
    std::vector<uint32_uint32_string> list;
    if (!get_export_list(list, forwarders, file_offsets)) return false;
    for (const auto& e : list) out.emplace_back(e.name, e.address);
    return true;
}

bool PE_FILE_UTIL::get_export_names(std::vector<std::string>& names,
                                    std::vector<std::pair<std::string, std::string>>& forwarders)
{
    names.clear();
    std::vector<uint32_uint32_string> list;
    if (!get_export_list(list, forwarders, false)) return false;
    for (const auto& e : list) names.push_back(e.name);
    return true;
}

bool PE_FILE_UTIL::get_exports_with_code(std::vector<std::pair<std::string, u32>>& exports,
                                         std::vector<std::vector<u8>>& code, const u32* code_len, bool file_offsets)
{
    exports.clear();
    code.clear();
    export_view v;
    const u32 len = code_len ? *code_len : 0;
    std::string text;
    return each_export(*this, v, true, [&](u32 i, u32 function) {
        std::pair<std::string, u32> entry(hex_ordinal(v.dir.Base + i), function);
        std::vector<u8> bytes(len, 0x00);
        // Every entry gets exactly one code block, so the two lists stay in step even when
        // a name or the code cannot be read.
        if (v.first_name[i] != no_name) {
            if (v.forwarder(function)) {
                std::fill(bytes.begin(), bytes.end(), 0xFF);
                if (rva_text(*this, function, export_text_max, text)) entry = {text, 0};
            } else {
                u64 at = 0;
                const bool mapped = rva_to_file_offset(function, at);
                std::vector<u8> read;
                if (mapped && len && read_bytes(at, len, read)) bytes.swap(read);
                if (export_name(*this, v, i, text)) entry.first = text;
                entry.second = file_offsets ? (mapped ? static_cast<u32>(at) : 0) : function;
            }
        }
        exports.push_back(std::move(entry));
        code.push_back(std::move(bytes));
        return true;
    });
}

bool PE_FILE_UTIL::get_export_stats(std::vector<export_stats>& out, bool file_offsets)
{
    out.clear();
    // The module is the file name without its extension; both separators are honoured
    // because paths come from this host as well as from Windows records.
    std::string module = path;
    const size_t slash = module.find_last_of("\\/");
    if (slash != std::string::npos) module.erase(0, slash + 1);
    const size_t dot = module.find_last_of('.');
    if (dot != std::string::npos) module.erase(dot);

    export_view v;
    std::string text;
    return each_export(*this, v, false, [&](u32 i, u32 function) {
        export_stats es;
        es.module = module;
        es.ordinal = v.dir.Base + i;
        es.address = function;
        if (export_name(*this, v, i, text)) {
            u64 at = 0;
            if (!file_offsets) {
                es.name = text;
            } else if (rva_to_file_offset(function, at)) {
                es.name = text;
                es.address = at;
            }
        }
        if (v.forwarder(function)) {
            if (!rva_text(*this, function, export_text_max, text)) return false;
            const size_t point = text.find('.');
            es.forwarder_module = point == std::string::npos ? text : text.substr(0, point);
            es.forwarder_name = point == std::string::npos ? text : text.substr(point + 1);
        }
        out.push_back(std::move(es));
        return true;
    });
}

namespace {

// Follows each rel32 branch with opcode `op` in `code` (up to the first return) and tries
// the stub recogniser at its target; a target that cannot be read ends the search.
bool follow_branches(PE_FILE_UTIL& pe, const std::vector<u8>& code, u64 code_at, u8 op, u32& number)
{
    const bin::le_reader r(code);
    for (u64 pos = 0; pos < code.size(); ++pos) {
        const u8 b = code[pos];
        if (b == 0xC2 || b == 0xC3) return false;
        if (b != op || !r.has(pos + 1, 4)) continue;
        const i32 rel = static_cast<i32>(r.u32_or(pos + 1));
        const i64 target = static_cast<i64>(code_at + pos + 5) + rel;
        std::vector<u8> stub;
        if (target < 0 || !pe.read_bytes(static_cast<u64>(target), 20, stub)) return false;
        if (decode_syscall_stub(stub.data(), static_cast<u32>(stub.size()), &number)) return true;
        pos += 4;
    }
    return false;
}

}  // namespace

bool PE_FILE_UTIL::find_syscall_exports(std::vector<std::pair<std::string, u32>>& out)
{
    out.clear();
    export_view v;
    std::string name;
    std::vector<u8> code;
    return each_export(*this, v, true, [&](u32 i, u32 function) {
        u64 at = 0;
        if (v.forwarder(function) || !export_name(*this, v, i, name)) return true;
        if (!rva_to_file_offset(function, at) || !read_bytes(at, 300, code)) return true;
        u32 number = 0;
        if (decode_syscall_stub(code.data(), static_cast<u32>(code.size()), &number) ||
            follow_branches(*this, code, at, 0xE8, number) || follow_branches(*this, code, at, 0xE9, number))
            out.emplace_back(name, number);
        return true;
    });
}
