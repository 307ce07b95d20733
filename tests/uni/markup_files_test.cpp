// Markup work on whole files: element and text removal, script stripping and HTML to wiki-like text.
#include "uni/markup_files.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

using testsupport::read_text;
using testsupport::temp_tree;

namespace {

// Encodes s as UTF-16 little-endian, low byte first, each char16_t becoming exactly two bytes,
// with the byte-order mark in front when bom is set.
std::string utf16le(const std::u16string& s, bool bom)
{
    std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

}  // namespace

// Tag names match regardless of case ("Script" with "script", "B" with "b"), and the element's
// content goes with it; given an output path, the input file is left unchanged.
TEST(MarkupFiles, RemoveElementsNarrowAndUtf16)
{
    temp_tree t;
    const std::string narrow = t.file("a.htm", "x<Script src=\"a\"></script>y");
    const std::string out = t.path("out.htm");
    EXPECT_TRUE(remove_tag_elements_in_file(narrow.c_str(), out.c_str(), "script"));
    EXPECT_EQ(read_text(out), "xy");
    EXPECT_EQ(read_text(narrow), "x<Script src=\"a\"></script>y");

    // With the byte-order mark the UTF-16 text is worked on and the mark is kept; without an output, in place.
    const std::string wide = t.file("w.htm", utf16le(u"a<b>bold</b>\u00e9", true));
    EXPECT_TRUE(remove_tag_elements_in_file(wide.c_str(), nullptr, "B"));
    EXPECT_EQ(read_text(wide), utf16le(u"a\u00e9", true));

    // A missing input, an output inside a folder that does not exist, and a null input name all
    // fail.
    EXPECT_FALSE(remove_tag_elements_in_file(t.path("missing").c_str(), out.c_str(), "b"));
    EXPECT_FALSE(remove_tag_elements_in_file(narrow.c_str(), t.path("no/such/dir/x").c_str(), "b"));
    EXPECT_FALSE(remove_tag_elements_in_file(nullptr, out.c_str(), "b"));
}

TEST(MarkupFiles, StripScriptsAndRemoveText)
{
    temp_tree t;
    const std::string page = t.file("p.htm", "a<script>x()</script>b");
    EXPECT_TRUE(strip_script_elements_in_file(page.c_str(), nullptr, true));
    EXPECT_EQ(read_text(page), "ab");
    // Nothing removed: the file keeps its content and no output is made.
    const std::string out = t.path("o.htm");
    EXPECT_TRUE(strip_script_elements_in_file(page.c_str(), out.c_str(), false));
    EXPECT_EQ(read_text(out), "");
    const std::string second = t.file("q.htm", "<SCRIPT>1</SCRIPT>z");
    // Upper-case "SCRIPT" is matched too, and with an output given the source keeps its text.
    EXPECT_TRUE(strip_script_elements_in_file(second.c_str(), out.c_str(), false));
    EXPECT_EQ(read_text(out), "z");
    EXPECT_EQ(read_text(second), "<SCRIPT>1</SCRIPT>z");
    EXPECT_FALSE(strip_script_elements_in_file(t.path("missing").c_str(), out.c_str(), false));

    const std::string text = t.file("t.txt", "one TWO two three");
    // With true, matching ignores case, so both "TWO" and "two" go while their spaces stay,
    // leaving three spaces; text not found returns false and the file is untouched, and an empty
    // needle or a null name fails.
    EXPECT_TRUE(remove_text_in_file(text.c_str(), "two", true));
    EXPECT_EQ(read_text(text), "one   three");
    EXPECT_FALSE(remove_text_in_file(text.c_str(), "absent", false));
    EXPECT_EQ(read_text(text), "one   three");
    EXPECT_FALSE(remove_text_in_file(text.c_str(), "", false));
    EXPECT_FALSE(remove_text_in_file(nullptr, "x", false));
}

// Here h2 becomes "==T==", br "//", pre "[%...%]", img "[src, alt]", ol items "1. ", ul items "*",
// b "_", i "*", code "%" and sup "^"; html_file_to_text returns false for this input, and the
// output then repeats the tags it met, lower-cased with attribute values quoted, without the
// closing "end".
TEST(MarkupFiles, HtmlToWikiText)
{
    temp_tree t;
    const std::string in = t.file("in.htm",
                                  "<H2>T</h2><P>a<br/><pre>c</pre><img SRC=p.png alt=\"x y\" ><ol><li>1<li>2</ol>"
                                  "<ul><li>u</ul><b>B</b><i>I</i><code>k</code><sup>s</sup><p class=z>end");
    const std::string out = t.path("out.txt");
    EXPECT_FALSE(html_file_to_text(in.c_str(), out.c_str()));
    const std::string converted = "==T==\na// [%c%][p.png, x y]1. 12. 2*u_B_*I*%k%^s^\n";
    const std::string items = "<h2>T</h2><p>a<br/><pre>c</pre><img src=\"p.png\" alt=\"x y\" ><ol><li>1<li>2</ol>"
                              "<ul><li>u</ul><b>B</b><i>I</i><code>k</code><sup>s</sup><p class=\"z\">";
    EXPECT_EQ(read_text(out), converted + items);

    // A crafted heading number writes no more than its tag is long.
    const std::string big = t.file("big.htm", "<h99999999999999999999>x");
    EXPECT_FALSE(html_file_to_text(big.c_str(), out.c_str()));
    // 23 is the tag's own length: "<h", twenty digits and ">".
    EXPECT_EQ(read_text(out), std::string(23, '=') + "<h99999999999999999999>");

    // A missing input fails and leaves the output empty.
    EXPECT_FALSE(html_file_to_text(t.path("missing").c_str(), out.c_str()));
    EXPECT_EQ(read_text(out), "");
}
