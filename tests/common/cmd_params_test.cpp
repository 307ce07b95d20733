// The common options record: defaults, reset, copies and the diagnostics log entries.
#include "common/cmd_params.h"
#include "common/status_line.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

using testsupport::read_text;
using testsupport::temp_tree;

// Tests the common options record: what a fresh record and clear() set, how a copy reopens the
// diagnostics log, and the entry formats written to that log. Each log entry starts with "->", and
// creating the log first writes the command line as an entry. The record also forwards a name,
// text and value to an optional log-sink callback, which is used only when log_sink_on is set and
// a callback is installed.
TEST(CmdParams, FreshRecordDefaults)
{
    // The first argument becomes the run's start time and the second decides whether a diagnostics
    // buffer is made.
    cmd_params p(1234, true);
    EXPECT_EQ(p.run_start_time, 1234u);
    EXPECT_EQ(p.separator, " | ");
    EXPECT_EQ(p.sep_collision_char, '|');
    EXPECT_EQ(p.sep_replacement_char, ';');
    EXPECT_EQ(p.date_format, "yyyy-mm-dd");
    EXPECT_EQ(p.time_format, "hh:mm:ss.xxx");
    EXPECT_EQ(p.datetime_spec.flags, 0u);
    EXPECT_EQ(p.datetime_spec.year_min, 1900);
    EXPECT_EQ(p.datetime_spec.year_max, 2600);
    EXPECT_EQ(p.cpu_inst, 0xFFFFFFFFu);
    // The flags that are on after a reset; everything else is off.
    EXPECT_EQ(p.hex_numbers, 1);
    EXPECT_EQ(p.time_column_blank, 1);
    EXPECT_EQ(p.verbose, 1);
    EXPECT_EQ(p.status_display, 1);
    EXPECT_EQ(p.row_line_end, 1);
    EXPECT_EQ(p.header_pending, 1);
    EXPECT_EQ(p.csv_output | p.multiline_output | p.diags_on | p.pipe_input | p.quote_fields, 0);
    EXPECT_TRUE(p.diag_buffer != nullptr);
    EXPECT_TRUE(p.diags_stream == nullptr);

    cmd_params no_buffer(0, false);
    EXPECT_TRUE(no_buffer.diag_buffer == nullptr);
    // Without a buffer, diag_stream() falls back to the shared null output stream.
    EXPECT_EQ(&no_buffer.diag_stream(), &static_cast<std::ostream&>(global_null_out_stream()));
}

TEST(CmdParams, ClearKeepsStreamsButSwitchesLogOff)
{
    temp_tree tree;
    cmd_params p;
    p.command_line = "prog";
    ASSERT_TRUE(p.create_diags(tree.path("a.log")));
    p.csv_output = 1;
    p.separator = ",";
    // clear() restores the option defaults and turns the log off but keeps the open stream and the
    // buffer, so the file holds only the command-line entry written at creation.
    p.clear();
    EXPECT_EQ(p.diags_on, 0);
    ASSERT_TRUE(p.diags_stream != nullptr);
    EXPECT_TRUE(p.diags_stream->is_open());
    EXPECT_TRUE(p.diag_buffer != nullptr);
    EXPECT_EQ(p.csv_output, 0);
    EXPECT_EQ(p.separator, " | ");
    p.diag_log_line("not written");  // the log is off
    EXPECT_EQ(read_text(tree.path("a.log")), "->prog\n");
}

TEST(CmdParams, CopyReopensLogWithTruncation)
{
    temp_tree tree;
    const std::string log = tree.path("copy.log");
    cmd_params src;
    src.command_line = "prog -diags copy.log";
    src.filters.resize(2);
    ASSERT_TRUE(src.create_diags(log));
    src.diags_level = 3;
    src.diag_log_line("entry of the source");

    // The copy opens its own stream on the same path with truncation and writes its command-line
    // entry again, so the source's later entry is gone from the file.
    cmd_params copy(src);
    EXPECT_EQ(copy.diags_on, 1);
    EXPECT_EQ(copy.diags_level, 3);
    EXPECT_EQ(copy.filters.size(), 2u);
    EXPECT_TRUE(copy.diag_buffer != nullptr);
    EXPECT_NE(copy.diags_stream.get(), src.diags_stream.get());
    // Once the copy is closed, the file shows only the copy's command-line entry.
    copy.close_diags();
    EXPECT_EQ(read_text(log), "->prog -diags copy.log\n");

    // A source without a log gives a copy without one.
    cmd_params plain;
    plain.csv_output = 1;
    cmd_params plain_copy;
    // Assignment copies the options, and since the source has no log, the copy opens none.
    plain_copy = plain;
    EXPECT_EQ(plain_copy.csv_output, 1);
    EXPECT_EQ(plain_copy.diags_on, 0);
    EXPECT_TRUE(plain_copy.diags_stream == nullptr);
}

TEST(DiagLog, EntryFormats)
{
    temp_tree tree;
    const std::string log = tree.path("d.log");
    cmd_params p;
    p.command_line = "prog a";
    ASSERT_TRUE(p.create_diags(log));
    // The value form writes the name, a colon and the first value in hex, then "/second" and "
    // [third]"; a zero second or third value is left out here, giving "0x1f4 [3]" and "0x05/0x10".
    p.diag_log_value("size", 0x1F4, 0, 3);
    p.diag_log_value("pair", 5, 0x10, 0);
    // With a tag, the tag comes before " : " and the text after it; with no tag, the suffix
    // follows the text after ": ".
    p.diag_logf_tagged("T", nullptr, "%d", 5);
    p.diag_logf_tagged(nullptr, "tail", "%s", "body");
    // An entry whose level is above diags_level is dropped, and raising the level to 2 lets the
    // next one through.
    p.diag_log_line_level(2, "hidden at level 0");
    p.diags_level = 2;
    p.diag_log_line_level(2, "shown at level 2");
    // A list is written as one entry joined by "; ".
    p.diag_log_list({"a", "b"});
    diag_log_line(&p, "");                 // empty entries are skipped
    diag_log_line(nullptr, "no record");  // null-safe
    p.close_diags();
    EXPECT_EQ(read_text(log),
              "->prog a\n"
              "->size: 0x1f4 [3]\n"
              "->pair: 0x05/0x10\n"
              "->T : 5\n"
              "->body: tail\n"
              "->shown at level 2\n"
              "->a; b\n");
}

TEST(DiagLog, LongFormattedTextIsCut)
{
    temp_tree tree;
    cmd_params p;
    ASSERT_TRUE(p.create_diags(tree.path("cut.log")));
    const std::string big(1000, 'w');
    p.diag_logf("%s", big.c_str());  // the format is 2 characters: at most 2 + 254 characters are kept
    p.close_diags();
    // The first entry is the empty command line written when the log was created.
    EXPECT_EQ(read_text(tree.path("cut.log")), "->\n->" + std::string(256, 'w') + "\n");
}

TEST(DiagLog, HexDump)
{
    temp_tree tree;
    cmd_params p;
    ASSERT_TRUE(p.create_diags(tree.path("hex.log")));
    u8 bytes[20];
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<u8>(0x41 + i);
    bytes[1] = 0x00;
    // Each row shows the running address in eight hex digits, then 16 bytes, then those bytes as
    // text with 0x00 shown as '.'. A short last row is padded with three spaces per missing byte
    // (36 for 12) so its text lines up. Each dump starts with the byte count in brackets and ends
    // with a blank line.
    p.diag_log_hex(bytes, 20, 0x1000);
    p.diag_log_hex(bytes, 16, 0);
    // A null pointer writes nothing, not even the count.
    p.diag_log_hex(nullptr, 4, 0);
    p.close_diags();
    const std::string row1 =
        "0x00001000 : 41 00 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   A.CDEFGHIJKLMNOP\n";
    const std::string row2 = "0x00001010 : 51 52 53 54 " + std::string(36, ' ') + "  QRST\n";
    const std::string row16 = "0x00000000 : 41 00 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   A.CDEFGHIJKLMNOP\n";
    EXPECT_EQ(read_text(tree.path("hex.log")),
              "->\n->[0x14]\n" + row1 + row2 + "\n" + "->[0x10]\n" + row16 + "\n");
}

TEST(DiagLog, UnopenableLogAndSinkWithoutCallback)
{
    cmd_params p;
    // Failing to open the log leaves it off with no path or stream, and later writes are silent.
    EXPECT_FALSE(p.create_diags("/nonexistent-folder-for-binsift/x.log"));
    EXPECT_EQ(p.diags_on, 0);
    EXPECT_TRUE(p.diags_path.empty());
    EXPECT_TRUE(p.diags_stream == nullptr);
    p.diag_logf("%d", 1);  // silent

    // With the sink off, writes and flushes return 0xFFFFFFFF instead of a callback result.
    EXPECT_EQ(p.log_sink_write("x", 1), 0xFFFFFFFFu);
    EXPECT_EQ(p.log_sink_flush(), 0xFFFFFFFFu);

    struct seen_t {
        std::string name;
        std::string text;
        u64 value = 0;
        u32 kind = 0;
        bool had_record = false;
    };
    // This is static so the lambda below can write to it without capturing anything.
    static seen_t seen;
    p.log_sink_on = 1;
    p.log_sink_fn = [](void*, const std::string& name, std::string* text, u64* value, log_record* rec,
                       u32* kind) -> i32 {
        seen.name = name;
        seen.text = text ? *text : "";
        seen.value = value ? *value : 0;
        seen.kind = kind ? *kind : 0;
        seen.had_record = rec != nullptr;
        return 7;
    };
    // log_sink_write_2 passes the value with kind 2, and the callback's 7 is returned.
    EXPECT_EQ(p.log_sink_write_2("name", 3), 7u);
    EXPECT_EQ(seen.name, "name");
    EXPECT_EQ(seen.value, 3u);
    EXPECT_EQ(seen.kind, 2u);
    // An empty name is refused before the callback is reached, so the state from the previous call
    // stays.
    EXPECT_EQ(p.log_sink_write("", 3), 0xFFFFFFFFu);
    EXPECT_FALSE(seen.had_record);
    p.current_record.inode = 9;
    // The record form passes the record, the first number as text and the second as the value,
    // with kind 0.
    p.log_sink_write_record("rec", 1, 2);
    EXPECT_TRUE(seen.had_record);
    EXPECT_EQ(seen.text, "1");
    EXPECT_EQ(seen.value, 2u);
    EXPECT_EQ(seen.kind, 0u);
}

TEST(CmdParams, LogLineWithReplacement)
{
    temp_tree tree;
    const std::string log = tree.path("r.log");
    cmd_params p;
    p.command_line = "prog";
    ASSERT_TRUE(p.create_diags(log));
    // The helper replaces every occurrence of the search text before logging; an empty search text
    // logs the line unchanged, and a null record is ignored.
    cmd_params::diag_log_line_replaced(&p, "a\\b\\c", "\\", "/");
    cmd_params::diag_log_line_replaced(&p, "kept", "", "x");
    cmd_params::diag_log_line_replaced(nullptr, "ignored", "a", "b");
    p.close_diags();
    EXPECT_EQ(read_text(log), "->prog\n->a/b/c\n->kept\n");
}
