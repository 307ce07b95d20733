// Text primitives: trimming, character removal, ASCII case folding, byte orders, printable tests, narrow/wide copies.
#pragma once
#include "base/types.h"

#include <string>
#include <vector>

// Trimming (all in place)
i32 trim_string(std::string& text);
i32 trim_string_ex(std::string& text, bool keep_trailing_blanks);
i32 trim_wstring(std::wstring& text);
void trim_crlf(std::string& text);
i32 trim_trailing_nuls(std::string& text);
i32 trim_trailing_nuls_w(std::wstring& text);
i32 strip_line_end(std::string& text);
i32 strip_quotes(std::string& text);
i32 erase_last_chars(std::string& text, i32 n);
i32 erase_last_chars_w(std::wstring& text, i32 n);
i32 remove_char(std::string& text, char c);
i32 remove_wchar(std::wstring& text, wchar_t c);
std::string without_char(const std::string& text, char c);

// Case folding: only A-Z and a-z ever change, whatever the locale.
int to_lower_char(int c);
int to_upper_char(int c);
std::wstring& wstring_to_lower(std::wstring& text);
void wstring_to_upper(std::wstring& text);
// Folds both texts in place, then compares their first n characters (n <= 0: true).
template <typename S>
bool equal_prefix_folded(S& a, S& b, i32 n)
{
    for (auto& c : a) c = static_cast<typename S::value_type>(to_lower_char(c));
    for (auto& c : b) c = static_cast<typename S::value_type>(to_lower_char(c));
    if (n <= 0) return true;
    size_t len = static_cast<size_t>(n);
    if (a.size() < len || b.size() < len) return false;
    return a.compare(0, len, b, 0, len) == 0;
}
std::string& lower_ascii_copy(std::string& out, const char* text);
// Units are read up to a 0 unit or max_units (768 by default), whichever comes first.
std::wstring wchar16_to_lower_wstring(const u16* units, u64 max_units = 768);

// Comparison and search; the _w forms fold their arguments in place (callers pass copies).
bool equal_nocase_w(std::wstring& a, std::wstring& b);
bool equal_prefix_nocase_w(std::wstring& a, std::wstring& b, i32 n);
i64 find_w_nocase(std::wstring& text, std::wstring& needle, bool fold);
u64 first_difference(const u8* a, const u8* b, u64 n);

// 16 bytes (GUID or MD5 digest) ordered as unsigned bytes: the key of the maps keyed by them.
class _16_byte_block {
public:
    u8 bytes[16];

    _16_byte_block() { clear(); }
    void clear();
    friend bool operator<(const _16_byte_block& a, const _16_byte_block& b);
};

bool byte_vector_less(const std::vector<u8>& a, const std::vector<u8>& b);
bool is_all_zero(const std::vector<u8>& bytes);

// Character tests
bool is_printable_text(const std::string& text);
bool is_printable_bytes(const std::vector<u8>& bytes);
i32 leading_printable_count(const std::vector<u8>& bytes);
i32 leading_printable(const u8* buffer, std::string& out, i32 len);
bool printable_copy(std::string& out, const u8* buffer, i32 len, bool keep_crlf, char replacement);
i32 count_char(const std::string& text, char c);

// Narrow and wide copies (byte for character; no decoding)
void wide_to_narrow(const std::wstring& text, std::string& out);
void narrow_to_wide(const std::string& text, std::wstring& out);
void cstr_to_wstring(const char* text, std::wstring& out);
// The buffer must hold capacity + 1 characters.
wchar_t* string_to_wchar_buffer(const std::string& text, wchar_t* buffer, i32 capacity);
