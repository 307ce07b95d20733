// Line endings, line marks and buffer splitting.
#include "nv/nv_string.h"

#include <gtest/gtest.h>

namespace {

typedef std::vector<std::string> strings;

// The pointer refers to the string's own storage, so it is valid only while that string lives
// unchanged.
const u8* bytes(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

// line_ending_type reports a single kind when every break it finds is of that kind, and
// LINE_END_MIXED otherwise. The wide form gets the same text as 16-bit units, with its length in
// bytes, hence size times 2.
TEST(LineEndings, Classify)
{
    struct {
        std::string text;
        i32 kind;
    } cases[] = {
        {"a\r\nb\r\n", LINE_END_CRLF}, {"a\nb\nc", LINE_END_LF}, {"a\nb\r\nc", LINE_END_MIXED},
        {"abc\n", LINE_END_NONE},  // the last byte alone is never examined
        {"a\rb", LINE_END_CR},         {"a\n\rb", LINE_END_LFCR}, {"a\rb\nc", LINE_END_MIXED},
        {"", LINE_END_NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line_ending_type(bytes(c.text), static_cast<u32>(c.text.size())), c.kind) << c.text;
        std::vector<u16> units(c.text.begin(), c.text.end());
        EXPECT_EQ(line_ending_type_w(units.data(), static_cast<u32>(units.size() * 2)), c.kind) << c.text;
    }
    EXPECT_EQ(line_ending_type(nullptr, 10), LINE_END_NONE);
}

TEST(LineEndings, LfToCrlf)
{
    // lf_to_crlf fails on input that already holds CRLF and leaves out as it was.
    std::string out = "old";
    EXPECT_TRUE(lf_to_crlf(bytes("a\nb"), 3, out));
    EXPECT_EQ(out, "a\r\nb");
    out = "old";
    EXPECT_FALSE(lf_to_crlf(bytes("a\r\nb"), 4, out));
    EXPECT_EQ(out, "old");
}

TEST(LineEndings, MarkBreaks)
{
    // mark_line_breaks replaces each break with a bracketed name and returns the result. The
    // narrow and wide forms must match the same table.
    struct {
        std::string in, out;
    } cases[] = {
        {"a\r\nb\nc\n\rd", "a[CRLF]b[LF]c[LFCR]d"},
        {"a\rb", "a[CR]b"},
        {"a\rb\nc", "a\rb[LF]c"},  // with an LF present, a lone CR stays
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(mark_line_breaks(s), c.out);
        std::wstring w(c.in.begin(), c.in.end());
        EXPECT_EQ(mark_line_breaks_w(w), std::wstring(c.out.begin(), c.out.end()));
    }
}

// escape_control_chars marks breaks like the delimited report and also marks a remaining CR. Other
// bytes below 0x20, and 0x7F, become "<0x..>", and the second check shows that running it on its
// own output changes nothing.
TEST(LineEndings, EscapeControlCharacters)
{
    struct {
        std::string in, out;
    } cases[] = {
        {"a\r\nb\nc\n\rd", "a[CRLF]b[LF]c[LFCR]d"},  // line breaks as the delimited report marks them
        {"a\rb\nc", "a[CR]b[LF]c"},               // no CR is left raw
        {"\x1b[2J\x07\t\x7f\x01", "<0x1b>[2J<0x07><0x09><0x7f><0x01>"},
        {std::string("n\0ul", 4), "n<0x00>ul"},
        {"caf\xc3\xa9 \xff plain", "caf\xc3\xa9 \xff plain"},  // bytes from 0x80 up are left to the text's encoding
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(escape_control_chars(s), c.out);
        EXPECT_EQ(escaped_control_chars(c.out), c.out);  // escaping twice changes nothing
    }
}

// next_line_w moves the cursor past the next break and lowers the count. With no break ahead of
// the cursor it returns false and keeps the cursor.
TEST(LineEndings, NextLineWide)
{
    const u16 crlf[] = {'a', 'b', '\r', '\n', 'c'};
    const u16* cur = crlf;
    u32 left = 5;
    EXPECT_TRUE(next_line_w(&cur, &left));
    EXPECT_EQ(cur, crlf + 4);
    EXPECT_EQ(left, 1u);
    EXPECT_FALSE(next_line_w(&cur, &left));
    EXPECT_EQ(cur, crlf + 4);

    const u16 lf[] = {'a', 'b', '\n', 'c'};
    cur = lf;
    left = 4;
    EXPECT_TRUE(next_line_w(&cur, &left));
    EXPECT_EQ(cur, lf + 3);
    EXPECT_EQ(left, 1u);

    // A lone CR is passed over together with the unit after it.
    const u16 cr_x_lf[] = {'\r', 'x', '\n', 'y'};
    cur = cr_x_lf;
    left = 4;
    EXPECT_TRUE(next_line_w(&cur, &left));
    EXPECT_EQ(cur, cr_x_lf + 3);
    // A CR in the last unit has no unit after it to take along, so no line is found.
    const u16 trailing_cr[] = {'a', '\r'};
    cur = trailing_cr;
    left = 2;
    EXPECT_FALSE(next_line_w(&cur, &left));
}

// split_buffer returns the bytes consumed, 6 here. count comes out as 3 for this text, matching
// its three commas. A null buffer returns 0 and leaves count unchanged.
TEST(LineSplit, SplitBuffer)
{
    strings out;
    u32 count = 99;
    std::string text = "a,,b, ";
    EXPECT_EQ(split_buffer(bytes(text), 6, ',', out, &count, true), 6);
    EXPECT_EQ(out, (strings{"a", "b"}));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(split_buffer(nullptr, 6, ',', out, &count, true), 0);
    EXPECT_EQ(count, 3u);

    // split_utf16_buffer takes a length in bytes and keeps only the low byte of each unit, so
    // 0x0142 becomes 0x42.
    const u16 wide[] = {'a', 0x0142, ';', ' ', 'b', ';'};
    out.clear();
    EXPECT_EQ(split_utf16_buffer(wide, 12, ';', out, true), 12);
    EXPECT_EQ(out, (strings{"a\x42", "b"}));
    out.clear();
    EXPECT_EQ(split_utf16_buffer(wide, 3, ';', out, false), 2);  // an odd byte count is rounded down
    EXPECT_EQ(out, (strings{"a"}));
}

TEST(LineSplit, SplitBufferLinesKeepsTheTail)
{
    // split_buffer_lines returns only complete lines and sets used to the bytes up to the last
    // line end, leaving the partial "thr" for the caller; "one\r\n" and "two\n" make 9 bytes.
    strings lines;
    u32 used = 99;
    std::string text = "one\r\ntwo\nthr";
    EXPECT_TRUE(split_buffer_lines(&used, lines, bytes(text), static_cast<u32>(text.size()), false, false));
    EXPECT_EQ(lines, (strings{"one", "two"}));
    EXPECT_EQ(used, 9u);

    // The leading CRs make no line, but the empty line between "\r\n" and "\n" is kept. With both
    // flags true, lines are trimmed and empty ones dropped.
    text = "\r\rx \r\n\n y\n";
    split_buffer_lines(&used, lines, bytes(text), static_cast<u32>(text.size()), false, false);
    EXPECT_EQ(lines, (strings{"x ", "", " y"}));
    split_buffer_lines(&used, lines, bytes(text), static_cast<u32>(text.size()), true, true);
    EXPECT_EQ(lines, (strings{"x", "y"}));
    EXPECT_EQ(used, text.size());

    // Text with no line end returns false with used set to 0.
    EXPECT_FALSE(split_buffer_lines(&used, lines, bytes("no end"), 6, false, false));
    EXPECT_EQ(used, 0u);
    EXPECT_FALSE(split_buffer_lines(&used, lines, bytes("x"), 0, false, false));
}

TEST(LineSplit, LinesOfVector)
{
    struct {
        std::string in;
        strings out;
    } cases[] = {
        {"a\n\nbc", {"a", "", "bc"}},
        {"a\nb", {"a"}},  // a one-byte tail is dropped
        {" solo ", {"solo"}},
        {"\r\rx\n", {"x"}},
    };
    // Lines come back trimmed, as " solo " shows, and leading CRs make no line.
    for (const auto& c : cases) {
        strings lines;
        EXPECT_TRUE(lines_of_vector(std::vector<u8>(c.in.begin(), c.in.end()), lines)) << c.in;
        EXPECT_EQ(lines, c.out) << c.in;
    }
    strings lines = {"x"};
    EXPECT_FALSE(lines_of_vector({}, lines));
    EXPECT_TRUE(lines.empty());
}

TEST(LineSplit, NulSeparated)
{
    // split_nul_separated cuts at each zero byte, so two zeros in a row give an empty piece and
    // the bytes after the last zero form the final piece. A length of -1 reads "abc" up to its
    // terminating zero, while a null pointer or a length of -7 produce nothing.
    const char buf[] = {'a', 0, 0, 'b', static_cast<char>(0xE9)};
    strings out;
    split_nul_separated(buf, out, 5);
    EXPECT_EQ(out, (strings{"a", "", "b\xE9"}));
    out.clear();
    split_nul_separated("abc", out, -1);
    EXPECT_EQ(out, (strings{"abc"}));
    out.clear();
    split_nul_separated(nullptr, out, 5);
    split_nul_separated(buf, out, -7);
    EXPECT_TRUE(out.empty());
}

}  // namespace
