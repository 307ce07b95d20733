// byte_run order and growth, ngram text, and n-gram counting and extension.
#include "nv/nv_byterun.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>

namespace {

// Builds a run with capacity equal to the list length, or 1 for an empty list, then appends the
// bytes one at a time.
byte_run run(std::initializer_list<u8> bytes)
{
    byte_run r(static_cast<i32>(bytes.size() ? bytes.size() : 1));
    for (u8 b : bytes) r.append(&b, 1);
    return r;
}

TEST(ByteRun, Order)
{
    // A shorter run sorts first unless the longer one starts with 0. In that case the bytes
    // decide, and equal leading bytes leave the two runs equivalent. Bytes compare unsigned.
    const struct {
        byte_run l, r;
        bool less, greater;
    } cases[] = {
        {run({5}), run({1, 0}), true, false},     // shorter, the longer starts with non-zero
        {run({0, 9}), run({1}), true, false},     // the longer starts with 0: bytes decide
        {run({0, 1}), run({0, 1, 2}), false, false},  // equivalent
        {run({2, 1}), run({1, 9}), false, true},
        {run({1, 2}), run({1, 3}), true, false},
        {run({0x80}), run({0x7F}), false, true},  // unsigned comparison
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.l < c.r, c.less);
        EXPECT_EQ(c.l > c.r, c.greater);
        EXPECT_EQ(less_byte_run(c.l, c.r), c.less);
        // less_byte_run and the run used as a callable comparator must agree with operator<.
        EXPECT_EQ(c.l(c.l, c.r), c.less);
    }
}

TEST(ByteRun, EqualityTestsAndGrowth)
{
    byte_run abc0(4);
    abc0.append("abc", 4);  // with its terminator
    EXPECT_TRUE(abc0 == "abc");
    byte_run ab(2);
    ab.append("ab", 2);
    EXPECT_FALSE(ab == "abc");
    EXPECT_FALSE(ab == static_cast<const char*>(nullptr));
    EXPECT_TRUE(ab == run({'a', 'b'}));

    // An empty run counts as both all-zero and all-ones.
    byte_run empty(3);
    EXPECT_TRUE(empty.is_zero());
    EXPECT_TRUE(empty.is_allones());
    EXPECT_TRUE(run({0, 0}).is_zero());
    EXPECT_TRUE(run({0xFF}).is_allones());
    EXPECT_FALSE(run({0xFF, 0}).is_allones());

    byte_run r(4);
    r.append("xy", 2);
    // Writing index 5 of a two-byte run with capacity 4 grows it to capacity 19 and size 6. The
    // gap bytes 2 to 4 read as zero.
    r[5u] = 7;
    EXPECT_EQ(r.capacity, 19);
    EXPECT_EQ(r.size(), 6);
    const byte_run& cr = r;
    EXPECT_EQ(cr[2], 0);  // skipped bytes are zero, not stale
    EXPECT_EQ(cr[4], 0);
    EXPECT_EQ(cr[5], 7);
    EXPECT_EQ(cr[0], 'x');

    byte_run a(1);
    EXPECT_TRUE(a.append("hello", 5));  // grows by exactly the shortfall
    EXPECT_EQ(a.capacity, 5);
    // Appending a run to itself doubles its contents.
    EXPECT_TRUE(a.append(a));
    EXPECT_TRUE(a == "hellohello");

    byte_run copy(a);
    EXPECT_TRUE(copy == a);
    // A copy compares equal but owns a separate buffer, so the data pointers differ. After
    // assignment, the target takes ab's capacity of 2.
    EXPECT_NE(copy(), a());
    byte_run assigned(1);
    assigned = ab;
    EXPECT_TRUE(assigned == "ab");
    EXPECT_EQ(assigned.capacity, 2);
}

TEST(Ngram, OffsetsAndText)
{
    const u8 bytes[] = {0xde, 0xad};
    // Both leading numbers land in the offset set, as finding 12 and removing 3 show. write prints
    // the bytes as hex, then " : ", then each offset right-aligned in four columns.
    ngram g(3, 12, bytes, 2, 8);
    EXPECT_EQ(g.capacity, 8);
    EXPECT_TRUE(g.find_offset(12));
    EXPECT_TRUE(g.remove_offset(3));
    EXPECT_FALSE(g.remove_offset(3));
    g.insert_offset(1000);
    std::ostringstream os;
    g.write(os);
    EXPECT_EQ(os.str(), "dead :   12 1000");
    g.clear();
    EXPECT_FALSE(g.m_valid);
    EXPECT_TRUE(g.offsets.empty());
}

TEST(NgramArray, CountsAndListing)
{
    const std::string s = "abab";
    // "abab" with 2-byte grams gives two distinct grams: "ab" at 0 and 2, and "ba" at 1. The map
    // value is the occurrence count, and a key holding only offset 0 still finds "ab".
    ngram_array a(reinterpret_cast<const u8*>(s.data()), 4, 2);
    ASSERT_EQ(a.grams.size(), 2u);
    const ngram ab(0, reinterpret_cast<const u8*>("ab"), 2, 2);
    const auto it = a.grams.find(ab);
    ASSERT_NE(it, a.grams.end());
    EXPECT_EQ(it->second, 2u);
    EXPECT_EQ(it->first.offsets, (std::set<u32>{0, 2}));

    std::ostringstream by_count;
    // true lists grams by descending count. false lists them in the map's key order, which puts
    // "ba" first here.
    a.write(by_count, true);
    EXPECT_EQ(by_count.str(), "num values: 2\n6162 :    0    2 : 2\n6261 :    1 : 1\n");
    std::ostringstream in_order;
    a.write(in_order, false);
    EXPECT_EQ(in_order.str(), "num values: 2\n6261 :    1 : 1\n6162 :    0    2 : 2\n");

    // Removing "ba"'s only offset leaves its entry in the map at count 0.
    a.remove_offset(1);
    EXPECT_EQ(a.grams.size(), 2u);  // kept at count 0
}

TEST(NgramArray, ExtendMatches)
{
    const std::string s = "abcXabcY";
    ngram_array a(reinterpret_cast<const u8*>(s.data()), 8, 2);
    // Both "ab" grams are followed by 'c', so extend_matches replaces them with "abc" at offsets 0
    // and 4 and drops the 2-byte "ab" entry.
    a.extend_matches();
    const ngram abc(0, reinterpret_cast<const u8*>("abc"), 3, 3);
    const auto it = a.grams.find(abc);
    ASSERT_NE(it, a.grams.end());
    EXPECT_EQ(it->second, 2u);
    EXPECT_EQ(it->first.offsets, (std::set<u32>{0, 4}));
    EXPECT_EQ(a.grams.count(ngram(0, reinterpret_cast<const u8*>("ab"), 2, 2)), 0u);

    // Repetitive data finishes.
    const std::string rep(300, 'a');
    // 300 equal bytes repeat the same gram at every offset. The check is that extension ends and
    // still leaves grams behind.
    ngram_array r(reinterpret_cast<const u8*>(rep.data()), 300, 2);
    r.extend_matches();
    EXPECT_FALSE(r.grams.empty());
}

}  // namespace
