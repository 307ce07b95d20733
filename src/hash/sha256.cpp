// SHA-256 (FIPS 180): context, padding and the block compression.
#include "hash/sha256.h"
#include "hash/cpu_features.h"
#include "hash/hex_text.h"

#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BINSIFT_SHA256_X86 1
#endif

namespace {

// The 64 round constants, one added per round; each context copies them into its own table in
// clear(), and both compressions read them through that copy.
const u32 k_round[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Rotates right by n; every caller passes n between 2 and 25, so neither shift reaches 32.
inline u32 ror(u32 x, int n) { return (x >> n) | (x << (32 - n)); }

void compress_portable(u32 state[8], const u32* k, const u8* p)
{
    u32 w[64];
    // Loads the 16 message words big-endian: the bytes 0x01 0x02 0x03 0x04 become the word
    // 0x01020304.
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<u32>(p[4 * i]) << 24 | static_cast<u32>(p[4 * i + 1]) << 16 |
               static_cast<u32>(p[4 * i + 2]) << 8 | static_cast<u32>(p[4 * i + 3]);
    // Expands the schedule to 64 words; each new word mixes the words 16, 15, 7 and 2 places back.
    for (int i = 16; i < 64; ++i) {
        const u32 s0 = ror(w[i - 15], 7) ^ ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const u32 s1 = ror(w[i - 2], 17) ^ ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // Rounds run on working copies, and state is only written by the additions after the 64th
    // round.
    u32 a = state[0], b = state[1], c = state[2], d = state[3];
    u32 e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const u32 t1 = h + (ror(e, 6) ^ ror(e, 11) ^ ror(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
        const u32 t2 = (ror(a, 2) ^ ror(a, 13) ^ ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#if BINSIFT_SHA256_X86
// The constants come from the context's own table, as in the portable compression.
__attribute__((target("sha,sse4.1"))) void compress_shani(u32 state[8], const u32* k, const u8* p, u64 nblocks)
{
    // Byte shuffle that reverses each 4-byte group, turning the block's big-endian words into
    // native lanes.
    const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The rounds instruction takes the state as two vectors, ABEF and CDGH; these shuffles build
    // them from the ABCD and EFGH words in memory, and the end of the function undoes them.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i s1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);  // ABEF
    s1 = _mm_blend_epi16(s1, tmp, 0xF0);      // CDGH
    for (; nblocks; --nblocks, p += 64) {
        // Kept for the feed-forward: the block's result is added to the state it started from.
        const __m128i s0_save = s0, s1_save = s1;
        __m128i w[4];
        // Sixteen groups of four rounds; w is a ring of four vectors holding the last sixteen
        // schedule words, so w[g & 3] is overwritten with group g.
        for (int g = 0; g < 16; ++g) {
            __m128i& cur = w[g & 3];
            if (g < 4) {
                cur = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), mask);
            } else {
                // Same schedule as the portable loop: msg1 on groups g-4 and g-3 gives the s0
                // terms, the alignr supplies words i-7 to i-4 from groups g-2 and g-1, and msg2
                // adds the s1 terms from group g-1.
                const __m128i prev = w[(g + 3) & 3], prev2 = w[(g + 2) & 3];
                cur = _mm_sha256msg2_epu32(
                    _mm_add_epi32(_mm_sha256msg1_epu32(cur, w[(g + 1) & 3]), _mm_alignr_epi8(prev, prev2, 4)), prev);
            }
            // Adds this group's four round constants; group 15 reads k[60] to k[63], so k must
            // hold all 64.
            __m128i msg = _mm_add_epi32(cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + 4 * g)));
            // Each rnds2 performs two rounds with the low two words of msg; the 0x0E shuffle moves
            // the upper two words down for the next two rounds.
            s1 = _mm_sha256rnds2_epu32(s1, s0, msg);
            msg = _mm_shuffle_epi32(msg, 0x0E);
            s0 = _mm_sha256rnds2_epu32(s0, s1, msg);
        }
        s0 = _mm_add_epi32(s0, s0_save);
        s1 = _mm_add_epi32(s1, s1_save);
    }
    // Turns ABEF and CDGH back into the ABCD and EFGH order that state and the portable path use.
    tmp = _mm_shuffle_epi32(s0, 0x1B);        // FEBA
    s1 = _mm_shuffle_epi32(s1, 0xB1);         // DCHG
    s0 = _mm_blend_epi16(tmp, s1, 0xF0);      // DCBA
    s1 = _mm_alignr_epi8(s1, tmp, 8);         // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), s1);
}
#endif

// Compresses nblocks consecutive blocks.
void compress(u32 state[8], const u32* k, const u8* p, u64 nblocks = 1)
{
#if BINSIFT_SHA256_X86
    // Decided on each call; when SHA instructions are unavailable the portable path handles the
    // blocks one at a time, 64 bytes apart.
    if (cpu_sha_usable()) {
        compress_shani(state, k, p, nblocks);
        return;
    }
#endif
    for (; nblocks; --nblocks, p += 64) compress_portable(state, k, p);
}

// The bit count is held as two 32-bit halves, low first; joining them lets the carry cross, e.g.
// 0xFFFFFE00 in the low half plus 512 gives low 0 and high 1.
void add_bits(u32 bitlen[2], u64 bits)
{
    const u64 total = (static_cast<u64>(bitlen[1]) << 32 | bitlen[0]) + bits;
    bitlen[0] = static_cast<u32>(total);
    bitlen[1] = static_cast<u32>(total >> 32);
}

}  // namespace

namespace authlib {

// k starts empty; clear() fills it and points k_table at it.
SHA256_CTX::SHA256_CTX() : k() { clear(); }

void SHA256_CTX::clear()
{
    std::memset(data, 0, sizeof data);
    datalen = 0;
    bitlen[0] = bitlen[1] = 0;
    // The standard SHA-256 initial hash value.
    static const u32 init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(state, init, sizeof state);
    // Nulled before the copy so that a failed allocation leaves it null, which makes update,
    // transform and final refuse the context.
    k_table = nullptr;
    try {
        k.assign(k_round, k_round + 64);
        k_table = k.data();
    } catch (const std::bad_alloc&) {
        k_table = nullptr;
    }
}

}  // namespace authlib

void sha256_clear_checked(authlib::SHA256_CTX* ctx)
{
    if (ctx) ctx->clear();
}

void sha256_transform(authlib::SHA256_CTX* ctx, const u8 block[64])
{
    // Compresses one block into state without counting its bits or touching the buffer, so the
    // length sha256_final writes leaves it out.
    if (!ctx || !ctx->k_table) return;
    compress(ctx->state, ctx->k_table, block);
}

i32 sha256_update(authlib::SHA256_CTX* ctx, const u8* data, u32 len)
{
    if (!ctx || !ctx->k_table) return 0;
    // Empty or missing input returns 0 like a failure, with the context unchanged.
    if (!data || len == 0) return 0;
    u32 i = 0;
    while (i < len) {
        // Taken only with an empty buffer, so buffered bytes are always hashed first; e.g. datalen
        // 10 and len 200: 54 bytes fill the buffer, 128 go straight through as two blocks and 18
        // stay buffered.
        if (ctx->datalen == 0 && len - i >= 64) {
            // Whole blocks go straight from the caller's bytes; same result as the byte loop.
            const u32 blocks = (len - i) / 64;
            compress(ctx->state, ctx->k_table, data + i, blocks);
            add_bits(ctx->bitlen, static_cast<u64>(blocks) * 512);
            i += blocks * 64;
            continue;
        }
        // datalen is below 64 here, since it is reset as soon as it reaches 64.
        ctx->data[ctx->datalen++] = data[i++];
        if (ctx->datalen == 64) {
            compress(ctx->state, ctx->k_table, ctx->data);
            add_bits(ctx->bitlen, 512);
            ctx->datalen = 0;
        }
    }
    return 1;
}

i32 sha256_final(authlib::SHA256_CTX* ctx, u8 digest[32])
{
    if (!ctx || !ctx->k_table) return 0;
    // datalen is 0 to 63 at this point, so the 0x80 marker always fits.
    u32 i = ctx->datalen;
    ctx->data[i++] = 0x80;
    // The 8-byte length needs bytes 56 to 63: with 55 bytes buffered the marker lands at 55 and
    // one block suffices; with 56 or more the padded block is compressed and a second, zeroed
    // block carries the length.
    if (ctx->datalen < 56) {
        while (i < 56) ctx->data[i++] = 0;
    } else {
        while (i < 64) ctx->data[i++] = 0;
        compress(ctx->state, ctx->k_table, ctx->data);
        std::memset(ctx->data, 0, 56);
    }
    // Adds the bits of the bytes still buffered to those of the completed blocks.
    add_bits(ctx->bitlen, ctx->datalen * 8);
    // Writes the 64-bit length big-endian: the high word at 56, the low word at 60.
    for (int j = 0; j < 4; ++j) {
        ctx->data[56 + j] = static_cast<u8>(ctx->bitlen[1] >> (24 - 8 * j));
        ctx->data[60 + j] = static_cast<u8>(ctx->bitlen[0] >> (24 - 8 * j));
    }
    compress(ctx->state, ctx->k_table, ctx->data);
    // The context keeps the final state afterwards; clear() starts a new message.
    encode_be_words(digest, ctx->state, 32);
    return 1;
}

i32 sha256_buffer(const u8* data, u64 len, u8 digest[32])
{
    // 4 GiB and more would not fit the 32-bit update: refused rather than hashed short.
    if (!data || len == 0 || len > 0xFFFFFFFFull) return 0;
    // A fresh context per call; if its table copy failed, update returns 0 and so does this
    // function.
    authlib::SHA256_CTX ctx;
    if (!sha256_update(&ctx, data, static_cast<u32>(len))) return 0;
    return sha256_final(&ctx, digest);
}
