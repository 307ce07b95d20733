// Wide text lines, printable-string reports of a buffer, and TAB expansion of a file.
#include "nv/nv_string.h"
#include "uni/text_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace {

typedef std::vector<std::wstring> wstrings;

// Each character is written as two bytes, low byte first, and only its low 16 bits are kept. For
// example, L"é" (0xE9) becomes E9 00.
std::vector<u8> utf16le(const std::wstring& s)
{
    std::vector<u8> out;
    for (wchar_t c : s) {
        out.push_back(static_cast<u8>(c & 0xFF));
        out.push_back(static_cast<u8>((c >> 8) & 0xFF));
    }
    return out;
}

TEST(TextLinesWide, NarrowAndUtf16Buffers)
{
    wstrings lines;
    const std::string narrow = "ab\r\ncd\r\n";
    // The narrow buffer is exactly 8 bytes. CRLF is stripped from each line, and the final line
    // break yields no empty third line.
    EXPECT_TRUE(split_text_lines_w(reinterpret_cast<const u8*>(narrow.data()), 8, lines));
    EXPECT_EQ(lines, (wstrings{L"ab", L"cd"}));

    struct {
        std::wstring text;
        bool ok;
        wstrings out;
    } cases[] = {
        {L"one\r\ntwo\u00e9\r\n", true, {L"one", L"two\u00e9"}},
        {L"a\nb", true, {L"a", L"b"}},
        {L"a\n\rb", true, {L"a", L"b"}},
        {L"a\rb", true, {L"a", L"b"}},
        {L"a\r\nb\nc", false, {}},
        {L"abc", false, {}},
    };
    // `lines` is reused across cases without being cleared. Each success therefore proves the call
    // replaces earlier lines rather than appending to them. The refused cases (mixed CRLF and LF
    // endings, or no line break at all) expect it emptied.
    for (const auto& c : cases) {
        std::vector<u8> bytes = utf16le(c.text);
        EXPECT_EQ(split_text_lines_w(bytes.data(), static_cast<u32>(bytes.size()), lines), c.ok);
        EXPECT_EQ(lines, c.out);
    }
    // A null buffer with a nonzero length is refused. So is a one-byte buffer holding a single
    // letter with no line break.
    EXPECT_FALSE(split_text_lines_w(nullptr, 4, lines));
    const u8 one = 'a';
    EXPECT_FALSE(split_text_lines_w(&one, 1, lines));
}

TEST(BufferStrings, HexAndStrings)
{
    std::ostringstream hex;
    const u8 two[] = {0x01, 0xAB};
    // With the strings flag false, the bytes are printed as lowercase hex joined by a blank. The
    // "," separator passed in does not appear in that output.
    EXPECT_TRUE(output_buffer_strings(hex, two, 2, false, 0, ","));
    EXPECT_EQ(hex.str(), "01 ab");

    // "wide" as UTF-16LE at offset 0, then "narrow" at offset 11: ordered by offset.
    std::vector<u8> buf = utf16le(L"wide");
    // "wide" takes 8 bytes as UTF-16LE. Three zero bytes end it and bring the narrow text to
    // offset 8 + 3 = 11.
    buf.insert(buf.end(), {0, 0, 0});
    const std::string narrow = "narrow";
    buf.insert(buf.end(), narrow.begin(), narrow.end());
    buf.push_back(0);
    std::ostringstream os;
    // Both strings are found and printed in offset order. They are joined by "|", with no
    // separator after the last one.
    EXPECT_TRUE(output_buffer_strings(os, buf.data(), static_cast<u32>(buf.size()), true, 4, "|"));
    EXPECT_EQ(os.str(), "wide|narrow");

    std::ostringstream none;
    const u8 junk[] = {1, 2, 3, 4, 5};
    // Bytes 1 to 5 hold no printable run, so nothing is printed and false is returned, with the
    // full length or with only 3 bytes.
    EXPECT_FALSE(output_buffer_strings(none, junk, 5, true, 4, "|"));
    EXPECT_FALSE(output_buffer_strings(none, junk, 3, true, 4, "|"));
    // A null buffer is refused even in hex mode.
    EXPECT_FALSE(output_buffer_strings(none, nullptr, 3, false, 0, "|"));
}

std::string temp_path(const char* tag)
{
    // The process id is appended so that test runs in separate processes never share a temporary
    // file.
    return std::string(::testing::TempDir()) + "binsift_tabs_" + tag + "_" + std::to_string(getpid());
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps every byte, so the expected text is compared exactly, with no newline
    // translation.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ExpandTabsFile, WritesExpandedOrUnchangedText)
{
    const std::string in = temp_path("in"), out = temp_path("out");
    std::ofstream(in, std::ios::binary) << "a\tb";
    // With width 4, "a" fills column 0 and the TAB advances to column 4. The TAB is therefore
    // replaced by three blanks.
    EXPECT_TRUE(expand_tabs_in_file(in.c_str(), out.c_str(), 4, false));
    EXPECT_EQ(read_all(out), "a   b");

    // Text without a TAB is copied as it is rather than leaving an empty file.
    std::ofstream(in, std::ios::binary | std::ios::trunc) << "plain";
    // A width of 0 is accepted here because the input holds no TAB to expand.
    EXPECT_TRUE(expand_tabs_in_file(in.c_str(), out.c_str(), 0, false));
    EXPECT_EQ(read_all(out), "plain");

    // A missing input file and an output path inside a nonexistent directory both make the call
    // fail.
    EXPECT_FALSE(expand_tabs_in_file((in + ".missing").c_str(), out.c_str(), 4, false));
    EXPECT_FALSE(expand_tabs_in_file(in.c_str(), (out + "/no/such/dir").c_str(), 4, false));
    std::remove(in.c_str());
    std::remove(out.c_str());
}

}  // namespace
