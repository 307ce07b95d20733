// End-to-end tests of hostile command lines and outputs: results file on the input, lost standard output.
#include "support/run_process.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
