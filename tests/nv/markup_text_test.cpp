// Markup fragments: tags with offsets, XML detection, attributes, element texts, markers and element removal.
#include "nv/nv_markup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const u8* bytes(const char* s) { return reinterpret_cast<const u8*>(s); }
i32 len(const char* s) { return static_cast<i32>(std::strlen(s)); }

std::string removed(const std::string& text, const char* tag)
{
    std::vector<u8> buf(text.begin(), text.end());
    u32 size = static_cast<u32>(buf.size());
    EXPECT_TRUE(remove_tag_elements(buf.data(), &size, tag));
    return std::string(buf.begin(), buf.begin() + size);
}

std::u16string removed_w(const std::u16string& text, const wchar_t* tag)
{
    std::vector<u16> buf(text.begin(), text.end());
    u32 size = static_cast<u32>(buf.size() * 2);
    EXPECT_TRUE(remove_tag_elements_w(buf.data(), &size, tag));
    EXPECT_EQ(size % 2, 0u);
    return std::u16string(buf.begin(), buf.begin() + size / 2);
}

}  // namespace

TEST(MarkupTags, TextsAndOffsets)
{
    std::vector<markup_tag> tags;
    ASSERT_TRUE(extract_tags(bytes("a<b>c</b>"), 9, tags));
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].text, "<b>");
    EXPECT_EQ(tags[0].offset, 2u);
    EXPECT_EQ(tags[1].text, "</b>");
    EXPECT_EQ(tags[1].offset, 6u);

    // Appends; a stray '>' gives an empty entry; a second '<' is kept and moves the offset.
    ASSERT_TRUE(extract_tags(bytes("x>y<a<b>"), 8, tags));
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[2].text, "");
    EXPECT_EQ(tags[2].offset, 0u);
    EXPECT_EQ(tags[3].text, "<a<b>");
    EXPECT_EQ(tags[3].offset, 6u);

    tags.clear();
    EXPECT_FALSE(extract_tags(bytes("<unclosed"), 9, tags));
    EXPECT_FALSE(extract_tags(nullptr, 4, tags));
}

TEST(MarkupTags, LooksLikeXml)
{
    struct {
        const char* text;
        bool xml;
    } cases[] = {
        {"<?xml version=\"1.0\"?><a/>", true},
        {"<!-- c -->\n\n<?xml version=\"1.0\"?>", true},
        {"<!-- a --><!-- b -->\n<?xml version=\"1.0\"?>", true},
        {"<!-- c --> <?xml version=\"1.0\"?>", false},  // only line feeds may stand between
        {"<!-- never closed <?xml version", false},
        {"<html><body>hello</body></html>", false},
        {"<!-- c -->\n<?xml v", false},  // the declaration is cut by the end of the buffer
    };
    for (const auto& c : cases) EXPECT_EQ(looks_like_xml(bytes(c.text), static_cast<u32>(len(c.text))), c.xml) << c.text;
    EXPECT_FALSE(looks_like_xml(bytes("<?xml version=1"), 15));
    EXPECT_TRUE(looks_like_xml(bytes("<?xml version=12"), 16));
}

TEST(MarkupAttributes, ValueNthAndElement)
{
    std::string out, name, value;
    const char* tag = "<item id=\"x7\" name=\"\">";
    EXPECT_TRUE(attribute_value(tag, len(tag), "id", out));
    EXPECT_EQ(out, "x7");
    EXPECT_TRUE(attribute_value(tag, len(tag), "name", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(attribute_value(tag, len(tag), "missing", out));
    // The closing quote must lie within len.
    EXPECT_FALSE(attribute_value(tag, 11, "id", out));

    const char* two = "<t a=\"1\" b = \"2\">";
    EXPECT_TRUE(nth_attribute(two, len(two), 2, name, value));
    EXPECT_EQ(name, "b");
    EXPECT_EQ(value, "2");
    EXPECT_TRUE(nth_attribute(two, len(two), 1, name, value));
    EXPECT_EQ(name, "a");
    EXPECT_EQ(value, "1");
    EXPECT_FALSE(nth_attribute(two, len(two), 3, name, value));
    EXPECT_FALSE(nth_attribute(two, len(two), 0, name, value));
    EXPECT_FALSE(nth_attribute("< t a=\"1\">", 10, 1, name, value));
    EXPECT_FALSE(nth_attribute("t a=\"1\">", 8, 1, name, value));
    EXPECT_FALSE(nth_attribute("<t a=1 b=\"2\">", 13, 2, name, value));  // an unquoted value before the n-th
    EXPECT_FALSE(nth_attribute("<t a=\"1\"", 8, 1, name, value));       // no '>'
    EXPECT_TRUE(name.empty() && value.empty());

    const char* doc = "<html><title lang=\"en\">Hello</title><title>2</title></html>";
    EXPECT_TRUE(element_text(doc, len(doc), "title", out));
    EXPECT_EQ(out, "Hello");
    EXPECT_FALSE(element_text(doc, len(doc), "body", out));
    EXPECT_FALSE(element_text("<a>open", 7, "a", out));
    // Nested elements of the same tag: the first closing tag wins.
    EXPECT_TRUE(element_text("<a><a>x</a></a>", 15, "a", out));
    EXPECT_EQ(out, "<a>x");
}

TEST(MarkupAttributes, TextBetweenMarkers)
{
    std::string out;
    EXPECT_TRUE(text_between_markers("k1 [a] k2 [b]", "k2", "[", "]", out));
    EXPECT_EQ(out, "b");
    // Only the first character of the open marker is skipped.
    EXPECT_TRUE(text_between_markers("x<<v>>", nullptr, "<<", ">>", out));
    EXPECT_EQ(out, "<v");
    EXPECT_FALSE(text_between_markers("abc", "zz", "a", "c", out));
    EXPECT_FALSE(text_between_markers("abc", nullptr, "q", "c", out));
    EXPECT_FALSE(text_between_markers("abc", nullptr, "a", "q", out));
    EXPECT_FALSE(text_between_markers("", nullptr, "", "", out));  // nothing to skip past
    EXPECT_FALSE(text_between_markers(nullptr, nullptr, "a", "b", out));
}

TEST(MarkupRemoval, NarrowElements)
{
    struct {
        const char* text;
        const char* tag;
        const char* kept;
    } cases[] = {
        {"x<script src=\"a\"></script>y", "script", "xy"},
        {"a<BR />b", "br", "ab"},
        {"a<SCRIPT>1</Script>b<script>2</script>c", "script", "abc"},
        {"a<s><i/>x</s>b", "s", "ab"},            // a nested self-closed tag lowers the depth again
        {"a<s>never closed and more", "s", "a"},  // the rest goes with an element never closed
        {"a<s>x</", "s", "a"},
        {"ab<s", "s", "ab<s"},  // too short for an element: kept
        {"nothing here", "s", "nothing here"},
        {"ab", "script", "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(removed(c.text, c.tag), c.kept) << c.text;
    u32 size = 0;
    u8 b[1] = {0};
    EXPECT_FALSE(remove_tag_elements(b, &size, "s"));
    size = 1;
    EXPECT_FALSE(remove_tag_elements(nullptr, &size, "s"));
}

TEST(MarkupRemoval, WideElements)
{
    EXPECT_EQ(removed_w(u"x<script src=\"a\"></script>y", L"script"), u"xy");
    EXPECT_EQ(removed_w(u"a<SCRIPT>1</script>b\u00e9", L"script"), u"ab\u00e9");
    EXPECT_EQ(removed_w(u"a<s>no close", L"s"), u"a");
    EXPECT_EQ(removed_w(u"kept", L"s"), u"kept");

    // An odd byte count keeps its stray last byte.
    std::vector<u16> buf = {'a', '<', 's', '>', '<', '/', 's', '>', 0x7A};
    u32 size = 17;
    ASSERT_TRUE(remove_tag_elements_w(buf.data(), &size, L"s"));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(buf[0], 'a');
    EXPECT_EQ(reinterpret_cast<u8*>(buf.data())[2], 0x7A);
}

TEST(MarkupRemoval, CraftedNestingStaysBounded)
{
    // Deep nesting and long runs of '<' inside an element cost one pass.
    std::string text = "<s>" + std::string(500000, '<') + std::string(200000, '/') + "</s>z";
    EXPECT_EQ(removed(text, "s"), "z");
}
