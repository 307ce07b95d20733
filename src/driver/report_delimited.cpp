// Delimited report: the column list with its widths, the per-file row and the rows of extracted strings.
#include "driver/report_delimited.h"

#include "common/output_row.h"
#include "common/status_line.h"
#include "common/row_writer.h"
#include "driver/metadata.h"
#include "driver/rating.h"
#include "driver/report_text.h"
#include "driver/user_params.h"
#include "nv/nv_number.h"
#include "nv/nv_string_edit.h"

#include <sstream>
#include <vector>

namespace {

// Column ids; the run's column order comes from csv_columns, and fill_row picks each cell's value
// by id.
enum csv_column {
    CC_COMPILED, CC_CREATED, CC_ACCESSED, CC_MODIFIED, CC_SIZE, CC_TYPE, CC_CPU, CC_LINKER, CC_CODE, CC_INIT,
    CC_UNINIT, CC_IMAGE_VER, CC_SUBSYS_VER, CC_MIN_OS, CC_ENTRY_RVA, CC_ENTRY_FADDR, CC_IMAGE_BASE, CC_CERT,
    CC_CHKSUM, CC_MD5, CC_SHA1, CC_APPID, CC_COMPANY, CC_FILE, CC_HOST, CC_RATING, CC_NOTES, CC_PEID, CC_SYMBOL,
    CC_MISC, CC_ENTRY_BYTES, CC_STR_OFFSET, CC_STR_TYPE, CC_STRING,
    CC_TIME_HALF  // the time column of a date and time pair; filled by the pair's setter
};

// width is the header cell's width, 0 for the string columns; header_type is passed as that header
// cell's type.
struct csv_column_def {
    csv_column id;
    std::string label;
    u64 width;
    i32 header_type;
};

// The columns of the run, from the options; the header cells and every row follow it.
std::vector<csv_column_def> csv_columns(const user_params& p)
{
    // Widths come from the format strings: with a 10-character date format and an 8-character time
    // format a paired file-time column is 10 + 8 + 1 = 19 wide, and the compiled column 10 + 9 =
    // 19, room for an 8-character time and a blank.
    const u64 D = p.date_format.size(), T = p.time_format.size(), H = p.host_name.size();
    std::vector<csv_column_def> cols;
    if (p.pair_datetime) {
        cols.push_back({CC_COMPILED, "compiled date [UTC]", D + 9, CELL_NONE});
        cols.push_back({CC_CREATED, "created date [UTC]", D + T + 1, CELL_NONE});
        cols.push_back({CC_ACCESSED, "access date [UTC]", D + T + 1, CELL_NONE});
        cols.push_back({CC_MODIFIED, "modify date [UTC]", D + T + 1, CELL_NONE});
    } else {
        cols.push_back({CC_COMPILED, "compiled", D, CELL_NONE});
        cols.push_back({CC_TIME_HALF, "time-UTC", 8, CELL_UNIX_TIME});
        const std::pair<csv_column, const char*> dates[] = {
            {CC_CREATED, "created"}, {CC_ACCESSED, "access"}, {CC_MODIFIED, "modify"}};
        for (const auto& d : dates) {
            cols.push_back({d.first, d.second, D, CELL_NONE});
            cols.push_back({CC_TIME_HALF, "time-UTC", T, CELL_FILETIME_TIME});
        }
    }
    const csv_column_def always[] = {
        {CC_SIZE, "size", 10, 0},          {CC_TYPE, "type", 13, 0},          {CC_CPU, "cpu", 6, 0},
        {CC_LINKER, "linker", 6, 0},       {CC_CODE, "code size", 9, 0},      {CC_INIT, "init data", 12, 0},
        {CC_UNINIT, "uninit data", 11, 0}, {CC_IMAGE_VER, "image ver", 9, 0}, {CC_SUBSYS_VER, "subsys ver", 11, 0},
        {CC_MIN_OS, "min OS", 13, 0},      {CC_ENTRY_RVA, "entry rva", 10, 0}, {CC_ENTRY_FADDR, "entryfaddr", 10, 0},
        {CC_IMAGE_BASE, "imagebase", 12, 0}, {CC_CERT, "cert", 4, 0},       {CC_CHKSUM, "chksum", 6, 0},
    };
    cols.insert(cols.end(), std::begin(always), std::end(always));
    if (p.md5) cols.push_back({CC_MD5, "md5", 32, 0});
    if (p.sha1) cols.push_back({CC_SHA1, "sha1", 40, 0});
    if (p.appid) cols.push_back({CC_APPID, "appid", 16, 0});
    cols.push_back({CC_COMPANY, "company", 35, 0});
    cols.push_back({CC_FILE, "file", 60, 0});
    // The host column is at least 12 wide: a 5-character host name still gets 12.
    if (p.host_name_given) cols.push_back({CC_HOST, "host name", H < 12 ? 12 : H, 0});
    if (p.anomalies) {
        cols.push_back({CC_RATING, "rating", 6, 0});
        cols.push_back({CC_NOTES, "notes", 6, 0});
    }
    if (p.peid) cols.push_back({CC_PEID, "PEiD", 10, 0});
    cols.push_back({CC_SYMBOL, "symbol file", 20, 0});
    cols.push_back({CC_MISC, "misc data", 20, 0});
    if (p.dump_entrypt) cols.push_back({CC_ENTRY_BYTES, "entrypoint bytes", 10, 0});
    // The string columns must stay last: write_string_rows fills them by position from the end of
    // the row.
    if (p.strings) {
        cols.push_back({CC_STR_OFFSET, "str offset", 0, 0});
        cols.push_back({CC_STR_TYPE, "str type", 0, 0});
        cols.push_back({CC_STRING, "string", 0, 0});
    }
    return cols;
}

void build_header_cells(user_params& p, const std::vector<csv_column_def>& cols)
{
    p.header_cells.clear();
    // With no_whitespace every width is 0.
    for (const csv_column_def& c : cols)
        p.header_cells.emplace_back(c.label, p.no_whitespace ? 0 : c.width, c.header_type, 0);
}

std::string peid_text(const metadata& r, const user_params& p)
{
    // Names are joined with "; "; a match whose name can't be resolved adds nothing but keeps its
    // separator, so A, unknown, B gives "A; ; B".
    if (r.signature_matches.empty()) return "none found";
    std::string text;
    size_t k = 0;
    for (const auto& m : r.signature_matches) {
        std::string name;
        if (report::signature_name(m.second, p, name)) text += name;
        if (++k < r.signature_matches.size()) text += "; ";
    }
    return text;
}

std::string misc_text(const metadata& r)
{
    if (r.version_strings.empty()) return std::string();
    std::string text = "VersionInfo=[";
    // Each pair ends in ';' and the last one is turned into ']': one pair a=b gives
    // VersionInfo=["a":"b"].
    for (const auto& kv : r.version_strings) text += "\"" + kv.first + "\":\"" + kv.second + "\";";
    text.back() = ']';
    return text;
}

std::string entry_bytes_text(const metadata& r)
{
    std::string text;
    // Each byte as hex followed by a blank, the last one included.
    for (u8 b : r.entry_bytes) text += vector_to_hex_string(std::vector<u8>(1, b), "") + " ";
    return text;
}

void fill_row(output_row& row, const std::vector<csv_column_def>& cols, metadata& r, user_params& p,
              const std::string& notes)
{
    const bool pe = !r.is_dos && !r.is_ne;
    const report::header_numbers n = report::read_header_numbers(r);
    // Note the inversion: the *_PAIR types are used when pair_datetime is off, that is when date
    // and time have separate columns.
    const i32 stamp_type = p.pair_datetime ? CELL_UNIX : CELL_UNIX_PAIR;
    const i32 file_time_type = p.pair_datetime ? CELL_FILETIME : CELL_FILETIME_PAIR;
    const std::string none;
    auto text = [&](i32 col, const std::string& value) { row.set_string(col, value, CELL_TEXT, 0); };
    auto number = [&](i32 col, u64 value, i32 type) { row.set_value(col, value, type, 0); };
    // Stops at whichever is shorter, the column list or the row.
    for (size_t i = 0; i < cols.size() && static_cast<i32>(i) < row.num_cols; ++i) {
        const i32 col = static_cast<i32>(i);
        switch (cols[i].id) {
        case CC_TIME_HALF: break;
        case CC_COMPILED:
            // Capture selector 2 names the compile time for a capture hook; nothing here reads it.
            row.set_value(col, pe ? r.file_header.TimeDateStamp : 0, stamp_type, 2);
            break;
        case CC_CREATED: number(col, r.create_time, file_time_type); break;
        case CC_ACCESSED: number(col, r.access_time, file_time_type); break;
        case CC_MODIFIED: number(col, r.modify_time, file_time_type); break;
        case CC_SIZE: number(col, r.file_size, CELL_U64); break;
        // 16-bit records are typed 16 bit dos or NE dos; cpu, company and the other PE-only text
        // columns stay empty.
        case CC_TYPE: text(col, pe ? report::image_kind_text(r) : r.is_dos ? "16 bit dos" : "NE dos"); break;
        case CC_CPU: text(col, pe ? (r.is64 ? "64 bit" : "32 bit") : none); break;
        case CC_LINKER: text(col, pe ? report::version_text(n.linker_major, n.linker_minor) : none); break;
        // For 16-bit records the numeric columns get an empty text cell instead of a number.
        case CC_CODE: pe ? number(col, n.code_size, CELL_U32) : text(col, none); break;
        case CC_INIT: pe ? number(col, n.init_data_size, CELL_U32) : text(col, none); break;
        case CC_UNINIT: pe ? number(col, n.uninit_data_size, CELL_U32) : text(col, none); break;
        case CC_IMAGE_VER: text(col, pe ? report::version_text(n.image_major, n.image_minor) : none); break;
        case CC_SUBSYS_VER: text(col, pe ? report::version_text(n.subsys_major, n.subsys_minor) : none); break;
        case CC_MIN_OS: text(col, pe ? report::min_os_text(n) : "DOS"); break;
        case CC_ENTRY_RVA: pe ? number(col, r.entry_rva, CELL_U32) : text(col, none); break;
        case CC_ENTRY_FADDR: pe ? number(col, r.entry_file_offset, CELL_U32) : text(col, none); break;
        case CC_IMAGE_BASE: pe ? number(col, n.image_base, CELL_U64) : text(col, none); break;
        case CC_CERT: text(col, pe && r.has_certificate ? "yes" : "no"); break;
        // yes only for a PE image with a nonzero optional-header checksum.
        case CC_CHKSUM: text(col, pe && n.checksum != 0 ? "yes" : "no"); break;
        case CC_MD5: text(col, r.md5); break;
        case CC_SHA1: text(col, r.sha1); break;
        case CC_APPID: text(col, r.appid_values); break;
        case CC_COMPANY:
            text(col, pe ? (r.company_name.empty() ? std::string("<not listed>") : r.company_name) : none);
            break;
        case CC_FILE: text(col, r.path); break;
        case CC_HOST: text(col, p.host_name); break;
        case CC_RATING: row.set_value(col, static_cast<u32>(r.rating), CELL_U32, CF_DECIMAL_ALWAYS); break;
        case CC_NOTES: text(col, notes); break;
        case CC_PEID: text(col, peid_text(r, p)); break;
        case CC_SYMBOL:
            // Writes "na" into the record itself, so later readers of symbol_file, including the
            // text report's own empty test, see it.
            if (r.symbol_file.empty()) r.symbol_file = "na";
            text(col, r.symbol_file);
            break;
        case CC_MISC: text(col, misc_text(r)); break;
        case CC_ENTRY_BYTES: text(col, entry_bytes_text(r)); break;
        case CC_STR_OFFSET: case CC_STR_TYPE: case CC_STRING: break;  // set per extracted string
        }
    }
}

// One row per extracted string, written as the list is read back, so no list of rows is ever built.
void write_string_rows(std::ostream& out, const output_row& row, const metadata& r, user_params& p)
{
    // The last three cells are the string offset, type and text; each string gets a copy of the
    // filled row, so the file's cells repeat on every row.
    const i32 last = row.num_cols - 1;
    const std::pair<const string_spool*, const char*> kinds[] = {{&r.ascii_strings, "ASCII"}, {&r.unicode_strings, "UTF16"}};
    for (const auto& kind : kinds) {
        // for_each reports false when the spool could not be read back completely; rows written
        // before then stay written, and the UTF16 list is still tried.
        const bool whole = kind.first->for_each([&](u64 offset, const std::string& text) {
            output_row copy = row;
            copy.set_value(last - 2, offset, CELL_U64, 0);
            copy.set_string(last - 1, kind.second, CELL_TEXT, 0);
            copy.set_string(last, text, CELL_TEXT, 0);
            write_row(out, copy, p);
        });
        if (!whole) print_message("prob reading back the strings of file: %s\n", r.path.c_str());
    }
}

}  // namespace

int output_csv_report(metadata& record, std::ostream& out, user_params& params)
{
    // Each report hands off to the other only when its own mode is off, so they cannot call each
    // other in a loop.
    if (!params.csv_output && !params.csvl2t_output && !params.bodyfile_output)
        return output_text_report(record, out, params);

    // Reset so a run without anomaly rating writes 0.
    record.rating = 0;
    std::ostringstream notes;
    if (params.anomalies) {
        record.rating = rate_anomalies(record, notes, std::string(), "; ");
        // Compared as signed 64-bit values; a file rated below min_rating writes nothing, not even
        // a pending header.
        if (static_cast<i64>(record.rating) < static_cast<i64>(params.min_rating)) return 0;
        // Removes the two characters of the trailing "; " separator.
        unwrite_chars(notes, 2, true);
    }

    const std::vector<csv_column_def> cols = csv_columns(params);
    // Rebuilt when pending or when the cell count doesn't match this run's columns, as after a
    // text report filled header_cells with its labels.
    if (params.header_pending || params.header_cells.empty() || params.header_cells.size() != cols.size())
        build_header_cells(params, cols);
    if (params.header_pending) write_header_row(out, params);

    // The row has one cell per header cell.
    output_row row(static_cast<i32>(params.header_cells.size()), false, params.quote_fields ? CF_QUOTE : 0);
    fill_row(row, cols, record, params, notes.str());
    if (params.strings) write_string_rows(out, row, record, params);
    else write_row(out, row, params);
    return 1;
}
