// Writes small PE32 / PE32+ images in memory for tests and fuzz seeds, and reports where their key fields lie.
#pragma once
#include "base/types.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testpe {

// Section characteristics used often enough to name.
const u32 scn_code = 0x00000020;
const u32 scn_idata = 0x00000040;
const u32 scn_udata = 0x00000080;
const u32 scn_exec = 0x20000000;
const u32 scn_read = 0x40000000;
const u32 scn_write = 0x80000000;
const u32 scn_text = scn_code | scn_exec | scn_read;
const u32 scn_rdata = scn_idata | scn_read;
const u32 scn_data = scn_idata | scn_read | scn_write;

// Data directory indices.
enum dir_index {
    dir_export = 0, dir_import = 1, dir_resource = 2, dir_exception = 3, dir_security = 4, dir_basereloc = 5,
    dir_debug = 6, dir_architecture = 7, dir_globalptr = 8, dir_tls = 9, dir_load_config = 10,
    dir_bound_import = 11, dir_iat = 12, dir_delay_import = 13, dir_clr = 14
};

struct section_spec {
    std::string name;          // up to 8 bytes are stored
    u32 characteristics = scn_text;
    std::vector<u8> data;      // the raw bytes
    u32 virtual_size = 0;      // 0: the data length
    u32 raw_size = 0;          // 0: the data length rounded up to the file alignment
};

struct import_func {
    std::string name;          // ignored when by_ordinal
    u16 hint = 0;
    u16 ordinal = 0;
    bool by_ordinal = false;
};

struct import_dll {
    std::string dll;
    std::vector<import_func> funcs;
};

struct export_func {
    std::string name;          // empty: exported by ordinal only
    u32 rva = 0;               // 0: an address inside the export section
    std::string forwarder;     // non-empty: "DLL.Func" forwarder string instead of code
};

// A resource key: a numeric id, or a name when `name` is not empty.
struct res_key {
    u32 id = 0;
    std::string name;
    res_key() = default;
    res_key(u32 i) : id(i) {}
    res_key(int i) : id(static_cast<u32>(i)) {}
    res_key(const char* n) : name(n) {}
    res_key(const std::string& n) : name(n) {}
};

struct resource_spec {
    res_key type;
    res_key name;
    u16 lang = 0x0409;
    std::vector<u8> data;
    u32 code_page = 0;
};

struct codeview_spec {
    bool present = false;
    bool nb10 = false;         // NB10 record instead of RSDS
    u8 guid[16] = {};
    u32 signature = 0;         // NB10 only
    u32 age = 1;
    std::string pdb_path;
};

struct rich_entry {
    u32 comp_id = 0;
    u32 count = 0;
};

// Where the builder put things (file offsets unless the name says rva).
struct pe_layout {
    u64 e_lfanew_field = 0x3C;
    u64 pe_signature = 0;
    u64 file_header = 0;
    u64 number_of_sections = 0;
    u64 size_of_optional_header = 0;
    u64 optional_header = 0;
    u64 magic = 0;
    u64 entry_point = 0;
    u64 checksum = 0;
    u64 number_of_rva_and_sizes = 0;
    u64 data_directories = 0;  // directory i is at data_directories + 8 * i
    u64 section_table = 0;     // header i is at section_table + 40 * i
    u64 size_of_headers = 0;
    std::vector<u64> section_raw;  // raw data offset of each section, in table order
    std::vector<u32> section_rva;
    std::map<std::string, u32> section_index;  // by name
    u64 rich = 0;              // "DanS" block; 0 when absent
    u64 rich_end = 0;          // just past the key
    u64 import_descriptors = 0;
    u64 iat = 0;
    u64 export_directory = 0;
    u64 resource_root = 0;
    u32 resource_rva = 0;
    std::vector<u64> resource_data_entries;  // IMAGE_RESOURCE_DATA_ENTRY of each resource, in spec order
    std::vector<u64> resource_data;          // the bytes of each resource
    u64 debug_directory = 0;
    u64 codeview = 0;
    u64 tls_directory = 0;
    u64 certificate = 0;
    u64 overlay = 0;
    u64 file_size = 0;

    u64 data_directory(u32 index) const { return data_directories + 8ull * index; }
    u64 section_header(u32 index) const { return section_table + 40ull * index; }
};

class pe_builder {
public:
    bool pe64 = false;
    u16 machine = 0;                // 0: 0x014C for PE32, 0x8664 for PE32+
    u16 characteristics = 0x0102;   // executable image, 32-bit machine
    u32 timestamp = 0x5F000000;
    u64 image_base = 0;             // 0: 0x400000 / 0x140000000
    u32 file_alignment = 0x200;
    u32 section_alignment = 0x1000;
    u16 subsystem = 3;              // console
    u16 dll_characteristics = 0;
    u16 os_major = 6, os_minor = 0;
    u16 subsystem_major = 6, subsystem_minor = 0;
    u32 number_of_rva_and_sizes = 16;
    u32 checksum = 0;               // stored as given
    u32 entry_rva = 0xFFFFFFFF;     // all ones: start of the first code section (0 when none)
    std::vector<u8> dos_stub;       // empty: a conventional stub

    std::vector<section_spec> sections;
    std::vector<import_dll> imports;
    std::string export_name;
    std::vector<export_func> exports;
    u32 export_base = 1;
    std::vector<resource_spec> resources;
    codeview_spec codeview;
    std::vector<rich_entry> rich;
    u32 rich_key = 0x1A2B3C4D;
    std::vector<u8> certificate;    // the certificate bytes (wrapped in a WIN_CERTIFICATE)
    bool tls = false;
    std::vector<u8> overlay;
    // Directory values written last, over anything generated: index -> (rva or offset, size).
    std::map<u32, std::pair<u32, u32>> dir_override;

    std::vector<u8> build(pe_layout* layout = nullptr) const;

    // Adds a section and returns its index.
    u32 add_section(const std::string& name, u32 characteristics, const std::vector<u8>& data, u32 virtual_size = 0);
};

// Little-endian patching of an image after building.
void put16(std::vector<u8>& image, u64 offset, u16 value);
void put32(std::vector<u8>& image, u64 offset, u32 value);
void put64(std::vector<u8>& image, u64 offset, u64 value);
u16 get16(const std::vector<u8>& image, u64 offset);
u32 get32(const std::vector<u8>& image, u64 offset);

// UTF-16LE bytes of an ASCII/Latin-1 text (no terminator).
std::vector<u8> utf16le(const std::string& text);

// Resource payloads in their standard formats.
std::vector<u8> version_info(const std::vector<std::pair<std::string, std::string>>& strings,
                             u32 file_version_ms = 0x00010000, u32 file_version_ls = 0,
                             const std::string& lang_codepage = "040904B0");
// One attribute certificate of a certificate table.
struct certificate_entry {
    std::vector<u8> bytes;
    i64 length = -1;           // dwLength as stored; -1: the header and bytes without the padding
    u16 revision = 0x0200;
    u16 type = 2;              // PKCS signed data
};
// The entries one after another, each padded with zeros to a multiple of 8 bytes.
std::vector<u8> certificate_table(const std::vector<certificate_entry>& entries);
// One block of 16 strings; missing strings are empty. The block with resource id n holds ids (n-1)*16 .. n*16-1.
std::vector<u8> string_table_block(const std::vector<std::string>& strings);
struct message_spec {
    u32 id = 0;
    std::string text;
    bool unicode = true;
};
// Messages are grouped into blocks of consecutive ids.
std::vector<u8> message_table(const std::vector<message_spec>& messages);

// A buffer of `n` bytes in which every value occurs equally often (n a multiple of 256), shuffled.
std::vector<u8> uniform_bytes(u64 n, u32 seed = 1);

// A file holding `content` in a private temporary folder, removed when the object goes.
class temp_file {
public:
    explicit temp_file(const std::vector<u8>& content);
    ~temp_file();
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;
    std::string path;  // empty when the file could not be written
    std::vector<u8> read_back() const;
};

}  // namespace testpe
