// Byte vectors, the length-prefixed writers read back by their readers, varints and GUID values.
#include "nv/nv_bytes.h"
#include "nv/nv_string_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<u8> bytes;

TEST(ByteVectors, BuildAssignAndZero)
{
    // The embedded NUL is kept. A null pointer or a negative length gives an empty vector.
    EXPECT_EQ(to_byte_vector("ab\0c", 4), (bytes{'a', 'b', 0, 'c'}));
    EXPECT_TRUE(to_byte_vector(nullptr, 5).empty());
    EXPECT_TRUE(to_byte_vector("abc", -1).empty());
    EXPECT_EQ(zero_byte_vector(3), bytes(3, 0));

    const u8 src[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    bytes v{9, 9};
    // Each fixed-size assign replaces v's contents with exactly 16, 20 or 32 bytes of src,
    // whatever v held. A negative count empties v, and zero_bytes does the same with a negative
    // size.
    assign_bytes16(v, src);
    EXPECT_EQ(v, bytes(src, src + 16));
    assign_bytes20(v, src);
    EXPECT_EQ(v, bytes(src, src + 20));
    assign_bytes32(v, src);
    EXPECT_EQ(v, bytes(src, src + 32));
    assign_bytes(v, src, -1);
    EXPECT_TRUE(v.empty());
    zero_bytes20(v);
    EXPECT_EQ(v, bytes(20, 0));
    zero_bytes(v, -4);
    EXPECT_TRUE(v.empty());

    string_to_byte_vector(v, std::string("hi"));
    EXPECT_EQ(v, (bytes{'h', 'i'}));
    EXPECT_TRUE(string_to_byte_vector(v, std::string()).empty());
    EXPECT_TRUE(byte_vectors_equal(bytes{1, 2}, bytes{1, 2}));
    EXPECT_FALSE(byte_vectors_equal(bytes{1, 2}, bytes{1, 2, 0}));
}

TEST(ByteVectors, RemoveAndTrim)
{
    bytes v{0xFF, 1, 0xFF, 2, 0xFF};
    // Returns how many bytes were removed: 3 here, and 0 on an empty vector.
    EXPECT_EQ(remove_byte_count(v, 0xFF), 3);
    EXPECT_EQ(v, (bytes{1, 2}));
    bytes e;
    EXPECT_EQ(remove_byte_count(e, 1), 0);
    v = {0, 3, 0, 0};
    remove_byte(v, 0);
    EXPECT_EQ(v, bytes{3});

    const struct {
        bytes in, out;
    } trims[] = {{{0, 0}, {}}, {{1, 0, 2, 0, 0}, {1, 0, 2}}, {{}, {}}, {{7}, {7}}};
    // Trimming reports success even when nothing changes or every byte goes, and interior zeros
    // stay.
    for (const auto& c : trims) {
        bytes t = c.in;
        EXPECT_TRUE(trim_trailing_zero_bytes(t));
        EXPECT_EQ(t, c.out);
    }
}

TEST(PrefixedStrings, PrefixBytesAndRoundTrip)
{
    const struct {
        size_t n;
        bytes prefix;
    } cases[] = {{0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x80}}, {300, {0x81, 0x2C}}, {32767, {0xFF, 0xFF}}};
    for (const auto& c : cases) {
        const std::string s(c.n, 'q');
        bytes v{0xEE};
        // With false the call first clears v, so the 0xEE byte is gone and the size is exactly
        // prefix plus text. The reader returns the number of bytes it consumed.
        ASSERT_TRUE(append_prefixed_string(v, s, false)) << c.n;
        ASSERT_EQ(v.size(), c.prefix.size() + c.n);
        EXPECT_EQ(bytes(v.begin(), v.begin() + c.prefix.size()), c.prefix) << c.n;
        std::string back;
        EXPECT_EQ(read_prefixed_string_vec(back, v), v.size());
        EXPECT_EQ(back, s);
    }
}

TEST(PrefixedStrings, RefusesLengthsThePrefixCannotState)
{
    bytes v{1, 2};
    // 32768 cannot be stated in two bytes, so it is refused. With true, v keeps its bytes; with
    // false, v has already been emptied.
    EXPECT_FALSE(append_prefixed_string(v, std::string(32768, 'x'), true));
    EXPECT_EQ(v, (bytes{1, 2}));
    EXPECT_FALSE(append_prefixed_string(v, std::string(70000, 'x'), false));
    EXPECT_TRUE(v.empty());

    // A refused item means no count is written either.
    v = {1};
    // An overlong item and a count of 32768 items are both refused before anything is written.
    EXPECT_FALSE(append_prefixed_string_list(v, {"a", std::string(32768, 'x')}, true));
    EXPECT_EQ(v, bytes{1});
    EXPECT_FALSE(append_prefixed_string_list(v, std::vector<std::string>(32768), true));
    EXPECT_EQ(v, bytes{1});
}

TEST(PrefixedStrings, ListWritesCountThenItems)
{
    bytes v;
    ASSERT_TRUE(append_prefixed_string_list(v, {"ab", ""}, false));
    // The count 2 comes first, then each item with its own prefix: 02 'a' 'b', and 00 for the
    // empty string.
    EXPECT_EQ(v, (bytes{0x02, 0x02, 'a', 'b', 0x00}));

    const std::vector<std::string> list{"one", std::string(200, 'z'), "", "four"};
    bytes w{0x55};
    // With true, the list is appended after the existing 0x55 byte. The reader, started past that
    // byte, consumes the rest.
    ASSERT_TRUE(append_prefixed_string_list(w, list, true));
    EXPECT_EQ(w[0], 0x55);
    std::vector<std::string> back;
    EXPECT_EQ(read_prefixed_string_list(back, w.data() + 1, static_cast<u32>(w.size() - 1)), w.size() - 1);
    EXPECT_EQ(back, list);
}

TEST(Varints, BothByteOrders)
{
    const struct {
        bytes in;
        i32 len;
        u64 be, le;
    } cases[] = {
        {{0x81, 0x00}, 2, 128, 1},
        {{0x80, 0x01}, 2, 1, 128},
        {{0x05, 0x99}, 2, 5, 5},  // stops after a byte without the flag
        {{0x85}, 1, 5, 5},        // flag set but no more bytes
        {{0x85, 0x01}, 1, 5, 5},  // len ends it before the flag does
        {{0xFF, 0x7F}, 2, 0x3FFF, 0x3FFF},
        {bytes(9, 0xFF), 9, ~0ull, ~0ull},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 9, 1, 1ull << 56},
        {{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x42}, 10, 1ull << 57, 1},
    };
    for (const auto& c : cases) {
        u64 v = 99;
        EXPECT_TRUE(decode_varint_be(&v, c.in.data(), c.len));
        EXPECT_EQ(v, c.be);
        v = 99;
        EXPECT_TRUE(decode_varint_le(&v, c.in.data(), c.len));
        EXPECT_EQ(v, c.le);
    }
    const u8 one = 1;
    u64 v = 7;
    // Null data or a zero length fails and sets the output to 0. A null output pointer also fails.
    EXPECT_FALSE(decode_varint_le(&v, nullptr, 4));
    EXPECT_EQ(v, 0u);
    v = 7;
    EXPECT_FALSE(decode_varint_be(&v, &one, 0));
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(decode_varint_be(nullptr, &one, 1));
}

TEST(GuidValues, CopyClearCompare)
{
    GUID a = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    GUID b;
    copy_guid(&b, &a);
    EXPECT_TRUE(guid_equal(&a, &b));
    EXPECT_FALSE(guid_not_equal(&a, &b));
    b.Data4[7] = 9;
    // A difference in Data4[7] alone is enough for guid_not_equal.
    EXPECT_TRUE(guid_not_equal(&a, &b));

    const GUID zero = {0, 0, 0, {0}};
    // Assigning from null zeroes the target. Two null pointers compare equal; a null against a
    // GUID does not.
    guid_assign(&b, nullptr);
    EXPECT_TRUE(guid_equal(&b, &zero));
    guid_assign(&b, &a);
    guid_zero(&b);
    EXPECT_TRUE(guid_equal(&b, &zero));
    b = a;
    guid_clear(&b);
    EXPECT_TRUE(guid_equal(&b, &zero));
    EXPECT_TRUE(guid_equal(nullptr, nullptr));
    EXPECT_FALSE(guid_equal(&a, nullptr));
}

}  // namespace
