// Timeline writers: body-file lines for mactime and log2timeline CSV lines from MACB rows.
#include "timeline/timeline_writers.h"

#include "common/output_row.h"
#include "host/host.h"
#include "nv/nv_number.h"
#include "nv/nv_string_case.h"
#include "nv/nv_string_lines.h"
#include "nv/nv_time.h"


namespace {

const u64 MFT_ROOT_MARKER = 0xFFFFFFFFFFFFULL;

std::string decimal(u64 v) { return uint64_to_string(v, false, 0); }

// "0x" and at least `digits` lower-case hexadecimal digits.
std::string hex_text(u64 v, u32 digits) { return uint64_to_string(v, true, digits); }

// A column's text made safe as the delimited report makes its cells: the separator replaced, line
// breaks marked and control characters escaped. A CSV cell is quoted when the options ask for
// quoted fields, and whenever it holds a double quote, which a CSV reader would otherwise take as
// the start of a quoted field running over the separators that follow.
std::string cell_text(const std::string& text, char separator_char, char replacement_char, bool csv,
                      const cmd_params* options)
{
    // Works on a copy; the caller's text is unchanged.
    std::string out = text;
    // Replacement happens only when both characters are non-zero.
    if (separator_char && replacement_char) replace_char(out, separator_char, replacement_char, false);
    escape_control_chars(out);
    if (csv && ((options && options->quote_fields) || out.find('"') != std::string::npos))
        return quote_cell_text(out);
    return out;
}

// With no options, every line ends in a newline.
bool line_end_wanted(const cmd_params* options) { return !options || options->row_line_end; }

// Writes the header only while the caller's flag is set, then clears that flag and the options'
// flag so later calls skip it.
void write_header_once(bool& header_pending, std::ostream& os, cmd_params* options, const std::string& header)
{
    if (!header_pending) return;
    header_pending = false;
    os << header << '\n';
    if (options) options->header_pending = 0;
}

// One CSV line of a row; the texts that fall back to the record's own are resolved by the caller.
struct l2t_line {
    const l2t_record& r;
    std::string buf;

    explicit l2t_line(const l2t_record& record) : r(record) {}

    // Cells pass through cell_text with the record's separator settings. text adds no separator,
    // so it suits the last column.
    void text(const std::string& t) { buf += cell_text(t, r.separator_char, r.replacement_char, true, r.options); }
    void column(const std::string& t)
    {
        text(t);
        buf += r.separator;
    }
    void date_time(const nv::time& t)
    {
        std::string date, clock;
        format_date_time_spec(date, clock, t, r.spec);
        // A blank goes before the combined date/time cell when paired and before the time cell
        // otherwise, unless no_whitespace is set.
        const bool blank = r.blank_before_time && !r.no_whitespace;
        if (r.pair_date_time) {
            if (blank) buf += ' ';
            buf += date + " " + clock + r.separator;
        } else {
            buf += date + r.separator;
            if (blank) buf += ' ';
            buf += clock + r.separator;
        }
    }
    void number(u64 v, u32 hex_digits)
    {
        // The hex form is padded to at least hex_digits digits.
        buf += r.base16 ? hex_text(v, hex_digits) : decimal(v);
        buf += r.separator;
    }
    // The file-system columns and the header bytes of the extended form.
    void extended_columns()
    {
        // Starts with a separator because the extra column before it is written without one.
        buf += r.separator;
        number(r.ref_count, 4);
        column(r.extension);
        number(r.size_data, 6);
        number(r.inode_seqnum, 4);
        number(r.parent_inode, 8);
        number(r.parent_seqnum, 4);
        column(r.clusters);
        std::string bytes;
        // Header bytes appear as space-joined hex with a trailing space, and only when the join
        // succeeds.
        if (vector_to_hex_join(bytes, r.header_bytes, " ", false)) buf += bytes + " ";
    }
    void finish(std::ostream& os)
    {
        // buf is cleared after each line so one l2t_line serves every row.
        if (line_end_wanted(r.options)) buf += '\n';
        os << buf;
        buf.clear();
    }
};

// The row's own text when non-empty, else the record's.
const std::string& first_set(const std::string& a, const std::string& b) { return a.empty() ? b : a; }

// lower = 0 turns the window off; bounds are inclusive.
bool in_window(const l2t_record& r, u64 value) { return r.lower == 0 || (r.lower <= value && value <= r.upper); }

}  // namespace

void body_record::clear()
{
    md5.clear();
    name.clear();
    inode = 0;
    mode.clear();
    uid = gid = size = 0;
    macb.clear();
    // Body lines write the stored values in decimal, so the times are expected as Unix seconds.
    macb.kind = nv::TK_UNIX;
    timezone = "UTC";
    extra_value = 0;
    options = nullptr;
}

l2t_record::l2t_record()
{
    // Year bounds are set before clear(), which compiles the date-time spec from the default
    // patterns.
    spec.year_min = 1900;
    spec.year_max = 2600;
    clear();
}

void l2t_record::clear()
{
    macb.clear();
    timezone = "UTC";
    source.clear();
    sourcetype.clear();
    type.clear();
    user.clear();
    host.clear();
    short_text.clear();
    desc.clear();
    version = 2;
    filename.clear();
    inode.clear();
    notes.clear();
    format = "-csvl2t";
    extra.clear();
    date_pattern = "yyyy-mm-dd";
    time_pattern = "hh:mm:ss.xxx";
    compile_datetime_format(spec, date_pattern, time_pattern, false);
    separator = ",";
    separator_char = ',';
    replacement_char = ' ';
    lower_case_macb = blank_before_time = no_whitespace = base16 = no_size_columns = clusters_label =
        header_info_column = extracted_path_column = pair_date_time = reserved_option = 0;
    md5_column = sha1_column = sha1_column_2 = 0;
    md5_text.clear();
    sha1_text.clear();
    sha1_text_2.clear();
    extended = 0;
    ref_count = 0;
    extension.clear();
    size_data = 0;
    inode_seqnum = 0;
    parent_inode = 0;
    parent_seqnum = 0;
    clusters.clear();
    header_bytes.clear();
    header_as_strings = 0;
    extracted_path.clear();
    lower = upper = 0;
    options_aux = nullptr;
    options = nullptr;
}

void l2t_record::set_from_options(cmd_params* params)
{
    // A null pointer leaves the record unchanged.
    if (!params) return;
    options = params;
    base16 = params->hex_numbers;
    sourcetype = params->source_label;
    format = params->format_name + " (norvane)";
    date_pattern = params->date_format;
    time_pattern = params->time_format;
    spec = params->datetime_spec;
    no_whitespace = params->no_whitespace;
    // blank_before_time is the inverse of no_whitespace.
    blank_before_time = params->no_whitespace ? 0 : 1;
    user = params->user_name;
    host = params->host_name;
    separator = params->separator;
    separator_char = static_cast<char>(params->sep_collision_char);
    replacement_char = static_cast<char>(params->sep_replacement_char);
    pair_date_time = params->pair_datetime;
    options_aux = params->aux_pointer;
}

// Uses base16 as it stands when called, so set_from_options must come first for hex inodes.
void l2t_record::set_inode(u64 value) { inode = base16 ? hex_text(value, 8) : decimal(value); }

void l2t_record::set_mft_fields(u32 refs, u64 parent, u32 parent_seq, u32 inode_seq, u64 data_size, const char* ext,
                                const char* cluster_text)
{
    extended = 1;
    ref_count = refs;
    parent_inode = parent;
    parent_seqnum = parent_seq;
    // A parent equal to MFT_ROOT_MARKER is written as entry 5 with sequence 0.
    if (parent == MFT_ROOT_MARKER) {
        parent_inode = 5;
        parent_seqnum = 0;
    }
    inode_seqnum = inode_seq;
    size_data = data_size;
    if (ext) extension = ext;
    if (cluster_text) clusters = cluster_text;
}

void output_body_header(std::ostream& os)
{
    os << "md5|name|inode|mode as string|uid|gid|size|access time|modify time|mft time|create time";
}

i32 write_body_line(bool& header_pending, std::ostream& os, body_record& r)
{
    if (header_pending) {
        std::ostringstream header;
        output_body_header(header);
        write_header_once(header_pending, os, r.options, header.str());
    }
    // Edits the record's own name, so a pipe in it stays replaced after the call.
    replace_char(r.name, '|', ';', false);
    auto cell = [](const std::string& t) { return cell_text(t, '|', ';', false, nullptr); };
    // An empty hash is written as "0".
    std::string line = cell(r.md5.empty() ? std::string("0") : r.md5);
    // Times go in a, m, c, b order to match the header's access, modify, mft and create columns.
    line += "|" + cell(r.name) + "|" + decimal(r.inode) + "|" + cell(r.mode) + "|" + decimal(r.uid) + "|" +
            decimal(r.gid) + "|" + decimal(r.size) + "|" + decimal(r.macb.a) + "|" + decimal(r.macb.m) + "|" +
            decimal(r.macb.c) + "|" + decimal(r.macb.b);
    if (line_end_wanted(r.options)) line += '\n';
    os << line;
    return 1;
}

// Column order must match write_l2t_line: one date/time cell when paired and two otherwise, then
// fifteen named columns ending in extra. The extended form adds seven file-system columns and
// header info.
void output_l2t_header(std::ostream& os, const std::string& sep, bool extended, bool paired)
{
    os << (paired ? "date/time" + sep : "date" + sep + "time" + sep);
    for (const char* name : {"timezone", "MACB", "source", "sourcetype", "type", "user", "host", "short", "desc",
                             "version", "filename", "inode", "notes", "format"})
        os << name << sep;
    os << "extra";
    if (!extended) return;
    os << sep;
    for (const char* name : {"ref count", "extension", "size data", "inode seqnum", "parent inode", "parent seqnum",
                             "clusters"})
        os << name << sep;
    os << "header info";
}

namespace {

void write_l2t_header_once(bool& header_pending, std::ostream& os, l2t_record& r)
{
    if (!header_pending) return;
    std::ostringstream header;
    // The header follows the record's extended and paired settings as they stand at the first
    // write.
    output_l2t_header(header, r.separator, r.extended, r.pair_date_time);
    write_header_once(header_pending, os, r.options, header.str());
}

}  // namespace

namespace {

// The columns of one row, in order, once the record's texts have been edited for it.
void write_l2t_line(l2t_line& line, std::ostream& os, l2t_record& r, macb_output& row, const std::string& type,
                    const std::string& extra)
{
    line.date_time(row.time);
    line.column(r.timezone);
    // Lower-casing edits the row's macb in place.
    if (r.lower_case_macb) string_to_lower(row.macb);
    line.column(row.macb);
    line.column(first_set(row.source, r.source));
    line.column(r.sourcetype);
    line.column(type);
    line.column(first_set(row.user, r.user));
    line.column(r.host);
    line.column(r.short_text);
    line.column(r.desc);
    // The version number bypasses cell_text, so it is never quoted or escaped.
    line.buf += decimal(r.version) + r.separator;
    line.column(first_set(row.filename, r.filename));
    line.column(r.inode);
    line.column(r.notes);
    line.column(r.format);
    line.text(extra);
    if (r.extended) line.extended_columns();
    line.finish(os);
}

void replace_separator(const l2t_record& r, std::initializer_list<std::string*> texts)
{
    // Edits the record's texts in place; nothing changes unless both characters are set.
    if (!r.separator_char || !r.replacement_char) return;
    for (std::string* t : texts) replace_char(*t, r.separator_char, r.replacement_char, false);
}

}  // namespace

i32 write_l2t_rows(bool& header_pending, std::ostream& os, l2t_record& r)
{
    write_l2t_header_once(header_pending, os, r);
    macb_rows rows;
    // Rows are built from the record's MACB times in their own kind. Further times are marked
    // used, so building again from the same input adds no rows for them.
    macb_build_output(rows, r.macb, r.macb.kind);
    l2t_line line(r);
    for (auto& entry : rows) {
        macb_output& row = entry.second;
        // Rows with an invalid time or outside the window are skipped.
        if (!row.time.valid || !in_window(r, row.value)) continue;
        // These edits act on the record itself and are repeated for each row written.
        replace_separator(r, {&r.short_text, &r.desc, &r.filename, &r.notes, &r.extra});
        for (std::string* t : {&r.desc, &r.notes, &r.extra}) mark_line_breaks(*t);
        // The type column takes the record's type, else the row's annotation; extra is always the
        // record's.
        write_l2t_line(line, os, r, row, first_set(r.type, row.text), r.extra);
    }
    return 1;
}

i32 write_l2t_prebuilt_rows(bool& header_pending, std::ostream& os, l2t_prebuilt_record& r)
{
    write_l2t_header_once(header_pending, os, r);
    l2t_line line(r);
    for (auto& entry : r.rows) {
        macb_output& row = entry.second;
        // Only rows with enabled set are written.
        if (!row.enabled || !in_window(r, row.value)) continue;
        std::string type = first_set(r.type, row.text);
        // With neither type nor annotation and exactly four labels, the non-empty labels are
        // joined: {"Created", "", "", "Last Access"} gives "Created; Last Access".
        if (type.empty() && row.labels.size() == 4) {
            for (const std::string& label : row.labels) {
                if (label.empty()) continue;
                if (!type.empty()) type += "; ";
                type += label;
            }
        }
        // The row's annotation and file name are edited in place along with the record's texts.
        replace_separator(r, {&r.short_text, &r.desc, &r.filename, &r.notes, &row.text, &row.filename});
        // The row's extra text wins over the record's when non-empty.
        write_l2t_line(line, os, r, row, type, first_set(row.extra, r.extra));
    }
    return 1;
}
