// Line style shared by the structure dumps: the stream-state guard and the small line helpers.
#pragma once
#include "base/types.h"
#include "image/pe_structs.h"

#include <iomanip>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class IMPORT_FUNC;

// Switches a stream to zero-filled hexadecimal for the life of a dump and puts back the
// fill character and format flags it had, so a caller's stream comes out as it went in.
class dump_format_guard {
public:
    explicit dump_format_guard(std::ostream& out) : out_(out), flags_(out.flags()), fill_(out.fill())
    {
        out_ << std::hex << std::setfill('0');
    }
    ~dump_format_guard()
    {
        out_.fill(fill_);
        out_.flags(flags_);
    }
    dump_format_guard(const dump_format_guard&) = delete;
    dump_format_guard& operator=(const dump_format_guard&) = delete;

private:
    std::ostream& out_;
    std::ios_base::fmtflags flags_;
    char fill_;
};

// Text read from a file as it goes into a dump: control characters written as \xNN so one field
// stays one line. The reports' escaping rule is meant to serve here once it lands; this is its call point.
std::string escape_control_chars(const std::string& text);
std::wstring escape_control_chars(const std::wstring& text);

// "(0x" + position zero-filled to `digits` + ") "; expects the stream in hexadecimal with '0' fill.
std::ostream& dump_position(std::ostream& out, u64 position, int digits);
// "(0x" + position (2 digits at least) + ") " + label + value in `digits` hex digits; no line end.
std::ostream& dump_field(std::ostream& out, u64 position, const char* label, u64 value, int digits);
// " ( " + date and time of Unix seconds + " ) ", or " ( not set ) " for 0.
std::ostream& dump_stamp(std::ostream& out, u32 unix_seconds);
// A value in hexadecimal zero-filled to `digits`.
std::ostream& dump_hex(std::ostream& out, u64 value, int digits);

std::ostream& output_data_directory(std::ostream& out, const IMAGE_DATA_DIRECTORY* dir);
std::ostream& output_basereloc_block(std::ostream& out, const IMAGE_BASE_RELOCATION* block, u32 position);
std::ostream& output_basereloc_block(std::ostream& out, const IMAGE_BASE_RELOCATION* block);
std::ostream& output_basereloc_entry(std::ostream& out, const u16* entry, u32 position, u64 page_rva,
                                     u64 page_file_address);
std::ostream& output_basereloc_entry(std::ostream& out, const u16* entry);
std::ostream& output_dword_lines(const u32* data, u32 size, std::ostream& out);
std::ostream& output_name_value_list(std::ostream& out, const std::vector<std::pair<std::string, u32>>& list);
std::ostream& output_string_pair_list(std::ostream& out,
                                      const std::vector<std::pair<std::string, std::string>>& list);
std::ostream& output_string_list(std::ostream& out, const std::vector<std::string>& list);
std::ostream& output_dword_list(std::ostream& out, const std::vector<u32>& list);
std::ostream& output_byte_list(std::ostream& out, const std::vector<u8>& list);
std::ostream& output_import_func(std::ostream& out, const IMPORT_FUNC& func);
