// Tests of the joint MD5 and SHA-1 update against the two contexts fed apart.
#include "hash/md5_sha1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Pieces of every kind of length (empty, inside a block, across blocks, many whole blocks) and with the
// processor's SHA instructions allowed or not, the joint update gives the digests of the separate ones.
TEST(Md5Sha1, JointUpdateEqualsSeparateUpdates)
{
    std::vector<u8> data(300000);
    u32 seed = 7;
    for (u8& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<u8>(seed >> 16);
    }
    const u32 cuts[][6] = {{0, 1, 63, 64, 65, 1000}, {64, 128, 4096, 100000, 7, 0}, {3, 61, 200000, 5, 64, 64}};
    for (const bool cpu : {true, false}) {
        sha1_allow_cpu_extensions(cpu);
        for (const auto& cut : cuts) {
            authlib::MD5_CTX m1, m2;
            authlib::SHA1_CTX s1, s2;
            md5_init(&m1);
            md5_init(&m2);
            sha1_init(&s1);
            sha1_init(&s2);
            size_t at = 0;
            for (u32 piece : cut) {
                md5_sha1_update(&m1, &s1, data.data() + at, piece);
                md5_update(&m2, data.data() + at, piece);
                sha1_update(&s2, data.data() + at, piece);
                at += piece;
            }
            const u32 rest = static_cast<u32>(data.size() - at);
            md5_sha1_update(&m1, &s1, data.data() + at, rest);
            md5_update(&m2, data.data() + at, rest);
            sha1_update(&s2, data.data() + at, rest);
            u8 d1[20], d2[20];
            md5_final(d1, &m1);
            md5_final(d2, &m2);
            EXPECT_EQ(0, std::memcmp(d1, d2, 16)) << cpu;
            sha1_final(d1, &s1);
            sha1_final(d2, &s2);
            EXPECT_EQ(0, std::memcmp(d1, d2, 20)) << cpu;
        }
    }
    sha1_allow_cpu_extensions(true);
}

// The digests of a known input (RFC 1321 and FIPS 180 test vectors: a million 'a').
TEST(Md5Sha1, MillionA)
{
    const std::vector<u8> a(1000000, 'a');
    authlib::MD5_CTX m;
    authlib::SHA1_CTX s;
    md5_init(&m);
    sha1_init(&s);
    md5_sha1_update(&m, &s, a.data(), static_cast<u32>(a.size()));
    u8 md5[16], sha1[20];
    md5_final(md5, &m);
    sha1_final(sha1, &s);
    std::string hex;
    bytes_to_hex_string(hex, md5, 16, false);
    EXPECT_EQ("7707d6ae4e027c70eea2a935c2296f21", hex);
    bytes_to_hex_string(hex, sha1, 20, false);
    EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f", hex);
}

}  // namespace
