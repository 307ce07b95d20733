// An attribute's value region recorded as a named file region, as the link and dump code keep them.
#include "image/string_offset_size.h"
#include "nv/nv_html.h"

#include <gtest/gtest.h>

TEST(MarkupRegion, AttributeAsNamedRegion)
{
    string_offset_size region("stale", 1, 2);
    region.value = "stale too";
    ASSERT_TRUE(tag_attribute_region(markup_tag("<a href=\"x.htm\">", 40), 16, "HREF", region));
    EXPECT_EQ(region.name, "x.htm");
    EXPECT_EQ(region.value, "");
    EXPECT_EQ(region.offset, 47u);
    EXPECT_EQ(region.size, 7u);
    // A length shorter than the tag cuts the scan before the closing quote.
    EXPECT_FALSE(tag_attribute_region(markup_tag("<a href=\"x.htm\">", 40), 12, "href", region));
}
