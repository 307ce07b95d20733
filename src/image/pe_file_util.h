// The PE32/PE32+ image reader: headers, sections, region map, resources, imports, exports and queries.
#pragma once
#include "base/le_reader.h"
#include "base/types.h"
#include "image/file_stats_base.h"
#include "image/pe_checksum.h"
#include "image/pe_structs.h"
#include "image/string_offset_size.h"

#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// One imported function as the import readers list it.
class IMPORT_FUNC {
public:
    std::string name;  // "<ordinal>" for an import by ordinal, "<null name>" for an empty name
    u16 hint = 0;      // hint of a by-name import, or the ordinal
    u64 thunk = 0;     // value in the import address table slot
    u64 thunk_offset = 0;  // file offset of that slot

    IMPORT_FUNC() = default;
    IMPORT_FUNC(std::string name_, u16 hint_, u64 thunk_, u64 thunk_offset_)
        : name(std::move(name_)), hint(hint_), thunk(thunk_), thunk_offset(thunk_offset_) {}
    void clear()
    {
        name.clear();
        hint = 0;
        thunk = 0;
        thunk_offset = 0;
    }
};

// One entry of the export list.
class uint32_uint32_string {
public:
    u32 ordinal = 0;
    u32 address = 0;  // an RVA, or a file offset when asked for
    std::string name;

    uint32_uint32_string() = default;
    uint32_uint32_string(u32 ordinal_, u32 address_, std::string name_)
        : ordinal(ordinal_), address(address_), name(std::move(name_)) {}
};

// One exported function for the export statistics.
class export_stats {
public:
    u32 ordinal = 0;
    std::string module;
    std::string name;
    std::string forwarder_module;
    std::string forwarder_name;
    u64 address = 0;

    export_stats() { clear(); }
    // Keeps `module`: one module's exports share it.
    void clear()
    {
        ordinal = 0;
        address = 0;
        name.clear();
        forwarder_module.clear();
        forwarder_name.clear();
    }
};

typedef std::vector<std::pair<std::string, IMAGE_SECTION_HEADER>> pe_section_list;

// Limits that keep the resource walk linear on hostile trees.
constexpr u32 PE_MAX_RESOURCES = 65536;           // leaves listed per file
constexpr u32 PE_MAX_RESOURCE_ENTRIES = 262144;   // directory entries visited per file
constexpr u64 PE_MAX_RESOURCE_TEXT = 32ull * 1024 * 1024;  // bytes of resource names kept per file
constexpr u64 PE_MAX_RESOURCE_BYTES_TESTED = 256ull * 1024 * 1024;  // resource bytes given the randomness test

// The sections whose UTF-16 strings the record fill counts, and the shortest string it counts.
constexpr u32 SECTION_STRING_MIN = 8;
constexpr u32 SECTION_STRING_COUNT = 3;
extern const char* const SECTION_STRING_NAMES[SECTION_STRING_COUNT];

// The UTF-16 string count of one named section as one read of the whole file found it.
struct section_string_tally {
    bool known = false;   // the count below stands for the section's own scan
    bool scanned = false; // that scan would succeed (the section has raw data inside the file)
    u64 count = 0;
};

// What one read of the whole file gathered for the image queries, which then need not read it again.
struct whole_file_facts {
    bool checksum_known = false;
    checksum_words words;
    section_string_tally sections[SECTION_STRING_COUNT];
};

class PE_FILE_UTIL : public FILE_STATS {
public:
    bool valid = false;
    IMAGE_DOS_HEADER dos_header{};
    IMAGE_FILE_HEADER file_header{};
    IMAGE_OPTIONAL_HEADER32 optional_header32{};
    IMAGE_OPTIONAL_HEADER64 optional_header64{};
    pe_section_list sections;
    std::vector<UINT32_PAIR> resource_pairs;
    std::vector<string_offset_size> resources;
    bool is64 = false;
    u32 optional_header_size = IMAGE_SIZEOF_NT_OPTIONAL32_HEADER;
    std::vector<u8> dos_stub;
    u32 entry_rva = 0;
    u32 entry_file_offset = 0;
    u64 image_base = 0;
    std::set<string_offset_size> regions;
    whole_file_facts whole_file;

    explicit PE_FILE_UTIL(const std::string& path);
    // With whole_file_stats false the file is not read for its statistics here: a later read of the
    // whole file supplies them (whole_file_tally).
    PE_FILE_UTIL(const std::string& path, bool whole_file_stats);
    explicit PE_FILE_UTIL(const char* path);
    explicit PE_FILE_UTIL(const std::vector<u8>& image);
    PE_FILE_UTIL(const u8* data, u32 size);
    virtual ~PE_FILE_UTIL();
    PE_FILE_UTIL(const PE_FILE_UTIL&) = delete;
    PE_FILE_UTIL& operator=(const PE_FILE_UTIL&) = delete;

    void clear();
    bool parse();

    // ---- resources ----
    bool GetSectionHeaderByName(const char* name, IMAGE_SECTION_HEADER* out) const;
    void enum_resources(u32 rsrc_offset, std::vector<std::string>& names, std::vector<u32>& rvas,
                        std::vector<u32>& sizes);
    void enum_resource_leaf(const std::string& prefix, const IMAGE_RESOURCE_DIRECTORY_ENTRY& entry, u32 rsrc_offset,
                            std::vector<std::string>& names, std::vector<u32>& rvas, std::vector<u32>& sizes);
    static void enum_resources_buffer(const u8* data, i32 size, i32 dir_offset, std::vector<std::string>& names,
                                      std::vector<u32>& rvas, std::vector<u32>& sizes);
    static void enum_resources_stream(std::istream& in, i32 dir_offset, std::vector<std::string>& names,
                                      std::vector<u32>& rvas, std::vector<u32>& sizes);

    // ---- header and list copies ----
    bool is_valid() const { return valid; }
    bool get_time_date_stamp(u32* out) const;
    bool get_dos_header(IMAGE_DOS_HEADER* out) const;
    bool get_file_header(IMAGE_FILE_HEADER* out) const;
    bool get_optional_header32(IMAGE_OPTIONAL_HEADER32* out) const;
    bool get_optional_header64(IMAGE_OPTIONAL_HEADER64* out) const;
    bool get_image_base32(u32* out) const;
    bool get_header_offset(u32 index, u32* out, u32 section) const;
    bool get_sections(pe_section_list& out) const;
    bool get_resource_list(std::vector<string_offset_size>& out) const;
    bool get_resource_pairs(std::vector<UINT32_PAIR>& out) const;
    bool get_section_ranges(std::vector<std::string>& names, std::vector<u32>& starts, std::vector<u32>& ends) const;
    bool get_dos_stub(std::vector<u8>& out) const;

    // ---- section lookups ----
    bool get_section_by_name(const char* name, u32* index, IMAGE_SECTION_HEADER* out) const;
    bool get_section_by_file_offset(u32 offset, u32* index, IMAGE_SECTION_HEADER* out) const;
    bool get_section_by_rva(u32 rva, u32* index, IMAGE_SECTION_HEADER* out) const;
    bool GetSectionHeaderByRva(u32 rva, IMAGE_SECTION_HEADER* out) const;
    bool get_section_name_by_file_offset(u32 offset, std::string& name, u32* delta) const;
    bool va_to_file_offset(u32 va, u32 base, u32* out) const;
    bool file_offset_to_va(u32 offset, u32* out, std::string& name) const;
    bool file_offset_to_va(u32 offset, u32* out) const;

    // File offset of the section table (after a successful parse of the DOS and file headers).
    u64 section_table_offset() const;

    // ---- data directories ----
    // Number of data directories the image declares, at most 16.
    u32 number_of_rva_and_sizes() const;
    // Data directory `index`; false when the image does not declare it (index at or beyond
    // NumberOfRvaAndSizes): such an entry is absent whatever the header bytes hold.
    bool data_directory(u32 index, IMAGE_DATA_DIRECTORY& out) const;
    // File offset of an RVA through the section that contains it; false when none does.
    bool rva_to_file_offset(u32 rva, u64& out) const;

    // ---- debug directory, section strings, reads and writes ----
    bool get_debug_data(u32* file_offset, IMAGE_DEBUG_DIRECTORY* out, std::vector<u8>& data);
    bool scan_section_strings(const std::string& section, u32 min_len, bool ascii, bool utf16,
                              std::vector<std::string>& ascii_out, std::vector<std::string>& utf16_out);
    bool scan_rsrc_strings(u32 min_len, bool ascii, bool utf16, std::vector<std::string>& ascii_out,
                           std::vector<std::string>& utf16_out);
    bool scan_rdata_strings(u32 min_len, bool ascii, bool utf16, std::vector<std::string>& ascii_out,
                            std::vector<std::string>& utf16_out);
    bool scan_text_strings(u32 min_len, bool ascii, bool utf16, std::vector<std::string>& ascii_out,
                           std::vector<std::string>& utf16_out);
    // The number of UTF-16 strings scan_section_strings finds in a section; false when that scan fails.
    bool count_section_utf16(const char* section, u32 min_len, u64& count);
    // File range of a section's raw data as the section string scans read it; false when they would fail.
    bool section_string_range(const char* section, u64& offset, u32& n) const;
    bool read(std::vector<u8>& out, u32 offset, u32 n);
    bool read(const char* section, std::vector<u8>& out);
    bool read(const char* section, u32 n, u32 offset, std::vector<u8>& out);
    bool write(const char* section, u32 offset, const std::vector<u8>& bytes);
    bool find(const std::vector<u8>& pattern, const char* section, u32* offset);
    bool write_range_to_file(const char* path, u32 offset, u32 n);
    bool check_loaded_image();

    // ---- image checksum (defined with the checksum code) ----
    bool compute_checksum(u32* out);
    bool WriteChecksum(u32 value);
    bool compute_and_write_checksum();

    // ---- imports and exports ----
    bool has_import_lookup_table();
    bool get_import_dll_names(std::vector<std::string>& names);
    bool get_imports(const char* dll, std::vector<std::string>& names, std::vector<i32>& ordinals,
                     std::vector<IMPORT_FUNC>& funcs);
    bool get_import_names(const char* dll, std::vector<std::string>& names, std::vector<i32>& ordinals);
    bool get_import_funcs(const char* dll, std::vector<IMPORT_FUNC>& funcs);
    bool find_import_thunk(const char* function, const char* dll, u32* slot_offset, u32* slot_rva);
    bool get_export_directory(u32* file_offset, IMAGE_EXPORT_DIRECTORY* out, std::string& module,
                              std::string& section);
    bool find_export(const char* name, u32* file_offset, u32* rva, std::string& forwarder, std::vector<u8>& code);
    bool get_export_list(std::vector<uint32_uint32_string>& exports,
                         std::vector<std::pair<std::string, std::string>>& forwarders, bool file_offsets);
    bool get_export_addresses(std::vector<std::pair<std::string, u32>>& out,
                              std::vector<std::pair<std::string, std::string>>& forwarders, bool file_offsets);
    bool get_export_names(std::vector<std::string>& names, std::vector<std::pair<std::string, std::string>>& forwarders);
    bool get_exports_with_code(std::vector<std::pair<std::string, u32>>& exports, std::vector<std::vector<u8>>& code,
                               const u32* code_len, bool file_offsets);
    bool get_export_stats(std::vector<export_stats>& out, bool file_offsets);
    bool find_syscall_exports(std::vector<std::pair<std::string, u32>>& out);

    // ---- checked reads of file bytes ----
    // n bytes at a file offset; false when any of them lies outside the file.
    bool read_bytes(u64 offset, u32 n, std::vector<u8>& out);
    // An on-disk structure copied out of the file through the bounded reader.
    template <typename T>
    bool read_object(u64 offset, T& out)
    {
        u8 buf[sizeof(T)];
        if (!fetch(offset, sizeof(T), buf)) return false;
        return bin::le_reader(buf, sizeof(T)).object_at(0, out);
    }
    // Bytes up to the first NUL, at most `max`, never past the end of the file.
    bool read_cstring(u64 offset, u32 max, std::string& out);

private:
    bool fetch(u64 offset, u32 n, void* out);
    void init_fields();
    void build_region_map(const std::set<string_offset_size>& gathered);
    std::string gap_name(u64 offset, u64 size);
    bool region_is_random(u64 offset, u64 size);
    void collect_resources();

    // A small read-through window so the many small reads of tables and names do not
    // each become a system call.
    std::vector<u8> window_;
    u64 window_offset_ = 0;
    u64 resource_bytes_tested_ = 0;
};

// Name of a predefined resource type, "<unk>" for any other id.
void resource_type_name(i32 id, std::string& out);

// Key of a version-information entry within `available` bytes at `entry`; advances *pos
// past the entry header and key, rounded up to 4. Returns the bytes advanced, 0 when the
// entry is too short or does not fit.
u32 version_entry_key(std::wstring& key, const u8* entry, u32 available, u32* pos);

// Recognises a system-call stub at the start of `code`.
bool decode_syscall_stub(const u8* code, u32 length, u32* number);
// Maps system-call numbers to the exports of the native and GUI system libraries.
bool build_syscall_table(std::map<u32, std::string>& native, std::map<u32, std::string>& gui);
// The same over the system libraries in a given host folder (separator '/').
bool build_syscall_table_from(const std::string& folder, std::map<u32, std::string>& native,
                              std::map<u32, std::string>& gui);

namespace pe {

// Windows version name of an operating-system version pair, "<unk>" when unknown.
std::string get_os_version_name(u16 major, u16 minor);

bool find_export(const char* path, const char* name, u32* file_offset, u32* rva, std::string& forwarder,
                 std::vector<u8>& code);
bool write_range_to_file(const char* path, const char* out_path, u32 offset, u32 n);
bool get_import_names(const char* path, const char* dll, std::vector<std::string>& names);
bool get_debug_data(const char* path, u32* file_offset, IMAGE_DEBUG_DIRECTORY* out, std::vector<u8>& data);
bool get_resource_pairs(const char* path, std::vector<std::pair<u32, u32>>& out);
bool get_import_dll_names(const char* path, std::vector<std::string>& names);
bool get_exports_with_code(const char* path, std::vector<std::pair<std::string, u32>>& exports,
                           std::vector<std::vector<u8>>& code, const u32* code_len, bool file_offsets);
bool get_export_addresses(const char* path, std::vector<std::pair<std::string, u32>>& out,
                          std::vector<std::pair<std::string, std::string>>& forwarders, bool file_offsets);
bool get_export_names(const char* path, std::vector<std::string>& names,
                      std::vector<std::pair<std::string, std::string>>& forwarders);
bool get_section_ranges(const char* path, std::vector<std::string>& names, std::vector<u32>& starts,
                        std::vector<u32>& ends);
bool get_section_by_name(const char* path, const char* name, u32* index, IMAGE_SECTION_HEADER* out);
bool va_to_file_offsets(const char* path, const std::vector<u32>& vas, const u32* base, std::vector<u32>& offsets);

}  // namespace pe
