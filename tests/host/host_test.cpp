// Tests of the host and path helpers: expansion, path rewrites, system description, locale choice.
#include "host/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The shadow-copy device prefix that a vss reference expands to, and the expected result of
// shadow_copy_prefix(false, true); its 46 characters are 4 for the leading "\\?\", 10 for
// GLOBALROOT, 6 for Device, 24 for the volume name and 2 inner separators.
const char* const kVssGlobal = "\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy";

// Every variable the cases read is set or unset first, so the results do not depend on the
// environment the tests run in; with "vss" and "VSS" unset, a %vss% reference can only expand
// through the vss flag.
TEST(ExpandEnvVars, ReferencesAndLimits)
{
    ::setenv("BINSIFT_T_HOME", "/home/tester", 1);
    ::setenv("BINSIFT_T_SHORT", "/h", 1);
    ::setenv("BINSIFT_T_PCT", "%BINSIFT_T_HOME%", 1);
    ::unsetenv("BINSIFT_T_NOSUCH");
    ::unsetenv("vss");
    ::unsetenv("VSS");
    // Each case holds an input, the vss flag passed with it, and the exact text expected back.
    struct Case { std::string in; bool vss; std::string out; };
    const Case cases[] = {
        {"%BINSIFT_T_HOME%/x", false, "/home/tester/x"},
        // Adjacent references both expand, whether the value is shorter or longer than its reference.
        {"a/%BINSIFT_T_HOME%%BINSIFT_T_HOME%", false, "a//home/tester/home/tester"},
        {"%BINSIFT_T_SHORT%/%BINSIFT_T_HOME%", false, "/h//home/tester"},
        // A value is inserted as it is: a reference inside it is not expanded again.
        {"%BINSIFT_T_PCT%/x", false, "%BINSIFT_T_HOME%/x"},
        {"%BINSIFT_T_NOSUCH%/x", false, "%BINSIFT_T_NOSUCH%/x"},
        {"%vss%1", true, std::string(kVssGlobal) + "1"},
        {"%VsS%1", true, std::string(kVssGlobal) + "1"},
        {"%vss%1", false, "%vss%1"},
        {"%%x", false, "%%x"},
        {"50%", false, "50%"},
        {"", false, ""},
    };
    // The input is streamed into the failure message, so a failing row names itself.
    for (const Case& c : cases) EXPECT_EQ(expand_env_vars(c.in, c.vss), c.out) << c.in;

    // 594 letters plus the 16-character reference make 610, over the 512 limit, and the whole text
    // comes back untouched; the assertion keeps the case over the limit if the reference name is
    // ever changed.
    const std::string long_text = std::string(594, 'a') + "%BINSIFT_T_HOME%";
    ASSERT_EQ(long_text.size(), 610u);
    EXPECT_EQ(expand_env_vars(long_text, true), long_text);

    // The wide form both rewrites its argument in place and returns the result, so the variable
    // and the return value are each checked.
    std::wstring w = L"%BINSIFT_T_HOME%/x";
    EXPECT_EQ(expand_env_vars_w(w, true), L"/home/tester/x");
    EXPECT_EQ(w, L"/home/tester/x");
}

// The limit is checked again before each reference, not only against the input's length.
TEST(ExpandEnvVars, StopsOnceTextGrowsPastLimit)
{
    ::setenv("BINSIFT_T_BIG", std::string(600, 'b').c_str(), 1);
    ::setenv("BINSIFT_T_HOME", "/h", 1);
    // The first expansion makes the text longer than 512 characters: the second reference stays.
    EXPECT_EQ(expand_env_vars("%BINSIFT_T_BIG%%BINSIFT_T_HOME%", false), std::string(600, 'b') + "%BINSIFT_T_HOME%");
}

// With the flag true, matching ignores case, so both 'a' and 'A' are replaced; with false, only
// the exact character is replaced.
TEST(ReplaceChar, CasesAndNoRescan)
{
    std::string s = "aAa";
    replace_char(s, 'a', 'A', true);
    EXPECT_EQ(s, "AAA");
    s = "aAa";
    replace_char(s, 'a', 'b', false);
    EXPECT_EQ(s, "bAb");
    s = "x\\y\\z";
    replace_char(s, '\\', '/', true);
    EXPECT_EQ(s, "x/y/z");
    // Replacing a character with itself leaves the text as it is and must still return.
    s = "aaa";
    replace_char(s, 'a', 'a', true);
    EXPECT_EQ(s, "aaa");
    // A character outside ASCII passes through untouched while both cases of 'A' become 'b'.
    std::wstring w = L"aAa\x20AC";
    replace_wchar(w, L'A', L'b', true);
    EXPECT_EQ(w, L"bbb\x20AC");
}

TEST(PathTexts, ShadowCopyAndLongPrefix)
{
    EXPECT_EQ(shadow_copy_prefix(false, true), kVssGlobal);
    EXPECT_EQ(shadow_copy_prefix(false, true).size(), 46u);
    // The other flag pair gives the lowercase device form, with no GLOBALROOT part and no leading
    // "\\?\".
    EXPECT_EQ(shadow_copy_prefix(true, false), "\\device\\harddiskvolumeshadowcopy");

    // The function edits its argument in place; cases cover both the "\\?\" and "\\.\" prefixes
    // under each flag pair, and a plain drive path, which no flag pair changes.
    struct Case { std::string in; bool k; bool g; std::string out; };
    const std::string vss_path = std::string(kVssGlobal) + "12\\Windows\\x.exe";
    const std::string long_local = "\\\\?\\C:\\" + std::string(50, 'd') + "\\x.exe";
    const Case cases[] = {
        {"\\\\?\\C:\\x", false, false, "\\C:\\x"},
        {"\\\\?\\C:\\x", true, false, "\\\\?\\C:\\x"},
        {vss_path, false, true, vss_path.substr(3)},       // GLOBALROOT keeps one leading backslash
        {long_local, false, true, long_local},             // long but not global: kept with G
        {long_local, false, false, long_local.substr(3)},
        {"\\\\.\\C:\\x", false, false, "\\C:\\x"},
        {"\\\\.\\C:\\x", true, false, "\\\\.\\C:\\x"},
        {"C:\\plain", true, true, "C:\\plain"},
    };
    // Each input is copied first because strip_long_path_prefix rewrites the string it is given.
    for (const Case& c : cases) {
        std::string p = c.in;
        strip_long_path_prefix(p, c.k, c.g);
        EXPECT_EQ(p, c.out) << c.in;
    }
}

// Backslashes become slashes, "." and empty segments go, and a name followed by ".." is removed in
// one pass only, so "a/b/../../c" leaves "a/../c". Empty input fails and stays empty.
TEST(PathTexts, NormalizePathDots)
{
    struct Case { std::string in; bool ok; std::string out; };
    const Case cases[] = {
        {"a\\.\\b\\..\\c", true, "a/c"},
        {"/x/./y", true, "/x/y"},
        {"a/..", true, ""},
        {"a/b/../../c", true, "a/../c"},  // pairs do not cascade
        {"a//b/./c", true, "a/b/c"},
        {"no\\dots", true, "no/dots"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string p = c.in;
        EXPECT_EQ(normalize_path_dots(p, false), c.ok) << c.in;
        EXPECT_EQ(p, c.out) << c.in;
    }
}

// %SystemRoot% and \SystemRoot become the given root, the result is lowercased, and arguments
// after the executable are dropped; a bare system32 path gets the root prefixed without
// lowercasing.
TEST(PathTexts, NormalizeServiceImagePath)
{
    struct Case { const char* in; std::string out; };
    const Case cases[] = {
        {"%SystemRoot%\\System32\\svchost.exe -k netsvcs", "c:\\windows\\system32\\svchost.exe"},
        {"\\SystemRoot\\System32\\drivers\\x.sys", "c:\\windows\\system32\\drivers\\x.sys"},
        {"system32\\drivers\\y.sys", "C:\\Windows\\system32\\drivers\\y.sys"},  // the root keeps its case
        {"\\??\\C:\\Tools\\svc.exe /service", "c:\\tools\\svc.exe"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(normalize_service_image_path(c.in, out, "C:\\Windows")) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
    // out starts as "stale" so the test can see that a null path clears it as well as returning
    // false.
    std::string out = "stale";
    EXPECT_FALSE(normalize_service_image_path(nullptr, out, "C:\\Windows"));
    EXPECT_EQ(out, "");
}

// program_name is the last path component with its "_x64" suffix removed, and is set only for a
// path with a directory that ends in that suffix.
TEST(HostInfo, VersionRecordAndDescription)
{
    os_version_info info;
    ASSERT_TRUE(get_os_version_info(info, "/usr/local/bin/tool_x64"));
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.program_name, "tool");
    EXPECT_EQ(info.program_path, "/usr/local/bin/tool_x64");
    EXPECT_FALSE(info.system_name.empty());
    ASSERT_TRUE(get_os_version_info(info, "/usr/local/bin/tool"));
    EXPECT_EQ(info.program_name, "");
    ASSERT_TRUE(get_os_version_info(info, "tool_x64"));
    EXPECT_EQ(info.program_name, "");

    os_version_info fake;
    fake.system_name = "Sys";
    fake.node_name = "node";
    fake.version = "v1; build 7";
    fake.release = "r2";
    fake.is64 = 1;
    fake.program_path = "/Opt/Tool";
    // The stream already holds "stale", and the expected text shows each call replaces the
    // stream's whole content. The ';' inside the version becomes the second separator, which gives
    // two spaces, and is64 prints as 64.
    std::ostringstream out;
    out << "stale";
    output_os_version_info(fake, out, ";", " ", false, false);
    EXPECT_EQ(out.str(), "Sys;v1  build 7;r2;64");
    // With both flags true, the node name follows the system name and the path is appended in
    // lowercase.
    output_os_version_info(fake, out, ";", " ", true, true);
    EXPECT_EQ(out.str(), "Sys;node;v1  build 7;r2;64;/opt/tool");
    // After clear, every text field is empty and the word size prints as 32.
    fake.clear();
    output_os_version_info(fake, out, ";", " ", false, false);
    EXPECT_EQ(out.str(), ";;;32");
}

TEST(HostInfo, ExecutablePathAndVolumes)
{
    const std::string exe = get_executable_path();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    EXPECT_EQ(::access(exe.c_str(), X_OK), 0);
    EXPECT_EQ(get_executable_path_w().size(), exe.size());  // an ASCII build path
    EXPECT_FALSE(get_host_name().empty());
    // Local disks, overlay and tmpfs are not network volumes.
    EXPECT_FALSE(host::is_network_fs_type(0x794C7630));  // overlay
    EXPECT_FALSE(host::is_network_fs_type(0x01021994));  // tmpfs
    EXPECT_FALSE(host::is_network_fs_type(0xEF53));      // ext4
    EXPECT_TRUE(host::is_network_fs_type(0x6969));       // NFS
    EXPECT_TRUE(host::is_network_fs_type(0xFF534D42));   // CIFS
    (void)is_nonlocal_volume();
    (void)is_removable_media();
    // The outputs start nonzero to show that a failing call resets them to 0; descriptor 0 is the
    // test's standard input and -1 is no descriptor.
    u64 size = 1;
    EXPECT_FALSE(host::block_device_size(0, size));  // a pipe or terminal, never a block device
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(host::block_device_size(-1, size));
    u64 born = 7;
    EXPECT_FALSE(host::birth_time("/no/such/path/here", born));
    EXPECT_EQ(born, 0u);
}

// Each name maps to its code; a name matching none of them gives 1.
TEST(HostInfo, WindowsVersionCodes)
{
    struct Case { std::string name; i32 code; };
    const Case cases[] = {
        {"Win8.1 or Win2012/R2", 4136}, {"Win10 or Win2016", 4144}, {"Win8 or Win2012/R1", 4128},
        {"Win7", 4112}, {"Vista or Win2008", 4096}, {"Win03 or WinXP64", 260}, {"WinXP", 256},
        {"Win2k", 17}, {"NT4", 16}, {"<unk>", 1},
    };
    for (const Case& c : cases) {
        std::string n = c.name;
        EXPECT_EQ(windows_version_code_from_name(n), c.code) << c.name;
    }
    // The lookup lowercases its argument in place.
    std::string n = "WinXP";
    windows_version_code_from_name(n);
    EXPECT_EQ(n, "winxp");
}

TEST(HostInfo, TimeLocaleName)
{
    // A name that cannot be constructed and a null pointer both report false, while the
    // always-present "C" locale reports true.
    EXPECT_FALSE(locale_exists("no_such_locale.xyz"));
    EXPECT_FALSE(locale_exists(nullptr));
    EXPECT_TRUE(locale_exists("C"));
    std::string name = "stale";
    EXPECT_TRUE(get_time_locale_name(name));  // the environment's default always constructs under LC_ALL=C
    EXPECT_EQ(name, "");
}

// An empty map writes nothing. Otherwise, entries are joined by ';' in the map's sorted key order,
// and with the flag true a ZoneId value gains a bracketed label, including a value that does not
// parse.
TEST(HostInfo, ZoneInfo)
{
    std::ostringstream out;
    output_zone_info(out, {}, true);
    EXPECT_EQ(out.str(), "");
    const std::map<std::string, std::string> entries = {{"ReferrerUrl", "http://x"}, {"ZoneId", "3"}};
    output_zone_info(out, entries, true);
    EXPECT_EQ(out.str(), "zone_info={\"ReferrerUrl\":\"http://x\";\"ZoneId\":\"3 [internet]\"}");
    std::ostringstream plain;
    output_zone_info(plain, {{"ZoneId", "junk"}}, false);
    EXPECT_EQ(plain.str(), "zone_info={\"ZoneId\":\"junk\"}");
    std::ostringstream unparsed;
    output_zone_info(unparsed, {{"ZoneId", "junk"}}, true);
    EXPECT_EQ(unparsed.str(), "zone_info={\"ZoneId\":\"junk [local machine]\"}");
}

}  // namespace
