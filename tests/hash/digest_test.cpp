// MD5, SHA-1 and SHA-256 against published vectors and against themselves under any split of the input.
#include "hash/md5.h"
#include "hash/sha1.h"
#include "hash/sha256.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Uses data() and callers pass size(), so embedded zero bytes are hashed like any other byte.
const u8* bytes(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

// Lowercase hex with no separators; bytes_to_hex_string fills s and returns it.
std::string hex(const u8* d, int n)
{
    std::string s;
    return bytes_to_hex_string(s, d, n, false);
}

std::string md5_hex(const std::string& m)
{
    authlib::MD5_CTX c;
    md5_init(&c);
    // The size is narrowed to u32, which is why the lengths used here stay below 4 GiB.
    md5_update(&c, bytes(m), static_cast<u32>(m.size()));
    u8 d[16];
    md5_final(d, &c);
    return hex(d, 16);
}

std::string sha1_hex(const std::string& m)
{
    authlib::SHA1_CTX c;
    sha1_init(&c);
    sha1_update(&c, bytes(m), static_cast<u32>(m.size()));
    u8 d[20];
    sha1_final(d, &c);
    return hex(d, 20);
}

std::string sha256_hex(const std::string& m)
{
    authlib::SHA256_CTX c;
    // No sha256_init call is made: this relies on a newly constructed SHA256_CTX being ready for
    // updates, and sha256_final takes the context before the digest, the reverse of MD5 and SHA-1.
    sha256_update(&c, bytes(m), static_cast<u32>(m.size()));
    u8 d[32];
    sha256_final(&c, d);
    return hex(d, 32);
}

// Runs a test body once on the CPU's SHA instructions (when present) and once on the portable code
// (the switch covers SHA-1 and SHA-256).
template <typename F>
void for_each_sha1_path(F f)
{
    // Extensions are switched back on at the end, so tests that run afterwards use the default
    // path again.
    sha1_allow_cpu_extensions(true);
    f();
    sha1_allow_cpu_extensions(false);
    f();
    sha1_allow_cpu_extensions(true);
}

std::string pattern_message(size_t n)
{
    std::string m(n, '\0');
    // Gives a byte sequence that is the same on every run: byte 0 is 3, byte 1 is 10, and since 7
    // is odd the bytes repeat only every 256 positions.
    for (size_t i = 0; i < n; ++i) m[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return m;
}

TEST(Md5, Rfc1321Suite)
{
    const struct {
        const char* msg;
        const char* md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(md5_hex(c.msg), c.md5) << c.msg;
    // A million bytes, hashed in one update, runs through many full 64-byte blocks before padding.
    EXPECT_EQ(md5_hex(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Sha1, Fips180Suite)
{
    // Each vector is checked on both SHA code paths.
    for_each_sha1_path([] {
        EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
        EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
        EXPECT_EQ(sha1_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
                  "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
        EXPECT_EQ(sha1_hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    });
}

TEST(Sha256, Fips180Suite)
{
    for_each_sha1_path([] {
        EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
                  "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
        EXPECT_EQ(sha256_hex(std::string(1000000, 'a')),
                  "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    });
}

// Lengths around the padding boundary (55 pads into one block, 56..64 into two); values from python hashlib.
TEST(Digests, PaddingBoundaries)
{
    const struct {
        size_t n;
        const char *md5, *sha1, *sha256;
    } cases[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b", "ddf57317ef34bfee3b6df83d359098930eb278bc",
         "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
        {56, "46c9907fc908ee68b1e7b8e71286a518", "a0d492bb0fc889d0eca3bc137066ab6f4f74f369",
         "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
        {63, "a62f6d59e837867693f042f5b8f5a236", "c55856749bef509bdfe6bfebfc7bf4e793e82132",
         "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
        {64, "7160b8fb5e9e4023d549c3971fbaeead", "bede92be29c3874e1b54ddc77988d606fc857a8e",
         "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
        {65, "70bd662e7aefbda85a0f7244167b7897", "b05a80522b053d6dc7e0a517d0e70212c7dad11f",
         "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
        {128, "10b2da1a82f16d99a81a7203fe9f02cb", "a09133e6730ffe899efb70204cb5646cd5dc24ee",
         "d2742f1f4ac6bb7ca2b239ee18402ba8b3f9f8e652d2a72973c2b9ba11c08cf6"},
    };
    for (const auto& c : cases) {
        const std::string m = pattern_message(c.n);
        // MD5 is checked outside the path switch, which does not cover it.
        EXPECT_EQ(md5_hex(m), c.md5) << c.n;
        for_each_sha1_path([&] {
            EXPECT_EQ(sha1_hex(m), c.sha1) << c.n;
            EXPECT_EQ(sha256_hex(m), c.sha256) << c.n;
        });
    }
}

// Any split of the message into updates gives the one-shot digest.
TEST(Digests, SplitUpdatesEqualOneShot)
{
    // 3 × 1048576 + 77 bytes leaves 77 mod 64 = 13 bytes in a final partial block.
    const std::string m = pattern_message(3 * 1024 * 1024 + 77);
    // The reference digests are one-shot updates on the default path, so each split and path is
    // compared against them.
    const std::string want_md5 = md5_hex(m), want_sha256 = sha256_hex(m);
    const std::string want_sha1 = sha1_hex(m);
    // Step sizes just below, at and above the 64-byte block, a mixed cycle and 1 MiB; with 1 MiB
    // the message goes as three full steps and a clipped 77.
    const std::vector<u32> steps[] = {{1}, {63}, {64}, {65}, {1, 63, 64, 65, 1000}, {1024 * 1024}};
    for (const auto& pattern : steps) {
        for_each_sha1_path([&] {
            authlib::MD5_CTX mc;
            authlib::SHA1_CTX sc;
            authlib::SHA256_CTX s2;
            md5_init(&mc);
            sha1_init(&sc);
            size_t pos = 0, k = 0;
            while (pos < m.size()) {
                // Cycles through the pattern and cuts the last step down to the bytes that remain.
                u32 n = pattern[k++ % pattern.size()];
                if (n > m.size() - pos) n = static_cast<u32>(m.size() - pos);
                md5_update(&mc, bytes(m) + pos, n);
                sha1_update(&sc, bytes(m) + pos, n);
                sha256_update(&s2, bytes(m) + pos, n);
                pos += n;
            }
            u8 d5[16], d1[20], d2[32];
            md5_final(d5, &mc);
            sha1_final(d1, &sc);
            sha256_final(&s2, d2);
            // pattern[0] in the failure message tells which step pattern failed.
            EXPECT_EQ(hex(d5, 16), want_md5) << pattern[0];
            EXPECT_EQ(hex(d1, 20), want_sha1) << pattern[0];
            EXPECT_EQ(hex(d2, 32), want_sha256) << pattern[0];
        });
    }
}

TEST(Md5, FinalReinitialisesAndEmptyInputsAreRefused)
{
    authlib::MD5_CTX c;
    md5_init(&c);
    u8 d[16];
    // Finalising a fresh context gives the digest of the empty message.
    ASSERT_EQ(md5_final(d, &c), 1);
    EXPECT_EQ(hex(d, 16), "d41d8cd98f00b204e9800998ecf8427e");
    md5_update(&c, bytes("abc"), 3);
    md5_final(d, &c);
    // After a final the context is reinitialised, so a second final yields the empty-message
    // digest, not that of "abc".
    ASSERT_EQ(md5_final(d, &c), 1);  // right after a final: the empty message again
    EXPECT_EQ(hex(d, 16), "d41d8cd98f00b204e9800998ecf8427e");

    u8 untouched[16];
    std::memset(untouched, 0x5A, sizeof untouched);
    // Zero length and null data are both refused with 0, and the digest buffer is left unwritten.
    EXPECT_EQ(md5_buffer(bytes("abc"), 0, untouched), 0);
    EXPECT_EQ(md5_buffer(nullptr, 3, untouched), 0);
    EXPECT_EQ(untouched[0], 0x5A);
    EXPECT_EQ(md5_buffer(bytes("abc"), 3, d), 1);
    EXPECT_EQ(hex(d, 16), "900150983cd24fb0d6963f7d28e17f72");

    // Null contexts and null data are refused with 0.
    EXPECT_EQ(md5_init_checked(nullptr), 0);
    EXPECT_EQ(md5_update(nullptr, bytes("a"), 1), 0);
    EXPECT_EQ(md5_update(&c, nullptr, 1), 0);
    EXPECT_EQ(md5_final(d, nullptr), 0);
}

TEST(Sha1, OneShotAndRefusals)
{
    u8 d[20];
    std::memset(d, 0x5A, sizeof d);
    // A refused one-shot call leaves the digest buffer untouched.
    EXPECT_EQ(sha1_buffer(bytes("abc"), 0, d), 0);
    EXPECT_EQ(d[0], 0x5A);
    EXPECT_EQ(sha1_buffer(bytes("abc"), 3, d), 1);
    EXPECT_EQ(hex(d, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1_init(nullptr), 0);
    EXPECT_EQ(sha1_update(nullptr, d, 1), 0);
    EXPECT_EQ(sha1_final(d, nullptr), 0);
}

// A single update of 2 GiB or more on a context holding a partial block must fill that block first.
TEST(Sha1, HugeUpdateAfterPartialBlock)
{
    // 2^31 + 100 = 2147483748, which still fits the u32 length passed below.
    const size_t n = (size_t(1) << 31) + 100;
    // A private anonymous mapping reads as zeros, and MAP_NORESERVE asks for no backing store, so
    // no 2 GiB buffer is allocated.
    void* p = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) GTEST_SKIP() << "cannot map 2 GiB";
    const u8* zeros = static_cast<const u8*>(p);
    authlib::SHA1_CTX big, pieces;
    sha1_init(&big);
    sha1_init(&pieces);
    // One byte leaves a partial block, so the huge update has to complete it before hashing whole
    // blocks.
    sha1_update(&big, bytes("x"), 1);
    sha1_update(&pieces, bytes("x"), 1);
    sha1_update(&big, zeros, static_cast<u32>(n));
    for (size_t pos = 0; pos < n; pos += 1 << 20) {
        // Feeds 1 MiB pieces; the last piece starts at pos = 2^31 and is 100 bytes long.
        const size_t k = n - pos < (1u << 20) ? n - pos : (1u << 20);
        sha1_update(&pieces, zeros + pos, static_cast<u32>(k));
    }
    u8 a[20], b[20];
    sha1_final(a, &big);
    sha1_final(b, &pieces);
    EXPECT_EQ(hex(a, 20), hex(b, 20));
    munmap(p, n);
}

TEST(Sha256, RefusalsAndLongLengths)
{
    u8 d[32];
    std::memset(d, 0x5A, sizeof d);
    const u8 one = 1;
    EXPECT_EQ(sha256_buffer(nullptr, 3, d), 0);
    EXPECT_EQ(sha256_buffer(&one, 0, d), 0);
    // Refused before any byte is read: a 4 GiB length is never hashed as a short one.
    EXPECT_EQ(sha256_buffer(&one, u64(1) << 32, d), 0);
    EXPECT_EQ(sha256_buffer(&one, (u64(1) << 32) + 1, d), 0);
    EXPECT_EQ(d[0], 0x5A);

    authlib::SHA256_CTX c;
    // Clearing k_table makes the context invalid, and update refuses it.
    c.k_table = nullptr;
    EXPECT_EQ(sha256_update(&c, &one, 1), 0);
    // After sha256_clear_checked, the same context accepts updates again.
    sha256_clear_checked(&c);
    EXPECT_EQ(sha256_update(&c, &one, 1), 1);
}

TEST(HexText, Layout)
{
    const u8 b[] = {0x00, 0xAB, 0x0F};
    std::string s = "stale";
    // s is overwritten, not appended to, so "stale" does not appear in the result.
    EXPECT_EQ(bytes_to_hex_string(s, b, 3, false), "00ab0f");
    // The spaced form puts single spaces between bytes, with none at the end.
    EXPECT_EQ(bytes_to_hex_string(s, b, 3, true), "00 ab 0f");
    EXPECT_EQ(bytes_to_hex_string(s, b, 0, true), "");
    // Zero length or null data gives an empty string.
    EXPECT_EQ(bytes_to_hex_string(s, nullptr, 3, true), "");

    u32 w[2];
    const u8 raw[8] = {1, 2, 3, 4, 0xF0, 0xDE, 0xBC, 0x9A};
    // The length is in bytes: 8 bytes decode into two words, least significant byte first, so 1,
    // 2, 3, 4 becomes 0x04030201.
    decode_le_words(w, raw, 8);
    EXPECT_EQ(w[0], 0x04030201u);
    EXPECT_EQ(w[1], 0x9ABCDEF0u);
    u8 back[8];
    // encode_le_words is the inverse and gives back the original bytes.
    encode_le_words(back, w, 8);
    EXPECT_EQ(std::memcmp(back, raw, 8), 0);
}

}  // namespace
