// The README's recipe for many cores: the merged delimited outputs of processes over parts of a path list
// hold the rows of one run over the whole list.
#include "support/run_process.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testsupport::read_text;
using testsupport::run_process;
using testsupport::temp_tree;

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

TEST(ParallelRuns, MergedRowsEqualOneRun)
{
    temp_tree t;
    const std::string fixtures = std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/";
    const char* names[] = {"hello32.exe", "hello64.exe", "hello32_overlay.exe", "smalldll32.dll", "smalldll64.dll",
                           "exports32.dll", "withres64.exe", "dbg64.exe"};
    // Each fixture under a few names, so the parts hold several files each.
    std::string paths;
    for (int copy = 0; copy < 3; ++copy)
        for (const char* name : names) {
            const std::string to = t.path(std::to_string(copy) + "_" + name);
            std::ifstream in(fixtures + name, std::ios::binary);
            std::ofstream out(to, std::ios::binary);
            out << in.rdbuf();
            paths += to + "\n";
        }
    {
        std::ofstream list(t.path("paths"));
        list << paths;
    }
    const std::vector<std::string> env = {"TZ=UTC0", "LC_ALL=C", "BINSIFT=" + std::string(BINSIFT_EXE),
                                          "DIR=" + t.root()};
    const std::string options = " -pipe -csv -md5 -sha1 -anomalies -quiet";
    const std::string merge =
        "awk '/^binsift ver: / { rows = 0; next } rows { print; next } /^compiled/ { rows = 1; if (!header++) print }'";
    // The first run reads every file, so no access time changes between the runs compared.
    const std::string script = "cd \"$DIR\" && \"$BINSIFT\"" + options + " -out one.csv < paths && " +
                               "\"$BINSIFT\"" + options + " -out one.csv < paths && " +
                               "split -n l/3 paths part. && " +
                               "for p in part.a?; do \"$BINSIFT\"" + options + " -out \"$p.csv\" < \"$p\" & done; wait; " +
                               merge + " part.a?.csv > merged.csv && " + merge + " one.csv > single.csv";
    const testsupport::process_result r = run_process("/bin/sh", {"-c", script}, "", env);
    ASSERT_EQ(0, r.status) << r.err;

    std::vector<std::string> single = lines_of(read_text(t.path("single.csv")));
    std::vector<std::string> merged = lines_of(read_text(t.path("merged.csv")));
    ASSERT_EQ(1 + 3 * (sizeof(names) / sizeof(names[0])), single.size());
    ASSERT_FALSE(merged.empty());
    EXPECT_EQ(single.front(), merged.front());  // one header row, the same
    EXPECT_EQ(0, single.front().compare(0, 8, "compiled"));
    std::sort(single.begin() + 1, single.end());
    std::sort(merged.begin() + 1, merged.end());
    EXPECT_EQ(single, merged);
}

}  // namespace
