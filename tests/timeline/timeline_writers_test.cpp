// Timeline writers: body-file lines read back by mactime, and log2timeline CSV read by a standard CSV reader.
#include "timeline/timeline_writers.h"

#include "support/run_process.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <unistd.h>

namespace {

using testsupport::run_process;

const u64 T1 = 133563204000000000ULL;  // 2024-03-31 01:00:00 UTC
// One second in FILETIME's 100-nanosecond units.
const u64 SECOND = 10000000ULL;

// access with X_OK tests whether this process may run the file; tests that need an external tool
// skip when it fails.
bool executable(const char* path) { return access(path, X_OK) == 0; }

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);) out.push_back(line);
    return out;
}

// name is what is written and shown what the body file must carry after escaping; a, m, c and b
// are Unix seconds, matching the body file's access, modify, mft and create columns.
struct body_case {
    std::string name;
    std::string shown;  // as the body file carries it
    u64 a, m, c, b;
};

// Hostile names: the separator, line breaks, a terminal escape.
const body_case body_cases[] = {
    {"/Windows/app one.exe", "/Windows/app one.exe", 1711846800, 1711846800, 1711846801, 1711846802},
    {"/tmp/a|b", "/tmp/a;b", 1600000000, 1600000001, 1600000001, 1600000001},
    {"/tmp/x\ny\r\nz", "/tmp/x[LF]y[CRLF]z", 1500000000, 1500000000, 1500000000, 1500000000},
    {"/tmp/esc\x1b[31m", "/tmp/esc<0x1b>[31m", 1400000000, 1400000001, 1400000002, 1400000003},
};

std::string body_text()
{
    std::ostringstream os;
    bool pending = true;
    u64 inode = 100;
    // Inodes run from 100 upward and pending starts true, so the header precedes the first record
    // only; each call is expected to return 1.
    for (const body_case& c : body_cases) {
        body_record r;
        r.name = c.name;
        r.inode = inode++;
        r.mode = "r/rrwxrwxrwx";
        r.size = 4096;
        // set_times takes M, A, C, B while the case stores A first; the writer puts each time in
        // its own column.
        r.macb.set_times(c.m, c.a, c.c, c.b, nv::TK_UNIX);
        EXPECT_EQ(write_body_line(pending, os, r), 1);
    }
    return os.str();
}

TEST(BodyFile, Lines)
{
    const std::vector<std::string> lines = lines_of(body_text());
    // Header plus one line per case; ten pipes in every line mean eleven fields, so no separator
    // inside a name leaked through.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "md5|name|inode|mode as string|uid|gid|size|access time|modify time|mft time|create time");
    EXPECT_EQ(lines[1], "0|/Windows/app one.exe|100|r/rrwxrwxrwx|0|0|4096|1711846800|1711846800|1711846801|1711846802");
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '|'), 10) << lines[i];
        EXPECT_NE(lines[i].find("|" + body_cases[i - 1].shown + "|"), std::string::npos) << lines[i];
    }

    // The record keeps its name with the separator replaced; the header goes once; the options'
    // line-end flag and pending header follow the writer.
    cmd_params options;
    // With row_line_end 0 rows get no terminator, so the second row follows the first on the same
    // line, as the searched text shows; the mode's separator is replaced like the name's.
    options.row_line_end = 0;
    body_record r;
    r.options = &options;
    r.name = "p|q";
    r.md5 = "d41d8cd98f00b204e9800998ecf8427e";
    r.mode = "a|b";
    bool pending = true;
    std::ostringstream os;
    write_body_line(pending, os, r);
    write_body_line(pending, os, r);
    EXPECT_FALSE(pending);
    EXPECT_EQ(options.header_pending, 0);
    EXPECT_EQ(r.name, "p;q");
    EXPECT_EQ(lines_of(os.str()).size(), 2u);
    EXPECT_NE(os.str().find("\nd41d8cd98f00b204e9800998ecf8427e|p;q|0|a;b|0|0|0|0|0|0|0d41d8"), std::string::npos);
}

// Formats Unix seconds as a UTC date and time with a trailing Z, the form the test expects in
// mactime's date column; gmtime_r fills a local struct.
std::string iso(u64 seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm g;
    gmtime_r(&t, &g);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &g);
    return text;
}

TEST(BodyFile, ReadBackByMactime)
{
    const char* mactime = "/usr/bin/mactime";
    if (!executable(mactime)) GTEST_SKIP() << "The Sleuth Kit's mactime is not installed (Debian package sleuthkit)";
    // -d asks mactime for comma-separated output, and TZ=UTC makes its dates match iso().
    const auto result = run_process(mactime, {"-d", "-y"}, body_text(), {"TZ=UTC"});
    ASSERT_EQ(result.status, 0) << result.err;

    // What mactime should print: for each record and distinct time, the letters of the times on it.
    std::multiset<std::string> want;
    // mactime gives one line per record and distinct time, with m, a, c and b in fixed positions
    // and dots elsewhere, so equal times of a record share a line; the multisets compare
    // regardless of order.
    for (const body_case& c : body_cases) {
        std::map<u64, std::string> letters;
        auto mark = [&](u64 t, size_t pos, char letter) {
            std::string& l = letters.emplace(t, "....").first->second;
            l[pos] = letter;
        };
        mark(c.m, 0, 'm');
        mark(c.a, 1, 'a');
        mark(c.c, 2, 'c');
        mark(c.b, 3, 'b');
        for (const auto& e : letters) want.insert(iso(e.first) + "," + e.second + ",\"" + c.shown + "\"");
    }
    std::multiset<std::string> got;
    const std::vector<std::string> lines = lines_of(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Date,Size,Type,Mode,UID,GID,Meta,File Name");
    // The first seven commas split off the fixed fields, and the rest is taken whole as the name
    // so commas inside a quoted name do not split it.
    for (size_t i = 1; i < lines.size(); ++i) {
        // Date,Size,Type,Mode,UID,GID,Meta,"File Name": keep date, type and name.
        const std::string& l = lines[i];
        std::vector<std::string> f;
        size_t at = 0;
        for (int k = 0; k < 7; ++k) {
            const size_t comma = l.find(',', at);
            ASSERT_NE(comma, std::string::npos) << l;
            f.push_back(l.substr(at, comma - at));
            at = comma + 1;
        }
        got.insert(f[0] + "," + f[2] + "," + l.substr(at));
    }
    EXPECT_EQ(got, want);
}

// A standard CSV reader over the text: the column counts seen and one column of each data row.
struct csv_view {
    std::string counts;
    std::vector<std::string> column;
};

csv_view read_csv(const std::string& text, int column)
{
    static const char* script =
        "import csv, sys\n"
        "rows = list(csv.reader(sys.stdin.read().splitlines(True)))\n"
        "print(' '.join(sorted({str(len(r)) for r in rows})))\n"
        "for r in rows[1:]:\n"
        "    print(r[int(sys.argv[1])] if len(r) > int(sys.argv[1]) else '<none>')\n";
    const auto result = run_process("/usr/bin/python3", {"-c", script, std::to_string(column)}, text);
    EXPECT_EQ(result.status, 0) << result.err;
    csv_view v;
    std::vector<std::string> lines = lines_of(result.out);
    if (lines.empty()) return v;
    v.counts = lines[0];
    v.column.assign(lines.begin() + 1, lines.end());
    return v;
}

TEST(L2tCsv, StandardReaderSeesConstantColumns)
{
    if (!executable("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
    // Each pair is a raw name and the form the reader must return: commas become spaces, line
    // breaks and control bytes become bracketed or hex markers, and quotes stay.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"C:\\plain.exe", "C:\\plain.exe"},
        {"a,b,c.exe", "a b c.exe"},
        {"line\nbreak\r\n.exe", "line[LF]break[CRLF].exe"},
        {"\"quoted, start", "\"quoted  start"},
        {"mid\"quote", "mid\"quote"},
        {"bell\x07\x7f", "bell<0x07><0x7f>"},
        {"cr\ronly\nthen", "cr[CR]only[LF]then"},
    };
    // The extended form adds the MFT fields and header bytes, raising the columns from 17 to 25.
    for (bool extended : {false, true}) {
        std::ostringstream os;
        bool pending = true;
        for (const auto& n : names) {
            l2t_record r;
            r.macb.set_times(T1, T1 + SECOND, T1, T1, nv::TK_FILETIME);
            r.macb.set_default_labels();
            r.filename = n.first;
            // Every text field carries separators, quotes or line breaks, so a single count proves
            // none of them shifts a column.
            r.short_text = "short, " + n.first;
            r.desc = "desc\r\n" + n.first;
            r.user = "user,\nname";
            r.host = "host\"x";
            r.extra = n.first;
            if (extended) {
                r.set_mft_fields(2, 0xFFFFFFFFFFFFULL, 9, 3, 4096, "exe,x", "c\n1");
                r.header_bytes = {0x4d, 0x5a, 0x05};
            }
            write_l2t_rows(pending, os, r);
        }
        SCOPED_TRACE(extended ? "extended" : "plain");
        // With date and time in separate columns, index 12 is the filename column.
        const csv_view v = read_csv(os.str(), 12);
        EXPECT_EQ(v.counts, extended ? "25" : "17");
        ASSERT_EQ(v.column.size(), names.size() * 2);  // an M.CB row and an .A.. row per record
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(v.column[2 * i], names[i].second);
            EXPECT_EQ(v.column[2 * i + 1], names[i].second);
        }
    }
}

TEST(L2tCsv, ColumnsAndOptions)
{
    cmd_params options;
    options.source_label = "PEFILE";
    options.user_name = "u";
    options.host_name = "h";
    options.separator = ",";
    options.sep_collision_char = ',';
    options.sep_replacement_char = ' ';
    options.pair_datetime = 1;
    compile_datetime_format(options.datetime_spec, options.date_format, options.time_format, true);

    l2t_record r;
    r.set_from_options(&options);
    // set_from_options takes the source label as sourcetype and, with paired date/time, asks for a
    // blank before the time.
    EXPECT_EQ(r.format, " (norvane)");
    EXPECT_EQ(r.sourcetype, "PEFILE");
    EXPECT_EQ(r.blank_before_time, 1);
    r.set_inode(0x1234);
    // set_inode writes the number as hex padded to eight digits.
    EXPECT_EQ(r.inode, "0x00001234");
    r.macb.set_times(T1, 0, 0, 0, nv::TK_FILETIME);
    r.desc = "a\r\nb";
    r.lower_case_macb = 1;
    r.set_mft_fields(1, 0xFFFFFFFFFFFFULL, 7, 2, 0x10, nullptr, "cl");
    r.header_bytes = {0x4d, 0x5a, 0x05};
    EXPECT_EQ(r.parent_inode, 5u);
    EXPECT_EQ(r.parent_seqnum, 0u);

    std::ostringstream os;
    bool pending = true;
    write_l2t_rows(pending, os, r);
    write_l2t_rows(pending, os, r);
    const std::vector<std::string> lines = lines_of(os.str());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "date/time,timezone,MACB,source,sourcetype,type,user,host,short,desc,version,filename,inode,notes,"
              "format,extra,ref count,extension,size data,inode seqnum,parent inode,parent seqnum,clusters,"
              "header info");
    // Only m is set, so each call writes one row; lower_case_macb gives m..., the CRLF in desc is
    // marked, and the MFT numbers are hex at widths 4, 6, 4, 8 and 4, followed by the header bytes
    // as spaced hex.
    EXPECT_EQ(lines[1], " 2024-03-31 01:00:00.000,UTC,m...,,PEFILE,,u,h,,a[CRLF]b,2,,0x00001234,,"
                        " (norvane),,0x0001,,0x000010,0x0002,0x00000005,0x0000,cl,4d 5a 05 ");
    // A second call writes the same row without a second header.
    EXPECT_EQ(lines[1], lines[2]);
    EXPECT_EQ(r.desc, "a[CRLF]b");  // marked in place, as stored
    EXPECT_EQ(options.header_pending, 0);
}

TEST(L2tCsv, WindowAndPrebuiltRows)
{
    l2t_record r;
    r.macb.set_times(150, 250, 100, 200, nv::TK_UNIX);
    // The window is inclusive at both ends: c at 100, m at 150 and b at 200 are written in time
    // order, and a at 250 is not.
    r.lower = 100;
    r.upper = 200;
    r.separator = "|";
    std::ostringstream os;
    bool pending = false;
    write_l2t_rows(pending, os, r);
    const std::vector<std::string> lines = lines_of(os.str());
    ASSERT_EQ(lines.size(), 3u);  // 250 is outside
    // No blank before the time unless the options ask for it.
    EXPECT_EQ(lines[0].substr(0, 33), "1970-01-01|00:01:40.000|UTC|..C.|");
    EXPECT_EQ(lines[1].substr(0, 33), "1970-01-01|00:02:30.000|UTC|M...|");

    // Prebuilt rows are written as given, several per key allowed; a row with enabled 0 is
    // skipped.
    l2t_prebuilt_record p;
    p.separator = "|";
    macb_output row;
    row.time = nv::time(T1, static_cast<u32>(nv::TK_FILETIME));
    row.value = T1;
    row.macb = "MACB";
    row.labels = {"", "", "", ""};
    row.enabled = 1;
    p.rows.emplace(T1, row);
    row.labels = {"one", "", "three", "four"};
    row.extra = "own extra";
    p.rows.emplace(T1, row);
    row.enabled = 0;
    p.rows.emplace(T1 + 1, row);
    std::ostringstream pre;
    write_l2t_prebuilt_rows(pending, pre, p);
    const std::vector<std::string> got = lines_of(pre.str());
    ASSERT_EQ(got.size(), 2u);
    // Four empty labels leave the type empty; otherwise the labels that are set name it.
    EXPECT_EQ(got[0], "2024-03-31|01:00:00.000|UTC|MACB||||||||2||||-csvl2t|");
    // -csvl2t fills the format column, and a row's own extra text fills the last.
    EXPECT_EQ(got[1], "2024-03-31|01:00:00.000|UTC|MACB|||one; three; four|||||2||||-csvl2t|own extra");
}

}  // namespace
