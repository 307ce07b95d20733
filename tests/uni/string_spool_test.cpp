// Tests of the offset-tagged string list that spills to a temporary file past its memory limit.
#include "uni/string_spool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::pair<u64, std::string>> all_of(string_spool& s)
{
    std::vector<std::pair<u64, std::string>> out;
    EXPECT_TRUE(s.for_each([&](u64 offset, const std::string& text) { out.emplace_back(offset, text); }));
    return out;
}

TEST(StringSpool, KeepsAscendingOffsetsAndTheFirstStringAtEach)
{
    string_spool s;
    EXPECT_TRUE(s.add(5, "a"));
    EXPECT_TRUE(s.add(9, ""));
    EXPECT_FALSE(s.add(9, "second at 9"));
    EXPECT_FALSE(s.add(3, "behind"));
    EXPECT_TRUE(s.add(12, std::string("nul\0inside", 10)));
    const std::vector<std::pair<u64, std::string>> want = {{5, "a"}, {9, ""}, {12, std::string("nul\0inside", 10)}};
    EXPECT_EQ(want, all_of(s));
    std::string found;
    EXPECT_TRUE(s.find(12, found));
    EXPECT_EQ(10u, found.size());
    EXPECT_FALSE(s.find(6, found));
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.add(1, "after clear"));
    EXPECT_EQ(1u, all_of(s).size());
}

// Past the memory limit the strings go to a temporary file; they come back whole and in order,
// records cut by the read-back pieces included, followed by those still held.
TEST(StringSpool, SpilledStringsComeBackInOrder)
{
    string_spool s;
    std::vector<std::pair<u64, std::string>> want;
    u64 bytes = 0;
    for (u64 i = 0; bytes < 3 * string_spool::memory_limit; ++i) {
        std::string text(1 + (i * 37) % 300, static_cast<char>('a' + i % 26));
        if (i % 1000 == 7) text.assign(string_spool::memory_limit / 3, 'L');  // longer than a read-back piece
        bytes += text.size() + 12;
        want.emplace_back(i * 3, text);
        ASSERT_TRUE(s.add(i * 3, text));
    }
    EXPECT_EQ(want.size(), s.size());
    EXPECT_EQ(want, all_of(s));
    EXPECT_EQ(want, all_of(s));  // a second reading gives the same

    string_spool copy(s);
    EXPECT_EQ(want, all_of(copy));
    string_spool moved(std::move(s));
    EXPECT_EQ(want.size(), moved.size());
    EXPECT_EQ(want, all_of(moved));
}

}  // namespace
