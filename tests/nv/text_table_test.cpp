// Line counts and widths, column widths, and padded header rows with their column starts.
#include "nv/nv_text_table.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(LineStats, LinesAndWidest)
{
    const struct {
        std::string text;
        u32 lines;
        i32 widest;
    } cases[] = {
        {"ab\ncde", 2, 3}, {"", 1, 0}, {"abcd\n", 2, 4}, {"\n\n", 3, 0}, {"a\nbbbbb\ncc", 3, 5}, {"x\r\ny", 2, 2},
    };
    for (const auto& c : cases) {
        u32 lines = 99;
        i32 widest = 99;
        EXPECT_TRUE(line_stats(&lines, &widest, c.text));
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(widest, c.widest) << c.text;
    }
    i32 w;
    EXPECT_FALSE(line_stats(nullptr, &w, "a"));
}

TEST(ColumnWidths, FromRowsAndCapped)
{
    std::vector<u32> widths{7, 7, 7, 7};
    EXPECT_TRUE(column_widths(widths, {{"a", "bbb"}, {"cc", "d", "eeee"}, {}}));
    EXPECT_EQ(widths, (std::vector<u32>{2, 3, 4}));
    EXPECT_FALSE(column_widths(widths, {}));
    EXPECT_TRUE(widths.empty());
    EXPECT_FALSE(column_widths(widths, {{}, {}}));

    widths = {12};
    EXPECT_TRUE(update_column_widths(widths, {"12345", std::string(25, 'x')}, 10));
    EXPECT_EQ(widths, (std::vector<u32>{12, 10}));  // 12 stays; the new column is capped
    EXPECT_TRUE(update_column_widths(widths, {std::string(30, 'y'), "abcdefghijk"}, 10));
    EXPECT_EQ(widths, (std::vector<u32>{12, 10}));  // a longer cell never narrows a column
    widths = {3};
    EXPECT_TRUE(update_column_widths(widths, {"abcdef"}, 100));
    EXPECT_EQ(widths, std::vector<u32>{6});
    EXPECT_FALSE(update_column_widths(widths, {}, 10));
}

TEST(PaddedHeader, LayoutStartsAndNameWidths)
{
    std::ostringstream os;
    std::vector<u32> starts{5}, widths{8, 4};
    std::map<std::string, u32> names{{"old", 1}};
    ASSERT_TRUE(write_padded_header(os, starts, names, widths, {"Name", "Size"}, " | ", true));
    EXPECT_EQ(os.str(), "Name     | Size   \n");
    EXPECT_EQ(starts, (std::vector<u32>{0, 11, 18}));
    EXPECT_EQ(names, (std::map<std::string, u32>{{"name", 8}, {"size", 4}}));
    EXPECT_EQ(widths, (std::vector<u32>{8, 4}));

    // Widths of another count are ignored; names equal but for case and blanks share the wider width.
    os.str("");
    widths = {20};
    ASSERT_TRUE(write_padded_header(os, starts, names, widths, {"Id", " ID ", "x"}, " | ", false));
    EXPECT_EQ(os.str(), "Id |  ID  | x   ");
    EXPECT_EQ(names, (std::map<std::string, u32>{{"id", 4}, {"x", 1}}));
    EXPECT_EQ(widths, (std::vector<u32>{2, 4, 1}));

    // The final separator is overwritten by three blanks, whatever its length.
    const struct {
        const char* sep;
        const char* line;
    } seps[] = {{"|", "a|b   "}, {"<-->", "a<-->b   >"}, {"", "ab   "}};
    for (const auto& c : seps) {
        os.str("");
        ASSERT_TRUE(write_padded_header(os, starts, names, widths = {}, {"a", "b"}, c.sep, false));
        EXPECT_EQ(os.str(), c.line) << c.sep;
    }
    EXPECT_FALSE(write_padded_header(os, starts, names, widths, {}, ",", true));
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(names.empty());
}

TEST(PaddedHeader, WideNames)
{
    std::ostringstream os;
    std::vector<u32> starts, widths{6, 1};
    std::map<std::wstring, u32> names;
    ASSERT_TRUE(write_padded_header_w(os, starts, names, widths, {L"Gr\u00F6\u00DFe", L"Typ"}, L" | "));
    // Padding counts characters, not the bytes of their UTF-8 form.
    EXPECT_EQ(os.str(), "Gr\xC3\xB6\xC3\x9F" "e  | Typ\n");
    EXPECT_EQ(starts, (std::vector<u32>{0, 9, 15}));
    EXPECT_EQ(names, (std::map<std::wstring, u32>{{L"gr\u00F6\u00DFe", 6}, {L"typ", 3}}));
    EXPECT_EQ(widths, (std::vector<u32>{6, 3}));
}

}  // namespace
