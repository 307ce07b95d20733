// SHA-1 (FIPS 180): context handling, padding, a portable compression and one using the CPU's SHA instructions.
#include "hash/sha1.h"

#include "hash/cpu_features.h"
#include "hash/sha1_block.h"

#include <cstring>


namespace {

const u8 k_padding[64] = {0x80};

// n must be 1 to 31; a shift by 32 is undefined. The calls here use 1, 5 and 30.
inline u32 rol(u32 x, int n) { return (x << n) | (x >> (32 - n)); }
// SHA-1 reads its message words big-endian.
inline u32 load_be32(const u8* p)
{
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 |
           static_cast<u32>(p[3]);
}

#if BINSIFT_SHA1_X86
using sha1_detail::sha1_compress_shani;
#endif

// Chooses the compression on each call, so a change made through sha1_allow_cpu_extensions takes
// effect on the next block.
void sha1_blocks(u32 state[5], const u8* p, u64 nblocks)
{
#if BINSIFT_SHA1_X86
    if (cpu_sha_usable()) {
        sha1_compress_shani(state, p, nblocks);
        return;
    }
#endif
    sha1_compress_portable(state, p, nblocks);
}

}  // namespace

bool sha1_uses_cpu_extensions()
{
#if BINSIFT_SHA1_X86
    return cpu_sha_usable();
#else
    return false;
#endif
}

void sha1_allow_cpu_extensions(bool allow) { allow_cpu_sha(allow); }

// Keeps only 16 schedule words, overwriting them in a ring, and unrolls the 80 rounds in groups of
// five.
void sha1_compress_portable(u32 state[5], const u8* p, u64 nblocks)
{
    u32 a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    while (nblocks--) {
        u32 w[16];
        for (int i = 0; i < 16; ++i) w[i] = load_be32(p + 4 * i);
        // Saved for the feed-forward addition after round 79.
        const u32 sa = a, sb = b, sc = c, sd = d, se = e;
// Index (i+13)&15 is i-3, (i+8)&15 is i-8, (i+2)&15 is i-14 and i&15 is i-16 in the ring, so the
// expanded word replaces the oldest one in place.
#define SHA1_W(i) (w[(i) & 15] = rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// The callers do not shuffle the five variables between rounds; they rotate which name plays each
// role. The sum goes into u, which becomes the next a, and x is rotated by 30.
#define SHA1_R(v, x, y, z, u, f, k, wi)     u += rol(v, 5) + (f) + (k) + (wi);     x = rol(x, 30)
#define SHA1_F1(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define SHA1_F2(x, y, z) ((x) ^ (y) ^ (z))
#define SHA1_F3(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
        // Rounds 0 to 14 use message words directly. Round 15 below still does, and rounds 16 to
        // 19 are the first to need expanded words.
        for (int i = 0; i < 15; i += 5) {
            SHA1_R(a, b, c, d, e, SHA1_F1(b, c, d), 0x5A827999u, w[i]);
            SHA1_R(e, a, b, c, d, SHA1_F1(a, b, c), 0x5A827999u, w[i + 1]);
            SHA1_R(d, e, a, b, c, SHA1_F1(e, a, b), 0x5A827999u, w[i + 2]);
            SHA1_R(c, d, e, a, b, SHA1_F1(d, e, a), 0x5A827999u, w[i + 3]);
            SHA1_R(b, c, d, e, a, SHA1_F1(c, d, e), 0x5A827999u, w[i + 4]);
        }
        SHA1_R(a, b, c, d, e, SHA1_F1(b, c, d), 0x5A827999u, w[15]);
        SHA1_R(e, a, b, c, d, SHA1_F1(a, b, c), 0x5A827999u, SHA1_W(16));
        SHA1_R(d, e, a, b, c, SHA1_F1(e, a, b), 0x5A827999u, SHA1_W(17));
        SHA1_R(c, d, e, a, b, SHA1_F1(d, e, a), 0x5A827999u, SHA1_W(18));
        SHA1_R(b, c, d, e, a, SHA1_F1(c, d, e), 0x5A827999u, SHA1_W(19));
        for (int i = 20; i < 40; i += 5) {
            SHA1_R(a, b, c, d, e, SHA1_F2(b, c, d), 0x6ED9EBA1u, SHA1_W(i));
            SHA1_R(e, a, b, c, d, SHA1_F2(a, b, c), 0x6ED9EBA1u, SHA1_W(i + 1));
            SHA1_R(d, e, a, b, c, SHA1_F2(e, a, b), 0x6ED9EBA1u, SHA1_W(i + 2));
            SHA1_R(c, d, e, a, b, SHA1_F2(d, e, a), 0x6ED9EBA1u, SHA1_W(i + 3));
            SHA1_R(b, c, d, e, a, SHA1_F2(c, d, e), 0x6ED9EBA1u, SHA1_W(i + 4));
        }
        for (int i = 40; i < 60; i += 5) {
            SHA1_R(a, b, c, d, e, SHA1_F3(b, c, d), 0x8F1BBCDCu, SHA1_W(i));
            SHA1_R(e, a, b, c, d, SHA1_F3(a, b, c), 0x8F1BBCDCu, SHA1_W(i + 1));
            SHA1_R(d, e, a, b, c, SHA1_F3(e, a, b), 0x8F1BBCDCu, SHA1_W(i + 2));
            SHA1_R(c, d, e, a, b, SHA1_F3(d, e, a), 0x8F1BBCDCu, SHA1_W(i + 3));
            SHA1_R(b, c, d, e, a, SHA1_F3(c, d, e), 0x8F1BBCDCu, SHA1_W(i + 4));
        }
        for (int i = 60; i < 80; i += 5) {
            SHA1_R(a, b, c, d, e, SHA1_F2(b, c, d), 0xCA62C1D6u, SHA1_W(i));
            SHA1_R(e, a, b, c, d, SHA1_F2(a, b, c), 0xCA62C1D6u, SHA1_W(i + 1));
            SHA1_R(d, e, a, b, c, SHA1_F2(e, a, b), 0xCA62C1D6u, SHA1_W(i + 2));
            SHA1_R(c, d, e, a, b, SHA1_F2(d, e, a), 0xCA62C1D6u, SHA1_W(i + 3));
            SHA1_R(b, c, d, e, a, SHA1_F2(c, d, e), 0xCA62C1D6u, SHA1_W(i + 4));
        }
#undef SHA1_W
#undef SHA1_R
#undef SHA1_F1
#undef SHA1_F2
#undef SHA1_F3
        // Feed-forward: the block's result is added to the chaining values it started from.
        a += sa;
        b += sb;
        c += sc;
        d += sd;
        e += se;
        p += 64;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
    state[4] = e;
}

// Compresses one block without changing count or buffer.
void sha1_transform(authlib::SHA1_CTX* ctx, const u8 block[64])
{
    if (ctx) sha1_blocks(ctx->state, block, 1);
}

i32 sha1_init(authlib::SHA1_CTX* ctx)
{
    if (!ctx) return 0;
    // Zeroing the whole record clears count and buffer along with state.
    std::memset(ctx, 0, sizeof *ctx);
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xEFCDAB89;
    ctx->state[2] = 0x98BADCFE;
    ctx->state[3] = 0x10325476;
    ctx->state[4] = 0xC3D2E1F0;
    return 1;
}

i32 sha1_update(authlib::SHA1_CTX* ctx, const u8* data, u32 len)
{
    if (!ctx || !data || len == 0) return 0;
    // count holds bytes, so its low six bits are the offset within the current block.
    u32 index = ctx->count[0] & 63;
    const u32 before = ctx->count[0];
    ctx->count[0] += len;
    if (ctx->count[0] < before) ctx->count[1] += 1;
    // len is kept unsigned throughout, so lengths of 2 GiB and more still fill the partial block first.
    if (index != 0 && len >= 64 - index) {
        const u32 fill = 64 - index;
        std::memcpy(ctx->buffer + index, data, fill);
        sha1_blocks(ctx->state, ctx->buffer, 1);
        data += fill;
        len -= fill;
        index = 0;
    }
    // Whole blocks go straight from the caller's data without being copied into buffer.
    if (index == 0 && len >= 64) {
        const u32 whole = len / 64;
        sha1_blocks(ctx->state, data, whole);
        // The step is widened to 64 bits before being added to the pointer.
        data += static_cast<u64>(whole) * 64;
        len -= whole * 64;
    }
    // Leftover bytes go in at index. That is 0 if a block was just finished, or the old offset if
    // len was too short to complete the block.
    if (len) std::memcpy(ctx->buffer + index, data, len);
    return 1;
}

i32 sha1_update64(authlib::SHA1_CTX* ctx, const u8* data, u64 len)
{
    return update_in_pieces(ctx, data, len, sha1_update);
}

i32 sha1_final(u8 digest[20], authlib::SHA1_CTX* ctx)
{
    if (!ctx) return 0;
    // Joins the two words into a byte count; multiplying by 8 in 64 bits gives the bit length, so
    // 2^29 bytes becomes 2^32 bits.
    const u64 bytes = static_cast<u64>(ctx->count[1]) << 32 | ctx->count[0];
    const u64 bit_count = bytes * 8;
    u8 bits[8];
    // The length is appended most significant byte first.
    for (int i = 0; i < 8; ++i) bits[i] = static_cast<u8>(bit_count >> (56 - 8 * i));
    const u32 index = ctx->count[0] & 63;
    const u32 pad = index < 56 ? 56 - index : 120 - index;
    sha1_update(ctx, k_padding, pad);
    sha1_update(ctx, bits, 8);
    // The context is not reset; sha1_init must run again before a new message.
    encode_be_words(digest, ctx->state, 20);
    return 1;
}

i32 sha1_buffer(const u8* data, u32 len, u8 digest[20])
{
    // Empty input returns 0 and leaves digest unwritten.
    if (!data || len == 0) return 0;
    authlib::SHA1_CTX ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, data, len);
    return sha1_final(digest, &ctx);
}
