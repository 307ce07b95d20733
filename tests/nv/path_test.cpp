// Path splitting, trailing separators, long-path prefixes, Windows version names and the file-status record.
#include "nv/file_stats.h"
#include "host/host.h"
#include "nv/nv_path.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A path with no separator, or with only a leading one, gives "." as the folder and the whole text
// as the name. A final ".." gives the full path as the folder and "." as the name, and a trailing
// separator leaves the name empty.
TEST(PathSplit, FolderAndName)
{
    struct {
        std::string path, dir, name;
    } cases[] = {
        {"C:\\dir\\file.txt", "C:\\dir", "file.txt"},
        {"/usr/lib/x", "/usr/lib", "x"},
        {"a/b\\c", "a/b", "c"},  // a backslash wins over later slashes
        {"file", ".", "file"},
        {"\\file", ".", "\\file"},
        {"/root", ".", "/root"},
        {"C:\\dir\\..", "C:\\dir\\..", "."},
        {"a/..", "a//..", "."},
        {"dir/", "dir", ""},
    };
    for (const auto& c : cases) {
        // Non-empty outputs show that a successful call overwrites them.
        std::string dir = "x", name = "y";
        EXPECT_TRUE(split_path(c.path, dir, name)) << c.path;
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        std::wstring wdir, wname;
        // The wide form must give the same split for every case.
        EXPECT_TRUE(split_path_w(std::wstring(c.path.begin(), c.path.end()), wdir, wname));
        EXPECT_EQ(wdir, std::wstring(c.dir.begin(), c.dir.end()));
        EXPECT_EQ(wname, std::wstring(c.name.begin(), c.name.end()));
    }
    std::string dir = "x", name = "y";
    EXPECT_FALSE(split_path("", dir, name));
    EXPECT_EQ(dir + name, "");  // the narrow form empties its outputs first
    std::wstring wdir = L"x", wname = L"y";
    EXPECT_FALSE(split_path_w(L"", wdir, wname));
    // Unlike the narrow form, a failed wide call leaves its outputs untouched.
    EXPECT_EQ(wdir + wname, L"xy");
    EXPECT_FALSE(split_path_cstr(nullptr, dir, name));
    EXPECT_TRUE(split_path_cstr("a/b", dir, name));
    EXPECT_EQ(name, "b");
}

TEST(PathSplit, Extensions)
{
    std::string dir, base, ext = "old";
    // Only the last dot splits off the extension, so "archive.tar" stays whole.
    EXPECT_TRUE(split_path_ext("C:\\d\\archive.tar.gz", dir, base, ext));
    EXPECT_EQ(dir, "C:\\d");
    EXPECT_EQ(base, "archive.tar");
    EXPECT_EQ(ext, "gz");
    EXPECT_TRUE(split_path_ext("noext", dir, base, ext));
    EXPECT_EQ(base, "noext");
    // With no dot the narrow form empties the extension, while the wide form below leaves it at
    // "keep".
    EXPECT_EQ(ext, "");
    EXPECT_FALSE(split_path_ext(nullptr, dir, base, ext));

    std::wstring wdir, wbase, wext = L"keep";
    EXPECT_TRUE(split_path_ext_w(L"C:\\d\\README", wdir, wbase, wext));
    EXPECT_EQ(wbase, L"README");
    EXPECT_EQ(wext, L"keep");
    EXPECT_FALSE(split_path_ext_w(L"", wdir, wbase, wext));
}

// Both separator kinds are stripped; the call returns false when nothing remains and leaves the
// path empty.
TEST(PathSplit, TrailingSeparators)
{
    std::string p = "/a/b//\\";
    EXPECT_TRUE(strip_trailing_separators(p));
    EXPECT_EQ(p, "/a/b");
    p = "///";
    EXPECT_FALSE(strip_trailing_separators(p));
    EXPECT_EQ(p, "");
    std::wstring w = L"C:\\x\\";
    EXPECT_TRUE(strip_trailing_separators_w(w));
    EXPECT_EQ(w, L"C:\\x");
}

// With keep_drive the drive form "\\?\C:" stays whole, and without it three characters are cut,
// leaving "\C:\x". UNC and "\\." device forms lose three characters unless a drive form is kept.
// With global_only only the shadow-copy form is cut, so the UNC path stays as it is. A path with
// no prefix is never changed.
TEST(PathPrefix, LongAndDevicePrefixes)
{
    const std::wstring shadow =
        L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy12\\Windows\\x.exe";
    // The path must go at least one character past the 46-character prefix measured below.
    ASSERT_GE(shadow.size(), 47u);
    struct {
        std::wstring in;
        bool keep_drive, global_only;
        std::wstring out;
    } cases[] = {
        {L"\\\\?\\C:\\x", true, false, L"\\\\?\\C:\\x"},
        {L"\\\\?\\C:\\x", false, false, L"\\C:\\x"},
        {L"\\\\?\\UNC\\srv\\share", true, false, L"\\UNC\\srv\\share"},
        {L"\\\\.\\PhysicalDrive0", false, false, L"\\PhysicalDrive0"},
        {L"\\\\.\\C:", true, false, L"\\\\.\\C:"},
        {shadow, false, true, shadow.substr(3)},
        {L"\\\\?\\UNC\\srv\\share", false, true, L"\\\\?\\UNC\\srv\\share"},
        {L"C:\\plain", false, false, L"C:\\plain"},
        {L"\\\\?\\", true, false, L"\\"},  // too short to hold a drive form
    };
    for (const auto& c : cases) {
        std::wstring p = c.in;
        strip_long_path_prefix_w(p, c.keep_drive, c.global_only);
        EXPECT_EQ(p, c.out);
    }
    // The returned length matches the length of the literal on the next line.
    EXPECT_EQ(shadow_copy_prefix_length(), 46);
    EXPECT_EQ(std::wstring(L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy").size(), 46u);
}

// The code depends on the flags and on the build as well as the version: 6.1 as a product with
// build 7601 gives 0x1017, while 6.1 with no flags and build 7600 gives 0x1013. A version not
// listed gives "<unk>" with code 1, 10.x with a non-zero minor gives "Post Win10" with 22000, and
// platform 1 gives "Win9x" with 2.
TEST(WindowsVersion, Names)
{
    struct {
        u32 platform, major, minor;
        bool product, alt1, alt2;
        u32 build;
        const char* name;
        u32 code;
    } cases[] = {
        {2, 6, 1, true, false, false, 7601, "Win7", 0x1017},
        {2, 6, 1, true, true, false, 7601, "Win7 or Win2008/R2", 0x1018},
        {2, 6, 1, false, false, false, 7600, "Win7", 0x1013},
        {2, 6, 0, false, false, false, 6001, "Vista", 0x1004},
        {2, 6, 0, true, false, true, 6002, "Vista or Win2008", 0x1006},
        {2, 5, 1, true, true, false, 0, "WinXP", 0x102},
        {2, 5, 2, true, false, true, 0, "Win03 or WinXP64", 0x106},
        {2, 4, 9, true, true, true, 0, "NT4", 0x10},
        {2, 10, 0, true, false, false, 0, "Win10", 0x1031},
        {2, 10, 5, false, false, false, 0, "Post Win10", 22000},
        {2, 6, 4, false, false, false, 0, "<unk>", 1},
        {2, 5, 3, false, false, false, 0, "<unk>", 1},
        {2, 7, 0, false, false, false, 0, "<unk>", 1},
        {1, 4, 10, false, false, false, 0, "Win9x", 2},
    };
    for (const auto& c : cases) {
        std::string name;
        EXPECT_EQ(windows_version_name_ex(name, c.platform, c.major, c.minor, c.product, c.alt1, c.alt2, c.build),
                  c.code)
            << c.major << "." << c.minor;
        EXPECT_EQ(name, c.name);
    }
    std::string name;
    // In this shorter form the product flag alone already adds the server name, "Win7 or
    // Win2008/R2", whereas the longer form needs alt1 for that.
    EXPECT_EQ(windows_version_name(name, 2, 6, 1, true), 0x1012u);
    EXPECT_EQ(name, "Win7 or Win2008/R2");
    EXPECT_EQ(windows_version_name(name, 2, 6, 1, false), 0x1010u);
    EXPECT_EQ(name, "Win7");
}

// Builds map by range: 2600 is XP, 2601 to 3790 Win03, and 3791 to 6002 Vista. The name and code
// can differ: 19045 is named Win10 but has code 1, 21999 is "post Win10" with 1, and from 22000
// the code is the build itself.
TEST(WindowsVersion, Builds)
{
    struct {
        u16 build;
        u32 code;
        const char* name;
    } cases[] = {
        {2600, 0x100, "WinXP"},     {2601, 0x104, "Win03"},       {3790, 0x104, "Win03"},
        {3791, 0x1000, "Vista"},    {6002, 0x1000, "Vista"},      {6003, 0x1010, "Win7"},
        {9600, 0x1020, "Win8"},     {19044, 0x1030, "Win10"},     {19045, 1, "Win10"},
        {21999, 1, "post Win10"},   {22000, 22000, "post Win10"}, {2599, 1, "<unk>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_build_code(c.build), c.code) << c.build;
        EXPECT_EQ(windows_build_name(c.build), c.name) << c.build;
    }
}

TEST(HostRecords, CommonPathsAndOsInfo)
{
    // Each set bit adds one folder name followed by '/', and no bits give an empty path.
    EXPECT_EQ(common_path_from_flags(0x21), "Library/Calendars/");
    EXPECT_EQ(common_path_from_flags(0x3F), "Library/Preferences/SyncedPreferences/Calendars/Safari/SystemConfiguration/");
    EXPECT_EQ(common_path_from_flags(0), "");

    os_version_info info;
    info.system_name = "Darwin";
    info.version = "v1";
    info.release = "b2";
    info.is64 = 1;
    std::ostringstream os;
    print_os_version_info(info, os);
    // Labels are padded to nine columns before ": ". The nodename line appears only when node_name
    // is set, and is64 of 0 prints "32 bit".
    EXPECT_EQ(os.str(), "os       : Darwin\nversion  : v1\nbuild    : b2\nmachine  : 64 bit\n");
    info.node_name = "host";
    info.is64 = 0;
    std::ostringstream os2;
    print_os_version_info(info, os2);
    EXPECT_NE(os2.str().find("nodename : host\n"), std::string::npos);
    EXPECT_NE(os2.str().find("32 bit"), std::string::npos);
}

TEST(HostRecords, FileStats)
{
    file_stats st;
    st.path = "p";
    st.second_text = "t";
    st.size = 5;
    st.mode = 0x11A4;
    st.is_dir = 1;
    st.aux_value = 3;
    EXPECT_TRUE(st.is_fifo());
    EXPECT_FALSE(st.is_socket());
    st.mode = 0xC1ED;
    EXPECT_TRUE(st.is_socket());
    // clear empties both strings and sets every numeric field to zero, so neither kind test holds
    // afterwards.
    st.clear();
    EXPECT_EQ(st.path + st.second_text, "");
    EXPECT_EQ(st.size + st.mode + st.is_dir + st.aux_value, 0u);
    EXPECT_FALSE(st.is_fifo());
}

}  // namespace
