// File information records: parts of a path, fills from the file system, the printout, sorting and the record filter.
#include "uni/nv_file_info.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using nvportdir::file_filter_record;
using nvportdir::file_info;
using nvportdir::file_info_utf16;

// Copies each byte into one wchar_t with no UTF-8 decoding, so only ASCII text keeps its meaning.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The wide constructor splits a path on either separator, '\\' or '/', into directory, name and
// extension.
TEST(FileInfo, PartsOfAGivenPath)
{
    struct row {
        const wchar_t* path;
        const char* directory;
        const char* name;
        const char* extension;
    };
    // The README row shows that a name with no dot still gets a trailing "." while its extension
    // stays empty. The a.b.c row shows that only the text after the last dot is the extension.
    const row rows[] = {
        {L"c:\\dir\\Sub\\Name.TXT", "c:\\dir\\Sub", "Name.TXT", "TXT"},
        {L"/srv/data/README", "/srv/data", "README.", ""},  // no extension: the name ends in "."
        {L"/srv/a.b.c", "/srv", "a.b.c", "c"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The argument order matches the printout test below: path, size, aux value, aux code,
        // mode, four times, then permissions.
        const file_info f(r.path, 10, 7, 3, 0x81a4, 1, 2, 3, 4, 0644);
        EXPECT_EQ(r.directory, f.directory);
        EXPECT_EQ(r.name, f.name);
        EXPECT_EQ(r.extension, f.extension);
    }
    // The UTF-8 constructor keeps the path byte for byte, and path_lower lowers only ASCII
    // letters.
    const file_info utf8("/Srv/\xc3\x89t\xc3\xa9.Log", 10, 7, 3, 0x81a4, 1, 2, 3, 4, 0644);
    EXPECT_EQ("/Srv/\xc3\x89t\xc3\xa9.Log", utf8.path);
    EXPECT_EQ("/srv/\xc3\x89t\xc3\xa9.log", utf8.path_lower);  // letters A-Z only
    EXPECT_EQ("Log", utf8.extension);
    EXPECT_EQ(7u, utf8.aux_value);
    EXPECT_EQ(3u, utf8.aux_code);

    file_info plain;
    // set_plain takes no aux code, and aux_value stays zero. The size comes from its third
    // argument.
    plain.set_plain(L"/x/y.z", 99, 5, 0x41ed, 1, 2, 3, 4, 0755);
    EXPECT_EQ(5u, plain.size);
    EXPECT_EQ(0u, plain.aux_value);
    EXPECT_TRUE(plain.is_dir());
    // clear empties the derived parts such as name, but path survives it.
    plain.clear();
    EXPECT_EQ("/x/y.z", plain.path);  // kept by a reset
    EXPECT_EQ("", plain.name);
}

// is_dir must give the same answer on the UTF-8 and the UTF-16 record for each mode value.
TEST(FileInfo, FolderTestWithPosixAndLegacyModes)
{
    // The values 2 and 3 count as folders and 1 and 8 do not. 0x41ed is octal 040755, which has
    // the POSIX directory bit, and 0x81a4 is octal 0100644, a regular file.
    const std::pair<u32, bool> rows[] = {{2, true}, {3, true}, {1, false}, {8, false}, {0x41ed, true}, {0x81a4, false}};
    for (const auto& r : rows) {
        file_info f;
        f.mode = r.first;
        file_info_utf16 w;
        w.mode = r.first;
        EXPECT_EQ(r.second, f.is_dir()) << r.first;
        EXPECT_EQ(r.second, w.is_dir()) << r.first;
    }
}

TEST(FileInfo, FillFromTheFileSystem)
{
    testsupport::temp_tree t;
    const std::string file = t.file("sub.d/data.bin", "12345");
    struct stat st;
    ASSERT_EQ(0, stat(file.c_str(), &st));

    file_info f;
    ASSERT_TRUE(f.fill(file.c_str()));
    EXPECT_EQ(t.path("sub.d"), f.directory);
    EXPECT_EQ("data", f.name);  // a file's name lacks its extension
    EXPECT_EQ("bin", f.extension);
    EXPECT_EQ(5u, f.size);
    // Mode and the three times are taken straight from stat as raw seconds, with no conversion.
    EXPECT_EQ(static_cast<u32>(st.st_mode), f.mode);
    EXPECT_EQ(static_cast<u64>(st.st_ctime), f.created);
    EXPECT_EQ(static_cast<u64>(st.st_mtime), f.altered);
    EXPECT_EQ(static_cast<u64>(st.st_atime), f.accessed);
    EXPECT_EQ(0u, f.mft_changed);

    ASSERT_TRUE(f.fill(t.path("sub.d").c_str()));
    EXPECT_EQ("sub.d", f.name);  // a folder's keeps it
    EXPECT_EQ("", f.extension);
    EXPECT_TRUE(f.is_dir());

    // The wide record fills from a narrow path with fill or a wide one with fill_w, and both give
    // the same split.
    file_info_utf16 w;
    ASSERT_TRUE(w.fill(file.c_str()));
    EXPECT_EQ(widen(t.path("sub.d")), w.directory);
    EXPECT_EQ(L"data", std::wstring(w.name));
    EXPECT_EQ(L"bin", w.extension);
    ASSERT_TRUE(w.fill_w(widen(file).c_str()));
    EXPECT_EQ(L"data", std::wstring(w.name));

    // A missing file and a null pointer both make every fill variant return false.
    EXPECT_FALSE(f.fill(t.path("missing").c_str()));
    EXPECT_FALSE(f.fill(nullptr));
    EXPECT_FALSE(w.fill(t.path("missing").c_str()));
    EXPECT_FALSE(w.fill_w(nullptr));
}

TEST(FileInfo, WideRecordRefusesNamesLongerThanItsBuffers)
{
    // fits is 507 + 4 = 511 characters and is kept whole. too_long has 512, so its name comes back
    // empty while its extension is still filled.
    const std::wstring fits = std::wstring(507, L'n') + L".ext", too_long = L"n" + fits;
    EXPECT_EQ(fits, std::wstring(file_info_utf16(fits.c_str(), 1, 2, 0, 0, 0, 0, 0, 0).name));
    const file_info_utf16 dropped(too_long.c_str(), 1, 2, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(L"", std::wstring(dropped.name));
    EXPECT_EQ(L"ext", dropped.extension);

    // A real file whose folder part is longer than the buffer.
    testsupport::temp_tree t;
    std::string rel;
    // Three 200-character folder levels give a folder part over 600 characters, more than the wide
    // record's directory buffer holds.
    for (int i = 0; i < 3; ++i) rel += std::string(200, static_cast<char>('a' + i)) + "/";
    const std::string file = t.file(rel + "f.txt", "x");
    file_info_utf16 w;
    EXPECT_FALSE(w.fill(file.c_str()));
    EXPECT_FALSE(w.fill_w(widen(file).c_str()));
    // A refused fill leaves directory and name empty rather than holding a cut-off part.
    EXPECT_EQ(L"", std::wstring(w.directory));
    EXPECT_EQ(L"", std::wstring(w.name));
    file_info narrow;
    EXPECT_TRUE(narrow.fill(file.c_str()));  // the UTF-8 record has no fixed buffers
}

TEST(FileInfo, PrintoutAndConversionFromTheWideRecord)
{
    // 1600000000 is 2020-09-13 12:26:40 UTC (Python datetime).
    const file_info f(L"c:\\dir\\Sub\\Name.TXT", 0x1234, 7, 3, 0x81a4, 1600000000, 1600000001, 0, 1600000002, 0x1ff);
    std::string out;
    f.print(out);
    // Size prints as 8 hex digits and each time as 16, followed by a bracketed date. For example,
    // 1600000000 is 0x5f5e1000. A zero time prints as 00/00/00 00:00:00, with slashes instead of
    // dashes.
    EXPECT_EQ("path:         c:\\dir\\Sub\n"
              "filename:     Name.TXT\n"
              "ext:          TXT\n"
              "file size     00001234\n"
              "flags:        81a4 [regular]\n"
              "created:      000000005f5e1000 [20-09-13 12:26:40]\n"
              "altered:      000000005f5e1001 [20-09-13 12:26:41]\n"
              "mft changed:  0000000000000000 [00/00/00 00:00:00]\n"
              "accessed:     000000005f5e1002 [20-09-13 12:26:42]\n"
              "permissions:  000001ff\n",
              out);
    const file_info folder(L"/a/b\nc", 0, 0, 0, 0x41ed, 0, 0, 0, 0, 0);
    // Cleared so that the find checks below see only the folder's printout.
    out.clear();
    folder.print(out);
    // The newline inside the name prints as [LF], and the name ends in "." because it has no
    // extension.
    EXPECT_NE(std::string::npos, out.find("filename:     b[LF]c.\n"));
    EXPECT_NE(std::string::npos, out.find(" [directory]\n"));

    // This wide constructor takes no aux code: name, aux value 5, size 77, mode, four times,
    // permissions. Its name keeps the extension.
    file_info_utf16 w(L"Report.DOC", 5, 77, 0x81a4, 10, 20, 30, 40, 0600);
    std::wcscpy(w.directory, L"d:\\docs");
    // Converting joins directory and name with '\\' and appends "." plus the extension again,
    // which gives the doubled ".DOC.DOC".
    const file_info back(w);
    EXPECT_EQ("d:\\docs\\Report.DOC.DOC", back.path);  // the wide name keeps its extension
    EXPECT_EQ("d:\\docs\\report.doc.doc", back.path_lower);
    EXPECT_EQ(5u, back.aux_value);
    EXPECT_EQ(77u, back.size);
    EXPECT_EQ(0u, back.aux_code);
    EXPECT_EQ(40u, back.accessed);
}

TEST(FileInfo, SortingByNameIgnoringCaseAndByCreation)
{
    std::vector<file_info_utf16> v;
    v.emplace_back(L"beta", 0, 0, 3, 0, 0, 0, 0);
    v.emplace_back(L"Alpha", 0, 0, 1, 0, 0, 0, 0);
    v.emplace_back(L"alph", 0, 0, 2, 0, 0, 0, 0);
    // name_less ignores case, so "alph" sorts before "Alpha" as its shorter prefix, and both sort
    // before "beta".
    std::sort(v.begin(), v.end(), file_info_utf16::name_less);
    EXPECT_EQ(L"alph", std::wstring(v[0].name));
    EXPECT_EQ(L"Alpha", std::wstring(v[1].name));
    EXPECT_TRUE(file_info_utf16::name_equal(v[1], file_info_utf16(L"ALPHA", 0, 0, 0, 0, 0, 0, 0)));
    // created_less orders by the values 1, 2 and 3 given in the constructors, which puts Alpha
    // first and beta last.
    std::sort(v.begin(), v.end(), file_info_utf16::created_less);
    EXPECT_EQ(L"Alpha", std::wstring(v[0].name));
    EXPECT_EQ(L"beta", std::wstring(v[2].name));
}

TEST(FileInfo, FilterPathsByRecords)
{
    testsupport::temp_tree t;
    // 40 KiB: "HEAD" straddles the 16 KiB piece boundary, "SECT" begins sector 9, "TAIL" ends the file.
    std::string big(40960, '.');
    // Offset 0x4000 - 2 = 16382, so "HEAD" spans bytes 16382 to 16385 across the 16 KiB mark.
    big.replace(0x4000 - 2, 4, "HEAD");
    // 9 * 512 = 4608, the first byte of the tenth 512-byte sector.
    big.replace(9 * 512, 4, "SECT");
    big.replace(big.size() - 4, 4, "TAIL");
    const std::string a = t.file("a.bin", big);
    const std::string b = t.file("b.txt", "small text");
    const std::string missing = t.path("gone.bin");
    const std::vector<std::string> all = {a, b, missing};

    // Builds a four-byte pattern from the first four characters of s.
    auto pattern = [](const char* s) { return std::vector<u8>(s, s + 4); };
    auto any = [] {
        file_filter_record r;
        // A maximum size with every bit set lets any size pass, so the other fields decide.
        r.max_size = ~0ull;
        return r;
    };
    struct row {
        const char* what;
        std::vector<file_filter_record> records;
        std::vector<std::string> kept;
    };
    std::vector<row> rows;
    rows.push_back({"no records keep every path", {}, all});
    rows.push_back({"basic test only: missing files drop", {any()}, {a, b}});
    file_filter_record r = any();
    r.extension = L"txt";
    rows.push_back({"extension", {r}, {b}});
    r = any();
    r.min_size = 100;
    r.max_size = 50000;
    // The range 100 to 50000 keeps the 40960-byte a and drops the 10-byte b.
    rows.push_back({"size range", {r}, {a}});
    r = any();
    r.min_time = ~0ull;
    rows.push_back({"time not reached", {r}, {}});
    r = any();
    r.head_pattern = pattern("HEAD");
    // The search window ends at 0x8000 and so covers HEAD at 16382.
    r.head_end = 0x8000;
    rows.push_back({"head pattern across a piece boundary", {r}, {a}});
    // With the window starting at 0x4000 = 16384, HEAD begins two bytes too early and is not
    // found.
    r.head_start = 0x4000;
    rows.push_back({"head pattern before the range", {r}, {}});
    r = any();
    r.sector_pattern = pattern("SECT");
    r.sector_length = 4;
    rows.push_back({"sector pattern", {r}, {a}});
    r.sector_length = 512;
    rows.push_back({"sector length out of range", {r}, {}});
    r = any();
    r.tail_pattern = pattern("TAIL");
    r.tail_length = 100;
    r.head_pattern = pattern("HEAD");
    r.head_end = 0x8000;
    rows.push_back({"head and tail together", {r}, {a}});
    // r now fails on a because of its tail pattern, so a is dropped. b stays because a path is
    // kept when any record accepts it.
    r.tail_pattern = pattern("NONE");
    file_filter_record txt = any();
    txt.extension = L"txt";
    rows.push_back({"some record must accept", {r, txt}, {b}});

    for (const row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> paths = all;
        // The return value is true exactly when some path is left in the list.
        EXPECT_EQ(!row.kept.empty(), nvportdir::filter_paths_by_records(paths, row.records));
        EXPECT_EQ(row.kept, paths);
    }
    std::vector<std::string> none;
    // An empty list returns false even with no records, although with records absent every path
    // would otherwise be kept.
    EXPECT_FALSE(nvportdir::filter_paths_by_records(none, {}));
}

}  // namespace
