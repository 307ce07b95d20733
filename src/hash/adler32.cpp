// Adler-32 context, one-shot form and combination; SuperFastHash; small block helpers.
#include "hash/adler32.h"

#include <cstdio>

namespace {

// The largest prime below 65536; both sums are kept modulo it.
const u32 k_base = 65521;
// The largest count of bytes whose sums cannot overflow 32 bits before reduction (as zlib uses).
const u64 k_nmax = 5552;

// The value splits into a (low half) and b (high half); each block of at most k_nmax bytes is
// summed before reducing. From value 1, the byte 97 gives a = 98, b = 98, so 0x00620062.
u32 adler_run(u32 value, const u8* data, u64 len)
{
    u32 a = value & 0xFFFF, b = value >> 16;
    while (len) {
        const u64 n = len < k_nmax ? len : k_nmax;
        for (u64 i = 0; i < n; ++i) {
            a += data[i];
            b += a;
        }
        a %= k_base;
        b %= k_base;
        data += n;
        len -= n;
    }
    return b << 16 | a;
}

void set_text(std::string& text, u32 value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", value);
    text = buf;
}

}  // namespace

i32 adler32_init(authlib::ADLER32_CTX* ctx)
{
    if (!ctx) return 0;
    ctx->value = 1;
    ctx->initialised = 1;
    return 1;
}

// Works on a bare value, not a context; a negative length leaves it unchanged yet returns 1, while
// null input or a length of 0 returns 0.
i32 adler32_update(u32* value, const u8* data, i32 len)
{
    if (!value || !data || len == 0) return 0;
    if (len > 0) *value = adler_run(*value, data, static_cast<u64>(len));
    return 1;
}

u32 adler32_final(authlib::ADLER32_CTX* ctx)
{
    // The initialised flag is not checked; the current value is formatted into text whatever its
    // state.
    if (!ctx) return 0;
    set_text(ctx->text, ctx->value);
    return ctx->value;
}

u32 adler32(const u8* data, u64 len)
{
    // An empty or null input gives 1, the checksum of no bytes.
    if (!data || len == 0) return 1;
    return adler_run(1, data, len);
}

// Gives the checksum of two parts joined, where adler2 covers len2 bytes: sum1 = a1 + a2 - 1 and
// sum2 = rem*a1 + b1 + b2 - rem, both modulo k_base; a negative len2 gives 0xFFFFFFFF.
u32 adler32_combine(u32 adler1, u32 adler2, i64 len2)
{
    if (len2 < 0) return 0xFFFFFFFFu;
    const u32 rem = static_cast<u32>(static_cast<u64>(len2) % k_base);
    u32 sum1 = adler1 & 0xFFFF;
    u32 sum2 = static_cast<u32>((static_cast<u64>(rem) * sum1) % k_base);
    // The added k_base terms keep the subtractions from going below zero; sum1 stays below
    // 3*k_base, so two subtractions of k_base reduce it.
    sum1 += (adler2 & 0xFFFF) + k_base - 1;
    sum2 += (adler1 >> 16) + (adler2 >> 16) + k_base - rem;
    if (sum1 >= k_base) sum1 -= k_base;
    if (sum1 >= k_base) sum1 -= k_base;
    // sum2 stays below 4*k_base, so one subtraction of 2*k_base and one of k_base reduce it.
    if (sum2 >= (k_base << 1)) sum2 -= (k_base << 1);
    if (sum2 >= k_base) sum2 -= k_base;
    return sum1 | (sum2 << 16);
}

u32 super_fast_hash(const u8* data, i32 len)
{
    if (len == 0) return 0;
    // A null pointer or a negative length returns the length itself as the hash.
    if (!data || len < 0) return static_cast<u32>(len);
    auto get16 = [](const u8* p) { return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8; };
    u32 hash = static_cast<u32>(len);
    const i32 rem = len & 3;
    // Each 4-byte group is read as two little-endian 16-bit halves; 1 to 3 trailing bytes are
    // mixed by the switch, then the final shifts spread every bit.
    for (i32 groups = len >> 2; groups > 0; --groups) {
        hash += get16(data);
        const u32 tmp = (get16(data + 2) << 11) ^ hash;
        hash = (hash << 16) ^ tmp;
        data += 4;
        hash += hash >> 11;
    }
    switch (rem) {
    case 3:
        hash += get16(data);
        hash ^= hash << 16;
        hash ^= static_cast<u32>(data[2]) << 18;
        hash += hash >> 11;
        break;
    case 2:
        hash += get16(data);
        hash ^= hash << 11;
        hash += hash >> 17;
        break;
    case 1:
        hash += data[0];
        hash ^= hash << 10;
        hash += hash >> 1;
        break;
    default:
        break;
    }
    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 4;
    hash += hash >> 17;
    hash ^= hash << 25;
    hash += hash >> 6;
    return hash;
}

u32 rotl32(u32 value, i32 n)
{
    // The remainder brings any count into 0..31: n = 33 rotates left by 1 and n = -1 becomes 31, a
    // right rotation by 1.
    i32 r = n % 32;
    if (r < 0) r += 32;  // a negative remainder rotates right by its size
    if (r == 0) return value;
    return (value << r) | (value >> (32 - r));
}

i32 xor_3_blocks16(u8 out[16], const u8 a[16], const u8 b[16], const u8 c[16])
{
    // Always returns 1; the three inputs may alias out since each byte is read before it is
    // written.
    for (int i = 0; i < 16; ++i) out[i] = static_cast<u8>(a[i] ^ b[i] ^ c[i]);
    return 1;
}
