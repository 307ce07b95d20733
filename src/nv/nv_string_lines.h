// Line endings, line splitting, words, quoted phrases, sets and small text reports.
#pragma once
#include "base/types.h"

#include <ostream>
#include <set>
#include <string>
#include <vector>

// Line-ending kinds returned by line_ending_type
enum : i32 {
    LINE_END_CRLF = 1,
    LINE_END_CR = 2,
    LINE_END_LF = 3,
    LINE_END_LFCR = 4,
    LINE_END_MIXED = 6,
    LINE_END_NONE = 7
};

i32 line_ending_type(const u8* buffer, u32 len);
i32 line_ending_type_w(const u16* buffer, u32 byte_len);
bool lf_to_crlf(const u8* buffer, u32 len, std::string& out);
std::string& mark_line_breaks(std::string& text);
std::wstring& mark_line_breaks_w(std::wstring& text);
// Outside text made safe for one report line: line breaks marked as mark_line_breaks does (a CR it keeps
// becomes "[CR]"), every other byte below 0x20 and DEL written as "<0x1b>".
std::string& escape_control_chars(std::string& text);
std::string escaped_control_chars(std::string text);
bool next_line_w(const u16** cursor, u32* remaining);
i32 split_buffer(const u8* buffer, i32 len, char delimiter, std::vector<std::string>& out, u32* count, bool trim);
i32 split_utf16_buffer(const u16* buffer, i32 byte_len, u16 delimiter, std::vector<std::string>& out, bool trim);
bool split_buffer_lines(u32* consumed, std::vector<std::string>& lines, const u8* buffer, u32 len, bool trim,
                        bool skip_empty);
bool lines_of_vector(const std::vector<u8>& buffer, std::vector<std::string>& lines);
// len -1 stands for the length of the NUL-terminated text at buffer.
void split_nul_separated(const char* buffer, std::vector<std::string>& out, i32 len);

// Text lines, words and lists
bool split_text_lines(const u8* buffer, u32 length, std::vector<std::string>& lines);
bool split_text_lines_w(const u8* buffer, u32 length, std::vector<std::wstring>& lines);
char split_on_first_delimiter_w(std::vector<std::wstring>& out, const std::wstring& text, bool trim, bool keep_empty,
                                std::string delimiters);
bool split_nul_strings(const std::vector<u8>& bytes, std::vector<std::string>& out);
bool split_string_quoted(const std::string& text, char delimiter, std::vector<std::string>& out, bool trim,
                         bool keep_empty);
bool split_to_set(const std::string& text, char delimiter, std::set<std::string>& out, bool trim, bool append);
i32 split_words_ex(const char* text, u32 max_words, std::vector<std::string>& out, bool join_quoted);
bool split_words(const std::string& text, std::vector<std::string>& out);
bool resplit_arguments(std::vector<std::string>& out, i32 argc, char** argv, char delimiter);
bool first_word(const std::string& text, std::string& word);
bool remove_first_word(std::string& text, std::string& word);
bool find_lines_with_prefix(const char* buffer, u32 length, const char* prefix, std::vector<std::string>& out,
                            bool all);
bool string_list_difference(const std::vector<std::string>& a, const std::vector<std::string>& b,
                            std::vector<std::string>& out, bool nocase);
bool parse_url_query(std::vector<std::string>& keys, std::vector<std::string>& values, const std::string& url);
bool output_buffer_strings(std::ostream& os, const u8* buffer, u32 length, bool as_strings, u32 minimum,
                           const std::string& separator);
