// MACB letter contexts: marking letters per source, grouping times by instant, and the MFT-style timeline rows.
#include "timeline/macb_context.h"

#include "common/output_row.h"
#include "common/row_writer.h"
#include "nv/nv_string_lines.h"
#include "nv/unicode.h"

#include <sstream>

namespace {

// Column numbers of the MFT-style header, kept from the last header written so that the rows
// always match the header in force.
struct mft_layout {
    // These defaults equal what layout_of gives for a record with size columns, separate date and
    // time cells, and no hash or trailing columns.
    bool known = false;
    bool size_column = true;
    i32 date = 8;
    i32 macb = 10;
    i32 data_type = 11;  // -1 when absent
    i32 other = 12;
    i32 md5 = -1, sha1 = -1, sha1_2 = -1;
    i32 name = 13;
    i32 last = -1;  // extracted path or header info; -1 when absent
};

// Shared across calls: it is set when a header is written and reused by later calls so their rows
// follow that header. Before any header it stays unknown.
mft_layout g_layout;

// Numbers the columns in header order: seven fixed cells, the size at 7, the date (two cells
// unless paired), MACB, data type, other info and optional hashes. Name, path and clusters follow
// at name, name+1 and name+2, so the trailing column is name+3. With no size column, paired, MD5
// only: date 7, MACB 8, other 9, MD5 10, name 11, last 14.
mft_layout layout_of(const l2t_record& r, bool paired)
{
    mft_layout l;
    l.known = true;
    l.size_column = !r.no_size_columns;
    i32 next = l.size_column ? 8 : 7;
    l.date = next;
    next += paired ? 1 : 2;
    l.macb = next++;
    l.data_type = l.size_column ? next++ : -1;
    l.other = next++;
    l.md5 = r.md5_column ? next++ : -1;
    l.sha1 = r.sha1_column ? next++ : -1;
    l.sha1_2 = r.sha1_column_2 ? next++ : -1;
    l.name = next;
    next += 3;
    l.last = (r.extracted_path_column || r.header_info_column) ? next : -1;
    return l;
}

// Must add cells in the same order layout_of numbers them, or rows land under the wrong headings.
void build_header_cells(cmd_params& o, const l2t_record& r, const mft_layout& l, bool paired)
{
    std::vector<nv_variant_lite>& cells = o.header_cells;
    cells.clear();
    for (auto& c : std::initializer_list<std::pair<const char*, u64>>{
             {"mft entry", 10}, {"mft seqnum", 10}, {"parent mft", 10}, {"par seqnum", 10},
             {"type", 7}, {"ext", 9}, {"ref", 3}})
        cells.emplace_back(c.first, c.second);
    if (l.size_column) cells.emplace_back("size data", 10);
    if (paired) {
        cells.emplace_back("date/time-utc", r.date_pattern.size() + r.time_pattern.size() + 1, CELL_FILETIME, 0);
    } else {
        cells.emplace_back("date", r.date_pattern.size());
        cells.emplace_back("time-utc", r.time_pattern.size(), CELL_FILETIME_TIME, 0);
    }
    cells.emplace_back("MACB", 33);
    if (l.data_type >= 0) cells.emplace_back("data type", 14);
    cells.emplace_back("other info", 14);
    if (l.md5 >= 0) cells.emplace_back("MD5 hash", 32);
    if (l.sha1 >= 0) cells.emplace_back("SHA1 hash", 40);
    if (l.sha1_2 >= 0) cells.emplace_back("SHA1 hash", 40);
    cells.emplace_back("name", 15);
    cells.emplace_back("path", 60);
    if (l.size_column && r.clusters_label)
        cells.emplace_back("clusters/relevant data", 80);
    else
        cells.emplace_back("various data types", 100);
    if (r.extracted_path_column)
        cells.emplace_back("extracted path/file", 0);
    else if (r.header_info_column)
        cells.emplace_back("header info", 0);
    if (o.no_whitespace)
        for (nv_variant_lite& c : cells) c.width = 0;
}

// Gives the letters as a string with no line end; the flags choose which file-name sources join
// the standard-information letters.
std::string letters_text(const macb_context& ctx, bool with_fname83, bool with_fname)
{
    std::ostringstream os;
    write_macb_letters(ctx, os, false, with_fname83, with_fname);
    return os.str();
}

}  // namespace

void macb_context::clear()
{
    // Names, path and stream are cleared here as well; clear_macb_flags alone keeps them.
    clear_macb_flags();
    long_names.clear();
    short_names.clear();
    path.clear();
    stream.clear();
}

void macb_context::clear_macb_flags()
{
    si_letters = fname_letters = fname83_letters = "....";
    si_set = fname_set = fname83_set = 0;
}

void macb_context::mark(u32 column, size_t position, char letter)
{
    std::string* letters = nullptr;
    u8* set = nullptr;
    // Columns other than the three sources are ignored.
    switch (column) {
    case MACB_SI: letters = &si_letters; set = &si_set; break;
    case MACB_FNAME: letters = &fname_letters; set = &fname_set; break;
    case MACB_FNAME83: letters = &fname83_letters; set = &fname83_set; break;
    default: return;
    }
    // Restores the four-slot form if the string was shortened; position is 0 to 3 as passed by
    // mark_m to mark_b.
    if (letters->size() < 4) letters->resize(4, '.');
    (*letters)[position] = letter;
    *set = 1;
}

void write_macb_letters(const macb_context& ctx, std::ostream& os, bool end_line, bool with_fname83, bool with_fname)
{
    std::string text;
    auto part = [&text](const std::string& p) {
        if (!text.empty()) text += "; ";
        text += p;
    };
    // Only sources whose set flag is 1 appear: with si and fn marked, the text reads "si:[m.c.];
    // fn:[...b]".
    if (ctx.si_set) part("si:[" + ctx.si_letters + "]");
    if (ctx.fname_set && with_fname) part("fn:[" + ctx.fname_letters + "]");
    if (ctx.fname83_set && with_fname83) part("fn8.3[" + ctx.fname83_letters + "]");
    os << text;
    // No line end is written when no source was included.
    if (end_line && !text.empty()) os << '\n';
}

void add_macb_context_times(macb_context_map& map, u32 column, u64 m, u64 a, u64 c, u64 b, const wchar_t* name,
                            bool short_name)
{
    // work carries the record's name into each instant it creates. Its letters are reset before
    // each use, so one new instant's letters never reach the next.
    macb_context work;
    std::string long_text, short_text;
    if (name) {
        std::string& text = short_name ? short_text : long_text;
        text = wide_to_utf8(name);
        (short_name ? work.short_names : work.long_names).insert(text);
    }
    // Zero times are skipped. A time equal to an earlier one finds the context that the earlier
    // pass created, so m = a gives one instant with "ma.." in the column.
    const u64 times[4] = {m, a, c, b};
    for (size_t i = 0; i < 4; ++i) {
        if (times[i] == 0) continue;
        auto found = map.find(times[i]);
        macb_context& target = found != map.end() ? found->second : work;
        if (found == map.end()) work.clear_macb_flags();
        switch (i) {
        case 0: target.mark_m(column); break;
        case 1: target.mark_a(column); break;
        case 2: target.mark_c(column); break;
        default: target.mark_b(column); break;
        }
        if (found == map.end()) {
            map.emplace(times[i], work);
        } else {
            // Both name sets receive a text even when it is empty; the row writer skips empty
            // names.
            target.long_names.insert(long_text);
            target.short_names.insert(short_text);
        }
    }
}

i32 write_mft_timeline_rows(bool& header_pending, std::ostream& os, const macb_context_map& map, l2t_record& r)
{
    cmd_params* o = r.options;
    // Clears both the caller's flag and the options' flag so the header goes out once, and fixes
    // g_layout to that header.
    if (header_pending) {
        header_pending = false;
        if (o) {
            o->header_pending = 0;
            const bool paired = o->pair_datetime != 0;
            g_layout = layout_of(r, paired);
            build_header_cells(*o, r, g_layout, paired);
            write_header_row(os, o);
        }
    }
    // Without options no header or row can be written; the result is 1 either way.
    if (!o) return 1;
    const mft_layout l = g_layout.known ? g_layout : layout_of(r, o->pair_datetime != 0);
    const bool paired = o->pair_datetime != 0;

    for (const auto& entry : map) {
        // A lower bound of 0 turns the window off; otherwise only instants within lower..upper,
        // inclusive, are written.
        if (r.lower != 0 && (entry.first < r.lower || entry.first > r.upper)) continue;
        const macb_context& ctx = entry.second;
        // base holds the record-wide cells shared by every name at this instant; each row below
        // copies it and fills the name-specific cells.
        output_row base(static_cast<i32>(o->header_cells.size()), true, o->quote_fields ? CF_QUOTE : 0);
        base.set_string(0, r.inode, CELL_TEXT, 0);
        base.set_value(1, r.inode_seqnum, CELL_U16, CF_DECIMAL_ALWAYS);
        base.set_value(2, r.parent_inode, CELL_U64, 0);
        base.set_value(3, r.parent_seqnum, CELL_U16, CF_DECIMAL_ALWAYS);
        base.set_string(4, r.notes, CELL_TEXT, 0);
        base.set_string(5, r.extension, CELL_TEXT, 0x800000);
        base.set_value(6, r.ref_count, CELL_U32, CF_DECIMAL_ALWAYS);
        if (l.size_column) base.set_value(7, r.size_data, CELL_U64, 4);
        base.set_value(l.date, entry.first, paired ? CELL_FILETIME : CELL_FILETIME_PAIR, 1);
        // All sources are written here; each per-name row overwrites this cell with the sources
        // that fit its kind of name.
        base.set_string(l.macb, letters_text(ctx, true, true), CELL_TEXT, 0x20);
        if (l.data_type >= 0) base.set_string(l.data_type, r.desc, CELL_TEXT, 0);
        base.set_string(l.other, r.extra, CELL_TEXT, 0);
        if (l.md5 >= 0) base.set_string(l.md5, r.md5_text, CELL_TEXT, 0);
        if (l.sha1 >= 0) base.set_string(l.sha1, r.sha1_text, CELL_TEXT, 0);
        if (l.sha1_2 >= 0) base.set_string(l.sha1_2, r.sha1_text_2, CELL_TEXT, 0);
        base.set_string(l.name + 2, r.clusters, CELL_TEXT, 0);
        if (l.last >= 0) {
            // An extracted path takes the trailing column ahead of the header bytes; otherwise the
            // bytes are written as strings joined by "; ".
            if (!r.extracted_path.empty()) {
                base.set_string(l.last, r.extracted_path, CELL_TEXT, 0);
            } else if (!r.header_bytes.empty()) {
                std::ostringstream strings;
                output_buffer_strings(strings, r.header_bytes.data(), static_cast<u32>(r.header_bytes.size()),
                                      r.header_as_strings != 0, 5, "; ");
                base.set_string(l.last, strings.str(), CELL_TEXT, 0);
            }
        }
        // One row per long name, with standard-information and long-name letters and the stream
        // appended. An instant with no non-empty name writes no row.
        for (const std::string& name : ctx.long_names) {
            if (name.empty()) continue;
            output_row row = base;
            row.set_string(l.macb, letters_text(ctx, false, true), CELL_TEXT, 0x20);
            row.set_string(l.name, ctx.stream.empty() ? name : name + ":" + ctx.stream, CELL_TEXT, 0);
            row.set_string(l.name + 1, ctx.path, CELL_TEXT, 0);
            write_row(os, row, o);
        }
        // Short-name rows show the 8.3 letters instead and mark the notes cell.
        for (const std::string& name : ctx.short_names) {
            if (name.empty()) continue;
            output_row row = base;
            row.set_string(l.macb, letters_text(ctx, true, false), CELL_TEXT, 0x20);
            row.set_string(4, r.notes + " (FN 8.3)", CELL_TEXT, 0);
            row.set_string(l.name, name, CELL_TEXT, 0);
            row.set_string(l.name + 1, ctx.path, CELL_TEXT, 0);
            write_row(os, row, o);
        }
    }
    return 1;
}
