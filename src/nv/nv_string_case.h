// Case conversion, case-insensitive search, find/replace/erase of the first occurrence, text to unsigned, splitting, string lists.
#pragma once
#include "base/types.h"
#include "nv/nv_string_basic.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

// Case conversion and comparison (ASCII letters only)
std::string& string_to_lower(std::string& s);
std::string& string_to_upper(std::string& s);
void lower_chars(char* buf, i32 n);
void lower_all(std::vector<std::string>& list);
bool equal_prefix_nocase(std::string& a, std::string& b, i32 n);
bool equal_nocase_n(const u8* a, const char* b, i32 n);
const char* find_nocase(const char* hay, const char* needle);

// Character traits that compare after ASCII upper-casing.
struct ci_char_traits : public std::char_traits<char> {
    static bool eq(char a, char b);
    static bool lt(char a, char b);
    static int compare(const char* a, const char* b, size_t n);
    static const char* find(const char* s, size_t n, char c);
    static bool eq_int_type(int_type a, int_type b);
};
struct ci_wchar_traits : public std::char_traits<wchar_t> {
    static bool eq(wchar_t a, wchar_t b);
    static bool lt(wchar_t a, wchar_t b);
    static int compare(const wchar_t* a, const wchar_t* b, size_t n);
    static const wchar_t* find(const wchar_t* s, size_t n, wchar_t c);
};
typedef std::basic_string<char, ci_char_traits> ci_string;
typedef std::basic_string<wchar_t, ci_wchar_traits> ci_wstring;

// Find, replace, erase (first occurrence only)
u64 find_substring(std::string& text, std::string& pattern, bool nocase);
bool replace_first(std::string& text, std::string& pattern, const std::string& repl, bool nocase);
bool replace_first_nocase(std::string& text, const char* pattern, const char* repl);
bool truncate_at(std::string& text, const std::string& pattern, bool nocase);
bool truncate_at_char(std::string& text, char c, bool nocase);
bool remove_first(std::string& text, std::string& pattern, bool nocase);
bool remove_first_w(wchar_t* text, const wchar_t* pattern, bool nocase);
// *buf must come from new[]; it is replaced (and the old one deleted) when something was removed.
bool remove_all_text(char** buf, u32* len, const char* pattern, bool nocase);
std::string value_after_key(const std::string& text, const char* key, std::string& terminators, bool nocase);
void replace_non_letters(std::string& s);
bool percent_decode(std::string& out, const std::string& text, u8 special, const std::string& replacement);

// Text to unsigned: 0x.. / x.. hexadecimal, o.. octal, decimal, or 'c'
bool string_to_uint32(const char* text, u32* out);
bool string_to_uint32_str(const std::string& text, u32* out);
// The same forms, refused when the written value is above max or below zero, before anything is cut to 32 bits.
bool string_to_uint32_at_most(const std::string& text, u32 max, u32* out);
bool wstring_to_uint32(const std::wstring& text, u32* out);
bool wcstr_to_uint32(const wchar_t* text, u32* out);

// Splitting
// The pieces split_string gives, handed one at a time to take(std::string& piece) and not kept; take returns
// false to stop. Readers of long outside text walk it this way so their memory does not grow with the pieces.
template <typename Take>
bool for_each_piece(const std::string& text, char delim, bool trim, bool keep_empty, Take take);
// How many pieces for_each_piece gives with keep_empty: one more than the delimiters it searches.
size_t piece_count(const std::string& text, char delim);
// The first of delims, in their order, that the text holds, in found; false (and found 0) for none. NUL can
// be listed and found, so the result, not found, tells whether there is one.
bool first_delimiter_in(const std::string& text, const std::string& delims, char& found);
// The pieces of text split on the first of delims it holds, walked as for_each_piece walks them; a text holding
// none of them is one piece, taken whole. Returns the delimiter used, 0 for none (or NUL).
template <typename Take>
char for_each_piece_on_first_delimiter(const std::string& text, const std::string& delims, bool trim, bool keep_empty,
                                       Take take);
bool split_string(const std::string& text, char delim, std::vector<std::string>& out, bool trim, bool keep_empty,
                  bool append);
char split_on_first_delimiter(std::vector<std::string>& out, const std::string& text, bool trim, bool keep_empty,
                              const std::string& delims);

// String lists and sets
void remove_duplicates(std::vector<std::string>& list);
void remove_duplicates_w(std::vector<std::wstring>& list);
std::string& join_set(std::string& out, const std::set<std::string>& items, const std::string& sep, bool skip_empty);
bool join_args(std::string& out, i32 argc, const char** argv);
// The low four bits of flags give the number of C-string words that follow.
std::string join_words_styled(u32 flags, ...);
bool string_list_views(std::vector<const char*>& ptrs, std::vector<u32>& lengths, const std::vector<std::string>& list);
bool set_difference_u64(std::vector<u64>& out, const std::set<u64>& a, const std::set<u64>& b);
bool set_symmetric_difference_u64(std::vector<u64>& out, const std::set<u64>& a, const std::set<u64>& b);

template <typename Take>
bool for_each_piece(const std::string& text, char delim, bool trim, bool keep_empty, Take take)
{
    if (text.empty()) return false;
    // Delimiters are searched like a C string: a NUL byte ends the search unless NUL is the delimiter.
    size_t limit = text.size();
    if (delim != 0) {
        const size_t z = text.find('\0');
        if (z != std::string::npos) limit = z;
    }
    std::string field;
    size_t start = 0;
    for (;;) {
        size_t pos = start < limit ? text.find(delim, start) : std::string::npos;
        if (pos != std::string::npos && pos >= limit) pos = std::string::npos;
        if (pos == std::string::npos) break;
        field.assign(text, start, pos - start);
        if (trim) trim_string(field);
        if ((keep_empty || !field.empty()) && !take(field)) return true;
        start = pos + 1;
    }
    // The last piece runs to the end of the text, past a NUL that ended the search.
    if (start == text.size()) field.clear();
    else field.assign(text, start, std::string::npos);
    if (trim) trim_string(field);
    if (keep_empty || !field.empty()) take(field);
    return true;
}

template <typename Take>
char for_each_piece_on_first_delimiter(const std::string& text, const std::string& delims, bool trim, bool keep_empty,
                                       Take take)
{
    if (text.empty()) return 0;
    char d = 0;
    if (first_delimiter_in(text, delims, d)) {
        for_each_piece(text, d, trim, keep_empty, take);
    } else {
        std::string whole = text;
        take(whole);
    }
    return d;
}
