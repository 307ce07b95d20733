// Output row: shape, reset and the typed setters that fill its cells.
#include "common/output_row.h"

#include "base/le_reader.h"
#include "nv/nv_number.h"
#include "nv/nv_string_lines.h"
#include "nv/nv_time.h"
#include "nv/nv_utf16.h"
#include "nv/unicode.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Compares the whole value, not a bit: a flag combined with any other bit, default_flags included,
// does not match.
bool flags_exactly(u32 flags, u32 value) { return flags == value; }

// Timestamp kind of the one-column time types; 0 for every other type.
u32 one_column_time_kind(i32 type)
{
    switch (type) {
    case CELL_FILETIME: return nv::TK_FILETIME;
    case CELL_UNIX: return nv::TK_UNIX;
    case CELL_US1601: return nv::TK_CHROME;
    case CELL_US1970: return nv::TK_FIREFOX;
    case CELL_S2001: return nv::TK_SAFARI;
    default: return 0;
    }
}

bool date_time_texts(std::string& date, std::string& time_text, const nv::time& t,
                     const nv::datetime_format_spec* spec)
{
    // Without a spec the millisecond default text is used.
    if (spec) format_date_time_spec(date, time_text, t, *spec);
    else get_date_time_text_ms(date, time_text, t, false);
    return !date.empty();
}

// A double outside the u64 range has no integer value; it is clamped instead of converted.
u64 double_to_u64(double value)
{
    if (std::isnan(value) || value <= 0.0) return 0;
    // The constant is 2 to the 64th: values at or above it become all ones, smaller ones truncate,
    // so 3.9 gives 3.
    if (value >= 18446744073709551616.0) return ~0ULL;
    return static_cast<u64>(value);
}

}  // namespace

bool is_two_column_time(i32 type)
{
    return type == CELL_FILETIME_PAIR || type == CELL_UNIX_PAIR || type == CELL_US1601_PAIR ||
           type == CELL_US1970_PAIR || type == CELL_S2001_PAIR;
}

std::string quote_cell_text(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        // Inner quotes are doubled: ab"c becomes "ab""c".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

// The quoting rule of every text setter, then line-break marking for flags of exactly 0x10000.
std::string stored_text(const std::string& text, u32 effective_flags)
{
    std::string out = (effective_flags & CF_QUOTE) ? quote_cell_text(text) : text;
    // Marking runs only when the combined flags equal CF_MARK_BREAKS alone, so any other flag,
    // quoting included, switches it off.
    if (flags_exactly(effective_flags, CF_MARK_BREAKS)) mark_line_breaks(out);
    return out;
}

}  // namespace

void output_row::init(i32 cols, bool init_cells)
{
    // Reset first, so each early return leaves an invalid, empty row with default flags 0.
    valid = 0;
    num_cols = 0;
    default_flags = 0;
    cells.clear();
    if (cols <= 0 || cols > max_columns) return;
    valid = 1;
    num_cols = cols;
    // Own code throws nothing: a failed allocation leaves an invalid, empty row.
    try {
        cells.resize(static_cast<size_t>(cols), nv_variant_lite());
    } catch (const std::bad_alloc&) {
        cells.clear();
    }
    // After a caught allocation failure the size is wrong and the row falls back to invalid and
    // empty.
    if (cells.size() != static_cast<size_t>(cols)) {
        valid = 0;
        num_cols = 0;
        cells.clear();
        return;
    }
    // Without init_cells the cells stay as nv_variant_lite's constructor leaves them.
    if (init_cells)
        for (nv_variant_lite& c : cells) {
            c.type = CELL_TEXT;
            c.flags = 0;
            c.text.clear();
        }
}

void output_row::clear()
{
    if (!valid) {
        // init(0) also sets default_flags back to 0.
        init(0, false);
        return;
    }
    for (nv_variant_lite& c : cells) c.clear();
}

nv_variant_lite* output_row::target(i32 col, i32 type)
{
    if (valid != 1 || col < 0 || col >= num_cols || static_cast<size_t>(col) >= cells.size()) return nullptr;
    // The u16 cast turns a negative type into a large value before the limit check.
    if (static_cast<u16>(type) >= CELL_TYPE_LIMIT) return nullptr;
    nv_variant_lite& cell = cells[static_cast<size_t>(col)];
    // Cleared before any writing, so a setter failing after this point leaves an empty cell, not
    // the old content.
    cell.clear();
    return &cell;
}

// Reserves the next column for a pair's time half: value, numbers, type and flags are reset, text
// and bytes are not, and result becomes 2; in the last column result stays 1.
void output_row::reset_next(i32 col, i32& result)
{
    if (col + 1 < num_cols && static_cast<size_t>(col + 1) < cells.size()) {
        nv_variant_lite& next = cells[static_cast<size_t>(col + 1)];
        next.value = 0;
        next.numbers.clear();
        next.type = CELL_NONE;
        next.flags = 0;
        result = 2;
    }
}

i32 output_row::set_value(i32 col, u64 value, i32 type, u32 flags)
{
    nv_variant_lite* cell = target(col, type);
    // A refused call still reports 1 column.
    if (!cell) return 1;
    cell->value = value;
    cell->type = static_cast<u16>(type);
    cell->flags = flags | default_flags;
    i32 result = 1;
    // Only two-column time types reserve the next column and may return 2.
    if (is_two_column_time(type)) reset_next(col, result);
    return result;
}

i32 output_row::set_string(i32 col, const std::string& text, i32 type, u32 flags)
{
    nv_variant_lite* cell = target(col, type);
    if (!cell) return 1;
    const u32 f = flags | default_flags;
    // Goes through stored_text, so unlike set_string_text line breaks may also be marked.
    cell->text = stored_text(text, f);
    cell->type = static_cast<u16>(type);
    cell->flags = f;
    return 1;
}

i32 output_row::set_string_text(i32 col, const std::string& text, u32 flags)
{
    nv_variant_lite* cell = target(col, CELL_TEXT);
    if (!cell) return 1;
    const u32 f = flags | default_flags;
    cell->text = (f & CF_QUOTE) ? quote_cell_text(text) : text;
    cell->type = CELL_TEXT;
    cell->flags = f;
    return 1;
}

i32 output_row::set_wstring(i32 col, const std::wstring& text, i32 type, u32 flags)
{
    return set_string(col, wide_to_utf8(text), type, flags);
}

i32 output_row::set_bytes(i32 col, const std::vector<u8>& bytes, i32 type, u32 flags)
{
    // Clamped to fit i32: a longer vector is cut to 0x7FFFFFFF bytes, and an empty one writes
    // nothing.
    return set_buffer(col, bytes.data(), static_cast<i32>(bytes.size() > 0x7FFFFFFF ? 0x7FFFFFFF : bytes.size()),
                      type, flags);
}

i32 output_row::set_buffer(i32 col, const u8* data, i32 length, i32 type, u32 flags)
{
    // Checked before target, so a null or empty buffer leaves the old cell content untouched.
    if (!data || length <= 0) return 1;
    nv_variant_lite* cell = target(col, type);
    if (!cell) return 1;
    const u32 f = flags | default_flags;
    if (type == CELL_TEXT) {
        std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        cell->text = (f & CF_QUOTE) ? quote_cell_text(text) : text;
    } else {
        cell->bytes.insert(cell->bytes.end(), data, data + length);
    }
    cell->type = static_cast<u16>(type);
    cell->flags = f;
    return 1;
}

i32 output_row::set_text(i32 col, const std::ostringstream& text, i32 type, u32 flags)
{
    nv_variant_lite* cell = target(col, type);
    if (!cell) return 1;
    const u32 f = flags | default_flags;
    switch (type) {
    case CELL_U8: case CELL_U16: case CELL_U32: case CELL_U64:
    case CELL_FILETIME_PAIR: case CELL_FILETIME: case CELL_UNIX_PAIR: case CELL_UNIX:
    case CELL_US1601_PAIR: case CELL_US1601: case CELL_S2001_PAIR: case CELL_S2001:
    case CELL_FILETIME_DATE: case CELL_FILETIME_TIME: case CELL_UNIX_DATE: case CELL_UNIX_TIME: {
        u64 v = 0;
        // Unparsable text stores 0, so "42" gives 42 and "x" gives 0.
        if (!string_to_uint64_str(text.str(), &v)) v = 0;
        cell->value = v;
        break;
    }
    case CELL_TEXT:
    case CELL_RAW_TEXT:
        cell->text = stored_text(text.str(), f);
        break;
    // Other types, CELL_US1970 and its pair among them, return 0 with the cell already cleared.
    default:
        return 0;
    }
    // No next-column reset here: a pair type still returns 1.
    cell->type = static_cast<u16>(type);
    cell->flags = f;
    return 1;
}

i32 output_row::set_double(i32 col, i32 type, u32 flags, double value)
{
    // Only a guard; set_value runs target again and writes the cell.
    if (!target(col, type)) return 1;
    u64 number = double_to_u64(value);
    // Safari seconds are stored as their FILETIME under the FILETIME form of the type.
    if (type == CELL_S2001_PAIR || type == CELL_S2001) {
        nv::time t(static_cast<u32>(nv::TK_SAFARI), value);
        number = t.filetime;
        type = type == CELL_S2001_PAIR ? CELL_FILETIME_PAIR : CELL_FILETIME;
    }
    return set_value(col, number, type, flags);
}

i32 output_row::set_number_list(i32 col, const std::set<u64>& numbers, i32 type, u32 flags)
{
    nv_variant_lite* cell = target(col, type);
    if (!cell) return 1;
    const u32 f = flags | default_flags;
    // Stored ascending without duplicates; an empty set stores the single number 0.
    cell->numbers.assign(numbers.begin(), numbers.end());
    if (cell->numbers.empty()) cell->numbers.push_back(0);
    // Smallest number, or the largest when the flags equal CF_LIST_LAST alone: {5, 9, 2} gives 2,
    // or 9.
    cell->value = flags_exactly(f, CF_LIST_LAST) ? cell->numbers.back() : cell->numbers.front();
    cell->type = static_cast<u16>(type);
    cell->flags = f;
    i32 result = 1;
    // The next column is reset for every type, but only pair types report 2.
    reset_next(col, result);
    return is_two_column_time(type) ? result : 1;
}

i32 output_row::set_time_text(i32 col, u64 value, i32 type, u32 flags, const nv::datetime_format_spec* spec)
{
    nv_variant_lite* cell = target(col, type);
    if (!cell) return 1;
    // Pairs get -1 after target has already cleared the cell.
    if (is_two_column_time(type)) return -1;
    const u32 f = flags | default_flags;
    cell->value = value;
    cell->type = static_cast<u16>(type);
    // Stored flags are 0; the combined flags only decide quoting.
    cell->flags = 0;
    const u32 kind = one_column_time_kind(type);
    if (kind == 0) return -1;
    nv::time t(value, kind);
    // An invalid instant leaves the raw number of the given type with flags 0.
    if (!t.valid) return 1;
    std::string date, time_text;
    date_time_texts(date, time_text, t, spec);
    std::string text = date + " " + time_text;
    cell->text = (f & CF_QUOTE) ? quote_cell_text(text) : text;
    // A valid one becomes text "date time"; value keeps the number.
    cell->type = CELL_TEXT;
    return 1;
}

std::string guid_bytes_text(const u8* data, u64 size)
{
    bin::le_reader r(data, size);
    GUID g{};
    // The fields come from offsets 0, 4, 6 and 8; a failed read, as with fewer than 16 bytes,
    // gives empty text.
    if (!r.u32_at(0, g.Data1) || !r.u16_at(4, g.Data2) || !r.u16_at(6, g.Data3) || !r.bytes_at(8, g.Data4, 8))
        return std::string();
    return guid_to_string(&g);
}

i32 output_row::set_from_template(i32 col, const std::string& text, const std::vector<nv_variant_lite>& templates,
                                  const nv::datetime_format_spec* spec, row_text_callback first,
                                  row_text_callback second)
{
    // Refusals return -1 here, and a column without a template is refused too.
    if (valid != 1 || col < 0 || col >= num_cols || static_cast<size_t>(col) >= cells.size() ||
        templates.size() <= static_cast<size_t>(col))
        return -1;
    nv_variant_lite& cell = cells[static_cast<size_t>(col)];
    // Flags come from the template only: default_flags are not applied, and target is not used.
    cell = templates[static_cast<size_t>(col)];
    cell.bytes.clear();
    cell.text = text;
    cell.value = 0;
    cell.numbers.clear();
    if (cell.type >= CELL_TYPE_LIMIT) return -1;

    const u32 kind = one_column_time_kind(cell.type);
    if (kind != 0) {
        nv::time t;
        bool make = false;
        // The double's bits are stored in value; the writer copies them back the same way for
        // Safari cells.
        if (cell.flags & CF_DOUBLE) {
            double d = 0;
            if (!string_to_double(text.c_str(), &d)) d = 0;
            std::memcpy(&cell.value, &d, sizeof d);
            t = nv::time(kind, d);
            // A negative double is formatted even when the time is not valid.
            make = d < 0 || t.valid;
        } else {
            u64 v = 0;
            if (!string_to_uint64_str(text, &v)) v = 0;
            cell.value = v;
            t = nv::time(v, kind);
            make = t.valid != 0;
        }
        std::string date, time_text;
        if (make) date_time_texts(date, time_text, t, spec);
        // Without a date the cell keeps the given text.
        if (date.empty()) return 1;
        std::string whole = text + ": " + date + " " + time_text;
        cell.text = (cell.flags & CF_QUOTE) ? quote_cell_text(whole) : whole;
        return 1;
    }
    switch (cell.type) {
    case CELL_GUID:
        // Only text of exactly 16 bytes is converted; any other length stays as given.
        if (text.size() == 16) cell.text = guid_bytes_text(reinterpret_cast<const u8*>(text.data()), text.size());
        return 1;
    case CELL_HEX_BYTES:
    case CELL_HEX_RUN:
        cell.text = vector_to_hex_string(std::vector<u8>(text.begin(), text.end()), " ");
        return 1;
    case CELL_TEXT:
        // The first callback wins when both flags are set; it fills an emptied text and its result
        // is ignored.
        if ((cell.flags & CF_TEMPLATE_CALLBACK1) && first) {
            cell.text.clear();
            first(cell.text, text);
        } else if ((cell.flags & CF_TEMPLATE_CALLBACK2) && second) {
            cell.text.clear();
            second(cell.text, text);
        }
        return 1;
    default:
        return 1;
    }
}
