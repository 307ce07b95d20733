// Status line, messages, console line and run context: the exact bytes written to the console.
#include "common/cmd_params.h"
#include "common/status_line.h"
#include "support/console_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <regex>

using testsupport::console_capture;

namespace {
// The bytes written when the status line is cleared: the erase-line escape and a carriage return,
// 27 blanks over any leftover text, then a second carriage return.
const std::string erase_seq = std::string("\x1b[2K\r") + std::string(27, ' ') + "\r";
// The bytes sent before each status text: the erase escape, four blanks, and a carriage return so
// that the text starts at column 0.
const std::string prefix_seq = "\x1b[2K\r    \r";
}  // namespace

TEST(StatusLine, MessageWipesStatusLineFirstAndLongMessagesAreCutNotDropped)
{
    {
        console_capture cap;
        // The status line is cleared first, then the text goes to standard error. The return value
        // counts only the text bytes (2 for "x\n").
        EXPECT_EQ(print_message("x\n"), 2);
        EXPECT_EQ(cap.err(), erase_seq + "x\n");
    }
    {
        console_capture cap;
        const std::string long_text(5000, 'a');
        // The 5000-byte text is cut to 4096 bytes, and that count is returned.
        EXPECT_EQ(print_message("%s", long_text.c_str()), 4096);
        EXPECT_EQ(cap.err(), erase_seq + std::string(4096, 'a'));
    }
    {
        console_capture cap;
        // A null format writes only the clearing bytes and returns 0.
        EXPECT_EQ(print_message(nullptr), 0);
        EXPECT_EQ(cap.err(), erase_seq);
    }
}

TEST(StatusLine, WidthsAndLineFeeds)
{
    const std::string hundred(100, 'z');
    // show_status keeps 60 characters. show_status_width keeps the given width up to 70, so 100
    // gives 70 and 40 gives 40.
    struct Case {
        int width;  // -1: show_status
        size_t kept;
    } cases[] = {{-1, 60}, {100, 70}, {40, 40}, {70, 70}};
    for (const Case& c : cases) {
        console_capture cap;
        int r = c.width < 0 ? show_status("%s", hundred.c_str())
                            : show_status_width(static_cast<u32>(c.width), "%s", hundred.c_str());
        EXPECT_EQ(r, static_cast<int>(c.kept)) << c.width;
        // Each status is the prefix, the kept text, and a carriage return that leaves the cursor
        // at column 0.
        EXPECT_EQ(cap.err(), prefix_seq + std::string(c.kept, 'z') + "\r") << c.width;
    }

    console_capture cap;
    // Line feeds are removed so the status stays on one line, and nothing goes to standard output.
    show_status("analyzing\nfile %d\n", 7);
    EXPECT_EQ(cap.err(), prefix_seq + "analyzingfile 7\r");
    EXPECT_EQ(cap.out(), "");
}

TEST(StatusLine, PlainWriters)
{
    console_capture cap;
    clear_status_line();
    // Empty text writes nothing and returns 0. Width 3 keeps "abc" and returns 3.
    EXPECT_EQ(show_status_text(10, ""), 0);
    EXPECT_EQ(show_status_text(3, "abcdef"), 3);
    // show_offset_progress writes only the erase escape without the four blanks, then " --> " and
    // both numbers in hex.
    show_offset_progress(0x10, 0x100);
    EXPECT_EQ(cap.err(), erase_seq + prefix_seq + "abc\r" + "\x1b[2K\r --> 0x10 of 0x100\r");

    std::ostringstream s;
    s << "100% done %s %n";  // written as it stands, never used as a format
    // The stream text goes to standard output after the prefix, with a trailing carriage return.
    print_stdout_line_stream(s);
    EXPECT_EQ(cap.out(), prefix_seq + "100% done %s %n\r");
}

TEST(StatusLine, ClearOnlyWhenShown)
{
    console_capture cap;
    cmd_params p;
    // Together these three calls write the clearing bytes only once, so at least two of them write
    // nothing.
    clear_status_line_if_shown(p);
    clear_status_line_safe(nullptr);
    p.status_display = 0;
    clear_status_line_safe(&p);
    EXPECT_EQ(cap.err(), erase_seq);
}

TEST(StatusLine, PercentDoneSteps)
{
    console_capture cap;
    // 5 of 100 with a step of 10 shows nothing and returns 0. Reaching 10 shows "percent done:
    // 10".
    EXPECT_EQ(show_percent_done(60, 5, 100, 10), 0);
    EXPECT_EQ(cap.err(), "");
    EXPECT_GT(show_percent_done(60, 10, 100, 10), 0);
    EXPECT_EQ(cap.err(), prefix_seq + "percent done: 10\r");
    EXPECT_EQ(show_percent_done(60, 15, 100, 10), 0);  // next threshold moved to 20
}

TEST(StatusLine, ConsoleLinePercentAndLog)
{
    testsupport::temp_tree tree;
    cmd_params params;
    params.command_line = "prog";
    // create_diags opens the log, which starts with "->" and the command line. Lines sent with
    // to_diags are appended to it.
    ASSERT_TRUE(params.create_diags(tree.path("log.txt")));

    console_capture cap;
    console_line line;
    line.width = 80;
    // These flags draw the line on standard error as a status, report percentages of total, and
    // copy each shown line into the log.
    line.flags = console_line::status_form | console_line::on_stderr | console_line::percent_mode |
                 console_line::to_diags;
    // With a total of 200 and a step of 10, a call shows something only when the percent has risen
    // a full step since the last one shown.
    line.total = 200;
    line.step_percent = 10;
    line.params = &params;

    EXPECT_EQ(line.percent(10), 0);   // 5 %: below the step
    EXPECT_GT(line.percent(40), 0);   // 20 %
    EXPECT_EQ(line.percent(50), 0);   // 25 %: less than a step since 20 %
    EXPECT_GT(line.percent(500), 0);  // past the total: done
    EXPECT_EQ(line.percent(600), 0);  // nothing after 100 %
    // Only the 20 % and 100 % lines were drawn, each after the erase escape and without the
    // four-blank pad.
    EXPECT_EQ(cap.err(), "\x1b[2K\rPercent done: 20%\r\x1b[2K\rPercent done: 100%\r");

    // With only to_diags set, printf writes to the log and still returns a positive count.
    line.flags = console_line::to_diags;
    EXPECT_GT(line.printf("%d items", 3), 0);

    // A formatted text is cut to the width before the prefix goes in front of it.
    console_capture narrow;
    console_line cut;
    cut.width = 5;
    cut.flags = console_line::status_form | console_line::on_stderr;
    cut.printf("%s", "abcdefgh");
    cut.write_string("abcdefgh");  // other writers cut the whole line
    // printf keeps "abcde". write_string cuts prefix and text together to five bytes, so only part
    // of the prefix appears and no text.
    EXPECT_EQ(narrow.err(), prefix_seq + "abcde\r" + prefix_seq.substr(0, 5) + "\r");
    // Closing the log writes it out. It holds the command line and each to_diags line, each after
    // "->".
    params.close_diags();
    EXPECT_EQ(testsupport::read_text(tree.path("log.txt")),
              "->prog\n->Percent done: 20%\n->Percent done: 100%\n->3 items\n");
}

TEST(StatusLine, NullStreamAcceptsEverything)
{
    // A shared sink: writing any amount to it leaves it in the good state.
    null_out_stream& s = global_null_out_stream();
    s << "abc" << 12345 << std::string(100000, 'q');
    s.put('x');
    EXPECT_TRUE(s.good());
}

TEST(RunContext, ProfileAndLogAppendAtTeardown)
{
    testsupport::temp_tree tree;
    const std::string log = tree.path("diag.log");
    console_capture cap;
    {
        cmdline_ctx ctx;
        {
            cmd_params params;
            params.command_line = "prog -profile";
            params.profile = 1;
            ASSERT_TRUE(params.create_diags(log));
            // With profile on, setup records a nonzero start stamp. On destruction the context
            // reports the elapsed seconds.
            ctx.setup(params, nullptr);
            EXPECT_NE(ctx.start_stamp, 0u);
        }  // the options go first and close the log
    }
    const std::regex secs("->[0-9]+ secs");
    const std::string err = cap.err();
    ASSERT_GE(err.size(), erase_seq.size());
    EXPECT_EQ(err.substr(0, erase_seq.size()), erase_seq);
    // Standard error must show the clear, then "->", a whole number of seconds, " secs" and a line
    // feed.
    EXPECT_TRUE(std::regex_match(err.substr(erase_seq.size()), std::regex("->[0-9]+ secs\n"))) << err;

    const std::string text = testsupport::read_text(log);
    const std::string head = "->prog -profile\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_match(text.substr(head.size()), secs)) << text;  // no line end after it
}

TEST(RunContext, QuietRunWritesNothingAndCallsFinisher)
{
    // Static so that the capture-less lambda can keep what the finisher receives.
    static std::string seen;
    console_capture cap;
    {
        cmdline_ctx ctx;
        cmd_params params;
        // With status_display 0, setup records no start stamp and nothing reaches standard error.
        // At teardown the finisher gets signal_text.
        params.status_display = 0;
        params.signal_text = "done";
        ctx.setup(params, [](const std::string& s) -> int {
            seen = s;
            return 0;
        });
        EXPECT_EQ(ctx.start_stamp, 0u);
    }
    EXPECT_EQ(cap.err(), "");
    EXPECT_EQ(seen, "done");
}
