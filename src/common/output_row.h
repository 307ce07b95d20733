// One report record while it is assembled: a fixed number of typed cells filled by typed setters.
#pragma once
#include "common/nv_variant_lite.h"
#include "base/types.h"
#include "nv/nv_time_types.h"

#include <set>
#include <sstream>
#include <string>
#include <vector>

// Text callbacks of the template setter: (cell text to fill, given text); the result is not used.
typedef i32 (*row_text_callback)(std::string& cell_text, const std::string& given);

class output_row {
public:
    static constexpr i32 max_columns = 255;

    u32 valid = 0;
    i32 num_cols = 0;
    std::vector<nv_variant_lite> cells;
    u32 default_flags = 0;

    output_row() { init(0, false); }
    output_row(i32 cols, bool init_cells) { init(cols, init_cells); }
    output_row(i32 cols, bool init_cells, u32 default_cell_flags)
    {
        init(cols, init_cells);
        default_flags = default_cell_flags;
    }

    // 1..255 columns give a valid row; any other count an invalid, empty one.
    void init(i32 cols, bool init_cells);
    // A valid row keeps its shape and default flags; every cell is reset.
    void clear();

    // Each setter returns the number of columns it filled (2 for a date and time over two
    // columns), so a caller going left to right continues at col + result.
    i32 set_value(i32 col, u64 value, i32 type, u32 flags);
    i32 set_string(i32 col, const std::string& text, i32 type, u32 flags);
    i32 set_string_text(i32 col, const std::string& text, u32 flags);
    i32 set_wstring(i32 col, const std::wstring& text, i32 type, u32 flags);
    i32 set_bytes(i32 col, const std::vector<u8>& bytes, i32 type, u32 flags);
    i32 set_buffer(i32 col, const u8* data, i32 length, i32 type, u32 flags);
    i32 set_text(i32 col, const std::ostringstream& text, i32 type, u32 flags);
    i32 set_double(i32 col, i32 type, u32 flags, double value);
    i32 set_number_list(i32 col, const std::set<u64>& numbers, i32 type, u32 flags);
    i32 set_time_text(i32 col, u64 value, i32 type, u32 flags, const nv::datetime_format_spec* spec);
    i32 set_from_template(i32 col, const std::string& text, const std::vector<nv_variant_lite>& templates,
                          const nv::datetime_format_spec* spec, row_text_callback first = nullptr,
                          row_text_callback second = nullptr);

private:
    // The common guard of the setters: the target cell, reset, or null when the call is refused.
    nv_variant_lite* target(i32 col, i32 type);
    void reset_next(i32 col, i32& result);
};

// True for the types whose date and time take their own column and the next one.
bool is_two_column_time(i32 type);

// The text as a cell holds it under the quote flag: in double quotes, any double quote inside doubled.
std::string quote_cell_text(const std::string& text);

// GUID text of the first 16 bytes (Windows layout); empty when fewer bytes are given.
std::string guid_bytes_text(const u8* data, u64 size);
