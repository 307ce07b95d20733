// A shallow reader of JSON-like arrays of objects (values of chosen keys found by text search) and key=value lines.
#pragma once
#include "base/types.h"

#include <list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// One object of an array: the keys asked for, the value found for each ("" when absent), lower-cased key -> position.
class json_object {
public:
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::map<std::string, u32> index;

    json_object() = default;
    json_object(const json_object&) = default;
    json_object& operator=(const json_object&) = default;
    ~json_object() = default;
    void clear();
};

// Strings holding braces or commas, nested objects and escaped quotes get no special treatment.
bool json_parse_array(std::vector<json_object>& out, const std::vector<std::string>& keys, const std::string& text);
bool json_split_array(std::list<std::string>& out, const std::string& text);
bool json_values_for_keys(std::vector<std::string>& values, const std::vector<std::string>& keys,
                          const std::string& object_text);
// Values of keys whose value is an array of objects; each value runs from the key's opening quote to its ']'.
bool json_array_values_for_keys(std::vector<std::string>& values, const std::vector<std::string>& keys,
                                const std::string& text);
void write_json_map(std::ostream& os, const std::map<std::string, std::string>& pairs, char sep);

// Trimmed lines split at their first '='; lines without one are skipped and a repeated key keeps its first value.
bool parse_key_value_lines(std::map<std::string, std::string>& out, const std::vector<u8>& text);
