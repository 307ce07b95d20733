// Named file regions shared by the image readers and their dumps.
#pragma once
#include "base/types.h"

#include <string>
#include <utility>

// A named region of a file. The texts and numbers serve the version-information dump;
// region maps use only name, offset and size. Ordered by offset alone, so a std::set
// of them keeps the first region inserted at each offset.
class string_offset_size {
public:
    std::string name;
    std::string value;
    std::string value2;
    u64 number = 0;
    u64 number2 = 0;
    u64 offset = 0;
    u64 size = 0;

    string_offset_size() = default;
    string_offset_size(std::string name_, u64 offset_, u64 size_)
    {
        clear();
        name = std::move(name_);
        offset = offset_;
        size = size_;
    }

    void clear()
    {
        name.clear();
        value.clear();
        value2.clear();
        number = 0;
        number2 = 0;
        offset = 0;
        size = 0;
    }

    bool operator<(const string_offset_size& other) const { return offset < other.offset; }
};
