// Name filter records: one -filter / -filter_sig item, and the key-name annotation record.
#pragma once
#include "base/types.h"

#include <map>
#include <string>
#include <vector>

class filename_filter {
public:
    u32 path_prefix_len = 0;
    std::wstring path_prefix;
    std::wstring item_text;
    std::wstring name_pattern;
    std::wstring stream_pattern;
    std::vector<u8> sig_bytes;
    u64 sig_offset = 0;
    u8 is_path = 0;
    u8 match_all = 0;
    u8 name_ends_with = 0;
    u8 name_starts_with = 0;
    u8 has_stream = 0;
    u8 any_stream = 0;
    u8 stream_ends_with = 0;
    u8 stream_starts_with = 0;

    void clear() { *this = filename_filter(); }
};

class keyname_filter {
public:
    std::string text;
    std::string name;
    i32 index = -1;
    u64 flags = 0;
    u8 set_marker = 0;
    u32 number = 0;
    u32 number2 = 0;
    std::map<std::string, std::string> pairs;
    std::vector<std::string> list;
    std::string value;

    void clear() { *this = keyname_filter(); }

    // The common folder path named by a number text (a bit mask); "" when the text is no number.
    static std::string get_common_path(const std::string& number_text);

    // Clears the record, moves the '!' annotations and whole-name markers of text into it, leaves the plain
    // name in text and in the record's text. Never fails.
    static bool parse(keyname_filter& filter, std::string& text);
};
