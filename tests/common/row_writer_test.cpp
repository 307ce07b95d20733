// Row writer: header lines, delimited and labelled rows, and how each cell type is written.
#include "common/row_writer.h"
#include "nv/nv_time.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Settings as the common reset leaves them, with the default date and time format compiled.
struct writer_setup {
    // Parameters as default-constructed. The constructor compiles their date and time patterns
    // into datetime_spec, which time cells need when they are written.
    cmd_params p;
    writer_setup()
    {
        compile_datetime_format(p.datetime_spec, p.date_format, p.time_format, false);
    }
    // Replaces the header cells that give each column its label and width.
    void headers(std::initializer_list<nv_variant_lite> cells) { p.header_cells.assign(cells); }
    // Runs write_row into a fresh stream and returns all of it, including the header line when one
    // is pending.
    std::string write(output_row& row)
    {
        std::ostringstream out;
        write_row(out, row, p);
        return out.str();
    }
};

// The text one cell gets in a one-column delimited row with no header line pending.
std::string one_cell(writer_setup& s, const nv_variant_lite& cell)
{
    // Clearing header_pending keeps the header line out of the result. The trailing line feed is
    // dropped so that cases compare only the cell text.
    s.p.header_pending = 0;
    output_row row(1, false);
    row.cells[0] = cell;
    std::string text = s.write(row);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Builds a number cell of the given type, with the flags set after construction.
nv_variant_lite cell_of(u64 value, u16 type, u32 flags)
{
    nv_variant_lite c(value, type);
    c.flags = flags;
    return c;
}

// FT_EPOCH_1970 plus one day of ticks. The time tests expect it to print as 1970-01-02 00:00:00.
constexpr u64 jan2_1970 = nv::FT_EPOCH_1970 + 86400ULL * nv::TICKS_PER_SECOND;

}  // namespace

TEST(RowWriter, DelimitedHeaderOnceThenRows)
{
    writer_setup s;
    s.headers({nv_variant_lite("name", 0), nv_variant_lite("size", 0)});
    output_row row(2, false);
    row.set_string(0, "a.exe", CELL_TEXT, 0);
    row.set_value(1, 26, CELL_U32, 0);
    // The first write sends the header line and clears header_pending. With these settings fields
    // are joined by " | ", and U32 is shown as eight hex digits, so 26 becomes 0x0000001a.
    EXPECT_EQ(s.write(row), "name | size\na.exe | 0x0000001a\n");
    EXPECT_EQ(s.p.header_pending, 0);
    // Later writes of the same row give only the data line.
    EXPECT_EQ(s.write(row), "a.exe | 0x0000001a\n");

    // An invalid row writes nothing, but a pending header line still goes out.
    s.p.header_pending = 1;
    output_row invalid(0, false);
    EXPECT_EQ(s.write(invalid), "name | size\n");
}

TEST(RowWriter, HeaderLineWidthsCentringAndTimeBlanks)
{
    writer_setup s;
    s.headers({nv_variant_lite("ab", 6, CELL_NONE, CF_CENTRE), nv_variant_lite("time-UTC", 10, CELL_FILETIME_TIME, 0),
               nv_variant_lite("end", 0)});
    std::ostringstream out;
    // "ab" is centred in width 6 with two blanks on each side. The time label gets one leading
    // blank and is padded to its width of 10. The last column has width 0 and gets no padding.
    write_header_row(out, s.p);
    EXPECT_EQ(out.str(), "  ab   |  time-UTC   | end\n");

    // Without whitespace or the time blank, and with a comma separator, widths and centring are
    // dropped and the labels are joined as they stand.
    s.p.no_whitespace = 1;
    s.p.time_column_blank = 0;
    s.p.separator = ",";
    std::ostringstream plain;
    write_header_row(plain, s.p);
    EXPECT_EQ(plain.str(), "ab,time-UTC,end\n");

    std::ostringstream explicit_cells;
    // write_header_cells takes its own separator and two switches. With both switches true, the
    // output shows the time label's leading blank and no padding.
    write_header_cells(explicit_cells, s.p.header_cells, ";", true, true);
    EXPECT_EQ(explicit_cells.str(), "ab; time-UTC;end\n");
}

TEST(RowWriter, LabelledForm)
{
    writer_setup s;
    // The headers act as labels. The CELL_RECORD_SEPARATOR header prints its own text as a line,
    // and the unlabelled CELL_RAW_TEXT header prints the cell text as it is.
    s.headers({nv_variant_lite("-----", 0, CELL_RECORD_SEPARATOR, 0), nv_variant_lite("File selected", 0),
               nv_variant_lite("MD5", 0), nv_variant_lite("", 0, CELL_RAW_TEXT, 0)});
    output_row row(4, false);
    row.set_string(0, "", CELL_TEXT, 0);
    row.set_string(1, "a|b", CELL_TEXT, 0);
    row.set_string(2, "0123", CELL_TEXT, 0);
    row.set_string(3, "block line\n", CELL_RAW_TEXT, 0);
    std::ostringstream out;
    // Writes one "label: value" line per cell, with values aligned after the longest label plus
    // its colon and a blank ("File selected:" is 14, so 15). The header cells are changed in
    // place, and the '|' in "a|b" is kept.
    write_multiline_row(out, row, s.p);
    EXPECT_EQ(out.str(), "-----\nFile selected: a|b\nMD5:           0123\nblock line\n");
    EXPECT_EQ(s.p.header_cells[1].text, "File selected:");
    EXPECT_EQ(s.p.header_cells[1].width, 15u);
    EXPECT_EQ(s.p.header_cells[2].width, 15u);
    EXPECT_EQ(s.p.header_cells[0].text, "-----");

    // The form stays on: a later plain write_row writes labelled lines again.
    std::ostringstream again;
    write_row(again, row, s.p);
    EXPECT_EQ(again.str(), out.str());
}

TEST(RowWriter, Integers)
{
    // Each case sets hex mode, whitespace and column width, then writes one cell. U8, U16 and U32
    // pad hex to 2, 4 and 8 digits, while CELL_INT and U64 use only the digits needed. A wider
    // column fills with zeros in hex and with blanks in decimal (width 12 gives 0x000000001a).
    struct {
        u64 value;
        u16 type;
        u32 flags;
        u8 hex;
        u8 no_whitespace;
        u64 width;
        const char* text;
    } cases[] = {
        {26, CELL_U32, 0, 1, 0, 0, "0x0000001a"},
        {26, CELL_U32, 0, 0, 0, 0, "26"},
        {26, CELL_U32, CF_HEX_AND_DECIMAL, 1, 0, 0, "0x0000001a [26]"},
        {26, CELL_U32, CF_DECIMAL_ALWAYS, 1, 0, 0, "26"},
        {26, CELL_U32, CF_HEX_BARE, 1, 0, 0, "1a"},
        {5, CELL_U8, 0, 1, 0, 0, "0x05"},
        {5, CELL_U8, CF_HEX_ALWAYS, 1, 1, 0, "0x5"},
        {5, CELL_U16, 0, 1, 0, 0, "0x0005"},
        {5, CELL_INT, 0, 1, 0, 0, "0x5"},
        {0x140000000ULL, CELL_U64, 0, 1, 0, 0, "0x140000000"},
        {26, CELL_U32, 0, 1, 0, 12, "0x000000001a"},   // zero-filled to the column
        {26, CELL_U32, 0, 0, 0, 6, "    26"},          // decimal right-aligned
        {26, CELL_U32, CF_HEX_BARE, 1, 0, 6, "    1a"},
        {26, CELL_U32, 0, 0, 1, 6, "26"},              // no widths without whitespace
    };
    for (const auto& c : cases) {
        writer_setup s;
        s.p.hex_numbers = c.hex;
        s.p.no_whitespace = c.no_whitespace;
        s.headers({nv_variant_lite("n", c.width)});
        EXPECT_EQ(one_cell(s, cell_of(c.value, c.type, c.flags)), c.text) << c.text;
    }

    // A blank-when-zero cell writes the empty value and is a text cell afterwards.
    writer_setup s;
    output_row row(1, false);
    row.set_value(0, 0, CELL_U32, CF_BLANK_ZERO);
    s.p.header_pending = 0;
    // With whitespace on, the empty value is written as a single blank before the line end.
    EXPECT_EQ(s.write(row), " \n");
    EXPECT_EQ(row.cells[0].type, CELL_TEXT);
    s.p.no_whitespace = 1;
    // Without whitespace, the two prefix flags still put "->" and a blank before the empty value.
    row.set_value(0, 0, CELL_U32, CF_BLANK_ZERO | CF_ARROW_PREFIX | CF_BLANK_PREFIX);
    EXPECT_EQ(s.write(row), "-> \n");
}

TEST(RowWriter, Texts)
{
    writer_setup s;
    output_row row(1, false);
    row.set_string(0, "a|b", CELL_TEXT, 0);
    s.p.header_pending = 0;
    // With the " | " separator, a '|' inside text is replaced by ';' so it cannot be read as a
    // field boundary.
    EXPECT_EQ(s.write(row), "a;b\n");
    EXPECT_EQ(row.cells[0].text, "a;b");  // the replacement stays in the cell

    std::string long_text(25, 'x');
    nv_variant_lite cut(long_text);
    cut.flags = CF_CUT_TEXT;
    // CF_CUT_TEXT cuts the 25-character text to 20 characters.
    EXPECT_EQ(one_cell(s, cut), std::string(20, 'x'));

    // With a width-8 header, CF_RIGHT pads on the left, CF_CENTRE splits six blanks three and
    // three, and plain text pads on the right.
    s.headers({nv_variant_lite("t", 8)});
    nv_variant_lite right(std::string("ab"));
    right.flags = CF_RIGHT;
    EXPECT_EQ(one_cell(s, right), "      ab");
    nv_variant_lite centred(std::string("ab"));
    centred.flags = CF_CENTRE;
    EXPECT_EQ(one_cell(s, centred), "   ab   ");
    EXPECT_EQ(one_cell(s, nv_variant_lite(std::string("ab"))), "ab      ");

    // Line breaks are marked only in the delimited output forms.
    s.p.csv_output = 1;
    // The line feed is marked before padding: "a\nb" (3 characters) becomes "a[LF]b" (6), padded
    // to 8.
    EXPECT_EQ(one_cell(s, nv_variant_lite(std::string("a\nb"))), "a[LF]b  ");
}

TEST(RowWriter, QuotedFieldsStayValidCsv)
{
    writer_setup s;
    s.p.separator = ",";
    s.p.no_whitespace = 1;
    s.p.time_column_blank = 0;
    s.p.sep_collision_char = 0;
    s.p.csv_output = 1;
    s.headers({nv_variant_lite("a", 0), nv_variant_lite("b", 0), nv_variant_lite("c", 0)});
    s.p.header_pending = 0;
    // The row default CF_QUOTE quotes both texts and doubles their inner quotes. The
    // CF_DECIMAL_ALWAYS number is written bare, and the commas inside the quoted texts are kept.
    output_row row(3, false, CF_QUOTE);
    row.set_string(0, "Acme \"Best\", Inc.", CELL_TEXT, 0);
    row.set_value(1, 7, CELL_U32, CF_DECIMAL_ALWAYS);
    row.set_string(2, "{\"k\",1}", CELL_TEXT, 0);
    EXPECT_EQ(s.write(row), "\"Acme \"\"Best\"\", Inc.\",7,\"{\"\"k\"\",1}\"\n");
}

TEST(RowWriter, Times)
{
    writer_setup s;
    s.p.header_pending = 0;
    // An invalid instant: blank, empty value, joining blank, empty value.
    EXPECT_EQ(one_cell(s, cell_of(0, CELL_FILETIME, 0)), "    ");
    // Valid instants get a leading blank. FILETIME shows milliseconds unless CF_NO_FRACTION is
    // set. Unix seconds show no fraction, CELL_UNIX_TIME shows only the time, and microseconds
    // since 1970 show milliseconds.
    EXPECT_EQ(one_cell(s, cell_of(jan2_1970, CELL_FILETIME, 0)), " 1970-01-02 00:00:00.000");
    EXPECT_EQ(one_cell(s, cell_of(jan2_1970, CELL_FILETIME, CF_NO_FRACTION)), " 1970-01-02 00:00:00");
    EXPECT_EQ(one_cell(s, cell_of(86400, CELL_UNIX, 0)), " 1970-01-02 00:00:00");
    EXPECT_EQ(one_cell(s, cell_of(86400, CELL_UNIX_TIME, 0)), " 00:00:00");
    EXPECT_EQ(one_cell(s, cell_of(86400ULL * 1000000, CELL_US1970, 0)), " 1970-01-02 00:00:00.000");
    // CELL_NUMBER64 is written as sixteen hex digits after the same blank.
    EXPECT_EQ(one_cell(s, cell_of(0x0123456789abcdefULL, CELL_NUMBER64, 0)), " 0x0123456789abcdef");

    // With CF_LIST_FORM, the numbers list is written instead of value: each entry is formatted as
    // an instant, and entries are joined by ";".
    nv_variant_lite list = cell_of(0, CELL_FILETIME, CF_LIST_FORM);
    list.numbers = {jan2_1970, jan2_1970 + nv::TICKS_PER_HOUR};
    EXPECT_EQ(one_cell(s, list), " 1970-01-02 00:00:00.000; 1970-01-02 01:00:00.000");

    s.p.no_whitespace = 1;
    s.p.time_column_blank = 0;
    // Without whitespace or the time blank, an invalid instant shrinks to a single blank.
    EXPECT_EQ(one_cell(s, cell_of(0, CELL_FILETIME, 0)), " ");
}

TEST(RowWriter, TimePairsStayInsideTheRow)
{
    writer_setup s;
    s.p.separator = ",";
    s.p.no_whitespace = 1;
    s.p.time_column_blank = 0;
    s.p.header_pending = 0;
    output_row row(3, true);
    EXPECT_EQ(row.set_value(0, 86400, CELL_UNIX_PAIR, 0), 2);
    row.set_string(2, "x", CELL_TEXT, 0);
    // The pair in column 0 claims column 1, so the date and the time are written as two fields
    // before column 2's text.
    EXPECT_EQ(s.write(row), "1970-01-02,00:00:00,x\n");

    // In the last column the pair has no second column: only the date, no extra field.
    for (u16 type : {CELL_UNIX_PAIR, CELL_FILETIME_PAIR, CELL_UNIX_DATE, CELL_FILETIME_DATE}) {
        output_row last(2, true);
        last.set_string(0, "a", CELL_TEXT, 0);
        // Unix types take seconds and FILETIME types take ticks, so each gets its own value for
        // 1970-01-02.
        last.set_value(1, type == CELL_UNIX_PAIR || type == CELL_UNIX_DATE ? 86400 : jan2_1970, type, 0);
        EXPECT_EQ(s.write(last), "a,1970-01-02\n") << type;
    }
}

TEST(RowWriter, ByteCells)
{
    std::vector<u8> twenty(20);
    for (u8 i = 0; i < 20; ++i) twenty[i] = i;
    auto bytes_cell = [](u16 type, const std::vector<u8>& b) {
        // Wraps a byte vector in a cell of the given type through the pointer-and-length
        // constructor.
        nv_variant_lite c(b.data(), static_cast<i32>(b.size()), type);
        return c;
    };
    writer_setup s;
    s.p.no_whitespace = 1;
    s.headers({nv_variant_lite("b", 0)});
    // With width 0, only the first seventeen bytes (00 to 10) are shown, followed by " ...".
    EXPECT_EQ(one_cell(s, bytes_cell(CELL_HEX_BYTES, twenty)),
              "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 ...");
    s.headers({nv_variant_lite("b", 30)});  // the width limits the bytes even without column widths
    // Nine bytes take 26 characters, and " ..." brings the text to exactly 30.
    EXPECT_EQ(one_cell(s, bytes_cell(CELL_HEX_BYTES, twenty)), "00 01 02 03 04 05 06 07 08 ...");
    s.headers({nv_variant_lite("b", 0)});
    // Five bytes fit, so no mark is added.
    EXPECT_EQ(one_cell(s, bytes_cell(CELL_HEX_BYTES, std::vector<u8>{1, 2, 3, 4, 5})), "01 02 03 04 05");
    // CELL_HEX_RUN writes the bytes as one run of hex digits without blanks. No bytes give empty
    // text.
    EXPECT_EQ(one_cell(s, bytes_cell(CELL_HEX_RUN, std::vector<u8>{0xab, 0x01})), "ab01");
    EXPECT_EQ(one_cell(s, bytes_cell(CELL_HEX_RUN, {})), "");
    const std::vector<u8> guid = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                  0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    // The first three GUID groups are byte-swapped. Fifteen bytes are too few and give an empty
    // field.
    EXPECT_EQ(one_cell(s, bytes_cell(CELL_GUID, guid)), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(one_cell(s, bytes_cell(CELL_GUID, std::vector<u8>(guid.begin(), guid.begin() + 15))), "");
}

TEST(RowWriter, CaptureHookSuppressesOutput)
{
    writer_setup s;
    u64 sink = 0;
    s.p.capture_on = 1;
    s.p.capture_sink = &sink;
    s.headers({nv_variant_lite("n", 0)});
    output_row row(1, false);
    row.set_value(0, 26, CELL_U32, 0);
    // With capture_on and a sink set, write_row sends nothing to the stream.
    EXPECT_EQ(s.write(row), "");
    EXPECT_EQ(s.p.header_pending, 0);  // the header line counts as written

    generic_hdr h;
    h.set_field(0x102, 7, "x");  // the selector's low byte picks the field
    h.set_field(32, 0, "first");
    // Selector 3 with value 9 leaves every numeric field at zero, as the sum check below shows.
    h.set_field(3, 9, "ignored");
    EXPECT_EQ(h.field2, 7u);
    EXPECT_EQ(h.text1, "first");
    EXPECT_EQ(h.field1 + h.field3 + h.field4 + h.field5, 0u);
}
