// Debug field lines (offset, padded name, hexadecimal value, bracketed comment) and the sink wrappers.
#pragma once
#include "base/types.h"
#include "nv/nv_hex_view.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// The record the hex dump writes to as well: a switch and a stream.
typedef hex_dump_sink dump_sink;

// One line: offset (8 hex digits) " : " name (left-aligned in name_width) ": " value [" [" comment "]"].
// A number takes 2 * size hex digits (size 0: its natural size); a text is written as it stands,
// control characters escaped. Returns size, or the natural size when size is 0; 0 for a null name.
// The stream keeps the hexadecimal mode, alignment and fill last set.
template <typename T>
u32 debug_output(std::ostream& os, const char* name, T value, u64 offset, int name_width, const char* comment,
                 size_t size);

template <>
u32 debug_output<std::string>(std::ostream&, const char*, std::string, u64, int, const char*, size_t);
template <>
u32 debug_output<unsigned long long>(std::ostream&, const char*, unsigned long long, u64, int, const char*, size_t);
template <>
u32 debug_output<unsigned int>(std::ostream&, const char*, unsigned int, u64, int, const char*, size_t);

u32 dump_byte_line(std::ostream& os, const char* name, u8 value, u64 offset, int name_width, const char* comment);
u32 dump_byte_line_to_sink(dump_sink& sink, const char* name, u8 value, u64 offset, int name_width,
                           const char* comment);
// value: the DOS date word in the low 16 bits, the time word in the high 16 bits.
u32 dump_dos_time_line(std::ostream& os, const char* name, u32 value, u64 offset, int name_width);
u32 dump_dos_time_line_to_sink(dump_sink& sink, const char* name, u32 value, u64 offset, int name_width);
u32 dump_filetime_line(std::ostream& os, const char* name, u64 filetime, u64 offset, int name_width);
u32 dump_filetime_line_to_sink(dump_sink& sink, const char* name, u64 filetime, u64 offset, int name_width);
void dump_text_to_sink(dump_sink& sink, const char* text);

std::ostream& write_lines(std::ostream& os, const std::vector<std::string>& lines);
// "0x" + 16 lower-case hexadecimal digits.
std::string& u64_to_hex_text(std::string& out, u64 value);
