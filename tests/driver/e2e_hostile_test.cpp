// End-to-end tests of hostile command lines and outputs: results file on the input, lost standard output.
#include "support/run_process.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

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

}  // namespace
