// MD5 (RFC 1321): context handling, padding and the block compression.
#include "hash/md5.h"

#include "hash/md5_block.h"

#include <cstring>

namespace {

// Padding source: the single 0x80 byte starts the padding and the zero-filled rest supplies the
// zeros that follow it.
const u8 k_padding[64] = {0x80};

using md5_detail::md5_blocks;

}  // namespace

void md5_transform(u32 state[4], const u8 block[64]) { md5_blocks(state, block, 1); }

void md5_init(authlib::MD5_CTX* ctx)
{
    // The RFC 1321 starting values for A to D follow; the count and buffer are cleared so an old
    // message leaves nothing behind.
    ctx->count[0] = ctx->count[1] = 0;
    std::memset(ctx->buffer, 0, sizeof ctx->buffer);
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
}

i32 md5_init_checked(authlib::MD5_CTX* ctx)
{
    if (!ctx) return 0;
    md5_init(ctx);
    return 1;
}

i32 md5_update(authlib::MD5_CTX* ctx, const u8* data, u32 len)
{
    if (!ctx || !data || len == 0) return 0;
    // count holds bits, so shifting by three gives bytes, and the mask keeps the offset within the
    // current block.
    u32 index = (ctx->count[0] >> 3) & 0x3F;
    const u32 before = ctx->count[0];
    ctx->count[0] += len << 3;
    // Carry into the high word. len << 3 drops len's top three bits, which len >> 29 adds back;
    // e.g. len 0x20000000 adds 0 to the low word and 1 to the high word.
    if (ctx->count[0] < before) ctx->count[1] += 1;
    ctx->count[1] += len >> 29;

    u32 part = 64 - index;
    u32 i = 0;
    // Completes the partial block, then compresses the remaining whole blocks directly from the
    // caller's data.
    if (len >= part) {
        std::memcpy(ctx->buffer + index, data, part);
        md5_blocks(ctx->state, ctx->buffer, 1);
        const u64 whole = (static_cast<u64>(len) - part) / 64;
        md5_blocks(ctx->state, data + part, whole);
        i = part + static_cast<u32>(whole * 64);
        index = 0;
    }
    if (len > i) std::memcpy(ctx->buffer + index, data + i, len - i);
    return 1;
}

i32 md5_update64(authlib::MD5_CTX* ctx, const u8* data, u64 len)
{
    return update_in_pieces(ctx, data, len, md5_update);
}

i32 md5_final(u8 digest[16], authlib::MD5_CTX* ctx)
{
    if (!ctx) return 0;
    u8 bits[8];
    // The length is encoded before padding, because the padding calls advance count.
    encode_le_words(bits, ctx->count, 8);
    const u32 index = (ctx->count[0] >> 3) & 0x3F;
    // Pads to 56 bytes mod 64, leaving room for the 8 length bytes: at offset 50 this adds 6
    // bytes; at offset 60 it adds 60 and runs into the next block.
    const u32 pad = index < 56 ? 56 - index : 120 - index;
    md5_update(ctx, k_padding, pad);
    md5_update(ctx, bits, 8);
    encode_le_words(digest, ctx->state, 16);
    // Re-initialising leaves the context ready for a new message.
    md5_init(ctx);
    return 1;
}

i32 md5_buffer(const u8* data, u32 len, u8 digest[16])
{
    // Empty input returns 0 and leaves digest unwritten.
    if (!data || len == 0) return 0;
    authlib::MD5_CTX ctx;
    md5_init(&ctx);
    md5_update(&ctx, data, len);
    return md5_final(digest, &ctx);
}
