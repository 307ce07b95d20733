// Narrow/wide glue: UTF-8 conversions of C strings and lists, and option lookups over wide argument lists.
#pragma once
#include "base/types.h"

#include <string>
#include <vector>

std::string& wcstr_to_utf8(const wchar_t* text, std::string& out);
std::string wcstr_to_string(const wchar_t* text);
bool argv_to_wstrings(std::vector<std::wstring>& out, i32 argc, const char** argv);
void strings_to_wstrings(std::vector<std::wstring>& out, const std::vector<std::string>& in);
void wstrings_from_strings(const std::vector<std::string>& in, std::vector<std::wstring>& out);
void wstrings_to_strings(std::vector<std::string>& out, const std::vector<std::wstring>& in);
void strings_from_wstrings(const std::vector<std::wstring>& in, std::vector<std::string>& out);
// A null entry gives "".
bool wcstrs_to_strings(std::vector<std::string>& out, i32 n, const wchar_t** list);

// Option names are UTF-8, compared ignoring case with every element; the first match counts. A value option
// without enough elements after it is not taken and nothing is removed.
bool take_option_w(const char* name, std::vector<std::wstring>& args, bool keep);
bool take_option_value_w(const char* name, std::wstring& value, std::vector<std::wstring>& args);
bool take_option_two_values_w(const char* name, std::wstring& value1, std::wstring& value2,
                              std::vector<std::wstring>& args);
bool contains_nocase_w(const char* name, const std::vector<std::wstring>& list, bool skip_first);
// The option named by a packed constant (see unpack_option_name).
bool find_packed_option_w(u64 packed, std::vector<std::wstring>& args, bool keep);
// No virtual-disk input is handled: always false.
bool has_vmdk_option(const std::vector<std::wstring>& args);
// Takes the first element that begins with the prefix, ignoring case, whole into value.
bool take_prefixed_argument_w(const char* prefix, std::wstring& value, std::vector<std::wstring>& args);
