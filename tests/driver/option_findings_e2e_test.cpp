// Message tables, AppID values, signatures and the NE fallback through the program into the text and delimited reports.
// Message texts come from tests/fixtures/msgtable/msgs.mc; the AppID value of {1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\X.BIN
// was computed with a separate Python CRC-64.
#include "support/run_process.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

const std::vector<std::string> child_env{"TZ=UTC0", "LC_ALL=C"};
const char* const folder_appid = "e641eafd3bd85312";

std::string fixture_bytes(const char* rel)
{
    return testsupport::read_text(std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/" + rel);
}

// A 1 KiB NE file: DOS header (e_lfarlc 0x40, e_lfanew 0x80, e_csum 0x1234) and an NE header
// with two segments; the PE reader refuses it.
std::string ne_file()
{
    std::string f(1024, '\0');
    auto put16 = [&f](size_t at, unsigned v) {
        f[at] = static_cast<char>(v & 0xFF);
        f[at + 1] = static_cast<char>(v >> 8);
    };
    put16(0, 0x5A4D);
    put16(18, 0x1234);
    put16(24, 0x40);
    put16(60, 0x80);
    put16(0x80, 0x454E);
    put16(0x80 + 28, 2);
    put16(0x80 + 34, 0x40);
    put16(0x80 + 50, 4);
    put16(0xC0, 0x10), put16(0xC2, 0x80);
    put16(0xC8, 0x20), put16(0xCA, 0x100);
    return f;
}

// The header row and the one data row of a comma-separated report, as column name to value.
std::map<std::string, std::string> csv_columns(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find(',') != std::string::npos) lines.push_back(line);
    std::map<std::string, std::string> columns;
    if (lines.size() != 2) {
        ADD_FAILURE() << "expected a header row and one data row:\n" << out;
        return columns;
    }
    auto split = [](const std::string& line) {
        std::vector<std::string> cells(1);
        for (char c : line) {
            if (c == ',') cells.emplace_back();
            else cells.back() += c;
        }
        return cells;
    };
    const std::vector<std::string> names = split(lines[0]);
    const std::vector<std::string> values = split(lines[1]);
    EXPECT_EQ(names.size(), values.size()) << out;
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) columns.emplace(names[i], values[i]);
    return columns;
}

testsupport::process_result run(std::vector<std::string> args)
{
    args.push_back("-quiet");
    testsupport::process_result r = testsupport::run_process(BINSIFT_EXE, args, "", child_env);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
}

}  // namespace

TEST(OptionFindings, MessageTableInTheTextReport)
{
    testsupport::temp_tree tree;
    const std::string exe = tree.file("msgtable64.exe", fixture_bytes("msgtable/msgtable64.exe"));

    const testsupport::process_result plain = run({exe});
    EXPECT_NE(plain.out.find("Message Table:      exists\n"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("Message Table follows:"), std::string::npos) << plain.out;

    const testsupport::process_result dumped = run({exe, "-msg_table"});
    EXPECT_NE(dumped.out.find("Message Table:      exists\n"), std::string::npos) << dumped.out;
    EXPECT_NE(dumped.out.find("---------------------- \n\nMessage Table follows:\n"
                              " event id                              msg\n"
                              "----------   --------------------------------------------------------------- \n"
                              "         1 : First message.[LF]\n"),
              std::string::npos)
        << dumped.out;
    EXPECT_NE(dumped.out.find("       256 : Lone message.[LF]\n"), std::string::npos) << dumped.out;
    EXPECT_NE(dumped.out.find("0xc0002345 : Large id.[LF]\n"), std::string::npos) << dumped.out;

    // A file without a message table.
    const std::string hello = tree.file("hello32.exe", fixture_bytes("hello32.exe"));
    const testsupport::process_result none = run({hello, "-msg_table"});
    EXPECT_NE(none.out.find("Message Table:      n/a\n"), std::string::npos) << none.out;
    EXPECT_EQ(none.out.find("Message Table follows:"), std::string::npos) << none.out;
}

TEST(OptionFindings, AppIdAndSignaturesInBothReports)
{
    testsupport::temp_tree tree;
    // A backslash is an ordinary character in a file name here, so the name carries a Windows path.
    const std::string exe = tree.file("c:\\windows\\system32\\x.bin", fixture_bytes("hello32.exe"));
    const std::string peid = tree.file("s.peid", "[MZ head]\nsignature = 4D 5A 90\nep_only = false\n");

    const testsupport::process_result text = run({exe, "-appid", "-peid", peid, "-full"});
    EXPECT_NE(text.out.find(std::string("Computed AppID:     ") + folder_appid + "; "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(" [def-n; raw]\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Note:  PEiD [offset: 0x00000000] MZ head\n"), std::string::npos) << text.out;

    const testsupport::process_result csv = run({exe, "-appid", "-peid", peid, "-full", "-csv"});
    std::map<std::string, std::string> columns = csv_columns(csv.out);
    // The delimited report carries the values alone, joined by the separator's replacement.
    EXPECT_EQ(columns["appid"].substr(0, 17), std::string(folder_appid) + ";") << csv.out;
    EXPECT_EQ(columns["appid"].find('['), std::string::npos) << csv.out;
    EXPECT_EQ(columns["PEiD"], "MZ head") << csv.out;
}

TEST(OptionFindings, NeFallbackInBothReports)
{
    testsupport::temp_tree tree;
    const std::string ne = tree.file("c:\\windows\\system32\\x.bin", ne_file());
    // The NE scan ends after the record is filled: no signature pass runs, so "MZ" is not found.
    const std::string peid = tree.file("s.peid", "[MZ]\nsignature = 4D 5A\nep_only = false\n");
    const std::vector<std::string> options{ne, "-appid", "-peid", peid, "-full", "-msg_table"};

    const testsupport::process_result text = run(options);
    const char* const lines[] = {
        "Compile date [UTC]: <not available>\n",
        "File size:          0x00000400 [1024]\n",
        "PE type:            DOS NE exe\n",
        "Entrypoint VA:      <unk>\n",
        "Message Table:      n/a\n",
        "Checksum:           None\n",
        "Note:  PEiD signature not found\n",
    };
    for (const char* line : lines) EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
    EXPECT_NE(text.out.find(std::string("Computed AppID:     ") + folder_appid + "; "), std::string::npos) << text.out;

    std::vector<std::string> csv_options = options;
    csv_options.push_back("-csv");
    const testsupport::process_result csv = run(csv_options);
    std::map<std::string, std::string> columns = csv_columns(csv.out);
    EXPECT_EQ(columns["type"], "NE dos") << csv.out;
    EXPECT_EQ(columns["min OS"], "DOS") << csv.out;
    EXPECT_EQ(columns["cpu"], "") << csv.out;
    EXPECT_EQ(columns["cert"], "no") << csv.out;
    EXPECT_EQ(columns["chksum"], "no") << csv.out;
    EXPECT_EQ(columns["PEiD"], "none found") << csv.out;
    EXPECT_EQ(columns["appid"].substr(0, 17), std::string(folder_appid) + ";") << csv.out;
    EXPECT_EQ(columns["file"], ne) << csv.out;

    // The anomaly note names the DOS checksum the reader computed (the complement of the word sum
    // with e_csum taken as 0, worked out independently for this file), not a blank value.
    std::vector<std::string> rated = options;
    rated.push_back("-anomalies");
    const testsupport::process_result notes = run(rated);
    EXPECT_NE(notes.out.find("Note:  Checksum mismatch: 0x00001234 vs 0x00005dae\n"), std::string::npos) << notes.out;
}
