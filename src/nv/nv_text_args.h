// Argument lists with counted values, case-blind wide search, in-buffer replacements and message placeholders.
#pragma once
#include "base/types.h"

#include <map>
#include <string>
#include <vector>

// Null when either is null or the pattern does not occur; else the match inside text.
const wchar_t* wcsstr_nocase(const wchar_t* text, const wchar_t* pattern);
// name COUNT v1 .. vCOUNT: the values are taken and all of it removed; a short list takes nothing.
bool take_counted_option(const char* name, std::string& count_text, std::vector<std::string>& values,
                         std::vector<std::string>& args);
void replace_char_in_buffer(u8* buffer, i32 length, char from, char to, bool nocase);
void replace_wchar_in_buffer(wchar_t* buffer, i32 length, wchar_t from, wchar_t to, bool nocase);
// Removes the first occurrence of text from the NUL-terminated buffer.
bool remove_first_in_cstr(char* buffer, const char* text, bool nocase);
// Cuts a message template at its placeholders: "%" with one or two digits 1-9 (numbered) or with any other
// character (lettered); both maps give the placeholder's piece index.
bool parse_placeholders(std::vector<std::string>& pieces, std::multimap<i32, i32>& numbered,
                        std::multimap<char, i32>& lettered, const std::string& format);
