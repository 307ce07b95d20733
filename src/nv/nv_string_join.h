// Joining lists into text, argument vectors and option lookups, length-prefixed strings.
#pragma once
#include "base/types.h"

#include <ostream>
#include <string>
#include <vector>

// Joining
std::string& join_strings(std::string& out, const std::vector<std::string>& items, const std::string& separator,
                          bool skip_empty);
std::wstring& join_strings_w(std::wstring& out, const std::vector<std::wstring>& items, const std::wstring& separator,
                             bool skip_empty);
bool join_quoted(std::string& out, i32* count, const std::vector<std::string>& items);
bool join_quoted_w(std::wstring& out, i32* count, const std::vector<std::wstring>& items);
bool join_command_line(std::string& out, u32* count, const std::vector<std::string>& args, bool quote_values);
void write_json_pairs(std::ostream& out, const std::vector<std::string>& keys, const std::vector<std::string>& values,
                      char separator);
bool interleave_names_values(std::vector<std::string>& out, const std::vector<std::string>& names,
                             const std::vector<std::string>& values);
bool all_strings_empty(const std::vector<std::string>& items);

// A name with two parallel string lists, filled only when the lists pair up.
class named_lists {
public:
    std::string name;
    bool is_set;
    std::vector<std::string> first;
    std::vector<std::string> second;

    named_lists() { clear(); }
    void clear();
};
i32 set_named_lists(named_lists& r, const std::string& name, const std::vector<std::string>& a,
                    const std::vector<std::string>& b);

// Argument vectors; index 0 is the program and never matches an option.
bool argv_to_vector(std::vector<std::string>& out, u32 argc, const char* argv[]);
bool erase_argument(i32 index, std::vector<std::string>& args);
bool erase_argument_w(i32 index, std::vector<std::wstring>& args);
// The option name packed in a u64: "-" and the bytes 'a'..'z' of the constant, high byte first.
std::string unpack_option_name(u64 packed_name);
bool erase_argv_entry(i32 index, i32* argc, char** argv);
bool erase_wargv_entry(i32 index, i32* argc, wchar_t** argv);
bool option_flag_w(const wchar_t* name, i32* argc, wchar_t** argv);
bool option_value_w(const wchar_t* name, std::wstring& value, i32* argc, wchar_t** argv);
bool option_values2_w(const wchar_t* name, std::wstring& first, std::wstring& second, i32* argc, wchar_t** argv);
bool option_values3_w(const wchar_t* name, std::wstring& first, std::wstring& second, std::wstring& third, i32* argc,
                      wchar_t** argv);
bool option_values4_w(const wchar_t* name, std::wstring& first, std::wstring& second, std::wstring& third,
                      std::wstring& fourth, i32* argc, wchar_t** argv);

// Length-prefixed strings: one byte < 0x80, or two bytes big-endian with the top bit set.
u32 read_prefixed_string(std::string& out, const u8* buffer, u32 size);
u32 read_prefixed_string_vec(std::string& out, const std::vector<u8>& buffer);
u32 read_prefixed_string_list(std::vector<std::string>& out, const u8* buffer, u32 size);
