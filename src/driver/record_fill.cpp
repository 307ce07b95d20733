// Fills the per-file record from an image object: headers, checksums, sections, exports, debug data, resources, imports, Rich header.
#include "driver/record_fill.h"

#include "base/le_reader.h"
#include "driver/metadata.h"
#include "driver/resource_facts.h"
#include "image/pe_file_util.h"
#include "image/rich_header.h"
#include "image/section_flags.h"
#include "nv/nv_string_basic.h"
#include "nv/nv_string_case.h"
#include "nv/nv_text_compare.h"

#include <cstring>
#include <memory>

namespace {

constexpr u32 characteristics_dll = 0x2000;
// Either of the two run-from-swap characteristics flags sets run_from_swap.
constexpr u32 characteristics_swap = 0x0400 | 0x0800;
constexpr u32 characteristics_reserved = 0x0040;
// IMAGE_DEBUG_TYPE_CODEVIEW in the PE format; only this debug type is parsed further.
constexpr u32 codeview_type = 2;
constexpr u32 signature_rsds = 0x53445352;
constexpr u32 signature_nb10 = 0x3031424E;

// All eight name bytes are kept, including NUL padding, because an eight-character name has no
// terminator. Callers trim the result.
std::string section_name(const IMAGE_SECTION_HEADER& h)
{
    return std::string(reinterpret_cast<const char*>(h.Name), IMAGE_SIZEOF_SHORT_NAME);
}

bool starts_with(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

// The range is half-open, and the end is summed in 64 bits so it cannot wrap near 4 GiB. For
// example, a section with VA 0x1000 and size 0x200 holds 0x11FF but not 0x1200. A section with
// zero VirtualSize holds nothing.
bool holds_rva(const IMAGE_SECTION_HEADER& h, u32 rva)
{
    return h.VirtualAddress <= rva && static_cast<u64>(rva) < static_cast<u64>(h.VirtualAddress) + h.VirtualSize;
}

// The raw optional header is copied first, and the later fields are read from it by byte offset.
// If a header read fails, the fields depending on it keep their prior values.
void fill_headers(metadata& record, PE_FILE_UTIL& pe)
{
    if (pe.get_file_header(&record.file_header)) {
        const u16 c = record.file_header.Characteristics;
        record.is_dll = (c & characteristics_dll) != 0;
        record.run_from_swap = (c & characteristics_swap) != 0;
        if (c & characteristics_reserved) record.pe_patched = true;
    }
    record.is64 = pe.is64;
    if (pe.is64) {
        IMAGE_OPTIONAL_HEADER64 h{};
        if (pe.get_optional_header64(&h)) std::memcpy(record.optional_header, &h, sizeof(h));
    } else {
        IMAGE_OPTIONAL_HEADER32 h{};
        if (pe.get_optional_header32(&h)) std::memcpy(record.optional_header, &h, sizeof(h));
    }
    // This is the certificate-table data directory entry (offset 128 in PE32, 144 in PE32+). Its
    // address and its size must both be nonzero.
    const u32 certificate = record.is64 ? 144 : 128;
    record.has_certificate = record.optional_u32(certificate, certificate) != 0 &&
                             record.optional_u32(certificate + 4, certificate + 4) != 0;
    record.stored_checksum = record.optional_u32(64, 64);
    record.native = record.optional_u16(68, 68) == 1;
    record.entry_rva = record.optional_u32(16, 16);
    // A nonzero size of the CLR runtime-header directory marks a managed image. Its offset is 212
    // in PE32 and 228 in PE32+.
    record.is_clr = record.optional_u32(212, 228) != 0;
    // Native-subsystem images and DLLs are never counted as executables.
    record.is_exe = !record.native && !record.is_dll;
}

void fill_sections(metadata& record, PE_FILE_UTIL& pe)
{
    pe_section_list sections;
    if (!pe.get_sections(sections)) return;
    bool entry_found = false;
    for (const auto& s : sections) {
        const IMAGE_SECTION_HEADER& h = s.second;
        std::string name = section_name(h);
        trim_string(name);
        string_to_lower(name);
        std::string flags;
        bool reserved = false;
        get_section_characteristics(h.Characteristics, flags, reserved, record.section_write_exec);
        if (reserved) record.section_flags_reserved = true;
        // Native images with init* or rwexec* sections are exempt from the write+execute finding.
        if (record.section_write_exec && record.native && (starts_with(name, "init") || starts_with(name, "rwexec")))
            record.write_exec_exempt = true;
        // Only the first section holding the entry RVA is used. For example, rva 0x1234 in a
        // section with VA 0x1000 and raw pointer 0x400 gives file offset 0x634.
        if (!entry_found && holds_rva(h, record.entry_rva)) {
            entry_found = true;
            record.entry_section_offset = h.PointerToRawData;
            record.entry_section_size = h.VirtualSize;
            record.entry_file_offset = record.entry_rva - h.VirtualAddress + h.PointerToRawData;
            record.entry_section = section_name(h);
            trim_string(record.entry_section);
            // NULs are stripped as well, so an all-NUL name becomes empty and is later shown as
            // "<noname>".
            trim_trailing_nuls(record.entry_section);
            string_to_lower(record.entry_section);
        }
        if (starts_with(name, ".tls")) record.has_tls_section = true;
    }
    // Without an entry point the offset is forced to 0, even when a section based at VA 0 matched.
    // This suppresses the entry-location finding.
    if (record.entry_rva == 0) record.entry_file_offset = 0;
}

void fill_exports(metadata& record, PE_FILE_UTIL& pe)
{
    u32 at = 0;
    IMAGE_EXPORT_DIRECTORY dir{};
    std::string module, section;
    if (!pe.get_export_directory(&at, &dir, module, section)) return;
    // A module name under three characters is flagged short and is never searched for in the path.
    // Otherwise ~0ull from find_substring means the name was not found.
    if (module.size() < 3) {
        record.export_name_short = true;
        record.export_name_in_path = false;
    } else {
        std::string path = record.path;
        record.export_name_in_path = find_substring(path, module, true) != ~0ull;
    }
    record.no_exports = dir.AddressOfFunctions == 0;
    // Without a name table RVA the name count is zero, whatever NumberOfNames says.
    record.export_name_count = dir.AddressOfNames == 0 ? 0 : dir.NumberOfNames;
    record.export_function_count = dir.NumberOfFunctions;
}

void fill_imports(metadata& record, PE_FILE_UTIL& pe)
{
    if (!pe.get_import_dll_names(record.import_dlls)) return;
    const size_t n = record.import_dlls.size();
    // Spellings that differ only in case are one DLL to the loader, and the functions listed for
    // one spelling are those of all of them: they are counted once.
    bool kernel32_counted = false;
    for (const std::string& dll : record.import_dlls) {
        if (compare_text(dll.c_str(), "kernel32.dll", true) == 0) {
            // kernel32_only requires kernel32 to be the sole imported DLL name.
            if (n == 1) record.kernel32_only = true;
            if (kernel32_counted) continue;
            kernel32_counted = true;
            std::vector<std::string> names;
            std::vector<i32> ordinals;
            if (pe.get_import_names(dll.c_str(), names, ordinals)) {
                record.kernel32_function_count = static_cast<u32>(names.size());
                record.few_kernel32_functions = names.size() <= 4;
            }
        } else if (compare_text(dll.c_str(), "ntoskrnl.exe", true) == 0) {
            record.imports_ntoskrnl = true;
        }
    }
}

void fill_rich(metadata& record, PE_FILE_UTIL& pe)
{
    std::vector<u8> stub;
    if (!pe.get_dos_stub(stub)) return;
    u32 dans = 0, length = 0, count = 0, key = 0;
    // A stub over 0x7FFFFFFF bytes cannot be passed as an i32 length, so it is treated like a
    // failed decode. Only rich_data is kept, and the other decoder outputs are dropped.
    if (stub.size() > 0x7FFFFFFFu ||
        !decode_rich_signature(stub.data(), static_cast<i32>(stub.size()), &dans, &length, &count, &key, record.rich_data))
        record.rich_data.clear();
}

// The steps run in this order for a reason. Headers come before the checksum comparison, because
// they supply stored_checksum. Sections, exports and resource facts come before resource_only_dll,
// which depends on entry_rva, no_exports and no_resources. valid is set only when every step
// finishes.
int fill_pe(metadata& record, PE_FILE_UTIL& pe, const std::string& path)
{
    try {
        pe.get_create_time(&record.create_time);
        pe.get_access_time(&record.access_time);
        pe.get_modify_time(&record.modify_time);
        record.file_size = pe.file_size();
        record.path = path;
        fill_headers(record, pe);

        u32 computed = 0;
        if (pe.compute_checksum(&computed)) record.computed_checksum = computed;
        // A stored checksum of zero means none was recorded, so no mismatch is reported.
        if (record.stored_checksum != 0) record.checksum_mismatch = record.stored_checksum != record.computed_checksum;

        fill_sections(record, pe);
        record.has_import_lookup_table = pe.has_import_lookup_table();
        fill_exports(record, pe);

        u32 at = 0;
        IMAGE_DEBUG_DIRECTORY dir{};
        std::vector<u8> data;
        if (!pe.get_debug_data(&at, &dir, data) || data.empty())
            record.debug_missing = true;
        else if (dir.Type == codeview_type)
            fill_codeview(record, data);

        fill_resource_facts(record, pe);
        // A resource-only DLL has no entry point, no exports and at least one resource.
        record.resource_only_dll = record.entry_rva == 0 && record.is_dll && !record.no_resources && record.no_exports;
        fill_imports(record, pe);
        fill_rich(record, pe);
        // Only UTF-16 counts are requested, which takes the counting-only path.
        count_section_strings(record, &pe, false, true);
        record.valid = true;
    } catch (...) {
        // The record keeps what was found before the failure and is still reported.
    }
    return 1;
}

}  // namespace

void fill_codeview(metadata& record, const std::vector<u8>& data)
{
    const bin::le_reader r(data.data(), data.size());
    const u32 signature = r.u32_or(0);
    // The head length is the fixed part plus the first byte of the path. For RSDS that is 24 + 1
    // (signature, GUID, age). For NB10 it is 16 + 1 (signature, offset, timestamp, age). Other
    // signatures copy 13 bytes.
    u32 head = 13;
    if (signature == signature_rsds) {
        if (data.size() < 24) return;  // no room for the GUID and age
        head = 25;
    } else if (signature == signature_nb10) {
        if (data.size() < 16) return;
        head = 17;
    }
    // Short records of an unknown signature copy only their own bytes.
    const u32 copied = static_cast<u32>(std::min<u64>(head, data.size()));
    std::memcpy(record.codeview, data.data(), copied);
    if (signature == signature_rsds) {
        // For RSDS, the symbol path is everything after byte 24, with trailing NULs removed.
        record.symbol_file.assign(reinterpret_cast<const char*>(data.data()) + 24, data.size() - 24);
        trim_trailing_nuls(record.symbol_file);
    } else if (signature == signature_nb10) {
        record.symbol_file = r.cstring_at(16, data.size());
    } else {
        u32 sum = 0;
        // At most 13 bytes are summed, so the sum cannot overflow. For example, an all-zero record
        // sums to 0 and is treated as blank.
        for (u32 i = 0; i < copied; ++i) sum += data[i];
        if (sum < 5) {
            record.debug_missing = true;
            record.symbol_file = "<symbol file not avail>";
        }
    }
}

// This uses the sections already held by pe rather than reading them again, and returns the first
// match, as fill_sections does.
bool entry_section_header(const PE_FILE_UTIL& pe, u32 rva, IMAGE_SECTION_HEADER& out)
{
    for (const auto& s : pe.sections)
        if (holds_rva(s.second, rva)) {
            out = s.second;
            return true;
        }
    return false;
}

// The kinds are tried in order: DOS, then NE, then PE. The PE branch runs only when neither 16-bit
// branch filled the record.
int fill_metadata(metadata& record, PE_FILE_UTIL* pe, DOS_16BIT* dos, DOS_NEW_EXE* ne, const std::string& path)
{
    if (dos && fill_metadata_dos(record, *dos, path)) return 1;
    if (ne && fill_metadata_ne(record, *ne, path)) return 1;
    if (!pe || !pe->is_valid()) return 0;
    return fill_pe(record, *pe, path);
}

int fill_metadata_pe(metadata& record, PE_FILE_UTIL* pe, const std::string& path)
{
    return fill_metadata(record, pe, nullptr, nullptr, path);
}

// The file times are read here and read again by fill_pe when the image is valid. This way an
// invalid image still leaves them in the record.
int fill_metadata_from_path(metadata& record, const std::string& path)
{
    if (path.empty()) return 0;
    PE_FILE_UTIL pe(path);
    pe.get_create_time(&record.create_time);
    pe.get_access_time(&record.access_time);
    pe.get_modify_time(&record.modify_time);
    return fill_metadata(record, &pe, nullptr, nullptr, path);
}

// The count is reset before either path. If pe is absent or invalid, the earlier count is kept.
int count_section_strings(metadata& record, PE_FILE_UTIL* pe, bool ascii, bool unicode)
{
    if (!pe || !pe->is_valid()) return 0;
    record.unicode_string_count = 0;
    if (!ascii && unicode) {
        // Only the counts are kept: the one read of the whole file may already have them.
        for (const char* name : SECTION_STRING_NAMES) {
            u64 count = 0;
            if (pe->count_section_utf16(name, SECTION_STRING_MIN, count))
                record.unicode_string_count += static_cast<u32>(count);
        }
        return 1;
    }
    typedef bool (PE_FILE_UTIL::*section_scan)(u32, bool, bool, std::vector<std::string>&, std::vector<std::string>&);
    static const section_scan scans[] = {&PE_FILE_UTIL::scan_rdata_strings, &PE_FILE_UTIL::scan_rsrc_strings,
                                         &PE_FILE_UTIL::scan_text_strings};
    std::vector<std::string> found_ascii, found_unicode;
    // The UTF-16 result size is added after each scan that reports success.
    for (section_scan scan : scans)
        if ((pe->*scan)(SECTION_STRING_MIN, ascii, unicode, found_ascii, found_unicode))
            record.unicode_string_count += static_cast<u32>(found_unicode.size());
    return 1;
}
