// Row writer: header lines, delimited and labelled rows, and each cell type's text.
#include "common/row_writer.h"

#include "host/host.h"
#include "nv/nv_number.h"
#include "nv/nv_string_lines.h"
#include "nv/nv_time.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ios>

// Only the low byte of the selector counts, and only its single-bit values 1 to 64 pick a field:
// flags 0x104 pick field3, while 3 picks nothing.
void generic_hdr::set_field(u32 selector, u64 number, const std::string& text)
{
    switch (selector & 0xFF) {
    case 1: field1 = number; break;
    case 2: field2 = number; break;
    case 4: field3 = number; break;
    case 8: field4 = number; break;
    case 16: field5 = number; break;
    case 32: text1 = text; break;
    case 64: text2 = text; break;
    default: break;
    }
}

nv::datetime_format_spec report_datetime_spec(const cmd_params& params, bool no_fraction)
{
    nv::datetime_format_spec spec = params.datetime_spec;
    // Params whose spec flags are 0 fall back to the default date and time formats.
    if (spec.flags == 0) compile_datetime_format(spec, "yyyy-mm-dd", "hh:mm:ss.xxx", params.pair_datetime != 0);
    // Clears only the fraction bits of the spec.
    if (no_fraction) spec.flags &= ~nv::DTF_FRACTION_MASK;
    return spec;
}

namespace {

// An item padded with blanks to n characters; never cut; nothing is padded for n <= 0.
void put(std::string& buf, const std::string& item, i64 n, bool right)
{
    const i64 len = static_cast<i64>(item.size());
    // "ab" padded to 5 gives "   ab" right-aligned or "ab   " left-aligned.
    if (n > len && right) buf.append(static_cast<size_t>(n - len), ' ');
    buf += item;
    if (n > len && !right) buf.append(static_cast<size_t>(n - len), ' ');
}

// Lower-case hex digits, zero-filled to at least min_digits.
std::string hex_digits(u64 v, i64 min_digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIx64, v);
    std::string out = text;
    // 0x1f with min_digits 4 gives "001f"; a min_digits at or below the digit count adds nothing.
    if (min_digits > static_cast<i64>(out.size())) out.insert(0, static_cast<size_t>(min_digits) - out.size(), '0');
    return out;
}

std::string decimal(u64 v)
{
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, v);
    return text;
}

// A header cell's width as the writer reads it: the low 32 bits as a signed count.
i64 header_width(const cmd_params& p, size_t i)
{
    if (i >= p.header_cells.size()) return 0;
    // Width 0xFFFFFFFF reads as -1, so nothing is padded; write_bytes instead reads the full
    // 64-bit value.
    return static_cast<i32>(static_cast<u32>(p.header_cells[i].width & 0xFFFFFFFFu));
}

// The header line: labels in their fields, joined by the separator, with a line end.
std::string header_line(const std::vector<nv_variant_lite>& cells, const std::string& separator,
                        bool time_column_blank, bool no_whitespace)
{
    std::string line;
    const size_t n = cells.size();
    for (size_t i = 0; i < n; ++i) {
        const nv_variant_lite& c = cells[i];
        // The blank goes before the padded label, so such a label takes one character more than
        // its width.
        if ((c.type == CELL_FILETIME || c.type == CELL_US1601 || c.type == CELL_FILETIME_TIME) && time_column_blank)
            line += ' ';
        // No widths under no_whitespace, so labels are written unpadded.
        const i64 w = no_whitespace ? 0 : static_cast<i32>(static_cast<u32>(c.width & 0xFFFFFFFFu));
        const i64 len = static_cast<i64>(c.text.size());
        if ((c.flags & CF_CENTRE) && !no_whitespace && w > len) {
            // Width 10 and label "Size" give pad 3, then the label padded to 7: three blanks, the
            // label, three blanks.
            const i64 pad = (w - len) / 2;
            line.append(static_cast<size_t>(pad), ' ');
            put(line, c.text, w - pad, false);
        } else {
            put(line, c.text, w, false);
        }
        // Separators go only between cells; the last is followed by the line end.
        if (i + 1 < n) line += separator;
    }
    line += '\n';
    return line;
}

// While capture_on and capture_sink are both set, rows and headers are still built but nothing is
// written.
bool output_suppressed(const cmd_params& p) { return p.capture_on && p.capture_sink; }

u32 time_kind_of(u16 type)
{
    switch (type) {
    case CELL_FILETIME_PAIR: case CELL_FILETIME: case CELL_FILETIME_DATE: case CELL_FILETIME_TIME:
        return nv::TK_FILETIME;
    case CELL_UNIX_PAIR: case CELL_UNIX: case CELL_UNIX_DATE: case CELL_UNIX_TIME:
        return nv::TK_UNIX;
    case CELL_US1601_PAIR: case CELL_US1601: return nv::TK_CHROME;
    case CELL_US1970_PAIR: case CELL_US1970: return nv::TK_FIREFOX;
    case CELL_S2001_PAIR: case CELL_S2001: return nv::TK_SAFARI;
    default: return 0;
    }
}

// Everything one row needs while it is written.
struct row_context {
    cmd_params& p;
    output_row& row;
    std::string& buf;
    generic_hdr& capture;
    // A blank, or empty text under no_whitespace, as write_row sets it; it stands in for invalid
    // times, blanked zeros and missing bytes.
    std::string empty_value;

    i64 width(size_t i) const { return p.no_whitespace ? 0 : header_width(p, i); }
    // Indexes must be inside both num_cols and the cell vector.
    bool has_column(size_t i) const { return i < static_cast<size_t>(row.num_cols) && i < row.cells.size(); }

    // Date and time texts of an instant under the compiled format; the empty value when it is not valid.
    void texts(const nv::time& t, u32 flags, bool no_fraction, std::string& date, std::string& time_text) const
    {
        if (!t.valid) {
            date = time_text = empty_value;
            return;
        }
        // The fraction is dropped when the caller asks or the cell carries CF_NO_FRACTION.
        format_date_time_spec(date, time_text, t, report_datetime_spec(p, no_fraction || (flags & CF_NO_FRACTION)));
    }

    void write_integer(nv_variant_lite& c, i64 w, i64 used)
    {
        const u32 f = c.flags;
        const u64 v = c.value;
        // Minimum hex digits per type; other types such as CELL_INT get no zero fill.
        i64 type_min = 0;
        switch (c.type) {
        case CELL_U8: type_min = 2; break;
        case CELL_U16: type_min = 4; break;
        case CELL_U32: case CELL_U64: type_min = 8; break;
        default: break;
        }
        // Checked first, so a blank zero overrides every hex flag; the cell then becomes an empty
        // text cell, and capture below uses the saved flags and value.
        if ((f & CF_BLANK_ZERO) && v == 0) {
            put(buf, empty_value, w - used, true);
            c.clear();
            c.type = CELL_TEXT;
        } else if (f & CF_HEX_BARE) {
            put(buf, hex_digits(v, 1), w - used, true);
        } else if (f & CF_HEX_ALWAYS) {
            // The digits fill the width after "0x" and any prefix: width 12 and value 0x1f give
            // "0x000000001f"; with no room one digit is the minimum.
            buf += "0x" + hex_digits(v, w >= used + 2 ? w - 2 - used : 1);
        } else if (f & CF_HEX_AND_DECIMAL) {
            buf += "0x" + hex_digits(v, w >= used + 2 ? w - 2 - used : type_min);
            // The bracketed decimal follows the hex and may run past the width: a U8 of 31 without
            // widths gives "0x1f [31]".
            buf += " [" + decimal(v) + "]";
        } else if (!p.hex_numbers || (f & CF_DECIMAL_ALWAYS)) {
            put(buf, decimal(v), w - used, true);
        } else {
            buf += "0x" + hex_digits(v, w >= used + 2 ? w - 2 - used : type_min);
        }
        // The cell's flags select the capture field.
        if (p.capture_on) capture.set_field(f, v, c.text);
    }

    void write_text(nv_variant_lite& c, i64 w, i64 used)
    {
        const bool right = (c.flags & CF_RIGHT) != 0;
        // The configured collision character is replaced by its replacement throughout the text.
        if (p.sep_collision_char)
            replace_char(c.text, static_cast<char>(p.sep_collision_char), static_cast<char>(p.sep_replacement_char),
                         false);
        // Cell text comes from files and folders: one row stays one line, one record one block.
        escape_control_chars(c.text);
        const i64 len = static_cast<i64>(c.text.size());
        // Text longer than max_len is cut to max_len before padding.
        if ((c.flags & CF_CUT_TEXT) && c.text.size() > c.max_len) {
            put(buf, c.text.substr(0, c.max_len), w - used, right);
        } else if ((c.flags & CF_CENTRE) && !p.no_whitespace && w > used + len) {
            const i64 pad = (w - used - len) / 2;
            buf.append(static_cast<size_t>(pad), ' ');
            put(buf, c.text, w - pad - used, right);
        } else {
            put(buf, c.text, w - used, right);
        }
        if (p.capture_on) capture.set_field(c.flags, c.value, c.text);
    }

    void time_blank()
    {
        if (p.time_column_blank) buf += ' ';
    }

    // The time half of a pair goes into the next column, and only when the row has one.
    void second_half(size_t& i, const std::string& time_text, bool right)
    {
        // Without a next column the time text is dropped and i stays.
        if (!has_column(i + 1)) return;
        buf += p.separator;
        ++i;
        time_blank();
        put(buf, time_text, width(i), right);
    }

    enum time_shape { PAIR, DATE_HALF, TIME_HALF, ONE_COLUMN, ONE_COLUMN_IF_SPACED };

    // Where the date and time texts go: over two columns, as one half of a split pair, or in one
    // column (the FILETIME-like one-column forms add the time blank only with column widths on).
    void place(size_t& i, i64 w, bool right, time_shape shape, const std::string& date, const std::string& time_text)
    {
        switch (shape) {
        case PAIR:
            put(buf, date, w, right);
            second_half(i, time_text, right);
            break;
        case DATE_HALF:
            put(buf, date, w, right);
            if (has_column(i + 1)) buf += p.separator;
            break;
        case TIME_HALF:
            time_blank();
            put(buf, time_text, w, right);
            break;
        case ONE_COLUMN:
        case ONE_COLUMN_IF_SPACED:
            if (shape == ONE_COLUMN || !p.no_whitespace) time_blank();
            put(buf, date + " " + time_text, w, right);
            break;
        }
    }

    void write_time(nv_variant_lite& c, size_t& i, i64 w)
    {
        const bool right = (c.flags & CF_RIGHT) != 0;
        const u32 kind = time_kind_of(c.type);
        // The list form needs the flags to equal CF_LIST_FORM alone; a pair type in this form
        // writes nothing and does not take the next column.
        if (c.flags == CF_LIST_FORM && !c.numbers.empty()) {
            if (is_two_column_time(c.type)) return;
            std::string joined;
            for (size_t k = 0; k < c.numbers.size(); ++k) {
                std::string date, time_text;
                texts(nv::time(c.numbers[k], kind), c.flags, false, date, time_text);
                if (k) joined += "; ";
                // Each number is formatted on its own and joined by "; ", giving "date time; date
                // time" for two numbers.
                joined += date + " " + time_text;
            }
            // One time blank goes before the whole list, not before each entry.
            if (p.time_column_blank) joined = " " + joined;
            put(buf, joined, w, right);
            return;
        }
        std::string date, time_text;
        if (c.type == CELL_S2001_PAIR || c.type == CELL_S2001) {
            // Under CF_DOUBLE the value holds the bits of a double, as set_from_template stores
            // them; a negative double is formatted even when the time is not valid.
            if (c.flags & CF_DOUBLE) {
                double d = 0;
                std::memcpy(&d, &c.value, sizeof d);
                nv::time t(static_cast<u32>(nv::TK_SAFARI), d);
                if (d < 0 || t.valid) {
                    format_date_time_spec(date, time_text, t, report_datetime_spec(p, (c.flags & CF_NO_FRACTION) != 0));
                } else {
                    date = time_text = empty_value;
                }
            } else {
                texts(nv::time(c.value, kind), c.flags, false, date, time_text);
            }
        } else {
            // The split halves 23 and 24 show the date and the time of their FILETIME.
            texts(nv::time(c.value, kind), c.flags, false, date, time_text);
        }
        if (p.capture_on) capture.set_field(c.flags, c.value, c.text);
        // Pairs span two columns, the split halves take one column each, and every other form is
        // one column.
        time_shape shape = ONE_COLUMN_IF_SPACED;
        if (is_two_column_time(c.type)) shape = PAIR;
        else if (c.type == CELL_FILETIME_DATE) shape = DATE_HALF;
        else if (c.type == CELL_FILETIME_TIME) shape = TIME_HALF;
        place(i, w, (c.flags & CF_RIGHT) != 0, shape, date, time_text);
    }

    void write_unix_time(nv_variant_lite& c, size_t& i, i64 w)
    {
        std::string date, time_text;
        // Unix times always drop the fraction.
        texts(nv::time(c.value, static_cast<u32>(nv::TK_UNIX)), c.flags, true, date, time_text);
        if (p.capture_on) capture.set_field(c.flags, c.value, c.text);
        // CELL_UNIX always takes the time blank, unlike the other one-column forms; CELL_UNIX_TIME
        // is the remaining case.
        const time_shape shape = c.type == CELL_UNIX ? ONE_COLUMN : c.type == CELL_UNIX_PAIR ? PAIR
                                 : c.type == CELL_UNIX_DATE ? DATE_HALF : TIME_HALF;
        place(i, w, (c.flags & CF_RIGHT) != 0, shape, date, time_text);
    }

    void write_bytes(nv_variant_lite& c, size_t i, i64 w)
    {
        const bool right = (c.flags & CF_RIGHT) != 0;
        std::string text;
        if (c.type == CELL_GUID) {
            // A GUID needs 16 bytes; fewer show the empty value.
            text = c.bytes.size() < 16 ? empty_value : guid_bytes_text(c.bytes.data(), c.bytes.size());
        } else if (c.bytes.empty()) {
            text = empty_value;
        } else if (c.type == CELL_HEX_RUN) {
            // Hex digits run together without blanks.
            text = vector_to_hex_string(c.bytes, "");
        } else {
            // The full 64-bit header width limits the bytes shown, even without column widths.
            const u64 full = i < p.header_cells.size() ? p.header_cells[i].width : 0;
            // Each byte takes three characters, so width 30 gives limit 8: nine bytes then "...",
            // 30 characters; width 0 gives 17 bytes, and a limit below 0 never cuts.
            const i64 limit = full == 0 ? 16 : static_cast<i64>(full / 3) - 2;
            for (size_t k = 0; k < c.bytes.size(); ++k) {
                text += hex_digits(c.bytes[k], 2);
                if (k + 1 < c.bytes.size()) {
                    text += ' ';
                    if (limit >= 0 && static_cast<i64>(k) == limit) {
                        text += "...";
                        break;
                    }
                }
            }
        }
        put(buf, text, w, right);
        // The capture field receives the whole line buffer so far, not only this cell.
        if (p.capture_on) capture.set_field(c.flags, 0, buf);
    }

    void write_cell(size_t& i)
    {
        nv_variant_lite& c = row.cells[i];
        const i64 w = width(i);
        i64 used = 0;
        // The prefixes count toward the width of integer and text cells only: "->" counts 2, a
        // blank ORs in 1, so both count 3.
        if (c.flags & CF_ARROW_PREFIX) {
            buf += "->";
            used = 2;
        }
        if (c.flags & CF_BLANK_PREFIX) {
            buf += ' ';
            used |= 1;
        }
        switch (c.type) {
        case CELL_U8: case CELL_U16: case CELL_INT: case CELL_U32: case CELL_U64:
            write_integer(c, w, used);
            break;
        case CELL_TEXT:
            write_text(c, w, used);
            break;
        case CELL_FILETIME_PAIR: case CELL_FILETIME:
        case CELL_US1601_PAIR: case CELL_US1601: case CELL_US1970_PAIR: case CELL_US1970:
        case CELL_S2001_PAIR: case CELL_S2001: case CELL_FILETIME_DATE: case CELL_FILETIME_TIME:
            write_time(c, i, w);
            break;
        case CELL_UNIX_PAIR: case CELL_UNIX: case CELL_UNIX_DATE: case CELL_UNIX_TIME:
            write_unix_time(c, i, w);
            break;
        case CELL_NUMBER64: {
            time_blank();
            // Decimal unless hex numbers are on or the flags equal CF_HEX_ALWAYS alone; the hex
            // form always shows 16 digits.
            const bool dec = !p.hex_numbers && c.flags != CF_HEX_ALWAYS;
            put(buf, dec ? decimal(c.value) : "0x" + hex_digits(c.value, 16), w, false);
            break;
        }
        case CELL_GUID: case CELL_HEX_BYTES: case CELL_HEX_RUN:
            write_bytes(c, i, w);
            break;
        case CELL_RAW_TEXT:
            // Raw text is appended as is: no padding, replacement or escaping.
            buf += c.text;
            break;
        // Other types, CELL_NONE among them, write nothing; in delimited mode write_row still adds
        // the separator.
        default:
            break;
        }
    }
};

void prepare_labels(cmd_params& p)
{
    // Labelled output uses the header cells as labels instead of a header line.
    p.header_pending = 0;
    size_t longest = 0;
    for (nv_variant_lite& h : p.header_cells) {
        if (h.type == CELL_RECORD_SEPARATOR) continue;
        // A colon is appended to each label; record separators keep their text and width.
        h.text += ':';
        if (h.text.size() > longest) longest = h.text.size();
    }
    // All labels share one width, the longest label plus one: "Path:" and "Modified:" give width
    // 10.
    for (nv_variant_lite& h : p.header_cells)
        if (h.type != CELL_RECORD_SEPARATOR) h.width = longest + 1;
}

}  // namespace

void write_header_cells(std::ostream& out, const std::vector<nv_variant_lite>& cells, const std::string& separator,
                        bool time_column_blank, bool no_whitespace)
{
    // No pending flag or suppression check here: the line is always written.
    out << header_line(cells, separator, time_column_blank, no_whitespace);
}

void write_header_row(std::ostream& out, cmd_params& params)
{
    // Cleared even when output is suppressed, so the header is not retried.
    params.header_pending = 0;
    std::string line =
        header_line(params.header_cells, params.separator, params.time_column_blank != 0, params.no_whitespace != 0);
    if (!output_suppressed(params)) out << line;
}

void write_row(std::ostream& out, output_row& row, cmd_params& params)
{
    // Resets the stream to decimal, blank fill and left adjustment before writing.
    out << std::dec;
    out.fill(' ');
    out.setf(std::ios::left, std::ios::adjustfield);
    const bool labelled = params.multiline_output != 0;
    // A pending header goes first, even for an invalid row that writes nothing else; in labelled
    // mode it becomes the labels instead.
    if (params.header_pending) {
        if (labelled) prepare_labels(params);
        else write_header_row(out, params);
    }
    if (row.valid != 1) return;

    std::string buf;
    generic_hdr capture;
    row_context ctx{params, row, buf, capture, params.no_whitespace ? std::string() : std::string(" ")};
    // write_cell may advance i past a pair's second column, so the loop continues after it.
    for (size_t i = 0; ctx.has_column(i); ++i) {
        // In labelled mode each cell but raw text is preceded by its label, padded to its header
        // width.
        if (labelled && i < params.header_cells.size() && params.header_cells[i].type != CELL_RAW_TEXT)
            put(buf, params.header_cells[i].text, header_width(params, i), false);
        ctx.write_cell(i);
        if (!labelled) {
            if (i + 1 < static_cast<size_t>(row.num_cols)) buf += params.separator;
        } else if (row.cells[i].type != CELL_RAW_TEXT) {
            // Labelled cells end their own line; raw text cells continue it.
            buf += '\n';
        }
    }
    // Without row_line_end a delimited row ends with no line end.
    if (params.row_line_end) buf += '\n';
    if (!output_suppressed(params)) out << buf;
}

void write_multiline_row(std::ostream& out, output_row& row, cmd_params& params)
{
    // The settings are changed in params itself and stay for later rows.
    params.multiline_output = 1;
    params.no_whitespace = 1;
    params.sep_collision_char = 0;
    params.sep_replacement_char = 0;
    params.row_line_end = 0;
    write_row(out, row, params);
}

void write_rows(std::ostream& out, std::vector<output_row>& rows, cmd_params& params)
{
    // Invalid rows are skipped here, so they do not trigger a pending header either.
    for (output_row& r : rows)
        if (r.valid == 1) write_row(out, r, params);
}

void write_row(std::ostream& out, output_row& row, cmd_params* params)
{
    // A null params writes nothing.
    if (params) write_row(out, row, *params);
}

void write_header_row(std::ostream& out, cmd_params* params)
{
    if (params) write_header_row(out, *params);
}
