// The per-file record the scan fills and the reports read, with the small contexts of one scan.
#pragma once
#include "base/types.h"
#include "driver/extended_pattern.h"
#include "hash/md5.h"
#include "hash/sha1.h"
#include "image/pe_structs.h"
#include "image/string_offset_size.h"
#include "uni/string_spool.h"

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class cmd_params;

// One string of a string-table resource.
class _string_resource_adt {
public:
    u64 offset = 0;    // file offset of the string's 16-bit length word
    u32 block_id = 0;  // the string-table block (the resource's name)
    u16 index = 0;     // position in the block, empty entries included
    std::string text;  // UTF-8

    void clear()
    {
        offset = 0;
        block_id = 0;
        index = 0;
        text.clear();
    }
    // The string's number: index or-ed with (block_id - 1) << 4; a block number whose
    // value minus one has bit 27 set is taken without the shift.
    u64 string_number() const;
    // One line of the text report's string-resource block; the first call (first set)
    // writes the table head too and clears first.
    void output_ascii(std::ostream& out, cmd_params& params, bool& first) const;
};

// Layout sizes of the optional header as the record keeps it.
constexpr u32 METADATA_OPTIONAL_HEADER_SIZE = 240;
constexpr u32 METADATA_CODEVIEW_SIZE = 25;

class metadata {
public:
    std::string path;
    std::string symbol_file;
    bool valid = false;
    IMAGE_FILE_HEADER file_header{};
    bool is64 = false;
    u8 optional_header[METADATA_OPTIONAL_HEADER_SIZE] = {};  // PE32 (224 bytes, rest zero) or PE32+ (240)
    bool debug_missing = false;
    u8 codeview[METADATA_CODEVIEW_SIZE] = {};
    bool rsrc_has_mz = false;
    bool rsrc_high_entropy = false;
    bool rsrc_compressed = false;
    bool rsrc_filler = false;
    std::vector<i32> flagged_resources;
    std::map<std::string, std::string> version_strings;
    std::string company_name;
    std::vector<std::string> import_dlls;
    std::vector<u8> rich_data;
    bool kernel32_only = false;
    u32 kernel32_function_count = 0;
    bool imports_ntoskrnl = false;
    bool has_certificate = false;
    bool section_flags_reserved = false;
    bool section_write_exec = false;
    bool has_import_lookup_table = false;
    bool has_version_info = false;
    u32 stored_checksum = 0;
    u32 computed_checksum = 0;
    bool checksum_mismatch = false;
    u32 entry_rva = 0;
    u32 entry_file_offset = 0;
    std::string entry_section;
    u64 entry_section_offset = 0;
    u32 entry_section_size = 0;
    std::vector<u8> entry_bytes;
    bool has_tls_section = false;
    bool write_exec_exempt = false;
    bool export_name_short = false;
    bool export_name_in_path = false;
    bool no_exports = true;
    u32 export_name_count = 0;
    u32 export_function_count = 0;
    bool no_resources = false;
    u32 high_entropy_regions = 0;
    u32 gap_regions = 0;
    i32 rating = 0;
    bool collect_string_resources = false;
    std::map<u64, _string_resource_adt> string_resources;
    std::vector<string_offset_size> message_tables;
    std::string message_table_text;
    std::vector<string_offset_size> event_templates;
    std::string event_template_text;
    std::string sha1;
    std::string md5;
    std::string appid_values;
    std::string appid_labels;
    string_spool ascii_strings;    // by file offset, collected only for a report that prints them
    string_spool unicode_strings;
    std::map<u64, u64> signature_matches;  // offset -> (pass tag << 32) | index in the tag's set
    bool few_kernel32_functions = false;
    bool pe_patched = false;
    bool run_from_swap = false;
    bool native = false;
    bool is_dll = false;
    bool resource_only_dll = false;
    bool is_clr = false;
    bool is_exe = false;
    bool is_dos = false;
    bool is_ne = false;
    u64 create_time = 0;  // FILETIME of the status change
    u64 access_time = 0;
    u64 modify_time = 0;
    u64 file_size = 0;
    u32 unicode_string_count = 0;

    metadata();
    // Fills the record straight from the file at path (no scan options).
    explicit metadata(const std::string& path);
    ~metadata();

    void clear();

    // The optional header in the layout is64 names; false when the record holds none.
    bool get_optional_header32(IMAGE_OPTIONAL_HEADER32& out) const;
    bool get_optional_header64(IMAGE_OPTIONAL_HEADER64& out) const;
    // Fields common to both layouts, read at the offset that is64 names.
    u64 image_base() const;
    u16 optional_u16(u32 offset32, u32 offset64) const;
    u32 optional_u32(u32 offset32, u32 offset64) const;
};

// Tags of the signature passes, in the upper 32 bits of a signature_matches value.
enum : u32 {
    peid_tag_header = 1,
    peid_tag_entry_point = 2,
    peid_tag_section_anywhere = 3,
    peid_tag_full_anywhere = 5,
};

// The context the whole-file hashing and strings pass hands to its chunk callback.
class cb_context {
public:
    bool md5_on = false;
    bool sha1_on = false;
    u8 md5_digest[16] = {};
    u8 sha1_digest[20] = {};
    authlib::MD5_CTX md5_ctx;
    authlib::SHA1_CTX sha1_ctx;
    bool strings_on = false;
    u32 min_string_length = 0;
    string_spool* ascii_out = nullptr;
    string_spool* unicode_out = nullptr;

    cb_context();
};

// The context of the signature passes.
class peid_callback_context {
public:
    u32 ep_count = 0;
    const std::vector<extended_pattern>* ep_set = nullptr;
    u32 any_count = 0;
    const std::vector<extended_pattern>* any_set = nullptr;
    u32 header_count = 0;
    const std::vector<extended_pattern>* header_set = nullptr;
    std::map<u64, u64> matches;
    u64 entry_offset = 0;
    u64 section_offset = 0;
    u32 section_size = 0;
    u32 mode = 1;

    peid_callback_context() = default;
};
