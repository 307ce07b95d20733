// End-to-end tests of the program's front door: usage, banner, invalid command lines, results file, console lines.
#include "support/run_process.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::process_result;
using testsupport::read_text;
using testsupport::run_process;
using testsupport::temp_tree;

// Path of the program under test, given when the tests are built.
const std::string kExe = BINSIFT_EXE;
// The ruled line and blank line that open the usage text.
const char kDashes[] = "-----------------------------------------------------------------------------\n\n";

// Runs the program with a UTC time zone and the C locale, so dates and messages do not depend on
// the machine.
process_result run(const std::vector<std::string>& args, const std::string& in = std::string())
{
    return run_process(kExe, args, in, {"TZ=UTC0", "LC_ALL=C"});
}

TEST(E2eCli, UsageOnHelpOrNoArgument)
{
    // Help in any spelling or case, "/?", and no argument at all each show usage, even when -h
    // comes after other arguments.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"-h"}, {"-help"}, {"/?"}, {"--help"}, {"-HELP"}, {"--HeLp"}, {"file.exe", "-md5", "-h"},
    };
    for (const auto& args : cases) {
        const process_result r = run(args);
        const std::string shown = args.empty() ? "(none)" : args.back();
        // Usage goes to standard error with status 0, and nothing goes to standard output.
        EXPECT_EQ(r.status, 0) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err.compare(0, sizeof kDashes - 1, kDashes), 0) << shown;
        EXPECT_NE(r.err.find("binsift ver: 0.66\n\nUsage\n\n  binsift <pefile> [options]\n"), std::string::npos) << shown;
        EXPECT_NE(r.err.find("  binsift <pefile> -anomalies > results.txt  \n"), std::string::npos);
        EXPECT_NE(r.err.find("  -filter <*partial*|*.ext> = filters stdin data from -pipe option\n\n"), std::string::npos);
    }
    // Every option line has its '=' in column 28.
    const process_result r = run({"-h"});
    // Walks the help text one line at a time. Each line starting with two blanks and '-' is an
    // option line whose " = " starts at index 27, and there must be 22 of them.
    size_t start = 0, option_lines = 0;
    while (start < r.err.size()) {
        const size_t end = r.err.find('\n', start);
        const std::string line = r.err.substr(start, end - start);
        if (line.compare(0, 3, "  -") == 0) {
            ++option_lines;
            EXPECT_EQ(line.find(" = "), 27u) << line;
        }
        // When no line feed is left, the rest of the text was the last line, and the loop stops.
        start = end == std::string::npos ? r.err.size() : end + 1;
    }
    EXPECT_EQ(option_lines, 22u);
}

TEST(E2eCli, InvalidCommandLineShowsBannerAndAborts)
{
    temp_tree t;
    const std::vector<std::vector<std::string>> cases = {
        {"-md5"},                                          // nothing to scan
        {"x.exe", "-out", t.path("no/such/dir/out.txt")},  // results file cannot be made
    };
    for (const auto& args : cases) {
        // Each invalid line ends with status 255, after the banner and the quoted command echo
        // went to standard output.
        const process_result r = run(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out.compare(0, 18, "binsift ver: 0.66\n"), 0) << r.out;
        EXPECT_NE(r.out.find("\"cmd: "), std::string::npos);
        EXPECT_NE(r.err.find("invalid cmd options, aborting\n"), std::string::npos) << r.err;
    }
    // The results file inside a missing folder is never created.
    EXPECT_FALSE(read_text(t.path("no/such/dir/out.txt")).size());

    // With -out on an invalid command line the banner still goes to standard output and the
    // results file keeps what it held.
    const std::string kept = t.file("kept.txt", "precious\n");
    // The results file is filled beforehand, so the test can show that the invalid line leaves it
    // unchanged.
    const process_result r = run({"-md5", "-out", kept});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.compare(0, 18, "binsift ver: 0.66\n"), 0);
    EXPECT_EQ(read_text(kept), "precious\n");
}

TEST(E2eCli, ModeWithoutFileWritesBannerOnly)
{
    // A mode with no input still writes the banner and ends with 0, with no summary or access
    // message.
    const process_result r = run({"-livescan", "-quiet"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.compare(0, 18, "binsift ver: 0.66\n"), 0);
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "\"\n\n");  // the echo line, then the banner's line end
    EXPECT_EQ(r.err.find("analyzed"), std::string::npos);
    EXPECT_EQ(r.err.find("not accessible"), std::string::npos);
}

TEST(E2eCli, BannerLines)
{
    temp_tree t;
    // Empty input to -pipe gives an empty file list, so only the banner is written.
    const process_result r = run({"-pipe", "-quiet", "-filter", "*.exe", "a b"}, "");
    ASSERT_EQ(r.status, 0);
    const size_t first = r.out.find('\n');
    const size_t second = r.out.find('\n', first + 1);
    const size_t third = r.out.find('\n', second + 1);
    ASSERT_NE(third, std::string::npos);
    EXPECT_EQ(r.out.substr(0, first), "binsift ver: 0.66");
    // The second banner line names the run date, the host and the system.
    const std::string system_line = r.out.substr(first + 1, second - first - 1);
    EXPECT_EQ(system_line.compare(0, 5, "run: "), 0) << system_line;
    EXPECT_NE(system_line.find("; host: "), std::string::npos);
    EXPECT_NE(system_line.find("; system: "), std::string::npos);
    // The echo names the list source and quotes the argument holding a blank.
    EXPECT_EQ(r.out.substr(second + 1, third - second - 1),
              "\"cmd: <filelist> ... | " + kExe + " -pipe -quiet -filter *.exe 'a b'\"");
    EXPECT_EQ(r.out.substr(third), "\n\n");  // the banner's own line end

    // The banner date follows -dateformat: mm/dd/yyyy by default, the given pattern otherwise.
    const process_result d = run({"-pipe", "-quiet", "-dateformat", "yyyy-mm-dd"}, "");
    // The date starts 5 past "run: ". With yyyy-mm-dd, index 9 is the '-' after the year. In the
    // default mm/dd/yyyy, index 7 is the '/' after the month.
    const size_t at = d.out.find("run: ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(d.out[at + 9], '-') << d.out;
    EXPECT_EQ(r.out[r.out.find("run: ") + 7], '/') << r.out;
}

TEST(E2eCli, ResultsFile)
{
    temp_tree t;
    const std::string out = t.file("results.txt", "old content\n");
    // A plain -out truncates the file before the banner is written.
    process_result r = run({"-pipe", "-quiet", "-out", out}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    std::string text = read_text(out);
    EXPECT_EQ(text.compare(0, 18, "binsift ver: 0.66\n"), 0) << text;  // truncated, then the banner
    EXPECT_EQ(text.find("old content"), std::string::npos);

    t.file("results.txt", "old content\n");
    // -append keeps the old text and adds the banner after it. On a missing file it creates the
    // file.
    r = run({"-pipe", "-quiet", "-append", "-out", out}, "");
    EXPECT_EQ(r.status, 0);
    text = read_text(out);
    EXPECT_EQ(text.compare(0, 30, "old content\nbinsift ver: 0.66\n"), 0) << text;

    const std::string fresh = t.path("fresh.txt");
    r = run({"-pipe", "-quiet", "-append", "-out", fresh}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_text(fresh).compare(0, 18, "binsift ver: 0.66\n"), 0);

    // The last buffered bytes cannot be written: a message naming the file and a failing status.
    r = run({"-pipe", "-quiet", "-out", "/dev/full"}, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("prob writing results file: /dev/full\n"), std::string::npos) << r.err;
}

TEST(E2eCli, SingleFileNotAccessible)
{
    temp_tree t;
    const std::string f = t.file("short.bin", "MZ");
    // A two-byte file holding "MZ" is reported as not accessible, yet the run ends with status 0.
    const process_result r = run({f, "-quiet"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("file: " + f + " is not accessible\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.compare(0, 18, "binsift ver: 0.66\n"), 0);
}

TEST(E2eCli, StatusLineQuietAndProfile)
{
    temp_tree t;
    // Two files made by temp_tree, one path per line, are fed to -pipe on standard input.
    const std::string list = t.file("a.bin") + "\n" + t.file("b.bin") + "\n";
    // On a terminal the status line is drawn in place.
    testsupport::process_streams on_terminal;
    // Standard error looks like a terminal, so status lines are drawn with the prefix and the
    // summary follows. Without -profile there is no seconds line.
    on_terminal.stderr_terminal = true;
    process_result r = testsupport::run_process(kExe, {"-pipe"}, list, {"TZ=UTC0", "LC_ALL=C"}, on_terminal);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("\x1b[2K\r    \ranalyzing file 2\r"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("analyzed 2 files; 0 were PE type files\n"), std::string::npos);
    EXPECT_EQ(r.err.find(" secs"), std::string::npos);

    // Redirected to a file, standard error gets the summary as a plain line and nothing else.
    r = run({"-pipe"}, list);
    EXPECT_EQ(r.status, 0);
    // An exact match: no status lines and no escape bytes at all.
    EXPECT_EQ(r.err, "analyzed 2 files; 0 were PE type files\n");

    // -quiet drops the per-file status lines but keeps the summary.
    r = run({"-pipe", "-quiet"}, list);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("analyzing file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("analyzed 2 files; 0 were PE type files\n"), std::string::npos);

    const std::string log = t.path("diag.log");
    // -profile adds "->N secs" at the end of standard error, and the text between "->" and " secs"
    // must be only digits.
    r = run({"-pipe", "-quiet", "-profile", "-diags", log}, list);
    EXPECT_EQ(r.status, 0);
    const size_t secs = r.err.rfind(" secs\n");
    ASSERT_NE(secs, std::string::npos) << r.err;
    const size_t arrow = r.err.rfind("->", secs);
    ASSERT_NE(arrow, std::string::npos);
    const std::string number = r.err.substr(arrow + 2, secs - arrow - 2);
    EXPECT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
    const std::string text = read_text(log);
    EXPECT_EQ(text.substr(text.size() - 5), " secs");  // appended to the log without a line end
}

}  // namespace
