// Tests of the line reader behind the list mode: line ends, long lines, NULs and the end of input.
#include "uni/stdin_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Feeds `input` through a temporary C stream, as standard input would deliver it.
std::vector<std::string> read_all(const std::string& input, bool strip)
{
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    std::fwrite(input.data(), 1, input.size(), f);
    // The write leaves the position at the end, so without the rewind the reader would see no
    // input at all.
    std::rewind(f);
    std::vector<std::string> lines;
    {
        uni::stdin_stream in(f, true);
        EXPECT_TRUE(in.is_valid());
        std::string line;
        while (in.read(line, strip)) {
            lines.push_back(line);
            // Caps the loop at 101 lines, so a reader that never reports the end fails the
            // comparison instead of looping forever.
            if (lines.size() > 100) break;
        }
        // After the final failed read the buffer is expected to be cleared, not left holding the
        // last line.
        EXPECT_TRUE(line.empty());
    }
    std::fclose(f);
    return lines;
}

TEST(StdinStream, Lines)
{
    struct lines_case {
        const char* what;
        std::string input;
        std::vector<std::string> expected;
    };
    // With stripping, a line runs up to a LF and loses all trailing CR and LF: a\r\r\n\nb\n\r
    // splits as a\r\r\n, \n, b\n and a final \r, giving a, empty, b, empty.
    const lines_case cases[] = {
        {"CR LF then LF", "a.exe\r\nb.dll\n", {"a.exe", "b.dll"}},
        {"empty input", "", {}},
        {"last line without a line end", "x\nlast", {"x", "last"}},
        {"mixed and repeated line ends", "a\r\r\n\nb\n\r", {"a", "", "b", ""}},
        {"blanks are kept", "  sp ace \t\n", {"  sp ace \t"}},
        {"a line holding a NUL comes back empty", std::string("ab\0cd\nnext\n", 11), {"", "next"}},
    };
    for (const lines_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_all(c.input, true), c.expected);
    }
    // Without stripping, the line end comes back as read, CR LF included, and a last line with no
    // end is still delivered.
    EXPECT_EQ(read_all("a\r\nb", false), (std::vector<std::string>{"a\r\n", "b"}));
}

TEST(StdinStream, LongLinesArriveWhole)
{
    const std::string long_line(5000, 'p');
    const std::vector<std::string> lines = read_all(long_line + "\nq\n", true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], long_line);
    EXPECT_EQ(lines[1], "q");
}

TEST(StdinStream, WideAndByteForms)
{
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const std::string input = "caf\xC3\xA9\r\nab\xFF" "cd\nraw\n";
    std::fwrite(input.data(), 1, input.size(), f);
    std::rewind(f);
    uni::stdin_stream in(f, true);
    std::wstring w;
    // The two UTF-8 bytes C3 A9 must come back as the single wide character U+00E9.
    ASSERT_TRUE(in.read(w, true));
    EXPECT_EQ(w, L"caf\u00e9");
    ASSERT_TRUE(in.read(w, true));
    EXPECT_EQ(w, L"ab") << "the characters before a malformed sequence remain";
    std::vector<u8> bytes;
    // Byte, wide and char reads share one position, so after the line holding FF the byte form
    // gets the next line raw.
    ASSERT_TRUE(in.read_bytes(bytes, true));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "raw");
    // At the end every form reports false, and the wide form also clears its output.
    EXPECT_FALSE(in.read(w, true));
    EXPECT_TRUE(w.empty());
    char buf[8];
    u32 len = sizeof buf;
    EXPECT_FALSE(in.read_chars(buf, &len));
    std::fclose(f);
}

TEST(StdinStream, WithoutAStreamNothingReads)
{
    uni::stdin_stream none(static_cast<std::FILE*>(nullptr), true);
    EXPECT_FALSE(none.is_valid());
    std::string line;
    EXPECT_FALSE(none.read(line, true));
    EXPECT_FALSE(none.input_ready());
}

}  // namespace
