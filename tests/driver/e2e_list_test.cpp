// End-to-end tests of the list mode: -pipe lines, -enumdir depth, name filters, the time window and the log.
#include "support/run_process.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <sys/time.h>

namespace {

using testsupport::process_result;
using testsupport::read_text;
using testsupport::run_process;
using testsupport::temp_tree;

const std::string kExe = BINSIFT_EXE;

// A run in the list mode; returns the paths the diagnostics log saw scanned, in order.
struct list_run {
    process_result result;
    // Every log line between the command line and the closing entry that is not a skip line, in
    // log order. Paths that could not be opened are logged and appear here too.
    std::vector<std::string> scanned;
    // The log's first line, with its "->" removed.
    std::string command_line;
    std::string elapsed;  // the run's closing entry: seconds and " secs", without a line end
    // Whole skip lines without the "->", each holding its reason and then the path.
    std::vector<std::string> skipped;
};

// Runs the binary with the caller's arguments followed by -quiet and -diags, so those three always
// come last, and with TZ=UTC0 and LC_ALL=C ahead of any extra environment entries. It then parses
// the diagnostics log. The log path is the same for every call on one tree, so each run's result
// is read back after that run.
list_run run_list(temp_tree& t, std::vector<std::string> args, const std::string& in = std::string(),
                  const std::vector<std::string>& env = {})
{
    const std::string log = t.path("diags.log");
    args.push_back("-quiet");
    args.push_back("-diags");
    args.push_back(log);
    std::vector<std::string> full_env = {"TZ=UTC0", "LC_ALL=C"};
    full_env.insert(full_env.end(), env.begin(), env.end());
    list_run r;
    r.result = run_process(kExe, args, in, full_env);
    const std::string text = read_text(log);
    size_t start = 0;
    bool first = true;
    // Every line must start with "->". The last piece has no line end, so it is taken as the
    // elapsed entry. For example, "->cmd\n->/a\n->0.01 secs" gives command_line "cmd", scanned
    // {"/a"} and elapsed "0.01 secs".
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_EQ(line.compare(0, 2, "->"), 0) << line;
        if (end == std::string::npos)
            r.elapsed = line.substr(2);
        else if (line.compare(2, 9, "skipped (") == 0)
            r.skipped.push_back(line.substr(2));
        else if (first)
            r.command_line = line.substr(2);
        else
            r.scanned.push_back(line.substr(2));
        // This is cleared after every line, even a skip line, so only the log's very first line
        // can become the command line.
        first = false;
        // When no line end is left, jumping to the end of the text stops the loop after the
        // closing entry.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return r;
}

// Compares paths regardless of walk order. Duplicates collapse, which is why callers also check
// the vector's size.
std::set<std::string> as_set(const std::vector<std::string>& v) { return std::set<std::string>(v.begin(), v.end()); }

// Every count line these tests expect reports zero PE files.
std::string summary(long long files) { return "analyzed " + std::to_string(files) + " files; 0 were PE type files\n"; }

// Sets both access and modification time to `seconds`, with zero microseconds. A failed ASSERT
// only returns from this helper, so the test itself goes on.
void set_mtime(const std::string& path, long long seconds)
{
    struct timeval tv[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimes(path.c_str(), tv), 0);
}

TEST(E2eList, PipeLines)
{
    temp_tree t;
    // Input made only of empty and CRLF lines analyzes nothing.
    list_run r = run_list(t, {"-pipe"}, "\n\r\n\n");
    EXPECT_EQ(r.result.status, 0);
    EXPECT_NE(r.result.err.find(summary(0)), std::string::npos) << r.result.err;
    EXPECT_TRUE(r.scanned.empty());
    EXPECT_NE(r.command_line.find("-pipe"), std::string::npos);
    // Requiring more than five characters keeps the substr below in range and leaves at least one
    // character for the seconds.
    ASSERT_GT(r.elapsed.size(), 5u);
    EXPECT_EQ(r.elapsed.substr(r.elapsed.size() - 5), " secs");

    // Missing files count as analysed and print nothing; line ends are stripped; blanks stay.
    const std::string a = t.file("with blank.bin");
    // Four lines: `a` ending in CRLF, the missing file, an empty line, and `a` again without a
    // final line end. The empty line is not counted, so 3 are analyzed.
    r = run_list(t, {"-pipe"}, a + "\r\n" + t.path("missing.exe") + "\n\n" + a);
    EXPECT_EQ(r.result.status, 0);
    EXPECT_NE(r.result.err.find(summary(3)), std::string::npos) << r.result.err;
    EXPECT_EQ(r.scanned, (std::vector<std::string>{a, t.path("missing.exe"), a}));
    EXPECT_EQ(r.result.err.find("not accessible"), std::string::npos);

    // Both -pipe and -enumdir: standard input wins.
    t.file("walked/w.exe");
    r = run_list(t, {"-pipe", "-enumdir", t.path("walked")}, a + "\n");
    EXPECT_EQ(r.scanned, (std::vector<std::string>{a}));

    // Lines from the user are %NAME%-expanded; an expanded path that cannot be opened is named and
    // counted, not scanned.
    const std::vector<std::string> env = {"BINSIFT_E2E_DIR=" + t.root()};
    r = run_list(t, {"-pipe"}, "%BINSIFT_E2E_DIR%/x.exe\n", env);
    EXPECT_TRUE(r.scanned.empty());
    EXPECT_NE(r.result.err.find("prob opening file: " + t.path("x.exe") + " (expanded from %BINSIFT_E2E_DIR%/x.exe)\n"),
              std::string::npos) << r.result.err;
    EXPECT_NE(r.result.err.find(summary(1)), std::string::npos);
    // Once the file exists, the same expanded line is scanned and no opening problem is reported.
    t.file("x.exe");
    r = run_list(t, {"-pipe"}, "%BINSIFT_E2E_DIR%/x.exe\n", env);
    EXPECT_EQ(r.scanned, (std::vector<std::string>{t.path("x.exe")}));
    EXPECT_EQ(r.result.err.find("prob opening"), std::string::npos);
}

TEST(E2eList, EnumdirDepth)
{
    temp_tree t;
    t.file("root/a.exe");
    t.file("root/b.exe");
    t.file("root/s1/c.exe");
    t.file("root/s1/s2/d.exe");
    t.file("root/s1/s2/s3/e.exe");
    t.file("root/t1/f.exe");
    const std::string root = t.path("root");
    struct Case { std::vector<std::string> extra; std::set<std::string> files; };
    // The default and -num_subdirs 0 both stay in the root. With N, files down to N folders below
    // the root are walked. For example, 2 reaches s1/s2/d.exe but not s1/s2/s3/e.exe.
    const Case cases[] = {
        {{}, {"a.exe", "b.exe"}},
        {{"-num_subdirs", "0"}, {"a.exe", "b.exe"}},
        {{"-num_subdirs", "1"}, {"a.exe", "b.exe", "s1/c.exe", "t1/f.exe"}},
        {{"-num_subdirs", "2"}, {"a.exe", "b.exe", "s1/c.exe", "t1/f.exe", "s1/s2/d.exe"}},
        {{"-num_subdirs", "9"}, {"a.exe", "b.exe", "s1/c.exe", "t1/f.exe", "s1/s2/d.exe", "s1/s2/s3/e.exe"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-enumdir", root};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const list_run r = run_list(t, args);
        std::set<std::string> expected;
        for (const std::string& f : c.files) expected.insert(root + "/" + f);
        EXPECT_EQ(r.result.status, 0);
        // extra[1] is the depth value, used to label a failure.
        EXPECT_EQ(as_set(r.scanned), expected) << (c.extra.empty() ? "default" : c.extra[1]);
        EXPECT_EQ(r.scanned.size(), expected.size());
        EXPECT_NE(r.result.err.find(summary(static_cast<long long>(expected.size()))), std::string::npos);
        // The root's own files are handed out before any sub-folder is listed.
        ASSERT_GE(r.scanned.size(), 2u);
        // The two root files may come in either order, so they are compared as a set.
        EXPECT_EQ(as_set({r.scanned[0], r.scanned[1]}), (std::set<std::string>{root + "/a.exe", root + "/b.exe"}));
    }

    // A trailing separator lists the same files.
    const list_run slash = run_list(t, {"-enumdir", root + "/", "-num_subdirs", "1"});
    // The expected paths have one separator, so a walk that logged root//a.exe would fail this
    // comparison.
    EXPECT_EQ(as_set(slash.scanned), as_set(run_list(t, {"-enumdir", root, "-num_subdirs", "1"}).scanned));

    // A folder that cannot be listed simply ends the walk.
    const list_run missing = run_list(t, {"-enumdir", t.path("nothing")});
    EXPECT_EQ(missing.result.status, 0);
    EXPECT_NE(missing.result.err.find(summary(0)), std::string::npos);
}

TEST(E2eList, WalkedNamesAreTakenAsTheyAre)
{
    temp_tree t;
    t.file("odd/%HOME%x.exe");
    t.file("odd/bad\xFF.exe");
    // HOME is set so that an expanded %HOME% would give a different path; the log must keep the
    // name literally.
    const list_run r = run_list(t, {"-enumdir", t.path("odd")}, "", {"HOME=/nowhere"});
    EXPECT_EQ(r.scanned, (std::vector<std::string>{t.path("odd/%HOME%x.exe")}));
    EXPECT_NE(r.result.err.find(summary(1)), std::string::npos);
    // The name that is not UTF-8 is left out; the log says so.
    EXPECT_EQ(r.skipped, (std::vector<std::string>{"skipped (name is not UTF-8): " + t.path("odd/bad\xFF.exe")}));
}

TEST(E2eList, NameFilters)
{
    temp_tree t;
    t.file("f/one.exe");
    t.file("f/two.DLL");
    t.file("f/three.txt");
    t.file("f/sub/four.exe");
    t.file("f/sub/setup_x.txt");
    const std::string root = t.path("f");
    struct Case { std::string filter; std::set<std::string> files; };
    // Matching ignores case, so *.dll takes two.DLL. Both '|' and ',' separate items. A bare name
    // such as three.txt must match the whole file name.
    const Case cases[] = {
        {"*.exe", {"one.exe", "sub/four.exe"}},
        {"*.exe|*.dll", {"one.exe", "two.DLL", "sub/four.exe"}},
        {"*.exe,*.txt", {"one.exe", "three.txt", "sub/four.exe", "sub/setup_x.txt"}},
        {"*setup*", {"sub/setup_x.txt"}},
        {"three.txt", {"three.txt"}},
        {"*.none", {}},
    };
    for (const Case& c : cases) {
        std::set<std::string> expected;
        for (const std::string& f : c.files) expected.insert(root + "/" + f);
        // One level down, so the files in sub/ are reached.
        const list_run walk = run_list(t, {"-enumdir", root, "-num_subdirs", "1", "-filter", c.filter});
        EXPECT_EQ(as_set(walk.scanned), expected) << c.filter;
        EXPECT_NE(walk.result.err.find(summary(static_cast<long long>(expected.size()))), std::string::npos) << c.filter;

        // The same filter narrows a -pipe list; refused paths are not counted.
        std::string lines;
        for (const char* f : {"one.exe", "two.DLL", "three.txt", "sub/four.exe", "sub/setup_x.txt"})
            lines += root + "/" + f + "\n";
        // All five paths are fed each time; only those the filter passes appear in the log and in
        // the count.
        const list_run pipe = run_list(t, {"-pipe", "-filter", c.filter}, lines);
        EXPECT_EQ(as_set(pipe.scanned), expected) << c.filter;
        EXPECT_NE(pipe.result.err.find(summary(static_cast<long long>(expected.size()))), std::string::npos) << c.filter;
    }
}

TEST(E2eList, TimeWindow)
{
    temp_tree t;
    const std::string old_file = t.file("tw/old.exe");
    const std::string future_file = t.file("tw/future.exe");
    set_mtime(old_file, 978307200LL);      // 2001-01-01 00:00:00 UTC
    set_mtime(future_file, 3786912000LL);  // 2090-01-01 00:00:00 UTC, still a 32-bit Unix time
    const std::string root = t.path("tw");
    const std::string lines = old_file + "\n" + future_file + "\n";
    struct Case { std::vector<std::string> window; std::set<std::string> files; };
    // Whatever the file system says about birth times (now, or none), these bounds split the two files.
    const Case cases[] = {
        {{"-cmd_start_time", "2080-01-01"}, {future_file}},
        {{"-cmd_stop_time", "2050-01-01"}, {old_file}},
        {{"-cmd_start_time", "2080/01/01", "-cmd_stop_time", "2095/12/31 23:00:00"}, {future_file}},
        {{}, {old_file, future_file}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> walk_args = {"-enumdir", root};
        walk_args.insert(walk_args.end(), c.window.begin(), c.window.end());
        const list_run walk = run_list(t, walk_args);
        // window[1] is the first bound's value, used to label a failure.
        EXPECT_EQ(as_set(walk.scanned), c.files) << (c.window.empty() ? "none" : c.window[1]);

        std::vector<std::string> pipe_args = {"-pipe"};
        pipe_args.insert(pipe_args.end(), c.window.begin(), c.window.end());
        const list_run pipe = run_list(t, pipe_args, lines);
        EXPECT_EQ(as_set(pipe.scanned), c.files) << (c.window.empty() ? "none" : c.window[1]);
        EXPECT_NE(pipe.result.err.find(summary(static_cast<long long>(c.files.size()))), std::string::npos);
    }
}

}  // namespace
