// AppID sources of program paths and their CRC-64 values (expected values computed with a separate Python CRC-64).
#include "driver/appid.h"
#include "hash/crc.h"

#include <gtest/gtest.h>

namespace {

std::string utf16le_to_ascii(const std::vector<u8>& bytes)
{
    std::string s;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        EXPECT_EQ(bytes[i + 1], 0) << "not ASCII at " << i;
        s.push_back(static_cast<char>(bytes[i]));
    }
    EXPECT_EQ(bytes.size() % 2, 0u);
    return s;
}

struct source {
    std::string text;
    std::string label;
    u64 crc;
};

}  // namespace

TEST(AppId, SourcesLabelsAndValues)
{
    struct Case {
        std::string path;
        std::vector<source> expected;
    } cases[] = {
        {"c:\\windows\\system32\\drivers\\x.sys",
         {{"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\DRIVERS\\X.SYS", "def-n", 0x1754ba59540ab759ull},
          {"C:\\WINDOWS\\SYSTEM32\\DRIVERS\\X.SYS", "raw", 0x2dcee44b9917b04aull}}},
        // Both views of the common files folder; the plain program files folder is not searched then.
        {"C:\\Program Files\\Common Files\\App\\a.exe",
         {{"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}\\APP\\A.EXE", "def-n", 0xf92f846af191cc49ull},
          {"{6365D5A7-0F0D-45E5-87F6-0DA56B6A4F7D}\\APP\\A.EXE", "x64-n", 0x3efd9fe8102ec1f8ull},
          {"C:\\PROGRAM FILES\\COMMON FILES\\APP\\A.EXE", "raw", 0x936978e4ba31a5e1ull}}},
        // "program files\" does not occur in "program files (x86)\".
        {"c:\\program files (x86)\\app\\b.exe",
         {{"{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}\\APP\\B.EXE", "x86-n", 0x475b818d05244ccaull},
          {"C:\\PROGRAM FILES (X86)\\APP\\B.EXE", "raw", 0x1ff78420fa2748daull}}},
        // Forward slashes name no known folder.
        {"c:/windows/system32/x.dll", {{"C:/WINDOWS/SYSTEM32/X.DLL", "raw", 0x236cefa5c95abbedull}}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<u8>> sources;
        std::vector<std::string> labels;
        ASSERT_TRUE(appid_sources(sources, labels, c.path, false)) << c.path;
        ASSERT_EQ(sources.size(), c.expected.size()) << c.path;
        ASSERT_EQ(labels.size(), c.expected.size()) << c.path;
        for (size_t i = 0; i < sources.size(); ++i) {
            EXPECT_EQ(utf16le_to_ascii(sources[i]), c.expected[i].text) << c.path;
            EXPECT_EQ(labels[i], c.expected[i].label) << c.path;
            EXPECT_EQ(crc64_appid_vec(sources[i]), c.expected[i].crc) << c.path << " source " << i;
        }
    }
}

TEST(AppId, PrefixInTheMiddleAndLabelsWithText)
{
    std::vector<std::vector<u8>> sources;
    std::vector<std::string> labels;
    ASSERT_TRUE(appid_sources(sources, labels, "d:\\backup\\windows\\system32\\x.dll", true));
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0], "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\X.DLL");
    EXPECT_EQ(labels[1], "D:\\BACKUP\\WINDOWS\\SYSTEM32\\X.DLL");
    EXPECT_EQ(utf16le_to_ascii(sources[0]), labels[0]);

    // The syswow64 folder and the Windows folder itself.
    ASSERT_TRUE(appid_sources(sources, labels, "C:\\Windows\\SysWOW64\\k.dll", false));
    EXPECT_EQ(labels, (std::vector<std::string>{"x86-n", "raw"}));
    EXPECT_EQ(utf16le_to_ascii(sources[0]), "{D65231B0-B2F1-4857-A4CE-A8E7C6EA7D27}\\K.DLL");
    ASSERT_TRUE(appid_sources(sources, labels, "C:\\Windows\\notepad.exe", false));
    EXPECT_EQ(utf16le_to_ascii(sources[0]), "{F38BF404-1D43-42F2-9305-67DE0B28FC23}\\NOTEPAD.EXE");
}

TEST(AppId, EmptyAndInvalidPaths)
{
    std::vector<std::vector<u8>> sources{{1}};
    std::vector<std::string> labels{"old"};
    EXPECT_FALSE(appid_sources(sources, labels, "", false));
    EXPECT_TRUE(sources.empty());
    EXPECT_TRUE(labels.empty());

    // Text that is not UTF-8 has no UTF-16 form: the folder candidate is an empty byte string and
    // there is no raw form.
    ASSERT_TRUE(appid_sources(sources, labels, "c:\\windows\\system32\\\xff.dll", false));
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_TRUE(sources[0].empty());
    EXPECT_EQ(labels[0], "def-n");

    // Non-ASCII letters keep their case and become UTF-16.
    ASSERT_TRUE(appid_sources(sources, labels, "x\xc3\xa9", false));
    EXPECT_EQ(sources[0], (std::vector<u8>{'X', 0, 0xe9, 0}));
}
