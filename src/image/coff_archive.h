// Reader of COFF library archives ("!<arch>"): linker members, long names and the object members.
#pragma once
#include "base/types.h"
#include "image/pe_structs.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

// The part every member record shares: its header and the bytes after it.
class IMAGE_ARCHIVE_MEMBER_HEADER_EX {
public:
    IMAGE_ARCHIVE_MEMBER_HEADER_EX() { clear(); }
    void clear();

    u8 header[IMAGE_SIZEOF_ARCHIVE_MEMBER_HDR];
    std::string name;  // the 16 bytes of the Name field, blanks included
    u64 date = 0;
    i32 size = 0;  // a size that is not a usable count is stored as 0
    std::vector<u8> data;
    bool valid = false;
    u32 offset = 0;   // file offset of the header (the linker members)
    u32 comp_id = 0;  // compiler build stamp; 0 when none
};

class FIRST_LINKER_MEMBER : public IMAGE_ARCHIVE_MEMBER_HEADER_EX {
public:
    FIRST_LINKER_MEMBER() { clear(); }
    void clear();

    u32 symbol_count = 0;  // as stored; the lists hold only what the member's data has room for
    std::vector<u32> offsets;
    std::vector<std::string> names;
};

class SECOND_LINKER_MEMBER : public IMAGE_ARCHIVE_MEMBER_HEADER_EX {
public:
    SECOND_LINKER_MEMBER() { clear(); }
    void clear();

    u32 member_count = 0;
    std::vector<u32> offsets;
    u32 symbol_count = 0;
    std::vector<u16> indices;
    std::vector<std::string> names;
};

class LONGNAMES_LINKER_MEMBER : public IMAGE_ARCHIVE_MEMBER_HEADER_EX {
public:
    LONGNAMES_LINKER_MEMBER() { clear(); }
    void clear();

    std::vector<std::string> names;
};

constexpr u32 COFF_MEMBER_NONE = 0;
constexpr u32 COFF_MEMBER_OBJECT = 1;
constexpr u32 COFF_MEMBER_SHORT_IMPORT = 2;
constexpr u32 COFF_MEMBER_ANON = 3;
constexpr u32 COFF_MEMBER_ANON_V2 = 4;

class COFF_LINKER_MEMBER : public IMAGE_ARCHIVE_MEMBER_HEADER_EX {
public:
    COFF_LINKER_MEMBER() : member_offset(0), object_header{} { clear(); }
    // Leaves member_offset and object_header as they are.
    void clear();
    // Appends name to the summary and returns it; null when the member has no build stamp.
    const char* append_summary_name(const char* name);

    u32 member_offset;
    IMAGE_FILE_HEADER file_header;
    std::vector<IMAGE_SECTION_HEADER> sections;
    std::vector<std::string> names;  // section name fields, or the names after an import header
    std::string summary;
    u8 object_header[sizeof(ANON_OBJECT_HEADER_V2)];
    u32 kind = COFF_MEMBER_NONE;
};

constexpr u64 LIBRARY_MAX_FILE_SIZE = 0x10000000;  // 256 MiB: larger archives are not read

class LIBRARY_METADATA {
public:
    explicit LIBRARY_METADATA(const std::string& path);
    explicit LIBRARY_METADATA(const char* path);
    LIBRARY_METADATA(const u8* data, u32 size);

    void clear();
    bool parse(const u8* data, u32 size);

    // The full dump, and one summary line per object member with a build stamp.
    void output(std::ostream& out, bool verbose) const;
    void output_summary(std::ostream& out) const;
    // The dump of the member that ended the walk, when one did (what the reader reports on standard error).
    void output_invalid_member(std::ostream& out) const;

    // Each object member's summary with the archive's file name appended, as a lower-case key to path.
    void add_summaries(std::map<std::string, std::string>& out);
    void output_summary_names(std::ostream& out);

    std::string path;
    char signature[IMAGE_ARCHIVE_START_SIZE + 1];
    FIRST_LINKER_MEMBER first;
    SECOND_LINKER_MEMBER second;
    LONGNAMES_LINKER_MEMBER longnames;
    std::vector<COFF_LINKER_MEMBER> members;
    bool parsed = false;
    // The object member whose header or size ended the walk; has_invalid_member tells whether there is one.
    COFF_LINKER_MEMBER invalid_member;
    bool has_invalid_member = false;

private:
    void read_file(const std::string& file_path);
    std::string file_name() const;
};

bool parse_member_header(IMAGE_ARCHIVE_MEMBER_HEADER_EX& member);
bool parse_archive_member(IMAGE_ARCHIVE_MEMBER_HEADER_EX& member, const u8* at, i32 bytes_left, bool find_comp_id);
bool parse_first_linker_member(FIRST_LINKER_MEMBER& member, const u8* at, u32 bytes_left);
bool parse_second_linker_member(SECOND_LINKER_MEMBER& member, const u8* at, u32 bytes_left);
bool parse_longnames_member(LONGNAMES_LINKER_MEMBER& member, const u8* at, u32 bytes_left);
bool parse_coff_member(COFF_LINKER_MEMBER& member, const u8* at, u32 bytes_left);

// Pointer to data byte index, or null when index is not below the member's size.
const u8* member_data_at(const IMAGE_ARCHIVE_MEMBER_HEADER_EX& member, i32 index);
// Long name number index of the list; "<unk>" when there is none.
std::string get_long_name(const LONGNAMES_LINKER_MEMBER& longnames, i32 index);
bool get_member_date(const u8* header, u32* date, std::string& text);
i32 get_member_size(const u8* header);

// "09.00.30729" from a build stamp (major, minor, build); nothing when comp_id is 0.
std::ostream& output_comp_id_version(u32 comp_id, std::ostream& out);
std::ostream& output_comp_id_version(const COFF_LINKER_MEMBER& member, std::ostream& out);
