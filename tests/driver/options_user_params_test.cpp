// The program options: analyses, entry-point bytes, rating, output form and whether there is something to scan.
#include "driver/user_params.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

using testsupport::console_capture;

namespace {
// Argument lists are used both as the input to parse_user_params and as the expected list after
// parsing, since the parser edits the vector in place.
typedef std::vector<std::string> args_t;
}

// The rows show that a bare argument becomes file_path and stays in the list. An option that takes
// a value, such as -file or -enumdir, is removed along with its value. -file alone returns false
// unless -nogui follows, and a later bare argument replaces the -file path. -passthru, -pipe,
// -enumdir and -livescan succeed with no file, and -nogui or -full alone are taken as the file.
TEST(UserParams, DecidesWhetherThereIsSomethingToScan)
{
    // Each row holds the input list, the expected return, the expected file_path and the list
    // expected after parse_user_params has removed the options it consumed.
    struct Case {
        args_t args;
        bool ok;
        std::string file;
        args_t left;
    } cases[] = {
        {{"p", "a.exe"}, true, "a.exe", {"p", "a.exe"}},
        {{"p"}, false, "", {"p"}},
        {{"p", "-file", "f.exe"}, false, "f.exe", {"p"}},
        {{"p", "-file", "f.exe", "-nogui"}, true, "f.exe", {"p"}},
        {{"p", "-file", "f.exe", "g.exe"}, true, "g.exe", {"p", "g.exe"}},
        {{"p", "-passthru"}, true, "", {"p"}},
        {{"p", "-passthru", "h.exe"}, true, "h.exe", {"p", "h.exe"}},
        {{"p", "-nogui"}, true, "-nogui", {"p", "-nogui"}},
        {{"p", "-full"}, true, "-full", {"p", "-full"}},  // only looked up after -peid
        {{"p", "-pipe"}, true, "", {"p"}},
        {{"p", "-enumdir", "d"}, true, "", {"p"}},
        {{"p", "-livescan"}, true, "", {"p"}},
        {{"p", "-md5", "-md5", "x"}, true, "-md5", {"p", "-md5", "x"}},  // a repeat stays and becomes the file
    };
    for (Case& c : cases) {
        user_params p;
        // The rebuilt command_line is streamed as failure context, so a failing row names its own
        // arguments.
        EXPECT_EQ(parse_user_params(p, c.args, "ver"), c.ok) << p.command_line;
        EXPECT_EQ(p.file_path, c.file) << p.command_line;
        // The input vector is compared after the call because parsing removes consumed options
        // from it rather than from a copy.
        EXPECT_EQ(c.args, c.left) << p.command_line;
    }
}

// The rows show that -dump_entrypt caps its byte count at 80 (200 gives 80, 80 stays 80). A
// non-numeric count still sets the flag but leaves 0 bytes. A numeric -rating turns on anomalies
// and stores the floor, while a non-numeric one is ignored and -anomalies must be given
// separately.
TEST(UserParams, ValuesOfTheProgramOptions)
{
    struct Case {
        args_t args;
        u8 dump;
        u32 dump_bytes;
        u8 anomalies;
        u32 rating;
    } cases[] = {
        {{"p", "-dump_entrypt", "200", "f"}, 1, 80, 0, 0},
        {{"p", "-dump_entrypt", "80", "f"}, 1, 80, 0, 0},
        {{"p", "-dump_entrypt", "x", "f"}, 1, 0, 0, 0},
        {{"p", "-rating", "abc", "f"}, 0, 0, 0, 0},
        {{"p", "-rating", "abc", "-anomalies", "f"}, 0, 0, 1, 0},
        {{"p", "-rating", "12", "f"}, 0, 0, 1, 12},
    };
    for (Case& c : cases) {
        user_params p;
        // Every row must parse successfully, because each ends in a file argument, so ASSERT stops
        // before checking fields of a failed parse.
        ASSERT_TRUE(parse_user_params(p, c.args, "ver")) << p.command_line;
        EXPECT_EQ(p.dump_entrypt, c.dump) << p.command_line;
        EXPECT_EQ(p.dump_entrypt_bytes, c.dump_bytes) << p.command_line;
        EXPECT_EQ(p.anomalies, c.anomalies) << p.command_line;
        EXPECT_EQ(p.min_rating, c.rating) << p.command_line;
    }

    // -peid consumes the following path, -section sets peid_section, and peid_full stays off
    // unless -full is also given.
    user_params p;
    args_t a = {"p", "-peid", "sigs.txt", "-section", "-md5", "-sha1", "-appid", "-msg_table", "f"};
    ASSERT_TRUE(parse_user_params(p, a, "0.66"));
    EXPECT_EQ(p.peid, 1);
    EXPECT_EQ(p.peid_path, "sigs.txt");
    EXPECT_EQ(p.peid_section, 1);
    EXPECT_EQ(p.peid_full, 0);
    // The bitwise AND equals 1 only when each of the four flags holds exactly 1.
    EXPECT_EQ(p.md5 & p.sha1 & p.appid & p.msg_table, 1);
    EXPECT_EQ(p.version_text, "0.66");
    EXPECT_EQ(p.source_label, "PEFILE");
    // capture_sink must point at the capture_target inside this same object, not at some other
    // buffer.
    EXPECT_EQ(p.capture_sink, static_cast<void*>(&p.capture_target));
}

// -strings without -csv still takes effect but prints a one-line warning to stderr, and the text
// report defaults leave a header pending.
TEST(UserParams, OutputFormAndStringsWarning)
{
    {
        // console_capture holds stderr for its scope, so cap.err() sees only what this parse
        // printed.
        console_capture cap;
        user_params p;
        args_t a = {"p", "-strings", "8", "f"};
        ASSERT_TRUE(parse_user_params(p, a, "v"));
        EXPECT_EQ(cap.err(), "only works for -csv option\n");
        EXPECT_EQ(p.strings, 1);
        EXPECT_EQ(p.strings_min, 8u);
        // The text report: labelled rows, nothing replaced inside cells.
        EXPECT_EQ(p.multiline_output, 1);
        // header_pending starts at 1 for the text report, so a header is written before the first
        // row.
        EXPECT_EQ(p.header_pending, 1);
        EXPECT_EQ(p.sep_collision_char, 0);
    }
    {
        console_capture cap;
        user_params p;
        // With -csv given before -strings there is no warning, and multiline output is turned off.
        args_t a = {"p", "-csv", "-strings", "4", "f"};
        ASSERT_TRUE(parse_user_params(p, a, "v"));
        EXPECT_EQ(cap.err(), "");
        EXPECT_EQ(p.multiline_output, 0);
    }
    // Each row gives an output option and whether a header row is still pending: -csvl2t leaves
    // none, even after -csv, while -csv and -bodyfile leave one.
    struct Case {
        args_t args;
        u8 header;
    } cases[] = {
        {{"p", "-csvl2t", "f"}, 0},
        {{"p", "-csv", "-csvl2t", "f"}, 0},  // the common parser turns -csv off when it meets -csvl2t
        {{"p", "-csv", "f"}, 1},
        {{"p", "-bodyfile", "f"}, 1},
    };
    for (Case& c : cases) {
        user_params p;
        ASSERT_TRUE(parse_user_params(p, c.args, "v"));
        EXPECT_EQ(p.header_pending, c.header) << p.command_line;
    }
}

// The export options have no fixed spelling in the test; their names are read from user_params'
// static members.
TEST(UserParams, HiddenExportOptions)
{
    {
        user_params p;
        // In the -csv form the four export separators are ",", "", "" and ":".
        args_t a = {"p", "-csv", user_params::export_option_name, "f"};
        ASSERT_TRUE(parse_user_params(p, a, "v"));
        EXPECT_EQ(p.export_templates, 1);
        EXPECT_EQ(p.export_plain, 0);
        EXPECT_EQ(p.export_sep_1, ",");
        // Concatenating the middle two separators gives "" only if both are empty.
        EXPECT_EQ(p.export_sep_2 + p.export_sep_3, "");
        EXPECT_EQ(p.export_sep_4, ":");
    }
    user_params p;
    // The plain variant given before the export option switches to the " ! " and ", " separators
    // and sets export_plain.
    args_t a = {"p", user_params::export_plain_option_name, user_params::export_option_name, "f"};
    ASSERT_TRUE(parse_user_params(p, a, "v"));
    EXPECT_EQ(p.export_plain, 1);
    EXPECT_EQ(p.export_sep_1, " ! ");
    EXPECT_EQ(p.export_sep_4, ", ");
}
