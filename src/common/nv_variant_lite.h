// Typed value cell: one report value (number, time, text, bytes) with its type code and writing flags.
#pragma once
#include "common/types.h"

#include <string>
#include <vector>

class nv_variant_lite {
public:
    enum : u32 {
        header_cell_flag = 0x80,
        number_list_flag = 0x4000,
    };

    u16 type = 0;
    u16 max_len = 20;
    u32 flags = 0;
    u64 width = 0;
    u64 extra = 0;
    std::vector<u8> bytes;
    std::string text;
    u64 value = 0;
    std::vector<u64> numbers;

    nv_variant_lite() = default;
    explicit nv_variant_lite(u8 v) : type(1), value(v) {}
    explicit nv_variant_lite(u16 v) : type(2), value(v) {}
    explicit nv_variant_lite(u32 v) : type(4), value(v) {}
    nv_variant_lite(u64 v, i32 type_code) : type(static_cast<u16>(type_code)), value(v) {}
    explicit nv_variant_lite(const std::string& s) : type(11), text(s) {}
    // Header cells: a column label with its width; the header mark is always added.
    nv_variant_lite(const std::string& label, u64 column_width)
        : flags(header_cell_flag), width(column_width), text(label) {}
    nv_variant_lite(const std::string& label, u64 column_width, i32 type_code, u32 cell_flags)
        : type(static_cast<u16>(type_code)), flags(cell_flags | header_cell_flag), width(column_width), text(label) {}
    nv_variant_lite(const u8* data, i32 len, i32 type_code) : type(static_cast<u16>(type_code))
    {
        if (data && len > 0) bytes.assign(data, data + len);
    }

    void clear() { *this = nv_variant_lite(); }
};
