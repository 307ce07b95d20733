// The common option parser: output forms, logs, formats, time window, results file and name lists.
#include "driver/options.h"
#include "support/console_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::console_capture;
using testsupport::read_text;
using testsupport::temp_tree;

namespace {
// A whole command line, program name first.
typedef std::vector<std::string> args_t;

// True when stat succeeds, that is, when anything exists at the path.
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

TEST(CommonOptions, StartFillsCommandLineAndProgramName)
{
    cmd_params p;
    args_t a = {"/usr/local/bin/binsift.exe", "-quiet", "my file"};
    ASSERT_TRUE(parse_common_options(p, a));
    // The argument with a space is quoted when the command line is rebuilt.
    EXPECT_EQ(p.command_line, "/usr/local/bin/binsift.exe -quiet \"my file\"");
    // The program name drops both its folder and its extension.
    EXPECT_EQ(p.program_name, "binsift");
    EXPECT_EQ(p.status_display, 0);
    // Recognised options are removed from the vector; plain arguments stay in order.
    EXPECT_EQ(a, args_t({"/usr/local/bin/binsift.exe", "my file"}));

    args_t none;
    // An empty vector is refused, since there is no program name to read.
    EXPECT_FALSE(parse_common_options(p, none));
}

TEST(CommonOptions, OutputFormsInTableOrder)
{
    // One row per option set: the expected csv, multiline, no-whitespace and header flags, and the
    // separator.
    struct Case {
        args_t args;
        u8 csv, multiline, no_ws, header;
        std::string separator;
    } cases[] = {
        {{"p", "-csv"}, 1, 0, 1, 1, ","},
        {{"p", "-csv", "-pair_datetime"}, 1, 0, 0, 1, ","},
        {{"p", "-multiline", "-csv"}, 0, 1, 1, 1, ""},  // -multiline is looked at later and wins
        {{"p", "-xml", "-csv_separator", "tab"}, 0, 0, 0, 0, "\t"},
        {{"p", "-bodyfile", "-no_whitespace"}, 0, 0, 1, 1, "|"},
        {{"p", "-enable_quoted_csv_fields"}, 0, 0, 0, 1, "|"},
    };
    for (Case& c : cases) {
        cmd_params p;
        ASSERT_TRUE(parse_common_options(p, c.args));
        EXPECT_EQ(p.csv_output, c.csv) << p.command_line;
        EXPECT_EQ(p.multiline_output, c.multiline) << p.command_line;
        EXPECT_EQ(p.no_whitespace, c.no_ws) << p.command_line;
        EXPECT_EQ(p.header_pending, c.header) << p.command_line;
        EXPECT_EQ(p.separator, c.separator) << p.command_line;
        // Every option and value in the table is consumed, leaving only the program name.
        EXPECT_EQ(c.args.size(), 1u) << p.command_line;
    }
}

TEST(CommonOptions, DiagsLogAndLevels)
{
    temp_tree tree;
    {
        cmd_params p;
        args_t a = {"prog", "-diags", tree.path("d.log"), "-l3", "-l2"};
        // Of the two level options, -l2 is taken, giving level 2, and -l3 is left in the list.
        ASSERT_TRUE(parse_common_options(p, a));
        EXPECT_EQ(p.diags_on, 1);
        EXPECT_EQ(p.diags_level, 2);
        EXPECT_EQ(a, args_t({"prog", "-l3"}));
    }
    // Read after p's block has ended; the log's first line is "->" and the full command line.
    EXPECT_EQ(read_text(tree.path("d.log")), "->prog -diags " + tree.path("d.log") + " -l3 -l2\n");

    console_capture cap;
    cmd_params p;
    args_t a = {"prog", "-diags", tree.path("missing/d.log"), "-l2"};
    ASSERT_TRUE(parse_common_options(p, a));
    // A log path in a folder that doesn't exist turns diagnostics off silently and clears the
    // path.
    EXPECT_EQ(p.diags_on, 0);
    EXPECT_TRUE(p.diags_path.empty());
    EXPECT_EQ(a, args_t({"prog", "-l2"}));  // looked up only when the log opened
    EXPECT_EQ(cap.err(), "");
}

TEST(CommonOptions, DateAndTimeFormats)
{
    struct Case {
        const char* option;
        const char* value;
        bool accepted;
    } cases[] = {
        {"-dateformat", "yyyy/mm/dd", true}, {"-dateformat", "yyyymmdd", true}, {"-dateformat", "yy-mm-dd", true},
        {"-dateformat", "yy-m-d", false},    {"-timeformat", "hh:mm", false},    {"-timeformat", "hh:mm:ss", true},
        {"-timeformat", "hh:mm:ss.xxx", true}, {"-timeformat", "hhmmss.xxxxx", false},
        {"-dateformat", "DD/MM/YYYY", true},
    };
    for (const Case& c : cases) {
        console_capture cap;
        cmd_params p;
        args_t a = {"prog", c.option, c.value};
        ASSERT_TRUE(parse_common_options(p, a));
        // Picks the field the option writes, so one loop covers both formats.
        const std::string& got = std::string(c.option) == "-dateformat" ? p.date_format : p.time_format;
        if (c.accepted) {
            std::string lower = c.value;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // An accepted value is stored lowercased, so "DD/MM/YYYY" becomes "dd/mm/yyyy".
            EXPECT_EQ(got, lower) << c.value;
            EXPECT_EQ(cap.err(), "") << c.value;
        } else {
            EXPECT_EQ(cap.err(), std::string("invalid ") + c.value + ", using default format\n");
        }
        EXPECT_NE(p.datetime_spec.flags, 0u) << c.value;  // compiled, from the given or the default format
    }
}

TEST(CommonOptions, DateFormatThatDoesNotCompileKeepsDefault)
{
    console_capture cap;
    cmd_params p;
    // A value of the right length is still refused when it doesn't compile.
    args_t a = {"prog", "-dateformat", "abcdefgh"};  // 8 characters, but no year, month or day
    ASSERT_TRUE(parse_common_options(p, a));
    EXPECT_EQ(cap.err(), "invalid abcdefgh, using default format\n");
    // The stored format falls back to the default, and the compiled spec then equals that of a run
    // with no format option.
    EXPECT_EQ(p.date_format, "yyyy-mm-dd");
    cmd_params fresh;
    args_t plain = {"prog"};
    ASSERT_TRUE(parse_common_options(fresh, plain));
    EXPECT_EQ(p.datetime_spec.flags, fresh.datetime_spec.flags);
}

TEST(CommonOptions, TimeWindow)
{
    {
        cmd_params p;
        args_t a = {"prog", "-cmd_start_time", "2015-01-01"};
        ASSERT_TRUE(parse_common_options(p, a));
        EXPECT_EQ(p.start_time_set, 1);
        // 1420070400 Unix seconds plus 11644473600 seconds from 1601 to 1970 gives 13064544000,
        // times 10^7 hundred-nanosecond units.
        EXPECT_EQ(p.start_filetime, 130645440000000000ULL);
        EXPECT_EQ(p.start_unix_time, 1420070400u);
        EXPECT_EQ(p.stop_time_set, 1);
        // With only a start given, the stop bound is set to all ones, so the window has no upper
        // end.
        EXPECT_EQ(p.stop_filetime, 0xFFFFFFFFFFFFFFFFULL);
        EXPECT_EQ(p.stop_unix_time, 0xFFFFFFFFu);
    }
    {
        cmd_params p;
        args_t a = {"prog", "-cmd_stop_time", "2015/01/02 10:00:00"};
        ASSERT_TRUE(parse_common_options(p, a));
        EXPECT_EQ(p.start_time_set, 0);
        EXPECT_EQ(p.stop_time_set, 1);
        // The slash form with a time is also read: 1420070400 + 86400 for one day + 36000 for ten
        // hours = 1420192800.
        EXPECT_EQ(p.stop_unix_time, 1420192800u);
    }
    {
        console_capture cap;
        cmd_params p;
        // A stop before the start drops the stop with a message and keeps the start; stop_filetime
        // is reset to 0.
        args_t a = {"prog", "-cmd_stop_time", "2014-12-31", "-cmd_start_time", "2015-01-01"};
        ASSERT_TRUE(parse_common_options(p, a));
        EXPECT_EQ(cap.err(), "invalid stop time, ignoring\n");
        EXPECT_EQ(p.start_time_set, 1);
        EXPECT_EQ(p.stop_time_set, 0);
        EXPECT_EQ(p.stop_filetime, 0u);
    }
    {
        console_capture cap;
        cmd_params p;
        // Month 13 is refused, and then neither bound is set.
        args_t a = {"prog", "-cmd_start_time", "2015-13-45"};
        ASSERT_TRUE(parse_common_options(p, a));
        EXPECT_EQ(cap.err(), "invalid start time, ignoring\n");
        EXPECT_EQ(p.start_time_set | p.stop_time_set, 0);
    }
    {
        // Before 1970: the Unix form is pinned at 0 so the bound still lets later files through.
        cmd_params p;
        args_t a = {"prog", "-cmd_start_time", "1960-06-01"};
        ASSERT_TRUE(parse_common_options(p, a));
        EXPECT_EQ(p.start_time_set, 1);
        EXPECT_EQ(p.start_unix_time, 0u);
    }
    cmd_params p;
    // A date without separators makes the whole parse fail, while the out-of-range values above
    // are only ignored.
    args_t a = {"prog", "-cmd_start_time", "20150101"};
    EXPECT_FALSE(parse_common_options(p, a));
}

TEST(CommonOptions, ResultsFileTestOpenLosesNothing)
{
    temp_tree tree;
    const std::string existing = tree.file("old.txt", "keep me");
    {
        cmd_params p;
        // -out on an existing file records the output but leaves the file's content alone.
        args_t a = {"prog", "-out", existing};
        ASSERT_TRUE(parse_common_options(p, a));
        EXPECT_EQ(p.out_given, 1);
        EXPECT_EQ(p.append_output, 0);
        EXPECT_EQ(read_text(existing), "keep me");
    }
    {
        cmd_params p;
        // -append with -outfile sets append mode, and both options and the value are consumed.
        args_t a = {"prog", "-append", "-outfile", existing};
        ASSERT_TRUE(parse_common_options(p, a));
        EXPECT_EQ(p.append_output, 1);
        EXPECT_EQ(read_text(existing), "keep me");
        EXPECT_EQ(a.size(), 1u);
    }
    {
        const std::string fresh = tree.path("new.txt");
        cmd_params p;
        args_t a = {"prog", "-out", fresh};
        ASSERT_TRUE(parse_common_options(p, a));
        EXPECT_EQ(p.out_path, fresh);
        EXPECT_FALSE(exists(fresh));  // created by the test open and removed again
    }
    console_capture cap;
    cmd_params p;
    const std::string bad = tree.path("no/such/dir/r.txt");
    args_t a = {"prog", "-out", bad};
    // A path whose folder is missing fails the parse with an abort message naming the path.
    EXPECT_FALSE(parse_common_options(p, a));
    EXPECT_EQ(cap.err(), "prob opening file " + bad + " for output, aborting\n");
}

TEST(CommonOptions, NameListsAndSignatureFilters)
{
    cmd_params p;
    // "*.DLL|b*" splits on '|' into two filters; a signature is hex bytes followed by an offset
    // after '|' or ','; a blank signature adds nothing.
    args_t a = {"prog", "-filter", "a.exe", "-filter", "*.DLL|b*", "-filter_path", "/Sys",
                "-filter_sig", "4d 5a|2", "-filter_sig", "  ", "-filter_sig", "50 45,0x80"};
    ASSERT_TRUE(parse_common_options(p, a));
    EXPECT_EQ(a.size(), 1u);
    ASSERT_EQ(p.filters.size(), 5u);
    EXPECT_EQ(p.filters[0].name_pattern, L"a.exe");
    // The pattern is lowercased and the leading '*' is turned into an ends-with flag, so "*.DLL"
    // becomes ".dll".
    EXPECT_EQ(p.filters[1].name_pattern, L".dll");
    EXPECT_EQ(p.filters[1].name_ends_with, 1);
    EXPECT_EQ(p.filters[2].name_starts_with, 1);
    // The one -filter_path is taken right after the first list and serves only the records made so far.
    EXPECT_EQ(p.filters[0].path_prefix, L"/sys");
    // The prefix is lowercased too, with its length stored: "/sys" is 4.
    EXPECT_EQ(p.filters[0].path_prefix_len, 4u);
    EXPECT_EQ(p.filters[1].path_prefix_len, 0u);
    EXPECT_EQ(p.filters[3].sig_bytes, std::vector<u8>({0x4D, 0x5A}));
    EXPECT_EQ(p.filters[3].sig_offset, 2u);
    EXPECT_EQ(p.filters[4].sig_bytes, std::vector<u8>({0x50, 0x45}));
    // The offset may be given in hex, 0x80 here.
    EXPECT_EQ(p.filters[4].sig_offset, 0x80u);
}

TEST(CommonOptions, AbortsAndNonFatalValues)
{
    // Each row: arguments, whether parsing succeeds and the exact standard-error text.
    struct Case {
        args_t args;
        bool ok;
        std::string message;
    } cases[] = {
        {{"p", "-sqlite", "db"}, false, "This option is not offered in this build\n"},
        {{"p", "-sqlite"}, true, ""},  // no value: not recognised, stays as an argument
        {{"p", "-alias", "a|b|c"}, false, "imbalanced alias to true pathfiles, aborting\n"},
        {{"p", "-aliaspath", "x"}, false, "imbalanced alias to true pathfiles, aborting\n"},
        {{"p", "-alias", "C:/Win|/mnt/win"}, true, ""},
        {{"p", "-threads", "zz", "-num_subdirs", "3", "-enumdir", "dir"}, true, ""},
    };
    for (Case& c : cases) {
        console_capture cap;
        cmd_params p;
        EXPECT_EQ(parse_common_options(p, c.args), c.ok) << p.command_line;
        EXPECT_EQ(cap.err(), c.message) << p.command_line;
    }

    cmd_params p;
    args_t a = {"p", "-alias", "C:/Win|/mnt/win", "-aliaspath", "/A/|\"/b/\"", "-num_subdirs", "3",
                "-enumdir", "dir"};
    ASSERT_TRUE(parse_common_options(p, a));
    // Alias keys are lowercased; the value keeps its case.
    EXPECT_EQ(p.aliases.at("c:/win"), "/mnt/win");
    // -aliaspath also strips quotes and a trailing slash from both sides, so "/A/" maps to "/a"
    // and "\"/b/\"" to "/b".
    EXPECT_EQ(p.alias_paths.at("/a"), "/b");
    EXPECT_EQ(p.num_subdirs, 3u);
    EXPECT_EQ(p.enum_dir, "dir");
    EXPECT_EQ(p.enum_dir_given, 1);
}

TEST(CommonOptions, SystemVersionText)
{
    cmd_params p;
    // The text after the ProductVersion key is split into major, minor and patch numbers.
    parse_system_version_text(p, "<key>ProductVersion</key>\n\t<string>10.15.7</string>");
    EXPECT_EQ(p.os_version_text, "10.15.7");
    EXPECT_EQ(p.os_version_major, 10u);
    EXPECT_EQ(p.os_version_minor, 15u);
    EXPECT_EQ(p.os_version_patch, 7u);

    cmd_params q;
    // A missing closing tag is accepted, and a missing patch number reads as 0.
    parse_system_version_text(q, "<key>ProductVersion</key><string>13.1");
    EXPECT_EQ(q.os_version_text, "13.1");
    EXPECT_EQ(q.os_version_minor, 1u);
    EXPECT_EQ(q.os_version_patch, 0u);

    cmd_params r;
    // Without a ProductVersion key the text stays empty.
    parse_system_version_text(r, "<key>ProductName</key><string>x</string>");
    EXPECT_EQ(r.os_version_text, "");
}
