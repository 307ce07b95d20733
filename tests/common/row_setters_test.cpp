// Output rows: shape, the setters' guards and results, quoting, line-break marks, lists and time texts.
#include "common/output_row.h"
#include "nv/nv_time.h"

#include <gtest/gtest.h>

#include <cstring>

// Column counts outside the accepted range (0, 256 and -3 here) give an invalid row with valid 0.
// A negative count also leaves no cells. 255 is the widest valid row, even when the second
// argument is false.
TEST(OutputRow, ShapeAndReset)
{
    EXPECT_EQ(output_row(0, true).valid, 0u);
    EXPECT_EQ(output_row(256, true).valid, 0u);
    EXPECT_TRUE(output_row(-3, true).cells.empty());
    output_row widest(255, false);
    EXPECT_EQ(widest.valid, 1u);
    EXPECT_EQ(widest.cells.size(), 255u);

    // With the second argument true, every cell starts as an empty text cell with max length 20
    // and no flags of its own. The third argument is kept as the row's default flags and is not
    // copied into the cells.
    output_row row(3, true, CF_QUOTE);
    EXPECT_EQ(row.default_flags, CF_QUOTE);
    for (const nv_variant_lite& c : row.cells) {
        EXPECT_EQ(c.type, CELL_TEXT);
        EXPECT_EQ(c.flags, 0u);
        EXPECT_EQ(c.max_len, 20);
        EXPECT_TRUE(c.text.empty());
    }
    row.set_value(1, 7, CELL_U32, 0);
    // clear resets the cells to CELL_NONE but keeps validity, the column count and the default
    // flags, so a cleared row can be filled again without being rebuilt.
    row.clear();
    EXPECT_EQ(row.valid, 1u);
    EXPECT_EQ(row.num_cols, 3);
    EXPECT_EQ(row.default_flags, CF_QUOTE);
    EXPECT_EQ(row.cells[1].type, CELL_NONE);
}

TEST(OutputRow, RefusedCallsChangeNothing)
{
    output_row row(2, true);
    // Columns out of range and the unknown type number 32 return 1 but write nothing.
    // set_from_template with an empty template list returns -1. The loop after these calls checks
    // that every cell kept its type.
    EXPECT_EQ(row.set_string(-1, "x", CELL_TEXT, 0), 1);
    EXPECT_EQ(row.set_string(2, "x", CELL_TEXT, 0), 1);
    EXPECT_EQ(row.set_value(0, 5, 32, 0), 1);
    EXPECT_EQ(row.set_from_template(0, "x", {}, nullptr), -1);
    for (const nv_variant_lite& c : row.cells) EXPECT_EQ(c.type, CELL_TEXT);
    EXPECT_TRUE(row.cells[0].text.empty());

    output_row invalid(0, false);
    // An invalid row refuses writes with 1 as well, and it has no cells that could change.
    EXPECT_EQ(invalid.set_value(0, 1, CELL_U32, 0), 1);
    EXPECT_TRUE(invalid.cells.empty());
}

TEST(OutputRow, TwoColumnTimesClaimTheNextColumn)
{
    output_row four(4, true);
    // In a four-column row, column 3 has no next column to claim, so the pair type takes one
    // column and returns 1. It still stores the value.
    EXPECT_EQ(four.set_value(3, 99, CELL_FILETIME_PAIR, 0), 1);
    EXPECT_EQ(four.cells[3].value, 99u);

    output_row five(5, true);
    // In five columns, column 3 can claim column 4. The call returns 2 and resets column 4 to
    // CELL_NONE.
    EXPECT_EQ(five.set_value(3, 99, CELL_FILETIME_PAIR, 0), 2);
    EXPECT_EQ(five.cells[4].type, CELL_NONE);
    EXPECT_EQ(five.set_value(0, 99, CELL_FILETIME, 0), 1);  // one column: the next one is left alone
    EXPECT_EQ(five.cells[1].type, CELL_TEXT);
}

TEST(OutputRow, QuotingAndLineBreaks)
{
    struct {
        const char* text;
        u32 flags;
        u32 default_flags;
        const char* stored;
    } cases[] = {
        {"abc", CF_QUOTE, 0, "\"abc\""},
        {"ab", CF_QUOTE, 0, "\"ab\""},
        {"", 0, CF_QUOTE, "\"\""},
        {"abc", 0, CF_QUOTE, "\"abc\""},  // the row's default flags quote every text
        // A double quote inside is doubled, so the field stays one CSV field.
        {"say \"hi\", bye", CF_QUOTE, 0, "\"say \"\"hi\"\", bye\""},
        {"{\"k\":1,\"v\":2}", CF_QUOTE, 0, "\"{\"\"k\"\":1,\"\"v\"\":2}\""},
        {"a\r\nb", CF_MARK_BREAKS, 0, "a[CRLF]b"},
        {"a\r\nb", CF_MARK_BREAKS | 1, 0, "a\r\nb"},
        {"plain", 0, 0, "plain"},
    };
    // Each case builds a one-column row with the given default flags, then checks the stored text
    // and that the cell's flags are the call flags ORed with the row defaults. For example, in
    // 'say "hi", bye' each inner quote is doubled and the whole text is wrapped in quotes. With
    // CF_MARK_BREAKS plus the low bit, the breaks are stored unmarked.
    for (const auto& c : cases) {
        output_row row(1, false, c.default_flags);
        EXPECT_EQ(row.set_string(0, c.text, CELL_TEXT, c.flags), 1);
        EXPECT_EQ(row.cells[0].text, c.stored) << c.text;
        EXPECT_EQ(row.cells[0].flags, c.flags | c.default_flags);
    }

    output_row row(2, false, CF_QUOTE);
    // Quoting also applies to converted text: the wide string is stored as UTF-8 (é is C3 A9)
    // before the default CF_QUOTE wraps it.
    row.set_wstring(0, L"\u00e9t\u00e9", CELL_TEXT, 0);
    EXPECT_EQ(row.cells[0].text, "\"\xc3\xa9t\xc3\xa9\"");
    // As CELL_TEXT, the bytes become quoted text. As CELL_HEX_BYTES, the raw bytes go to bytes
    // unquoted.
    row.set_bytes(1, std::vector<u8>{'h', 'i'}, CELL_TEXT, 0);
    EXPECT_EQ(row.cells[1].text, "\"hi\"");
    row.set_bytes(1, std::vector<u8>{1, 2, 3}, CELL_HEX_BYTES, 0);
    EXPECT_EQ(row.cells[1].bytes, (std::vector<u8>{1, 2, 3}));
    // The call still reports one column taken.
    EXPECT_EQ(row.set_buffer(1, nullptr, 4, CELL_HEX_BYTES, 0), 1);
    EXPECT_EQ(row.cells[1].bytes.size(), 3u);  // a null buffer changes nothing
}

TEST(OutputRow, TextStreamsByType)
{
    output_row row(1, true);
    std::ostringstream number;
    number << "26";
    // set_text reads the stream's text. For CELL_U32 it parses "26" into value; for CELL_RAW_TEXT
    // it stores "26" as text.
    EXPECT_EQ(row.set_text(0, number, CELL_U32, 0), 1);
    EXPECT_EQ(row.cells[0].value, 26u);
    EXPECT_EQ(row.set_text(0, number, CELL_RAW_TEXT, 0), 1);
    EXPECT_EQ(row.cells[0].text, "26");
    // Types the stream setter does not take, including the unknown 31, return 0. The cell is still
    // reset to CELL_NONE with no flags, so the earlier text is wiped.
    for (u16 refused : {CELL_US1970, CELL_NUMBER64, CELL_INT, CELL_GUID, u16(31)}) {
        EXPECT_EQ(row.set_text(0, number, refused, 0), 0) << refused;
        EXPECT_EQ(row.cells[0].type, CELL_NONE);
        EXPECT_EQ(row.cells[0].flags, 0u);
    }
}

TEST(OutputRow, NumberLists)
{
    output_row row(3, true);
    // An empty list is stored as a single 0, so the cell always holds at least one number, and
    // value is 0.
    EXPECT_EQ(row.set_number_list(0, {}, CELL_FILETIME, 0), 1);
    EXPECT_EQ(row.cells[0].numbers, std::vector<u64>{0});
    EXPECT_EQ(row.cells[0].value, 0u);
    EXPECT_EQ(row.cells[1].type, CELL_NONE);  // the next cell is reset whatever the type

    // The list is sorted ascending. CF_LIST_LAST makes value the largest entry (30). The pair type
    // claims column 2 and returns 2.
    EXPECT_EQ(row.set_number_list(1, {30, 10, 20}, CELL_FILETIME_PAIR, CF_LIST_LAST), 2);
    EXPECT_EQ(row.cells[1].numbers, (std::vector<u64>{10, 20, 30}));
    EXPECT_EQ(row.cells[1].value, 30u);
    EXPECT_EQ(row.set_number_list(1, {30, 10}, CELL_FILETIME_PAIR, CF_LIST_LAST | 1), 2);
    EXPECT_EQ(row.cells[1].value, 10u);  // "last" only for flags of exactly 0x2000
    EXPECT_EQ(row.set_number_list(2, {5}, CELL_FILETIME_PAIR, 0), 1);  // no next column to claim
}

TEST(OutputRow, TimeTextsAndDoubles)
{
    nv::datetime_format_spec spec;
    // compile_datetime_format turns the date and time patterns into the spec the time setters
    // read. The tests need this step to succeed first.
    ASSERT_TRUE(compile_datetime_format(spec, "yyyy-mm-dd", "hh:mm:ss", false));
    const u64 ft = nv::FT_EPOCH_1970 + 86400ULL * nv::TICKS_PER_SECOND;  // 1970-01-02 00:00:00

    output_row row(2, true);
    // A pair type and a non-time type are both refused with -1. The pair leaves the cell as
    // CELL_NONE, while CELL_NUMBER64 still stores the raw value.
    EXPECT_EQ(row.set_time_text(0, ft, CELL_FILETIME_PAIR, 0, &spec), -1);
    EXPECT_EQ(row.cells[0].type, CELL_NONE);
    EXPECT_EQ(row.set_time_text(0, ft, CELL_NUMBER64, 0, &spec), -1);
    EXPECT_EQ(row.cells[0].value, ft);
    // CELL_FILETIME is formatted into text once: the cell becomes CELL_TEXT, the quote is applied
    // to the text instead of being kept in flags, and no fraction of a second appears.
    EXPECT_EQ(row.set_time_text(0, ft, CELL_FILETIME, CF_QUOTE, &spec), 1);
    EXPECT_EQ(row.cells[0].type, CELL_TEXT);
    EXPECT_EQ(row.cells[0].flags, 0u);
    EXPECT_EQ(row.cells[0].text, "\"1970-01-02 00:00:00\"");
    // With a null spec a format is still applied. Only the first 19 characters, the date and the
    // time, are checked.
    EXPECT_EQ(row.set_time_text(0, 86400, CELL_UNIX, 0, nullptr), 1);
    EXPECT_EQ(row.cells[0].text.substr(0, 19), "1970-01-02 00:00:00");

    // Seconds since 2001 become a FILETIME cell; doubles outside the u64 range are clamped.
    EXPECT_EQ(row.set_double(0, CELL_S2001, 0, 86400.0), 1);
    // Seconds are turned into ticks: 86400.0 becomes FT_EPOCH_2001 plus 86400 × TICKS_PER_SECOND.
    EXPECT_EQ(row.cells[0].type, CELL_FILETIME);
    EXPECT_EQ(row.cells[0].value, nv::FT_EPOCH_2001 + 86400ULL * nv::TICKS_PER_SECOND);
    // The pair form claims column 1 and returns 2.
    EXPECT_EQ(row.set_double(0, CELL_S2001_PAIR, 0, 0.0), 2);
    EXPECT_EQ(row.cells[0].type, CELL_FILETIME_PAIR);
    // Clamping: -5.0 becomes 0, 1e30 becomes all ones, and 42.9 is truncated toward zero to 42.
    row.set_double(0, CELL_U64, 0, -5.0);
    EXPECT_EQ(row.cells[0].value, 0u);
    row.set_double(0, CELL_U64, 0, 1e30);
    EXPECT_EQ(row.cells[0].value, ~0ULL);
    row.set_double(0, CELL_U64, 0, 42.9);
    EXPECT_EQ(row.cells[0].value, 42u);
}

namespace {
// Callback for CF_TEMPLATE_CALLBACK1 templates: it appends the given text with ASCII lower-case
// letters shifted down by 32 to upper case, and returns 0.
i32 upper_callback(std::string& out, const std::string& given)
{
    for (char c : given) out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return 0;
}
}  // namespace

TEST(OutputRow, FromTemplate)
{
    nv::datetime_format_spec spec;
    ASSERT_TRUE(compile_datetime_format(spec, "yyyy-mm-dd", "hh:mm:ss", false));
    // In this test each column uses the template at the same index, which brings along its type,
    // width and flags.
    std::vector<nv_variant_lite> templates = {
        nv_variant_lite("t", 10, CELL_UNIX, 0),
        nv_variant_lite("g", 36, CELL_GUID, 0),
        nv_variant_lite("h", 0, CELL_HEX_BYTES, 0),
        nv_variant_lite("c", 0, CELL_TEXT, CF_TEMPLATE_CALLBACK1),
        nv_variant_lite("d", 0, CELL_S2001, CF_DOUBLE | CF_QUOTE),
    };
    output_row row(5, true);
    // "86400" is parsed as Unix seconds. The text is the number, a colon and the formatted
    // instant, and the parsed number stays in value.
    EXPECT_EQ(row.set_from_template(0, "86400", templates, &spec), 1);
    EXPECT_EQ(row.cells[0].text, "86400: 1970-01-02 00:00:00");
    EXPECT_EQ(row.cells[0].width, 10u);  // the template's shape comes along
    EXPECT_EQ(row.cells[0].value, 86400u);

    // Sixteen raw bytes become GUID text with the first three groups byte-swapped, so 33 22 11 00
    // reads as 00112233. Text that is not 16 bytes long stays as given.
    const char guid_bytes[] = "\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xaa\xbb\xcc\xdd\xee\xff";
    EXPECT_EQ(row.set_from_template(1, std::string(guid_bytes, 16), templates, &spec), 1);
    EXPECT_EQ(row.cells[1].text, "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(row.set_from_template(1, "short", templates, &spec), 1);
    EXPECT_EQ(row.cells[1].text, "short");

    // A hex-bytes template shows each character's byte: 'A' and 'B' become 41 and 42.
    EXPECT_EQ(row.set_from_template(2, "AB", templates, &spec), 1);
    EXPECT_EQ(row.cells[2].text, "41 42");
    EXPECT_EQ(row.set_from_template(3, "abc", templates, &spec, upper_callback), 1);
    EXPECT_EQ(row.cells[3].text, "ABC");
    EXPECT_EQ(row.set_from_template(3, "abc", templates, &spec), 1);  // no callback given
    EXPECT_EQ(row.cells[3].text, "abc");

    // CF_DOUBLE parses "60.5" as seconds since 2001. The text shows the number beside the instant
    // (one minute, no fraction shown) and is quoted. value keeps the double's bit pattern, read
    // back with memcpy.
    EXPECT_EQ(row.set_from_template(4, "60.5", templates, &spec), 1);
    EXPECT_EQ(row.cells[4].text, "\"60.5: 2001-01-01 00:01:00\"");
    double d = 0;
    std::memcpy(&d, &row.cells[4].value, sizeof d);
    EXPECT_EQ(d, 60.5);
}
