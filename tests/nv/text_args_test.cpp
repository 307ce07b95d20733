// Counted option values, case-blind wide search, in-buffer replacement and message placeholders.
#include "nv/nv_text_args.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

typedef std::vector<std::string> list_t;

TEST(CountedOption, TakesValuesOrNothing)
{
    // Each case holds the argument list, the expected result, the values taken, the arguments left
    // behind, and the count text recorded.
    struct {
        list_t args;
        bool ok;
        list_t values;
        list_t left;
        const char* count;
    } cases[] = {
        {{"-x", "2", "a", "b", "c"}, true, {"a", "b"}, {"c"}, "2"},
        {{"p", "-X", "0x1", "a"}, true, {"a"}, {"p"}, "0x1"},
        {{"-x", "3", "a"}, false, {}, {"-x", "3", "a"}, "3"},
        {{"-x", "0"}, true, {}, {}, "0"},
        {{"-x", "none", "a"}, true, {}, {"a"}, "none"},  // no number reads as 0
        {{"-x"}, false, {}, {"-x"}, ""},
        {{"-y", "1", "a"}, false, {}, {"-y", "1", "a"}, ""},
        {{"-x", "4294967295", "a"}, false, {}, {"-x", "4294967295", "a"}, "4294967295"},
    };
    // The cases show that the option may appear after other arguments, that "-X" matches "-x"
    // regardless of case, and that "0x1" is read as a count. When too few values follow, or for
    // the all-ones 32-bit count, the whole list is left untouched. When no option is found, the
    // count becomes empty.
    for (auto& c : cases) {
        // `count` and `values` start as "stale" so every case proves they are overwritten. Failing
        // cases expect `values` emptied.
        std::string count = "stale";
        list_t values = {"stale"};
        list_t args = c.args;
        // Streaming the first argument labels which case failed.
        EXPECT_EQ(take_counted_option("-x", count, values, args), c.ok) << c.args[0];
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(args, c.left);
        EXPECT_EQ(count, c.count);
    }
}

TEST(WideSearch, CaseBlindPosition)
{
    const wchar_t* text = L"Hello World";
    // The match begins at index 6, so the result is `text` + 6. A null text or a null pattern
    // yields null.
    EXPECT_EQ(wcsstr_nocase(text, L"WORLD"), text + 6);
    EXPECT_EQ(wcsstr_nocase(text, L"hello"), text);
    EXPECT_EQ(wcsstr_nocase(text, L"word"), nullptr);
    EXPECT_EQ(wcsstr_nocase(nullptr, L"a"), nullptr);
    EXPECT_EQ(wcsstr_nocase(text, nullptr), nullptr);
}

TEST(BufferEdits, ReplaceAndRemove)
{
    u8 buf[] = {'a', 'A', 'b', 'a', 0};
    // Without case folding, only the lowercase 'a' bytes change. The second call folds case, so
    // the remaining 'A' becomes 'y'. A length of 0 changes nothing.
    replace_char_in_buffer(buf, 4, 'a', 'x', false);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "xAbx");
    replace_char_in_buffer(buf, 4, 'a', 'y', true);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "xybx");
    replace_char_in_buffer(buf, 0, 'x', 'z', false);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "xybx");

    wchar_t wbuf[] = L"aAb\u00e9";
    // The wide form folds the ASCII 'A' to match 'a', while é (0xE9) is left as it is.
    replace_wchar_in_buffer(wbuf, 4, L'a', L'-', true);
    EXPECT_STREQ(wbuf, L"--b\u00e9");

    char text[] = "hello world";
    // Only the matched text is removed, so the blank before it stays. The later search for "WORLD"
    // fails because the text is gone.
    EXPECT_TRUE(remove_first_in_cstr(text, "world", false));
    EXPECT_STREQ(text, "hello ");
    EXPECT_FALSE(remove_first_in_cstr(text, "WORLD", false));
    char upper[] = "Hello HELLO";
    // With case folding, only the first "Hello" is removed, leaving " HELLO".
    EXPECT_TRUE(remove_first_in_cstr(upper, "hello", true));
    EXPECT_STREQ(upper, " HELLO");
    EXPECT_FALSE(remove_first_in_cstr(nullptr, "a", false));
    EXPECT_FALSE(remove_first_in_cstr(upper, nullptr, false));
}

TEST(Placeholders, PiecesAndIndexes)
{
    list_t pieces;
    std::multimap<i32, i32> numbered;
    std::multimap<char, i32> lettered;
    // The pieces alternate between literal text and placeholders. `numbered` maps each placeholder
    // number to its index in the pieces (%1 at 1, %12 at 3), and `lettered` maps 's' to index 5.
    ASSERT_TRUE(parse_placeholders(pieces, numbered, lettered, "Hello %1, you have %12 items%s"));
    EXPECT_EQ(pieces, (list_t{"Hello ", "%1", ", you have ", "%12", " items", "%s"}));
    EXPECT_EQ(numbered, (std::multimap<i32, i32>{{1, 1}, {12, 3}}));
    EXPECT_EQ(lettered, (std::multimap<char, i32>{{'s', 5}}));

    struct {
        const char* format;
        list_t pieces;
        size_t numbered;
        size_t lettered;
    } cases[] = {
        {"%10", {"", "%1", "0"}, 1, 0},      // a '0' is not joined
        {"%1%1", {"", "%1", "", "%1"}, 2, 0},  // equal placeholders are all recorded
        {"x%", {"x"}, 0, 0},                 // a last '%' is dropped
        {"%%d", {"", "%%", "d"}, 0, 1},
        {"plain", {"plain"}, 0, 0},
        {"%123", {"", "%12", "3"}, 1, 0},
    };
    // The three outputs are reused without clearing, and the expected counts show that each call
    // starts them afresh. The cases show that a placeholder takes at most two digits ("%123" gives
    // "%12" then "3") and that an empty literal piece comes before a leading placeholder.
    for (const auto& c : cases) {
        EXPECT_TRUE(parse_placeholders(pieces, numbered, lettered, c.format));
        EXPECT_EQ(pieces, c.pieces) << c.format;
        EXPECT_EQ(numbered.size(), c.numbered) << c.format;
        EXPECT_EQ(lettered.size(), c.lettered) << c.format;
    }
    // An empty format is refused and leaves all three outputs empty.
    EXPECT_FALSE(parse_placeholders(pieces, numbered, lettered, ""));
    EXPECT_TRUE(pieces.empty() && numbered.empty() && lettered.empty());
}
