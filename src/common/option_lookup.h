// Command-line option lookup: find an option by name ignoring case, take its values and consume it.
#pragma once
#include "base/types.h"
#include "nv/nv_string_join.h"

#include <string>
#include <vector>

class cmd_params;

// Same length and equal after lower-casing. Takes copies: the caller's texts stay as they are.
bool equal_nocase(std::string a, std::string b);

// Lookups over an argument vector (element 0 is the program path). The first matching element
// decides; a value option without enough elements after it is not recognised and stays.
bool option_flag(const char* name, std::vector<std::string>& args, bool keep = false);
bool option_flag_text(const char* name, std::string& matched, std::vector<std::string>& args);
bool option_flag_packed(u64 packed_name, std::vector<std::string>& args, bool keep = false);
bool has_option(const char* name, const std::vector<std::string>& args, bool skip_first);
bool option_value(const char* name, std::string& value, std::vector<std::string>& args);
bool option_value_str(const std::string& name, std::string& value, std::vector<std::string>& args);
bool option_value2(const char* name, std::string& v1, std::string& v2, std::vector<std::string>& args);
bool option_value3(const char* name, std::string& v1, std::string& v2, std::string& v3,
                   std::vector<std::string>& args);
bool peek_option_value(const char* name, std::string& value, const std::vector<std::string>& args, bool skip_first);

// C-array forms: element 0 is skipped; consumed entries shift down and *argc shrinks.
bool argv_option_value(const char* name, std::string& value, i32* argc, char** argv);
bool argv_option_value2(const char* name, std::string& v1, std::string& v2, i32* argc, char** argv);
bool argv_option_value3(const char* name, std::string& v1, std::string& v2, std::string& v3, i32* argc, char** argv);
bool argv_option_value4(const char* name, std::string& v1, std::string& v2, std::string& v3, std::string& v4,
                        i32* argc, char** argv);
bool argv_peek_option_value(const char* name, std::string& value, i32* argc, char** argv);
bool argv_option_flag(const char* name, i32* argc, char** argv, bool keep);
bool argv_has_option(const char* name, i32* argc, char** argv);

// One command line from an argument vector; elements holding a blank are wrapped in `quote`.
bool join_arguments(std::string& out, const std::vector<std::string>& args, char quote);

// The delimited-report separator and the character it displaces inside text cells.
void set_csv_separator(cmd_params& params, const std::string& separator, bool comma_blank);

// Command script: <!cmd> blocks of arguments (with <!arg=name>value</!arg> elements).
bool read_command_script(std::vector<std::vector<std::string>>& commands, const std::string& path,
                         bool keep_line_ends);
