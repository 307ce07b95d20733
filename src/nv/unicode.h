// Conversions between UTF-8, UTF-16 and wide (one code point per character) text, byte-order marks and path encodings.
#pragma once
#include "base/types.h"

#include <map>
#include <string>
#include <vector>

// Decoding and encoding. Failure is reported by the result; outputs keep what was converted before the error
// unless a function says otherwise.
bool utf8_decode(std::wstring& out, const std::string& text);
std::wstring utf8_to_wide(const std::string& text);
bool utf8_to_wide_into(std::wstring& out, const std::string& text);
std::string wide_to_utf8(const std::wstring& text);
void wide_to_utf8_into(std::string& out, const std::wstring& text);
void code_points_to_utf8(std::string& out, const std::vector<u32>& points);
// Appends one code point; false (nothing appended) for 0x110000 and above.
bool append_code_point_utf8(std::string& out, u32 cp);

// UTF-16 as 16-bit units or little-endian bytes. `units` may point at unaligned file bytes: it is read bytewise.
bool utf16_units_to_utf8(std::string& out, const void* units, i32 byte_length);
bool utf16le_vector_to_utf8(std::string& out, const std::vector<u8>& bytes);
bool utf16le_to_wide(std::wstring& out, const std::vector<u8>& bytes);
bool utf16le_to_wide(std::wstring& out, const std::vector<u16>& units);
bool utf8_to_utf16(std::vector<u16>& out, const std::string& text);

bool utf8_bytes_to_wide(std::wstring& out, const std::vector<u8>& bytes);
std::wstring utf8_bytes_to_wide_string(const std::vector<u8>& bytes);
std::wstring bytes_to_wide(const std::vector<u8>& bytes);
std::string bytes_to_string(const std::vector<u8>& bytes);
bool string_to_bytes(std::vector<u8>& out, const std::string& text);
bool wide_list_to_utf8(std::vector<std::string>& out, const std::vector<std::wstring>& texts);
bool utf8_list_to_wide(std::vector<std::wstring>& out, const std::vector<std::string>& texts);
bool wide_to_utf8_bytes(std::vector<u8>& out, const std::wstring& text);
std::vector<u16> wide_to_ucs2(const std::wstring& text);
bool latin1_to_utf8(std::string& out, const std::string& text);
bool utf16_string_to_utf8(std::string& out, const std::string& bytes);
bool utf16le_vector_to_utf8_bytes(std::vector<u8>& out, const std::vector<u8>& utf16le);
std::string utf16le_vector_to_utf8_string(const std::vector<u8>& utf16le);
std::string utf16le_to_utf8_text(const std::vector<u8>& utf16le);
std::string utf16le_to_utf8_text2(const std::vector<u8>& utf16le);
bool utf8_to_code_points(std::vector<u32>& out, const std::string& text);
bool utf16_to_code_points(std::vector<u32>& out, const std::vector<u16>& units);
bool utf16le_bytes_to_code_points(std::vector<u32>& out, const std::vector<u8>& bytes);
bool code_points_to_utf16(std::vector<u16>& out, const std::vector<u32>& points);
bool utf8_bytes_to_utf16(std::vector<u16>& out, const std::vector<u8>& bytes);
void utf16le_to_units(std::vector<u16>& out, const u8* bytes, u32 length);
void utf16le_vector_to_units(std::vector<u16>& out, const std::vector<u8>& bytes);
i32 utf8_char_count(const std::string& text);
i32 utf8_char_count2(const std::string& text);
bool utf8_to_lists(std::vector<std::string>& a, std::vector<std::string>& b, const std::string& text);
int clear_u64_map(std::map<u64, u64>& m);

// Byte-order marks, appended at the end of the vector.
std::vector<u8>& append_bom_utf8(std::vector<u8>& v);
std::vector<u8>& append_bom_utf16le(std::vector<u8>& v);
std::vector<u8>& append_bom_utf16be(std::vector<u8>& v);
std::vector<u8>& append_bom_utf32le(std::vector<u8>& v);
std::vector<u8>& append_bom_utf32be(std::vector<u8>& v);
std::vector<u8>& append_bom_utf7(std::vector<u8>& v);
std::vector<u8>& append_bom_utf_ebcdic(std::vector<u8>& v);
std::vector<u8>& append_bom_scsu(std::vector<u8>& v);
std::vector<u8>& append_bom_bocu1(std::vector<u8>& v);

namespace uni {

// The conversions are also reachable under this namespace.
using ::utf8_decode;
using ::utf8_to_wide;
using ::utf8_to_wide_into;
using ::wide_to_utf8;
using ::wide_to_utf8_into;
using ::code_points_to_utf8;
using ::utf16_units_to_utf8;
using ::utf16le_vector_to_utf8;
using ::utf16le_to_wide;
using ::utf8_to_utf16;
using ::utf8_bytes_to_wide;
using ::utf8_bytes_to_wide_string;
using ::bytes_to_wide;
using ::bytes_to_string;
using ::string_to_bytes;
using ::wide_list_to_utf8;
using ::utf8_list_to_wide;
using ::wide_to_utf8_bytes;
using ::wide_to_ucs2;
using ::latin1_to_utf8;
using ::utf16_string_to_utf8;
using ::utf16le_vector_to_utf8_bytes;
using ::utf16le_vector_to_utf8_string;
using ::utf16le_to_utf8_text;
using ::utf16le_to_utf8_text2;
using ::utf8_to_code_points;
using ::utf16_to_code_points;
using ::utf16le_bytes_to_code_points;
using ::code_points_to_utf16;
using ::utf8_bytes_to_utf16;
using ::utf16le_to_units;
using ::utf16le_vector_to_units;
using ::utf8_char_count;
using ::utf8_char_count2;

// Paths must survive the trip between encodings unchanged: a name that would be shortened, that holds a NUL,
// or whose UTF-8 bytes are not the canonical encoding of its characters gives false, so it is never opened
// as some other name.
bool path_to_utf8(std::string& out, const std::wstring& path);
// The same as a value: empty when the path does not convert exactly, so it names no file.
std::string path_utf8_or_empty(const std::wstring& path);
bool path_to_wide(std::wstring& out, const std::string& utf8_path);

}  // namespace uni
