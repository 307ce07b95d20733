// Number, hex and byte helpers, composed names, and number text parsing and formatting.
#pragma once
#include "base/types.h"

#include <ios>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Numbers as text
std::string uint64_to_string(u64 value, bool hex, u32 width);
// Returns "0x" for hex, otherwise an empty string. The stream never writes the prefix itself.
std::string set_number_format(std::ostream& out, bool hex, u32 width);
std::string double_to_text(double value);
// A null base detects the base from the text's prefix. A failed read gives 0.
u64 text_to_u64_base(const std::string& text, const std::ios_base::fmtflags* base);
u64 wtext_to_u64(const std::wstring& text, const std::ios_base::fmtflags* base);
// Empty for 0 and for 0xFFFFFFFF; otherwise the nonzero days, hours, mins and secs, with an "s"
// from 2 up.
std::string duration_text(u32 seconds);
std::string month_name(i32 month);
std::string dashes(u32 n);
std::string& blanks(std::string& out, i32 n);
void write_blanks(std::ostream& out, u32 n);

// Hexadecimal
bool bytes_to_hex_join(std::string& out, const u8* data, i32 len, const std::string& separator, bool prefix_0x);
bool vector_to_hex_join(std::string& out, const std::vector<u8>& bytes, const std::string& separator, bool prefix_0x);
std::string vector_to_hex_string(const std::vector<u8>& bytes, const std::string& separator);
void write_hex_bytes(const std::vector<u8>& bytes, std::ostream& out);
std::ostream& write_hex16(const u8 bytes[16], std::ostream& out);
std::ostream& write_hex16_line(const u8 bytes[16], std::ostream& out);
// Appends rows of 16 bytes with a character column and never clears out.
void hex_dump_append(std::string& out, const u8* data, i32 len, bool final_newline);
std::ostream& write_label_hex_pair(std::ostream& out, const char* label, u64 value);
u32 write_field_line(std::ostream& out, u64 a, u64 b, u32 width, const std::string& label, const std::string& value);
u32 write_field_line_sum(std::ostream& out, u64 a, u64 b, u32 width, const std::string& label,
                         const std::string& value);

// Composed names: the flag bits pick the count, separator and case of the texts.
enum : u32 {
    // The count of values to name, from 1 to 15. 0 means a 0-terminated list of at most 10.
    NAME_COUNT_MASK = 0x0000000F,
    // Separator bits. When several are set, name_separator prefers underscore, blank, dot, slash,
    // backslash and bar, in that order.
    NAME_SEP_BAR = 0x00200000,
    // Keeps what the stream already holds. Only compose_name and compose_name_str read this bit;
    // the numbered helpers always start empty.
    NAME_APPEND = 0x00400000,
    // The case bits: CAPITALISE and CAPITALISE_FIRST take precedence over UPPER, and UPPER over
    // LOWER.
    NAME_LOWER = 0x00800000,
    NAME_SEP_DOT = 0x01000000,
    NAME_SEP_SLASH = 0x02000000,
    NAME_SEP_BACKSLASH = 0x04000000,
    NAME_UPPER = 0x08000000,
    NAME_SEP_UNDERSCORE = 0x10000000,
    NAME_CAPITALISE = 0x20000000,
    NAME_CAPITALISE_FIRST = 0x40000000,
    NAME_SEP_BLANK = 0x80000000u
};
// Gives the text for one value. A null result adds no word.
typedef const char* (*name_text_fn)(u64 value);
// The separator character the flags select (0 for none), and one text cased by them.
char name_separator(u32 flags);
void append_styled_word(std::string& out, const char* word, u32 flags, bool first);

std::ostringstream& compose_name(std::ostringstream& out, u32 flags, name_text_fn text_of, const u64 values[]);
std::string compose_name_str(u32 flags, name_text_fn text_of, const u64 values[]);
std::ostringstream& compose_name2(std::ostringstream& out, u32 flags, name_text_fn text_of, u64 v1, u64 v2);
std::ostringstream& compose_name3(std::ostringstream& out, u32 flags, name_text_fn text_of, u64 v1, u64 v2, u64 v3);
std::ostringstream& compose_name4(std::ostringstream& out, u32 flags, name_text_fn text_of, u64 v1, u64 v2, u64 v3,
                                  u64 v4);
std::ostringstream& compose_name5(std::ostringstream& out, u32 flags, name_text_fn text_of, u64 v1, u64 v2, u64 v3,
                                  u64 v4, u64 v5);
std::ostringstream& compose_name6(std::ostringstream& out, u32 flags, name_text_fn text_of, u64 v1, u64 v2, u64 v3,
                                  u64 v4, u64 v5, u64 v6);
std::ostringstream& compose_name7(std::ostringstream& out, u32 flags, name_text_fn text_of, u64 v1, u64 v2, u64 v3,
                                  u64 v4, u64 v5, u64 v6, u64 v7);

// Byte order and words
u16 swap16(u16 value);
u32 swap32(u32 value);
u64 swap64(u64 value);
// Takes and returns 64 bits whatever width it swaps.
typedef u64 (*swap_fn)(u64 value);
// Byte-order reversal of the low 16, 32 and 64 bits, in this order.
extern const swap_fn swap_functions[3];
i32 swap32_out(u32 value, u32* out);
void split_u64(u64 value, u32* high, u32* low);
u64 make_u64(u64 high, u32 low, u64* out);
// Little-endian over at most the first 8 bytes. Null data or a length of 0 or less gives 0.
u64 bytes_to_uint64_le(const u8* data, i32 len);
u64 vector_to_uint64_le(const std::vector<u8>& bytes);
u64 sum_u64_words(const void* data, u32 len);
u64 utf16_length(const u16* text);
// 0 when no terminator is found within the first 513 units.
u64 utf16_length_max512(const u16* text);
u32 utf16_vector_length(const std::vector<u16>& units);
u32 utf16_vector_byte_length(const std::vector<u16>& units);

// Small records of 16-bit and 64-bit words
class u16_words {
public:
    // All eight units are zeroed by the constructor and by clear.
    u16 w[8];
    u16_words() { clear(); }
    void clear();
};
void set_third_u16(u16_words& r, u16 value);
void set_fourth_u16(u16_words& r, u16 value);
i32 constant_one();

class two_words {
public:
    // Both words start at 0. range_reset copies first into second, and pair_from_vector fills both
    // from 16 little-endian bytes.
    u64 first;
    u64 second;
    two_words() { clear(); }
    void clear() { first = second = 0; }
};
class three_words {
public:
    u64 a;
    u64 b;
    u64 c;
    three_words() { clear(); }
    void clear() { a = b = c = 0; }
};
two_words& range_reset(two_words& r);
two_words& pair_assign(two_words& to, const two_words& from);
two_words& pair_from_vector(two_words& r, const std::vector<u8>& bytes);
three_words& zero_three_words(three_words& r);

// Number text readers
bool parse_uint32(const char* text, u32* out);
bool parse_uint32_str(const std::string& text, u32* out);
bool parse_uint32_w(const wchar_t* text, u32* out);
bool parse_uint32_wstr(const std::wstring& text, u32* out);
// Leading blanks only, "x" or "o" prefixes for hex and octal, and *out set to 0 on failure.
bool string_to_uint64(const char* text, u64* out);
bool string_to_uint64_str(const std::string& text, u64* out);
bool string_to_uint64_w(const std::wstring& text, u64* out);
// A by-value copy, trimmed and lowercased before its base is chosen.
bool parse_int64(std::string text, i64* out);
bool parse_int64_cstr(const char* text, i64* out);
bool parse_int64_w(const std::wstring& text, i64* out);
bool string_to_double(const char* text, double* out);
bool string_to_double_w(const wchar_t* text, double* out);
bool string_to_float(const char* text, float* out);
bool string_to_float_w(const wchar_t* text, float* out);

// Lists of numbers
std::vector<u8>& parse_byte_list(std::vector<u8>& out, const std::string& text, char delimiter, bool hex);
bool parse_word_bytes(const std::string& text, std::vector<u8>& out);
// The returned char passes through unchanged from the piece walker.
char parse_uint64_list(std::vector<u64>& out, const std::string& text, bool trim, bool keep_empty,
                       const std::string& delimiters);
bool parse_uint64_ranges(std::vector<std::pair<u64, u64>>& out, const std::string& text, char list_delimiter,
                         char range_delimiter);
bool parse_int64_words(const std::string& text, std::vector<i64>& out);
bool parse_int64_list(const std::string& text, std::vector<i64>& out, char delimiter);

// Number writers
bool int_to_string(i32 value, std::string& out);
bool uint64_to_decimal(u64 value, std::string& out);
std::string format_number_text(const std::string& text, bool hex, u32 width);
// Rounds half up at the hundredths, computing in float precision.
double round_to_hundredths(double value);
std::string& double_to_text_prec(std::string& out, u32 precision, double value);
