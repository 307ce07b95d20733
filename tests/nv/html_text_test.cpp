// The HTML toolkit: item lists, tag normalising, token substitution, escaping, attributes and links.
#include "nv/nv_html.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> items_t;

// Splits text into items and returns them, dropping the boolean result.
items_t split(const std::string& text, bool trim)
{
    items_t items;
    split_html(text.data(), static_cast<u32>(text.size()), items, trim);
    return items;
}

// A region record of the same shape as the image readers' named regions.
struct region_t {
    std::string name;
    u64 offset = 0;
    u64 size = 0;
    // Resets name, offset and size by assigning a default record.
    void clear() { *this = region_t(); }
};

}  // namespace

// Text before the first tag becomes an item, empty when the text starts with a tag, and text after
// the last tag is dropped. Script and pre bodies, and <? ?> and <% %> blocks, stay whole despite
// '<' or '>' inside. Text with no tag gives no items.
TEST(HtmlSplit, ItemsAndRawBlocks)
{
    struct {
        const char* text;
        bool trim;
        items_t items;
    } cases[] = {
        {"<p>Hi</p> tail", false, {"", "<p>", "Hi", "</p>"}},
        {"<p>Hi</p> tail", true, {"<p>", "Hi", "</p>"}},
        {"<script>if (a<b) x;</script>", false, {"", "<script>", "if (a<b) x;", "</script>"}},
        {"<pre>a<b>c</pre>", false, {"", "<pre>", "a<b>c", "</pre>"}},
        {"<?php echo 1; ?>", true, {"", "<?php echo 1; ?>"}},
        {"<% if (a > b) %>x<b>", false, {"", "<% if (a > b) %>", "x", "<b>"}},
        {"a > b<i>", false, {"a > b", "<i>"}},
        {"  <a>  \n<b>", true, {"<a>", "<b>"}},
        // A '<' inside an open tag starts another: the first part was text.
        {"<a<b>", false, {"", "<a", "<b>"}},
        {"no tags", false, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.text, c.trim), c.items) << c.text;
    items_t items;
    // A null text is refused.
    EXPECT_FALSE(split_html(nullptr, 4, items, false));
}

TEST(HtmlSplit, WideTwin)
{
    const std::u16string text = u"<P>\u00e9t\u00e9</P><script>1<2</script>";
    std::vector<std::wstring> items;
    // The length is in bytes, twice the character count, and a length of one byte is refused. An
    // empty item precedes <script> because nothing stands between it and </P>.
    ASSERT_TRUE(split_html_w(reinterpret_cast<const u16*>(text.data()), static_cast<i32>(text.size() * 2), items));
    EXPECT_EQ(items, (std::vector<std::wstring>{L"", L"<P>", L"\u00e9t\u00e9", L"</P>", L"", L"<script>", L"1<2",
                                                L"</script>"}));
    EXPECT_FALSE(split_html_w(reinterpret_cast<const u16*>(text.data()), 1, items));
}

TEST(HtmlNormalize, TagsRewritten)
{
    items_t items = {"<A  HREF = x>", "<IMG SRC=a.png ALT='X Y'>", "<?xml Version=1 ?>", "Text STAYS",
                     "<td\tclass=\"A B\"\r\n>", "<%= X %>"};
    // Tag and attribute names are lowered, blanks around '=' are removed, and unquoted values are
    // double-quoted. Single-quoted values, <? ?> and <% %> blocks, plain text and the tag holding
    // a tab and CRLF stay as they were. An empty list is refused.
    ASSERT_TRUE(normalize_tags(items));
    EXPECT_EQ(items, (items_t{"<a href=\"x\">", "<img src=\"a.png\" alt='X Y'>", "<?xml Version=1 ?>", "Text STAYS",
                              "<td\tclass=\"A B\"\r\n>", "<%= X %>"}));
    items_t none;
    EXPECT_FALSE(normalize_tags(none));

    std::vector<std::wstring> wide = {L"<A  HREF = x>"};
    ASSERT_TRUE(normalize_tags_w(wide));
    EXPECT_EQ(wide[0], L"<a href=\"x\">");
}

TEST(HtmlSubstitute, TokensEscapesAndEntities)
{
    std::string out;
    const std::string text = "a<B>&\x01\xe9\r\n";
    // The fifth argument ignores case, so "<b>" matches "<B>". The sixth escapes 0x01 and 0xe9 as
    // %01 and %e9, while CR and LF pass through.
    ASSERT_TRUE(substitute_tokens(text.data(), static_cast<u32>(text.size()), {"<b>", "<", "&"}, {"[B]", "(", "+"},
                                  out, true, true));
    EXPECT_EQ(out, "a[B]+%01%e9\r\n");
    ASSERT_TRUE(substitute_tokens(text.data(), static_cast<u32>(text.size()), {"<b>", ""}, {"[B]", "!"}, out, false,
                                  false));
    EXPECT_EQ(out, text);  // case matters without nocase; an empty token never matches
    // A zero length, tokens without a replacement each, and an empty token list are all refused.
    EXPECT_FALSE(substitute_tokens(text.data(), 0, {"a"}, {"b"}, out, false, false));
    EXPECT_FALSE(substitute_tokens(text.data(), 3, {"a"}, {}, out, false, false));
    EXPECT_FALSE(substitute_tokens(text.data(), 3, {}, {}, out, false, false));

    std::wstring wout;
    const std::wstring wtext = L"x<\u20ac";
    ASSERT_TRUE(substitute_tokens_w(wtext.data(), 3, {L"<"}, {L"&lt;"}, wout, false, true));
    EXPECT_EQ(wout, L"x&lt;%ac");  // escaped by the low byte

    // html_escape turns <, > and & into entities and high bytes into %xx. A null pointer gives "".
    EXPECT_EQ(html_escape("a<b>&c"), "a&lt;b&gt;&amp;c");
    EXPECT_EQ(html_escape(std::string("caf\xe9")), "caf%e9");
    EXPECT_EQ(html_escape(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(html_escape_w(L"<\u00e9>"), L"&lt;%e9&gt;");
    // text_to_html turns CRLF into "<br />", and quotes and apostrophes into entities.
    EXPECT_EQ(text_to_html("a\r\nb"), "a<br />b");
    EXPECT_EQ(text_to_html("<\"it's\" & >"), "&lt;&quot;it&#39;s&quot; &amp; &gt;");
    EXPECT_EQ(text_to_html(""), "");
}

TEST(HtmlAttributes, ValuesAndRegions)
{
    std::string v;
    struct {
        const char* tag;
        const char* name;
        bool found;
        const char* value;
    } cases[] = {
        {"<a HREF  =  \"x y\">", "href", true, "x y"},
        {"<a href='q\r\nr'>", "href", true, "qr"},
        {"<a href=x >", "href", true, "x"},
        {"<a href=x>", "href", false, ""},  // runs to the end of the tag
        {"<a data-href=\"1\" href=\"2\">", "href", true, "1"},
        {"<a href=\"open>", "href", false, ""},
        {"<a>", "href", false, ""},
    };
    // Names match without regard to case, and blanks may surround '='. CR and LF are dropped from
    // a quoted value, and an unquoted value needs a blank after it. data-href matches before href,
    // and an unclosed quote fails. On failure v is emptied.
    for (const auto& c : cases) {
        EXPECT_EQ(get_tag_attribute(c.tag, static_cast<u32>(std::strlen(c.tag)), c.name, v), c.found) << c.tag;
        EXPECT_EQ(v, c.value) << c.tag;
    }
    // A 257-character name is refused.
    EXPECT_FALSE(get_tag_attribute("<a href=\"x\">", 12, std::string(257, 'a').c_str(), v));

    region_t r;
    // The region starts just after '=' and covers the blank, the quotes and the value.
    ASSERT_TRUE(tag_attribute_region(markup_tag("<a href= \"ab\">", 10), 14, "href", r));
    EXPECT_EQ(r.name, "ab");
    EXPECT_EQ(r.offset, 17u);  // the item's offset plus the position of '='
    EXPECT_EQ(r.size, 5u);     // the blank, the quotes and the value
    // An unquoted value ended by a blank gives a region of its own length, 7 for pic.png. The next
    // line fails because its unquoted value runs to the tag's end.
    ASSERT_TRUE(tag_attribute_region(markup_tag("<img src=pic.png alt=\"\">", 0), 100, "src", r));
    EXPECT_EQ(r.name, "pic.png");
    EXPECT_EQ(r.size, 7u);
    EXPECT_FALSE(tag_attribute_region(markup_tag("<img src=pic.png>", 0), 100, "src", r));
}

TEST(HtmlLinks, MapsAndLists)
{
    const std::string page = "<a href=\"one.htm\">x</a><img src=\"p.png\" ><a HREF=\"two.htm\" src=\"no\">";
    const u8* bytes = reinterpret_cast<const u8*>(page.data());
    const u32 n = static_cast<u32>(page.size());
    link_map links;
    // The map keys are href and src values, each mapped to the offset and length of its quoted
    // value in the page. The src on the <a> tag is left out.
    ASSERT_TRUE(extract_links(bytes, n, links));
    ASSERT_EQ(links.size(), 3u);
    // The tag's offset is just after its '<', so the region is exactly the quoted value after the '='.
    EXPECT_EQ(links.find("one.htm")->second, std::make_pair(8u, 9u));
    EXPECT_EQ(page.substr(8, 9), "\"one.htm\"");
    EXPECT_EQ(links.count("p.png"), 1u);
    EXPECT_EQ(links.count("no"), 0u);

    std::vector<std::string> out;
    ASSERT_TRUE(collect_href_values(bytes, n, out));
    // href values come from any tag, so the uppercase HREF counts. src values include the one on
    // the <a> tag, which the link list leaves out. A text with no link is refused.
    EXPECT_EQ(out, (std::vector<std::string>{"one.htm", "two.htm"}));
    out.clear();
    ASSERT_TRUE(collect_src_values(bytes, n, out));
    EXPECT_EQ(out, (std::vector<std::string>{"p.png", "no"}));
    out.clear();
    ASSERT_TRUE(collect_link_values(bytes, n, out));
    EXPECT_EQ(out, (std::vector<std::string>{"one.htm", "p.png", "two.htm"}));
    out.clear();
    EXPECT_FALSE(collect_link_values(reinterpret_cast<const u8*>("<b>"), 3, out));
}
