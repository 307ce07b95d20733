// Typed value cell: one report value (number, time, text, bytes) with its type code and writing flags.
#pragma once
#include "base/types.h"

#include <string>
#include <vector>

// Type codes of a cell; the row writer decides from them how the value looks.
constexpr u16 CELL_NONE = 0;
constexpr u16 CELL_U8 = 1;
constexpr u16 CELL_U16 = 2;
constexpr u16 CELL_INT = 3;
constexpr u16 CELL_U32 = 4;
constexpr u16 CELL_U64 = 8;
constexpr u16 CELL_TEXT = 11;
constexpr u16 CELL_FILETIME_PAIR = 12;  // date and time in this column and the next
constexpr u16 CELL_FILETIME = 13;  // date and time in one column
constexpr u16 CELL_NUMBER64 = 14;
constexpr u16 CELL_UNIX_PAIR = 15;
constexpr u16 CELL_UNIX = 16;
constexpr u16 CELL_US1601_PAIR = 17;
constexpr u16 CELL_US1601 = 18;
constexpr u16 CELL_US1970_PAIR = 19;
constexpr u16 CELL_US1970 = 20;
constexpr u16 CELL_S2001_PAIR = 21;
constexpr u16 CELL_S2001 = 22;
constexpr u16 CELL_FILETIME_DATE = 23;  // date half of a split FILETIME column pair
constexpr u16 CELL_FILETIME_TIME = 24;  // time half
constexpr u16 CELL_UNIX_DATE = 25;
constexpr u16 CELL_UNIX_TIME = 26;
constexpr u16 CELL_GUID = 27;
constexpr u16 CELL_HEX_BYTES = 28;  // "0a 0b ...", cut to the column
constexpr u16 CELL_HEX_RUN = 29;  // "0a0b..."
constexpr u16 CELL_RAW_TEXT = 30;  // no width; no label and no line end in the labelled form
constexpr u16 CELL_RECORD_SEPARATOR = 31;
constexpr u16 CELL_TYPE_LIMIT = 32;

// Bits of nv_variant_lite::flags.
constexpr u32 CF_CAPTURE_FIELD_MASK = 0x000000FF;
constexpr u32 CF_HEADER = 0x00000080;
constexpr u32 CF_TEMPLATE_CALLBACK1 = 0x00000100;
constexpr u32 CF_LIST_LAST = 0x00002000;
constexpr u32 CF_LIST_FORM = 0x00004000;      // only when the flags are exactly this value
constexpr u32 CF_QUOTE = 0x00008000;
constexpr u32 CF_MARK_BREAKS = 0x00010000;    // only when the flags are exactly this value
constexpr u32 CF_TEMPLATE_CALLBACK2 = 0x00020000;
constexpr u32 CF_DOUBLE = 0x00040000;
constexpr u32 CF_RIGHT = 0x00080000;
constexpr u32 CF_HEX_AND_DECIMAL = 0x00100000;
constexpr u32 CF_HEX_ALWAYS = 0x00400000;
constexpr u32 CF_CUT_TEXT = 0x01000000;
constexpr u32 CF_CENTRE = 0x02000000;
constexpr u32 CF_BLANK_ZERO = 0x04000000;
constexpr u32 CF_NO_FRACTION = 0x08000000;
constexpr u32 CF_ARROW_PREFIX = 0x10000000;
constexpr u32 CF_BLANK_PREFIX = 0x20000000;
constexpr u32 CF_DECIMAL_ALWAYS = 0x40000000;
constexpr u32 CF_HEX_BARE = 0x80000000u;

class nv_variant_lite {
public:
    enum : u32 {
        header_cell_flag = CF_HEADER,
        number_list_flag = CF_LIST_FORM,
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
    explicit nv_variant_lite(u8 v) : type(CELL_U8), value(v) {}
    explicit nv_variant_lite(u16 v) : type(CELL_U16), value(v) {}
    explicit nv_variant_lite(u32 v) : type(CELL_U32), value(v) {}
    nv_variant_lite(u64 v, i32 type_code) : type(static_cast<u16>(type_code)), value(v) {}
    explicit nv_variant_lite(const std::string& s) : type(CELL_TEXT), text(s) {}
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
