// End-to-end tests of hostile command lines and outputs: results file on the input, lost standard output.
#include "support/pe_builder.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::process_result;
using testsupport::read_text;
using testsupport::run_process;
using testsupport::temp_tree;

const std::string kExe = BINSIFT_EXE;
const std::string kFixtures = std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/";
const std::vector<std::string> kEnv = {"TZ=UTC0", "LC_ALL=C"};

std::string copy_fixture(temp_tree& t, const char* name)
{
    return t.file(name, read_text(kFixtures + name));
}

TEST(E2eHostile, ResultsFileNamingTheScannedFileIsRefused)
{
    temp_tree t;
    const std::string exe = copy_fixture(t, "hello32.exe");
    const std::string original = read_text(exe);
    ASSERT_FALSE(original.empty());
    const std::string link = t.path("other-name.exe");
    ASSERT_EQ(::symlink(exe.c_str(), link.c_str()), 0);
    const std::string hard = t.path("hard.exe");
    ASSERT_EQ(::link(exe.c_str(), hard.c_str()), 0);
    struct Case { std::vector<std::string> args; std::string out; };
    const Case cases[] = {
        {{exe, "-out", exe}, exe},
        {{exe, "-md5", "-out", link}, link},
        {{hard, "-csv", "-append", "-out", exe}, exe},
    };
    for (const Case& c : cases) {
        const process_result r = run_process(kExe, c.args, "", kEnv);
        EXPECT_EQ(r.status, 255) << c.out;
        EXPECT_NE(r.err.find("prob results file: " + c.out + " is the file to scan\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_text(exe), original) << c.out;
    }
    // A different results file next to it is written as before.
    const std::string out = t.path("results.txt");
    const process_result r = run_process(kExe, {exe, "-out", out}, "", kEnv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_text(out).find("File selected:"), std::string::npos);
}

TEST(E2eHostile, FailedStandardOutputIsAFailure)
{
    testsupport::process_streams full;
    full.stdout_path = "/dev/full";
    const std::string exe = kFixtures + "hello32.exe";
    const std::vector<std::vector<std::string>> cases = {{exe}, {exe, "-csv"}, {"-pipe", "-quiet"}};
    for (const auto& args : cases) {
        const process_result r = run_process(kExe, args, exe + "\n", kEnv, full);
        EXPECT_EQ(r.status, 255) << args.size();
        EXPECT_NE(r.err.find("prob writing standard output\n"), std::string::npos) << r.err;
    }
    const process_result r = run_process(kExe, {exe}, "", kEnv);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("prob"), std::string::npos) << r.err;
}

TEST(E2eHostile, StringsNeedsALength)
{
    const std::string exe = kFixtures + "hello32.exe";
    struct Case { std::vector<std::string> args; int status; };
    const Case cases[] = {
        {{exe, "-csv", "-strings", "-anomalies"}, 255},  // the next option is not a length
        {{exe, "-csv", "-strings", "-md5"}, 255},
        {{exe, "-csv", "-strings", "eight"}, 255},
        {{exe, "-csv", "-strings", "8"}, 0},
        {{exe, "-csv", "-strings", "0x10", "-anomalies"}, 0},
    };
    for (const Case& c : cases) {
        const process_result r = run_process(kExe, c.args, "", kEnv);
        EXPECT_EQ(r.status, c.status) << c.args[3];
        const bool refused = r.err.find("invalid cmd options, aborting\n") != std::string::npos;
        EXPECT_EQ(refused, c.status != 0) << r.err;
    }
    // With a length the strings are listed and the following option still takes effect.
    const process_result r = run_process(kExe, {exe, "-csv", "-strings", "8", "-anomalies"}, "", kEnv);
    EXPECT_NE(r.out.find(",rating,"), std::string::npos);
    EXPECT_NE(r.out.find("ASCII"), std::string::npos);
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(E2eHostile, PipeLinesAreNeverCut)
{
    const std::string exe = kFixtures + "hello32.exe";
    // Each hostile line ends in a real file's path: a reader that cut the line would scan that file.
    const std::string long_path = std::string(5000, '/') + exe;  // past the path limit, and a real file
    const std::string list = std::string(4095, 'a') + exe + "\n" +  // a 4,095-byte head: no such file
                             std::string("nul\0", 4) + exe + "\n" +  // holds a NUL
                             std::string(40000, 'a') + exe + "\n" +  // over the line limit
                             long_path + "\n" + exe + "\n";
    const process_result r = run_process(kExe, {"-pipe"}, list, kEnv);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, "File selected:"), 2u) << r.err;
    EXPECT_NE(r.out.find(" " + long_path + "\n"), std::string::npos);
    EXPECT_NE(r.err.find("prob reading path list: line 2 holds a NUL byte, skipped\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("prob reading path list: line 3 is longer than 32768 bytes, skipped\n"), std::string::npos);
    EXPECT_NE(r.err.find("analyzed 3 files; 2 were PE type files\n"), std::string::npos) << r.err;
}

// Writes `content` as `name` in the folder open as `folder`.
bool write_at(int folder, const std::string& name, const std::string& content)
{
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    return ok;
}

TEST(E2eHostile, DeepAndOddlyNamedWalks)
{
    temp_tree t;
    const std::string exe = read_text(kFixtures + "hello32.exe");
    ASSERT_FALSE(exe.empty());
    // 40 levels of 200-character folder names, an executable in each: most paths are past the path limit,
    // so the tree is made one folder at a time.
    const std::string root = t.dir("deep");
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::string deepest = root;
    for (int level = 0; level < 40; ++level) {
        ASSERT_TRUE(write_at(folder, "x" + std::to_string(level) + ".exe", exe));
        const std::string name = std::string(197, 'd') + std::to_string(100 + level);
        ASSERT_EQ(::mkdirat(folder, name.c_str(), 0700), 0);
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        ASSERT_GE(next, 0);
        folder = next;
        deepest += "/" + name;
    }
    ::close(folder);
    ASSERT_GT(deepest.size(), 8000u);

    process_result r = run_process(kExe, {"-enumdir", root, "-num_subdirs", "50", "-quiet"}, "", kEnv);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "analyzed 40 files; 40 were PE type files\n");
    EXPECT_EQ(count_of(r.out, "File selected:"), 40u);
    EXPECT_NE(r.out.find(deepest.substr(0, deepest.rfind('/')) + "/x39.exe\n"), std::string::npos);

    // A name that is not UTF-8 cannot be handed on: it is named and counted, its neighbour scanned.
    const std::string odd = t.file("odd/bad\xFF.exe", exe);
    t.file("odd/good.exe", exe);
    r = run_process(kExe, {"-enumdir", t.path("odd"), "-quiet"}, "", kEnv);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("prob walking folder: " + odd + " not scanned (name is not UTF-8)\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("analyzed 1 files; 1 were PE type files\n"
                         "prob walking folders: 1 entries could not be scanned\n"),
              std::string::npos);

    // A root that cannot be listed is named too.
    r = run_process(kExe, {"-enumdir", t.path("missing"), "-quiet"}, "", kEnv);
    EXPECT_NE(r.err.find("prob walking folder: " + t.path("missing") + "/ not scanned (No such file or directory)\n"),
              std::string::npos) << r.err;
}

// Control characters of every byte value that can reach a report: only line ends of our own remain.
std::string raw_controls(const std::string& text)
{
    std::string found;
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) found.push_back(c);
    return found;
}

TEST(E2eHostile, ControlCharactersFromTheFileAreShownEscaped)
{
    temp_tree t;
    const std::string forge = "\r\nFile selected: forged\nMD5: 00\x1b[2J\x07";
    const std::string shown = "[CRLF]File selected: forged[LF]MD5: 00<0x1b>[2J<0x07>";
    testpe::pe_builder b;
    b.add_section("in\x1bit", testpe::scn_text, std::vector<u8>(0x40, 0xC3));  // the entry section's name
    b.resources.push_back({16, 1, 0x409, testpe::version_info({{"CompanyName", "Acme" + forge},
                                                                {"Product\x7f", "p\tq" + forge}})});
    b.resources.push_back({6, 1, 0x409, testpe::string_table_block({"", "str" + forge})});
    b.resources.push_back({11, 1, 0x409, testpe::message_table({{5, "msg" + forge, true}})});
    b.codeview.present = true;
    b.codeview.pdb_path = "c:\\x" + forge + ".pdb";
    const std::vector<u8> image = b.build();
    const std::string exe = t.file("evil.exe", std::string(image.begin(), image.end()));
    // The signature matches at the entry point; its name carries an escape sequence.
    const std::string peid = t.file("s.peid", "[Evil\x1b name\x07]\nsignature = C3 C3 C3\nep_only = true\n");
    // A walked file name holding a line end.
    const std::string named = t.file("walk/a\nFile selected: forged.exe", std::string(image.begin(), image.end()));
    const std::string log = t.path("diag.log");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> expected;  // escaped texts the output must hold
        size_t lines;                       // of a delimited report: banner, empty lines, header, rows
    };
    // Version strings and message texts keep their own form for a CR LF pair.
    const std::string pair_shown = "<CR><LF>File selected: forged[LF]MD5: 00<0x1b>[2J<0x07>";
    const Case cases[] = {
        {"text report",
         {exe, "-anomalies", "-string_resource", "-msg_table", "-peid", peid},
         {"Company name:       Acme" + pair_shown + "\n", "p<0x09>q" + pair_shown, "Product<0x7f>:", "str" + shown,
          "msg<CR>File selected: forged[LF]MD5: 00<0x1b>[2J<0x07>\n", "x" + shown + ".pdb\n",
          "Evil<0x1b> name<0x07>\n", "non-std location [in<0x1b>it]\n"},
         0},
        {"delimited report",
         {exe, "-csv", "-anomalies", "-peid", peid},
         {",Acme" + pair_shown + ",", ",Evil<0x1b> name<0x07>,", "x" + shown + ".pdb,"},
         6},
        {"walked names",
         {"-enumdir", t.path("walk"), "-csv", "-diags", log},
         {"a[LF]File selected: forged.exe,"},
         7},
    };
    for (const Case& c : cases) {
        const process_result r = run_process(kExe, c.args, "", kEnv);
        ASSERT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_EQ(raw_controls(r.out), "") << c.what;
        EXPECT_EQ(raw_controls(r.err), "") << c.what;
        for (const std::string& e : c.expected) EXPECT_NE(r.out.find(e), std::string::npos) << c.what << ": " << e;
        if (c.lines)
            EXPECT_EQ(count_of(r.out, "\n"), c.lines) << c.what << "\n" << r.out;
        else
            EXPECT_EQ(count_of(r.out, "\nFile selected:"), 1u) << c.what << r.out;
    }
    const std::string logged = read_text(log);
    EXPECT_EQ(raw_controls(logged), "");
    EXPECT_NE(logged.find("->" + t.path("walk/a[LF]File selected: forged.exe") + "\n"), std::string::npos) << logged;
}

TEST(E2eHostile, SeparatorInACellAddsNoColumn)
{
    temp_tree t;
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(0x40, 0xC3));
    b.resources.push_back({16, 1, 0x409, testpe::version_info({{"CompanyName", "a;b#c\td|e,f"}})});
    const std::vector<u8> image = b.build();
    const std::string exe = t.file("sep.exe", std::string(image.begin(), image.end()));
    struct Case { const char* given; char separator; };
    const Case cases[] = {{";", ';'}, {"#", '#'}, {"TAB", '\t'}, {",", ','}, {"|", '|'}};
    for (const Case& c : cases) {
        const process_result r = run_process(kExe, {exe, "-csv", "-csv_separator", c.given}, "", kEnv);
        ASSERT_EQ(r.status, 0) << c.given;
        // The last two lines are the header row and the file's row: as many separators in each.
        const size_t row_start = r.out.rfind('\n', r.out.size() - 2) + 1;
        const size_t header_start = r.out.rfind('\n', row_start - 2) + 1;
        const std::string header = r.out.substr(header_start, row_start - header_start);
        const std::string row = r.out.substr(row_start);
        EXPECT_EQ(std::count(row.begin(), row.end(), c.separator), std::count(header.begin(), header.end(), c.separator))
            << c.given << "\n" << header << row;
        EXPECT_NE(row.find(c.separator == '\t' ? "a;b#c d" : "a"), std::string::npos) << row;
    }
}

}  // namespace
