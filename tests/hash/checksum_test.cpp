// CRC-32/CRC-64 variants, the CRC-32 and Adler-32 contexts, their combination and the small hashes.
#include "hash/adler32.h"
#include "hash/crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Lets string literals be passed to the byte-oriented hash functions; every call here gives an
// explicit length, so the terminating zero is never hashed.
const u8* bytes(const char* s) { return reinterpret_cast<const u8*>(s); }
const char k_check[] = "123456789";

// Catalogue check values for "123456789".
TEST(Crc, CatalogueCheckValues)
{
    // crc32_raw returns the register without the final inversion: 0x340BC6D9 is the bitwise
    // complement of the published 0xCBF43926 checked below.
    EXPECT_EQ(crc32_raw(bytes(k_check), 9), 0x340BC6D9u);
    EXPECT_EQ(crc64_appid(bytes(k_check), 9), 0x75D4B74F024ECEEAull);
    // Likewise uninverted: complementing 0x66A2364420E6C605 gives 0x995DC9BBDF1939FA, the
    // CRC-64/XZ value checked further down.
    EXPECT_EQ(crc64_raw(bytes(k_check), 9), 0x66A2364420E6C605ull);
    std::vector<u64> msb;
    // reg starts at 99, yet the result is the plain check value, so crc64_ecma182 does not
    // continue from the incoming register; it also stores its result back into reg, and it fills
    // the empty msb table itself.
    u64 reg = 99;
    EXPECT_EQ(crc64_ecma182(&reg, bytes(k_check), 9, msb), 0x6C40DF5F0B497347ull);
    EXPECT_EQ(reg, 0x6C40DF5F0B497347ull);

    std::vector<u32> t32;
    u32 r32 = 0;
    // The table variants fill t32 on first use; the second call reuses it and still gives
    // 0x340BC6D9, although r32 by then holds the first result instead of 0.
    EXPECT_EQ(crc32_raw_table(&r32, bytes(k_check), 9, t32), 0x340BC6D9u);
    EXPECT_EQ(crc32_raw_table_str(&r32, k_check, t32), 0x340BC6D9u);
    // crc32_finish inverts the register left by the table call, turning 0x340BC6D9 into
    // 0xCBF43926.
    EXPECT_EQ(crc32_finish(&r32), 0xCBF43926u);  // the zlib CRC-32 after inversion
    std::vector<u64> t64;
    u64 r64 = 0;
    EXPECT_EQ(crc64_ecma_raw_table_str(&r64, k_check, t64), 0x66A2364420E6C605ull);
    EXPECT_EQ(~r64, 0x995DC9BBDF1939FAull);  // CRC-64/XZ
    const std::vector<u8> v(k_check, k_check + 9);
    // Each _vec overload must agree with its pointer-and-length form; the ECMA-182 call reuses reg
    // and the msb table already built above.
    EXPECT_EQ(crc64_appid_vec(v), 0x75D4B74F024ECEEAull);
    EXPECT_EQ(crc32_raw_vec(v), 0x340BC6D9u);
    EXPECT_EQ(crc64_raw_vec(v), 0x66A2364420E6C605ull);
    EXPECT_EQ(crc64_ecma182_vec(&reg, v, msb), 0x6C40DF5F0B497347ull);
}

TEST(Crc, EmptyNegativeAndNullInputs)
{
    // An empty input returns 0, and so does a null pointer with a nonzero length.
    EXPECT_EQ(crc64_appid(bytes(k_check), 0), 0u);  // not the initial register
    EXPECT_EQ(crc64_appid(nullptr, 9), 0u);
    // A negative length returns all ones at both widths instead of reading memory.
    EXPECT_EQ(crc32_raw(bytes(k_check), -1), 0xFFFFFFFFu);
    EXPECT_EQ(crc64_appid(bytes(k_check), -1), ~0ull);
    EXPECT_EQ(crc64_appid_vec({}), 0u);

    u32 out = 0;
    // crc32_raw_out reports success through its return value and delivers the uninverted CRC
    // through the pointer; a zero length is reported as failure.
    EXPECT_TRUE(crc32_raw_out(bytes(k_check), 9, &out));
    EXPECT_EQ(out, 0x340BC6D9u);
    EXPECT_FALSE(crc32_raw_out(bytes(k_check), 0, &out));

    std::vector<u32> empty_table;
    u32 reg = 0x1234;
    // With zero length the incoming register 0x1234 comes back as is, and the table is not built.
    EXPECT_EQ(crc32_raw_table(&reg, bytes(k_check), 0, empty_table), 0x1234u);
    EXPECT_TRUE(empty_table.empty());
    // A negative length both returns all ones and stores all ones into the register.
    EXPECT_EQ(crc32_raw_table(&reg, bytes(k_check), -5, empty_table), 0xFFFFFFFFu);
    EXPECT_EQ(reg, 0xFFFFFFFFu);
    u64 reg64 = 7;
    std::vector<u64> t64;
    EXPECT_EQ(crc64_ecma_raw_table_vec(&reg64, {}, t64), 7u);
    std::vector<u64> msb;
    // Null data makes crc64_ecma182 return 0 and clear the register, whereas the table variants
    // return the register unchanged on empty input.
    EXPECT_EQ(crc64_ecma182(&reg64, nullptr, 3, msb), 0u);
    EXPECT_EQ(reg64, 0u);
}

TEST(Crc, AppidOfOneZeroByteFollowsItsTable)
{
    std::vector<u64> table;
    build_crc64_table(table, 0x92C64265D32139A4ull);
    const u8 zero = 0;
    // One reflected table step from an all-ones register: the index is (0xFF ^ 0) & 0xFF = 0xFF,
    // the register shifted right by 8 is 0x00FFFFFFFFFFFFFF, and XOR with table[0xFF] is returned
    // without a final inversion.
    EXPECT_EQ(crc64_appid(&zero, 1), table[0xFF] ^ 0x00FFFFFFFFFFFFFFull);
}

TEST(Crc, TableBuildersKeepOrRebuild)
{
    std::vector<u64> t;
    build_crc64_table(t, 0xC96C5795D7870F42ull);
    const u64 entry1 = t[1];
    build_crc64_table(t, 0x92C64265D32139A4ull);  // already built: kept whatever its polynomial
    EXPECT_EQ(t[1], entry1);
    // In an MSB-first table, entry 1 equals the polynomial, because the single set bit reaches the
    // top after seven shifts and the eighth shift moves it out and XORs in the polynomial; the
    // builder compares that entry to decide whether to rebuild.
    build_crc64_table_msb(t, 0x42F0E1EBA9EA3693ull);  // entry 1 differs: rebuilt
    EXPECT_EQ(t[1], 0x42F0E1EBA9EA3693ull);
    // Clearing entry 2 shows that only entry 1 is checked: a matching entry 1 leaves the damaged
    // table as it is.
    t[2] = 0;
    build_crc64_table_msb(t, 0x42F0E1EBA9EA3693ull);  // entry 1 matches: left alone
    EXPECT_EQ(t[2], 0u);
}

TEST(Crc, TableDumps)
{
    std::vector<u32> t;
    build_crc32_table(t, 0xEDB88320u);
    std::ostringstream os;
    dump_crc32_table(os, t);
    const std::string s = os.str();
    // The 256 entries of a built table are written over 52 lines, each as 0x followed by eight
    // zero-padded lowercase hex digits and a space.
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 52);
    EXPECT_EQ(s.substr(0, 22), "0x00000000 0x77073096 ");
    std::vector<u64> t64;
    build_crc64_table(t64, 0xC96C5795D7870F42ull);
    std::ostringstream os64;
    dump_crc64_table(os64, t64);
    EXPECT_EQ(os64.str().substr(0, 19), "0x0000000000000000 ");
    std::ostringstream none;
    // A 10-entry table produces no output at all.
    dump_crc32_table(none, std::vector<u32>(10));
    EXPECT_EQ(none.str(), "");
}

TEST(Crc32Context, ChainedUpdatesAndText)
{
    // The one-shot crc32_buffer returns the finished, inverted CRC, unlike crc32_raw.
    EXPECT_EQ(crc32_buffer(bytes(k_check), 9), 0xCBF43926u);
    authlib::CRC32_CTX c;
    ASSERT_EQ(crc32_init(&c), 1);
    crc32_update(&c, bytes("1234"), 4);
    crc32_update(&c, bytes("56789"), 5);
    // Zero and negative lengths add nothing to the running CRC, so the chain still matches the
    // whole message.
    crc32_update(&c, bytes("x"), 0);
    crc32_update(&c, bytes("x"), -1);
    EXPECT_EQ(crc32_final(&c), 0xCBF43926u);
    // crc32_final also stores the result as lowercase, 0x-prefixed hex in c.text.
    EXPECT_EQ(c.text, "0xcbf43926");

    authlib::CRC32_CTX no_table;  // never initialised: refused, not read through a null table
    // A context that was never initialised, or a null one, makes update return 0 and final return
    // 0.
    EXPECT_EQ(crc32_update(&no_table, bytes("1"), 1), 0);
    EXPECT_EQ(crc32_update(nullptr, bytes("1"), 1), 0);
    EXPECT_EQ(crc32_final(nullptr), 0u);
}

TEST(Combine, MatchesWholeMessage)
{
    // zlib: crc32("1234") = 0x9be3e0a3, crc32("56789") = 0x131da070; adler32 likewise.
    EXPECT_EQ(crc32_combine(0x9be3e0a3u, 0x131da070u, 5), 0xCBF43926u);
    // With a second length of zero, the first CRC comes back unchanged.
    EXPECT_EQ(crc32_combine(0x9be3e0a3u, 0x131da070u, 0), 0x9be3e0a3u);
    EXPECT_EQ(adler32_combine(0x01f800cbu, 0x03340114u, 5), 0x091e01deu);
    // A negative length returns all ones.
    EXPECT_EQ(adler32_combine(1, 2, -1), 0xFFFFFFFFu);

    std::vector<u8> big(200000);
    // The i >> 7 term stops the bytes from repeating every 256 positions, as i * 31 alone would.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<u8>(i * 31 + (i >> 7));
    // The split at 123457 leaves rest = 76543, so neither part is a round size.
    const u32 split = 123457, rest = static_cast<u32>(big.size()) - split;
    EXPECT_EQ(crc32_combine(crc32_buffer(big.data(), split), crc32_buffer(big.data() + split, rest), rest),
              crc32_buffer(big.data(), static_cast<u32>(big.size())));
    EXPECT_EQ(adler32_combine(adler32(big.data(), split), adler32(big.data() + split, rest), rest),
              adler32(big.data(), big.size()));
}

TEST(Gf2, MatrixHelpers)
{
    u32 id[32], sq[32];
    // Row i of the identity is 1 << i, so applying it returns the input vector and squaring it
    // returns the identity.
    for (int i = 0; i < 32; ++i) id[i] = 1u << i;
    EXPECT_EQ(gf2_apply_matrix(id, 0), 0u);
    EXPECT_EQ(gf2_apply_matrix(id, 0xDEADBEEF), 0xDEADBEEFu);
    gf2_square_matrix(sq, id);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(sq[i], id[i]);
}

TEST(Adler32, Rfc1950AndContext)
{
    EXPECT_EQ(adler32(bytes("Wikipedia"), 9), 0x11E60398u);
    // An empty input gives 1, the starting value with a = 1 and b = 0.
    EXPECT_EQ(adler32(bytes(""), 0), 1u);
    // Long enough that the sums must be reduced along the way.
    std::vector<u8> ff(100000, 0xFF);
    // Reduces modulo 65521 after every byte; unreduced, b for 100000 bytes of 0xFF would reach
    // about 255 × 100000² / 2 ≈ 1.3e12, far beyond 32 bits.
    u32 slow_a = 1, slow_b = 0;
    for (u8 b : ff) {
        slow_a = (slow_a + b) % 65521;
        slow_b = (slow_b + slow_a) % 65521;
    }
    EXPECT_EQ(adler32(ff.data(), ff.size()), slow_b << 16 | slow_a);

    authlib::ADLER32_CTX c;
    ASSERT_EQ(adler32_init(&c), 1);
    // A zero length returns 0 and leaves the value at its initial 1.
    EXPECT_EQ(adler32_update(&c.value, bytes("Wiki"), 0), 0);
    EXPECT_EQ(c.value, 1u);
    adler32_update(&c.value, bytes("Wiki"), 4);
    adler32_update(&c.value, bytes("pedia"), 5);
    EXPECT_EQ(adler32_final(&c), 0x11E60398u);
    // As with CRC-32, the final call also fills c.text with lowercase 0x-prefixed hex.
    EXPECT_EQ(c.text, "0x11e60398");
    EXPECT_EQ(adler32_init(nullptr), 0);
    EXPECT_EQ(adler32_final(nullptr), 0u);
}

TEST(SmallHashes, SuperFastHashRotateXor)
{
    // A zero length gives 0, while null data with length 7 returns 7.
    EXPECT_EQ(super_fast_hash(bytes("abc"), 0), 0u);
    EXPECT_EQ(super_fast_hash(nullptr, 7), 7u);
    // Values from a separate script of the published algorithm; the 0x80 tail byte counts as +128.
    const u8 hi[] = {0x80, 0x81};
    // Single- and two-byte inputs exercise the tail path, where a byte with its high bit set must
    // count as unsigned.
    EXPECT_EQ(super_fast_hash(hi, 1), 0x5d4c226bu);
    EXPECT_EQ(super_fast_hash(hi, 2), 0xfb1b8d10u);
    EXPECT_EQ(super_fast_hash(bytes("abcdefg"), 7), 0xf071c3edu);
    EXPECT_EQ(super_fast_hash(bytes("hello world"), 11), 0xa68c6882u);

    EXPECT_EQ(rotl32(0x80000001u, 1), 0x00000003u);
    // The rotation count is taken modulo 32: 33 acts as 1, and -1 acts as 31, a right rotation by
    // one, so the low bit moves to the top and gives 0xC0000000.
    EXPECT_EQ(rotl32(0x80000001u, 33), 0x00000003u);
    EXPECT_EQ(rotl32(0x80000001u, -1), 0xC0000000u);
    EXPECT_EQ(rotl32(0x12345678u, 0), 0x12345678u);

    u8 a[16], b[16], c[16], out[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = static_cast<u8>(i);
        b[i] = static_cast<u8>(0xF0);
        c[i] = static_cast<u8>(i * 3);
    }
    // XORs the three 16-byte blocks byte by byte into out and returns 1; byte 5 is 5 ^ 0xF0 ^ 15.
    EXPECT_EQ(xor_3_blocks16(out, a, b, c), 1);
    EXPECT_EQ(out[5], static_cast<u8>(5 ^ 0xF0 ^ 15));
}

}  // namespace
