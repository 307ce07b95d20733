// MACB letter contexts: letters per source and instant, names, and the MFT-style timeline rows through the row writer.
#include "timeline/macb_context.h"

#include "common/option_lookup.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const u64 T1 = 133563204000000000ULL;  // 2024-03-31 01:00:00 UTC
// T2 and T3 are one and two seconds after T1: FILETIME counts 100-nanosecond units, 10,000,000 to
// a second.
const u64 T2 = T1 + 10000000ULL;
const u64 T3 = T1 + 20000000ULL;

// Renders the letter groups with the line-end flag off so results compare as plain strings; with83
// and with_fn select whether the fn8.3 and fn groups are written.
std::string letters(const macb_context& c, bool with83 = true, bool with_fn = true)
{
    std::ostringstream os;
    write_macb_letters(c, os, false, with83, with_fn);
    return os.str();
}

TEST(MacbContext, LettersPerSourceAndInstant)
{
    macb_context_map map;
    // Each time becomes its own instant: T1 carries m and a, T2 c, T3 b, each with its letter in
    // MACB position and dots elsewhere.
    add_macb_context_times(map, MACB_SI, T1, T1, T2, T3, L"report.docx", false);
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[T1].si_letters, "ma..");
    EXPECT_EQ(map[T2].si_letters, "..c.");
    EXPECT_EQ(map[T3].si_letters, "...b");
    EXPECT_EQ(letters(map[T1]), "si:[ma..]");

    // The file-name sources merge into these instants; the 8.3 call passes 0 for a, c and b, and
    // the size staying 3 shows those zeros add no instant.
    add_macb_context_times(map, MACB_FNAME, T1, T1, T2, T3, L"report.docx", false);
    add_macb_context_times(map, MACB_FNAME83, T1, 0, 0, 0, L"REPORT~1.DOC", true);
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(letters(map[T1]), "si:[ma..]; fn:[ma..]; fn8.3[m...]");
    EXPECT_EQ(letters(map[T1], false, true), "si:[ma..]; fn:[ma..]");
    EXPECT_EQ(letters(map[T1], true, false), "si:[ma..]; fn8.3[m...]");
    EXPECT_EQ(map[T1].long_names.count("report.docx"), 1u);
    EXPECT_EQ(map[T1].short_names.count("REPORT~1.DOC"), 1u);

    macb_context c;
    // These marks alone are expected to write no group, while a single mark_fname83_c does, ending
    // in a newline when the line-end flag is set.
    c.mark_m(4);
    c.mark_b(0);
    EXPECT_EQ(letters(c), "");
    c.mark_fname83_c();
    std::ostringstream os;
    write_macb_letters(c, os, true, true, true);
    EXPECT_EQ(os.str(), "fn8.3[..c.]\n");
    c.clear();
    EXPECT_EQ(c.fname83_set, 0);
    EXPECT_EQ(c.fname83_letters, "....");
}

// Options and record as the MFT row writer is tested with: comma-separated CSV and a date/time
// format compiled as two columns or one; set_from_options runs after the options are set so the
// record sees them.
struct mft_setup {
    cmd_params options;
    l2t_record record;
    mft_setup(bool paired)
    {
        set_csv_separator(options, ",", false);
        options.no_whitespace = 1;
        options.time_column_blank = 0;
        options.csv_output = 1;
        options.pair_datetime = paired ? 1 : 0;
        compile_datetime_format(options.datetime_spec, options.date_format, options.time_format, paired);
        record.set_from_options(&options);
        record.inode = "42";
        record.inode_seqnum = 3;
        record.notes = "File";
        record.extension = "docx";
        record.ref_count = 1;
        record.size_data = 0x200;
        record.desc = "$DATA";
        record.extra = "other";
        record.clusters = "12-13";
        record.set_mft_fields(1, 0xFFFFFFFFFFFFULL, 9, 3, 0x200, nullptr, nullptr);
    }
};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);) out.push_back(line);
    return out;
}

TEST(MftTimeline, RowsPerNameAndInstant)
{
    mft_setup s(false);
    macb_context_map map;
    // SI puts m on T1 and a, c and b together on T2; the 8.3 name adds m on T1 only.
    add_macb_context_times(map, MACB_SI, T1, T2, T2, T2, L"report.docx", false);
    add_macb_context_times(map, MACB_FNAME83, T1, 0, 0, 0, L"REPORT~1.DOC", true);
    // Path and stream are set on T1 alone, so T1's long name carries the stream after a colon and
    // the T2 row has an empty path.
    map[T1].path = "/Users/x";
    map[T1].stream = "Zone.Identifier";
    bool pending = true;
    std::ostringstream os;
    EXPECT_EQ(write_mft_timeline_rows(pending, os, map, s.record), 1);
    EXPECT_FALSE(pending);
    const std::vector<std::string> lines = lines_of(os.str());
    // Header, then T1's long-name and 8.3 rows, then one T2 row: one row per name and instant,
    // instants ascending.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "mft entry,mft seqnum,parent mft,par seqnum,type,ext,ref,size data,date,time-utc,MACB,"
                        "data type,other info,name,path,various data types");
    // The parent is the root record 5 with sequence 0.
    EXPECT_EQ(lines[1], "42,3,0x00000005,0,File,docx,1,0x00000200,2024-03-31,01:00:00.000,si:[m...],$DATA,other,"
                        "report.docx:Zone.Identifier,/Users/x,12-13");
    // The 8.3 row marks its type and carries the fn8.3 group beside si; the long-name rows show si
    // only, as no long fn source was added.
    EXPECT_EQ(lines[2], "42,3,0x00000005,0,File (FN 8.3),docx,1,0x00000200,2024-03-31,01:00:00.000,"
                        "si:[m...]; fn8.3[m...],$DATA,other,REPORT~1.DOC,/Users/x,12-13");
    EXPECT_EQ(lines[3], "42,3,0x00000005,0,File,docx,1,0x00000200,2024-03-31,01:00:01.000,si:[.acb],$DATA,other,"
                        "report.docx,,12-13");

    // A window on the instants; an instant without names writes nothing.
    s.record.lower = T2;
    // Bounds T2 and T3 drop T1, and the T3 context added next holds no names, so the T2 row is all
    // that remains.
    s.record.upper = T3;
    map[T3] = macb_context();
    std::ostringstream windowed;
    write_mft_timeline_rows(pending, windowed, map, s.record);
    ASSERT_EQ(lines_of(windowed.str()).size(), 1u);
    EXPECT_EQ(lines_of(windowed.str())[0], lines[3]);
}

TEST(MftTimeline, HeaderForms)
{
    // Paired date and time share one column and no_size_columns drops size data, while MD5 and
    // header-info columns are appended, giving 15 cells.
    mft_setup s(true);
    s.record.no_size_columns = 1;
    s.record.md5_column = 1;
    s.record.header_info_column = 1;
    s.record.header_bytes = {'M', 'Z', 0, 'T', 'h', 'i', 's', ' ', 'p', 0};
    s.record.header_as_strings = 1;
    s.record.md5_text = "d41d8cd98f00b204e9800998ecf8427e";
    macb_context_map map;
    add_macb_context_times(map, MACB_SI, T1, T1, T1, T1, L"a,b", false);
    bool pending = true;
    std::ostringstream os;
    write_mft_timeline_rows(pending, os, map, s.record);
    const std::vector<std::string> lines = lines_of(os.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "mft entry,mft seqnum,parent mft,par seqnum,type,ext,ref,date/time-utc,MACB,other info,"
                        "MD5 hash,name,path,various data types,header info");
    EXPECT_EQ(s.options.header_cells.size(), 15u);
    const std::string& row = lines[1];
    EXPECT_NE(row.find(",2024-03-31 01:00:00.000,si:[macb],other,d41d8cd98f00b204e9800998ecf8427e,"), std::string::npos)
        << row;
    EXPECT_NE(row.find("This p"), std::string::npos) << row;
    // The separator inside a name is replaced, as in every delimited report cell.
    EXPECT_NE(row.find(",a b,"), std::string::npos) << row;
    // Fourteen commas for fifteen cells show the comma in the name added no column.
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 14);
}

}  // namespace
