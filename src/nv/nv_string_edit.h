// Search, replace-all, escaping, markup and bracket cutting, soft wrapping, identifier filter, stream rewind.
#pragma once
#include "base/types.h"

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Search
bool find_at(size_t* pos, const std::string& text, size_t start, const char* needle);
bool find_at_w(size_t* pos, const std::wstring& text, size_t start, const wchar_t* needle);
bool find_after(size_t* pos, const std::string& text, size_t start, const std::string& needle);
bool search_bytes_in_vector(u64* pos, const std::vector<u8>& haystack, const std::string& needle, i64 base);
bool contains_in_order(const std::vector<u8>& haystack, const std::vector<u8>& a, const std::vector<u8>& b);

// Replace and erase
std::string& replace_all_copy(std::string& out, const std::string& text, const std::string& from,
                              const std::string& to);
std::string& replace_all_in_place(std::string& text, const std::string& from, const std::string& to);
std::string& replace_all_pairs(std::string& text, const std::vector<std::string>& from,
                               const std::vector<std::string>& to);
// from is taken by non-const reference while to is const, so the call may change the caller's
// string, and a literal or a const string cannot be passed as from.
bool replace_first_w(std::wstring& text, std::wstring& from, const std::wstring& to, bool nocase);
// Unlike replace_first_w, this takes plain wide C strings and has no nocase flag, so callers with
// literals need no std::wstring of their own.
bool replace_first_nocase_w(std::wstring& text, const wchar_t* from, const wchar_t* to);
bool truncate_at_w(std::wstring& text, const std::wstring& needle, bool nocase);
// needle is a non-const reference, as from is in replace_first_w, so only a modifiable
// std::wstring can be passed for it.
bool erase_first_w(std::wstring& text, std::wstring& needle, bool nocase);
void escape_chars(std::string& text, const std::string& chars);
void escape_chars_w(std::wstring& text, const std::wstring& chars);
void pad_before_char(std::string& text, char c, char pad);
void pad_before_char_w(std::wstring& text, wchar_t c, wchar_t pad);

// Markup and brackets
bool extract_element(std::string& out, std::string& text, const std::string& tag);
bool extract_element_w(std::wstring& out, std::wstring& text, const std::wstring& tag);
// These take raw bytes with a signed i32 length, not a std::string, so the caller states how many
// bytes may be read.
bool collect_tags(const u8* text, i32 len, std::vector<std::string>& out);
bool collect_text_outside_tags(const u8* text, i32 len, std::vector<std::string>& out);
bool remove_parenthesized(const std::string& in, std::string& out);
bool inner_parenthesized(const std::string& in, std::string& out);

// Quoted-printable style
std::string& qp_soft_wrap(std::string& out, const std::string& in);
std::string& drop_escape_marks(std::string& out, const std::string& in);

// Identifier filter
std::string& sanitize_identifier(std::string& out, const std::string& in);

// Stream rewind: take back characters already written
bool ostream_unwrite(std::ostream& out, i32 n);
bool wostream_unwrite(std::wostream& out, i32 n);
// Unlike ostream_unwrite, this pair takes the concrete string-stream type and an extra cut flag.
bool unwrite_chars(std::ostringstream& out, i32 n, bool cut);
bool unwrite_chars_w(std::wostringstream& out, i32 n, bool cut);
u64 ostream_position(std::ostream& out);
