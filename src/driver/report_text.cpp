// Text report: the label list, the per-file row of labelled values and the free-form blocks.
#include "driver/report_text.h"

#include "base/le_reader.h"
#include "common/output_row.h"
#include "common/row_writer.h"
#include "driver/metadata.h"
#include "driver/rating.h"
#include "driver/report_delimited.h"
#include "driver/user_params.h"
#include "nv/nv_hex_view.h"
#include "nv/nv_path.h"
#include "nv/nv_time.h"
#include "nv/nv_string_lines.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <vector>

// Falls back to <unk> when windows_version_name gives no name.
std::string get_os_version_name(u32 major, u32 minor)
{
    std::string name;
    windows_version_name(name, 2, major, minor, true);
    return name.empty() ? std::string("<unk>") : name;
}

namespace report {

// Offsets within the optional header: code, initialized and uninitialized data sizes at 4, 8 and
// 12, OS version at 40 and 42, image version at 44 and 46, subsystem version at 48 and 50,
// checksum at 64; the image base comes from image_base() because its width differs by format.
header_numbers read_header_numbers(const metadata& r)
{
    bin::le_reader h(r.optional_header, sizeof r.optional_header);
    header_numbers n;
    n.linker_major = h.u8_or(2);
    n.linker_minor = h.u8_or(3);
    n.code_size = h.u32_or(4);
    n.init_data_size = h.u32_or(8);
    n.uninit_data_size = h.u32_or(12);
    n.os_major = h.u16_or(40);
    n.os_minor = h.u16_or(42);
    n.image_major = h.u16_or(44);
    n.image_minor = h.u16_or(46);
    n.subsys_major = h.u16_or(48);
    n.subsys_minor = h.u16_or(50);
    n.checksum = h.u32_or(64);
    n.image_base = r.image_base();
    return n;
}

std::string image_kind_text(const metadata& r)
{
    // native wins over the DLL and .net tests; otherwise six texts, e.g. a .net resource-only DLL
    // gives ".net rsrc dll".
    if (r.native) return "native";
    if (r.is_dll) {
        if (r.resource_only_dll) return r.is_clr ? ".net rsrc dll" : "rsrc dll";
        return r.is_clr ? ".net dll" : "dll";
    }
    return r.is_clr ? ".net exe" : "exe";
}

// Major and minor in decimal: 14 and 29 give "14.29".
std::string version_text(u32 major, u32 minor) { return std::to_string(major) + "." + std::to_string(minor); }

std::string min_os_text(const header_numbers& n)
{
    // The version then the name in brackets, e.g. "6.1 [<unk>]" when no name is known.
    return version_text(n.os_major, n.os_minor) + " [" + get_os_version_name(n.os_major, n.os_minor) + "]";
}

bool signature_name(u64 match, const user_params& params, std::string& name)
{
    // name is cleared first, so it is empty whenever the result is false.
    name.clear();
    // The high 32 bits select the pattern list and the low 32 bits index it: 0x0000000300000005 is
    // entry 5 of the list for tag 3.
    const u32 tag = static_cast<u32>(match >> 32);
    const u64 index = match & 0xFFFFFFFFu;
    const std::vector<extended_pattern>* set = nullptr;
    switch (tag) {
    case peid_tag_header: set = &params.peid_unmarked; break;
    case peid_tag_entry_point: set = &params.peid_ep_only; break;
    case peid_tag_section_anywhere:
    // Both anywhere tags share one list.
    case peid_tag_full_anywhere: set = &params.peid_not_ep_only; break;
    default: return false;
    }
    // An index past the list's end gives false.
    if (index >= set->size()) return false;
    name = (*set)[static_cast<size_t>(index)].name;
    return true;
}

}  // namespace report

namespace {

// Column ids; text_columns decides the run's order and fill_row picks values by id.
enum text_column {
    TC_SEPARATOR, TC_FILE, TC_COMPANY, TC_COMPILED, TC_CREATED, TC_ACCESSED, TC_MODIFIED, TC_SIZE, TC_PE_TYPE,
    TC_LINKER, TC_CODE, TC_INIT, TC_UNINIT, TC_IMAGE_VER, TC_SUBSYS_VER, TC_MIN_OS, TC_IMAGE_BASE, TC_ENTRY,
    TC_MD5, TC_SHA1, TC_APPID, TC_MSG_TABLE, TC_EVT_TEMPLATE, TC_SIGNATURE, TC_CHECKSUM, TC_VERSION_BLOCK,
    TC_SYMBOL, TC_RATING, TC_NOTES_BLOCK, TC_PEID_BLOCK, TC_ENTRY_DUMP_BLOCK, TC_MSG_BLOCK, TC_STRRES_BLOCK,
    TC_WEVT_BLOCK, TC_WEVT_STATS_BLOCK
};

struct text_column_def {
    text_column id;
    const char* label;  // null for a block
};

// Labelled rows every run has, right after the record separator.
const text_column_def fixed_head[] = {
    {TC_FILE, "File selected"},         {TC_COMPANY, "Company name"},    {TC_COMPILED, "Compile date [UTC]"},
    {TC_CREATED, "Create date [UTC]"},  {TC_ACCESSED, "Access date [UTC]"}, {TC_MODIFIED, "Modify date [UTC]"},
    {TC_SIZE, "File size"},             {TC_PE_TYPE, "PE type"},         {TC_LINKER, "Linker version"},
    {TC_CODE, "Code size"},             {TC_INIT, "Init data size"},     {TC_UNINIT, "UnInit data size"},
    {TC_IMAGE_VER, "Image version"},    {TC_SUBSYS_VER, "Subsys version"}, {TC_MIN_OS, "Min OS version"},
    {TC_IMAGE_BASE, "Imagebase"},       {TC_ENTRY, "Entrypoint VA"},
};

// record_rule is the separator row's label; block_rule opens each dump block.
const char* const record_rule = "------------------------------";
const char* const block_rule = "---------------------- ";

// The columns of the run, from the options; the label list and every row follow it.
std::vector<text_column_def> text_columns(const user_params& p)
{
    std::vector<text_column_def> cols;
    cols.push_back({TC_SEPARATOR, record_rule});
    cols.insert(cols.end(), std::begin(fixed_head), std::end(fixed_head));
    if (p.md5) cols.push_back({TC_MD5, "MD5"});
    if (p.sha1) cols.push_back({TC_SHA1, "SHA1"});
    if (p.appid) cols.push_back({TC_APPID, "Computed AppID"});
    cols.push_back({TC_MSG_TABLE, "Message Table"});
    cols.push_back({TC_EVT_TEMPLATE, "Eventlog Template"});
    cols.push_back({TC_SIGNATURE, "Digital signature"});
    cols.push_back({TC_CHECKSUM, "Checksum"});
    // Blocks have no label; the version block sits between Checksum and Symbol file.
    cols.push_back({TC_VERSION_BLOCK, nullptr});
    cols.push_back({TC_SYMBOL, "Symbol file"});
    if (p.anomalies) {
        cols.push_back({TC_RATING, "Overall Rating"});
        cols.push_back({TC_NOTES_BLOCK, nullptr});
    }
    cols.push_back({TC_PEID_BLOCK, nullptr});
    if (p.dump_entrypt) cols.push_back({TC_ENTRY_DUMP_BLOCK, nullptr});
    if (p.msg_table) cols.push_back({TC_MSG_BLOCK, nullptr});
    if (p.string_resource) cols.push_back({TC_STRRES_BLOCK, nullptr});
    if (p.wevt_temp) cols.push_back({TC_WEVT_BLOCK, nullptr});
    if (p.wevt_stats) cols.push_back({TC_WEVT_STATS_BLOCK, nullptr});
    return cols;
}

void build_label_list(user_params& p, const std::vector<text_column_def>& cols)
{
    p.header_cells.clear();
    for (const text_column_def& c : cols) {
        // Separator and block cells are typed so label_width skips them; blocks get an empty
        // label.
        if (c.id == TC_SEPARATOR) p.header_cells.emplace_back(c.label, 0, CELL_RECORD_SEPARATOR, 0);
        else if (c.label) p.header_cells.emplace_back(c.label, 0);
        else p.header_cells.emplace_back(std::string(), 0, CELL_RAW_TEXT, 0);
    }
}

// The label width L: the longest label plus one. The writer adds a colon to each label once the
// list is prepared, so a trailing colon is not counted.
size_t label_width(const cmd_params& p)
{
    // With the present labels the longest is Compile date [UTC], 18 characters, so L is 19.
    size_t longest = 0;
    for (const nv_variant_lite& h : p.header_cells) {
        if (h.type == CELL_RECORD_SEPARATOR || h.type == CELL_RAW_TEXT) continue;
        size_t n = h.text.size();
        if (n && h.text[n - 1] == ':') --n;
        if (n > longest) longest = n;
    }
    return longest + 1;
}

std::string padded(const std::string& text, size_t width)
{
    // Pads with blanks to width and never cuts: a 25-character label stays 25.
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

std::string hex_decimal(u64 value, int digits)
{
    char text[64];
    // Hex to at least `digits` places, then decimal: 0x1000 with 8 digits gives 0x00001000 [4096].
    std::snprintf(text, sizeof text, "0x%0*" PRIx64 " [%" PRIu64 "]", digits, value, value);
    return text;
}

std::string pe_type_text(const metadata& r)
{
    if (r.is_dos) return "DOS 16 bit exe";
    if (r.is_ne) return "DOS NE exe";
    std::string text;
    if (r.is64) {
        text = "64 bit";
        // Machine 0xAA64 adds (ARM) only for 64-bit images: 64 bit (ARM) - dll, or 32 bit - exe.
        if (r.file_header.Machine == 0xAA64) text += " (ARM)";
        text += " - ";
    } else {
        text = "32 bit - ";
    }
    return text + report::image_kind_text(r);
}

std::string compile_date_text(const metadata& r, const cmd_params& p)
{
    // 16-bit images have no compile stamp; a PE stamp of 0 leaves the cell empty.
    if (r.is_dos || r.is_ne) return "<not available>";
    const u32 stamp = r.file_header.TimeDateStamp;
    if (stamp == 0) return std::string();
    std::string date, time_text;
    // Date and time are formatted by report_datetime_spec and joined with one blank.
    format_date_time_spec(date, time_text, nv::time(stamp), report_datetime_spec(p, true));
    return date + " " + time_text;
}

std::string version_block(const metadata& r, size_t L)
{
    std::ostringstream out;
    if (r.version_strings.empty()) {
        // Labels are padded to L so the version rows line up with the labelled rows: with L = 19,
        // "CompanyName:" gets seven blanks before the separating one.
        out << padded("Version info:", L) << " n/a\n";
        return out.str();
    }
    for (const auto& kv : r.version_strings)
        out << padded(escaped_control_chars(kv.first) + ":", L) << " " << escaped_control_chars(kv.second) << "\n";
    return out.str();
}

std::string signature_block(const metadata& r, const user_params& p)
{
    std::ostringstream out;
    if (r.signature_matches.empty()) {
        // Without matches a note appears only when the signature option is on; otherwise the block
        // is empty.
        if (p.peid) out << "Note:  PEiD signature not found\n";
        return out.str();
    }
    for (const auto& m : r.signature_matches) {
        out << "Note:  PEiD ";
        char offset[48];
        // Offsets in 8-digit hex when hex numbers are asked for, decimal otherwise; unresolved
        // names print as unk signature.
        if (p.hex_numbers) std::snprintf(offset, sizeof offset, "[offset: 0x%08" PRIx64 "] ", m.first);
        else std::snprintf(offset, sizeof offset, "[offset: %" PRIu64 "] ", m.first);
        out << offset;
        std::string name;
        out << (report::signature_name(m.second, p, name) ? escaped_control_chars(name) : std::string("unk signature"))
            << "\n";
    }
    return out.str();
}

std::string dump_block(const char* title, const std::string& text)
{
    // Empty text gives no block at all, not even the rule and title.
    if (text.empty()) return std::string();
    return std::string(block_rule) + "\n\n" + title + "\n" + text + "\n";
}

std::string entry_dump_block(const metadata& r)
{
    // No entry bytes, no block.
    if (r.entry_bytes.empty()) return std::string();
    std::ostringstream dump;
    hex_dump(r.entry_bytes, dump, 0, r.entry_file_offset);
    return dump_block("Dump of bytes at entry point", dump.str());
}

std::string string_resource_block(const metadata& r, user_params& p)
{
    if (r.string_resources.empty()) return std::string();
    std::ostringstream out;
    out << block_rule << "\n\nString Resources follow:\n";
    // One first flag is passed by reference to every resource's output_ascii.
    bool first = true;
    for (const auto& s : r.string_resources) s.second.output_ascii(out, p, first);
    return out.str();
}

void fill_row(output_row& row, const std::vector<text_column_def>& cols, metadata& r, user_params& p,
              const std::string& notes, size_t L)
{
    const bool pe = !r.is_dos && !r.is_ne;
    const report::header_numbers n = report::read_header_numbers(r);
    const std::string unk = "<unk>";
    // col is the row position, kept apart from the column-list index: each setter's return moves
    // col on by that many cells.
    i32 col = 0;
    for (const text_column_def& c : cols) {
        // Stops once col reaches the row's width, even if columns remain.
        if (col >= row.num_cols) break;
        i32 step = 1;
        switch (c.id) {
        // The separator row carries an empty value under its rule label.
        case TC_SEPARATOR: step = row.set_string(col, std::string(), CELL_TEXT, 0); break;
        case TC_FILE: step = row.set_string(col, r.path, CELL_TEXT, 0); break;
        case TC_COMPANY:
            step = row.set_string(col, r.company_name.empty() ? "<not listed>" : r.company_name, CELL_TEXT, 0);
            break;
        case TC_COMPILED: step = row.set_string(col, compile_date_text(r, p), CELL_TEXT, 0); break;
        case TC_CREATED: step = row.set_value(col, r.create_time, CELL_FILETIME, 0); break;
        case TC_ACCESSED: step = row.set_value(col, r.access_time, CELL_FILETIME, 0); break;
        case TC_MODIFIED: step = row.set_value(col, r.modify_time, CELL_FILETIME, 0); break;
        case TC_SIZE: step = row.set_value(col, r.file_size, CELL_U64, CF_HEX_AND_DECIMAL); break;
        case TC_PE_TYPE: step = row.set_string(col, pe_type_text(r), CELL_TEXT, 0); break;
        case TC_LINKER:
            step = row.set_string(col, pe ? report::version_text(n.linker_major, n.linker_minor) : unk, CELL_TEXT, 0);
            break;
        case TC_CODE:
        case TC_INIT:
        case TC_UNINIT: {
            // One case serves the three size columns, choosing the value by id.
            const u32 v = c.id == TC_CODE ? n.code_size : c.id == TC_INIT ? n.init_data_size : n.uninit_data_size;
            step = pe ? row.set_value(col, v, CELL_U32, CF_HEX_AND_DECIMAL) : row.set_string(col, unk, CELL_TEXT, 0);
            break;
        }
        case TC_IMAGE_VER:
            step = row.set_string(col, pe ? report::version_text(n.image_major, n.image_minor) : unk, CELL_TEXT, 0);
            break;
        case TC_SUBSYS_VER:
            step = row.set_string(col, pe ? report::version_text(n.subsys_major, n.subsys_minor) : unk, CELL_TEXT, 0);
            break;
        case TC_MIN_OS: step = row.set_string(col, pe ? report::min_os_text(n) : unk, CELL_TEXT, 0); break;
        case TC_IMAGE_BASE:
            // 16 hex digits for a 64-bit image base, 8 otherwise.
            step = row.set_string(col, pe ? hex_decimal(n.image_base, r.is64 ? 16 : 8) : unk, CELL_TEXT, 0);
            break;
        case TC_ENTRY:
            step = row.set_string(col,
                                  pe ? hex_decimal(r.entry_rva, 8) + " - FileAddr: " + hex_decimal(r.entry_file_offset, 8)
                                     : unk,
                                  CELL_TEXT, 0);
            break;
        case TC_MD5: step = row.set_string(col, r.md5, CELL_TEXT, 0); break;
        case TC_SHA1: step = row.set_string(col, r.sha1, CELL_TEXT, 0); break;
        case TC_APPID:
            // AppID values, then their labels in brackets.
            step = row.set_string(col, r.appid_values + " [" + r.appid_labels + "]", CELL_TEXT, 0);
            break;
        case TC_MSG_TABLE:
            // Only presence is reported here; the table text goes in its own block.
            step = row.set_string(col, r.message_tables.empty() ? "n/a" : "exists", CELL_TEXT, 0);
            break;
        case TC_EVT_TEMPLATE:
            step = row.set_string(col, r.event_templates.empty() ? "n/a" : "exists", CELL_TEXT, 0);
            break;
        case TC_SIGNATURE:
            step = row.set_string(col, r.has_certificate ? "Embedded into PE" : "n/a", CELL_TEXT, 0);
            break;
        case TC_CHECKSUM: {
            const char* text = "None";
            // Validated or Mismatch compare the stored and computed checksums; None for 16-bit
            // images and for a zero optional-header checksum.
            if (pe && n.checksum != 0) text = r.stored_checksum == r.computed_checksum ? "Validated" : "Mismatch";
            step = row.set_string(col, text, CELL_TEXT, 0);
            break;
        }
        case TC_VERSION_BLOCK: step = row.set_string(col, version_block(r, L), CELL_RAW_TEXT, 0); break;
        case TC_SYMBOL:
            // Writes n/a into the record, so later uses of symbol_file see it.
            if (r.symbol_file.empty()) r.symbol_file = "n/a";
            step = row.set_string(col, r.symbol_file, CELL_TEXT, 0);
            break;
        case TC_RATING:
            step = row.set_value(col, static_cast<u32>(r.rating), CELL_U32, CF_DECIMAL_ALWAYS);
            break;
        case TC_NOTES_BLOCK: step = row.set_string(col, notes, CELL_RAW_TEXT, 0); break;
        case TC_PEID_BLOCK: step = row.set_string(col, signature_block(r, p), CELL_RAW_TEXT, 0); break;
        case TC_ENTRY_DUMP_BLOCK: step = row.set_string(col, entry_dump_block(r), CELL_RAW_TEXT, 0); break;
        case TC_MSG_BLOCK:
            step = row.set_string(col, dump_block("Message Table follows:", r.message_table_text), CELL_RAW_TEXT, 0);
            break;
        case TC_STRRES_BLOCK: step = row.set_string(col, string_resource_block(r, p), CELL_RAW_TEXT, 0); break;
        case TC_WEVT_BLOCK:
            step = row.set_string(col, dump_block("Eventlog Templates follows:", r.event_template_text),
                                  CELL_RAW_TEXT, 0);
            break;
        case TC_WEVT_STATS_BLOCK:
            // With the dump requested the scan collects no statistics, so the block repeats the dump instead.
            if (p.wevt_temp)
                step = row.set_string(col, dump_block("Eventlog Templates follows:", r.event_template_text),
                                      CELL_RAW_TEXT, 0);
            else
                step = row.set_string(col, dump_block("New Eventlog Templates follow:", p.template_stats.text),
                                      CELL_RAW_TEXT, 0);
            break;
        }
        // A step of 0 or less still moves on one cell, so the loop always advances.
        col += step > 0 ? step : 1;
    }
}

}  // namespace

int output_text_report(metadata& record, std::ostream& out, user_params& params)
{
    if (params.csv_output || params.csvl2t_output || params.bodyfile_output)
        return output_csv_report(record, out, params);

    const std::vector<text_column_def> cols = text_columns(params);
    // Rebuilt when pending or when the count differs from this run's columns, e.g. after a
    // delimited report filled header_cells with its own cells.
    if (params.header_pending || params.header_cells.size() != cols.size()) {
        build_label_list(params, cols);
        params.header_pending = 1;
    }
    // L depends only on the label list, so it is the same for every row while the list stands.
    const size_t L = label_width(params);

    output_row row(static_cast<i32>(params.header_cells.size()), false, params.quote_fields ? CF_QUOTE : 0);
    // Reset so a run without anomaly rating shows 0.
    record.rating = 0;
    std::ostringstream notes;
    if (params.anomalies) {
        // Each note gets the prefix Note: and ends in a line break, unlike the delimited report's
        // "; " joins.
        record.rating = rate_anomalies(record, notes, "Note:  ", "\n");
        // A file below min_rating returns 0 before its row is filled or written.
        if (static_cast<i64>(record.rating) < static_cast<i64>(params.min_rating)) return 0;
    }
    fill_row(row, cols, record, params, notes.str(), L);
    write_multiline_row(out, row, params);
    return 1;
}
