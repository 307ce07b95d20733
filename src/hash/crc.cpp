// CRC-32 and CRC-64 tables, checksums, the chained CRC-32 context and CRC-32 combination.
#include "hash/crc.h"

#include <cstdio>
#include <ios>
#include <new>

namespace {

// If resize throws, the vector keeps its earlier contents and callers see that its size is not
// 256. Each entry shifts its index right eight times, xoring the polynomial whenever the low bit
// falls out.
template <typename T>
void fill_reflected(std::vector<T>& table, T poly)
{
    try {
        table.resize(256);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (u32 i = 0; i < 256; ++i) {
        T r = i;
        for (int b = 0; b < 8; ++b) r = (r & 1) ? (r >> 1) ^ poly : r >> 1;
        table[i] = r;
    }
}

// No inversion happens here; callers choose the starting register and any final complement.
template <typename T>
T run_reflected(T reg, const u8* data, u64 len, const T* table)
{
    for (u64 i = 0; i < len; ++i) reg = (reg >> 8) ^ table[(reg ^ data[i]) & 0xFF];
    return reg;
}

// One process-wide table per static-table function, built on first use.
const u32* crc32_static_table()
{
    static std::vector<u32> table;
    static bool built = false;
    // A failed build leaves built false, so the next call tries again.
    if (!built) {
        build_crc32_table(table, 0xEDB88320u);
        built = table.size() == 256;
    }
    return built ? table.data() : nullptr;
}

// Which gives each CRC-64 polynomial its own static table; poly matters only on the build that
// succeeds.
template <int Which>
const u64* crc64_static_table(u64 poly)
{
    static std::vector<u64> table;
    static bool built = false;
    if (!built) {
        build_crc64_table(table, poly);
        built = table.size() == 256;
    }
    return built ? table.data() : nullptr;
}

const u64 k_poly_appid = 0x92C64265D32139A4ull;
// The bit-reversed form of the ECMA-182 polynomial for the right-shifting tables; the next line
// holds the left-shifting form.
const u64 k_poly_ecma_reflected = 0xC96C5795D7870F42ull;
const u64 k_poly_ecma = 0x42F0E1EBA9EA3693ull;

}  // namespace

void build_crc32_table(std::vector<u32>& table, u32 poly)
{
    // Any table already of 256 entries is kept as it is, whatever polynomial built it.
    if (table.size() == 256) return;
    fill_reflected<u32>(table, poly);
}

void build_crc64_table(std::vector<u64>& table, u64 poly)
{
    if (table.size() == 256) return;
    fill_reflected<u64>(table, poly);
}

void build_crc64_table_msb(std::vector<u64>& table, u64 poly)
{
    // In an MSB-first table, entry 1 reaches the top bit after seven shifts and the eighth yields
    // exactly poly, so table[1] == poly shows the table was built for this polynomial.
    if (table.size() == 256 && table[1] == poly) return;
    try {
        table.resize(256);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (u64 i = 0; i < 256; ++i) {
        u64 r = i << 56;
        for (int b = 0; b < 8; ++b) r = (r & 0x8000000000000000ull) ? (r << 1) ^ poly : r << 1;
        table[i] = r;
    }
}

void crc32_reset(u32* reg) { *reg = 0xFFFFFFFFu; }
u32 crc32_finish(u32* reg)
{
    *reg = ~*reg;
    return *reg;
}
void crc64_reset(u64* reg, bool zero) { *reg = zero ? 0 : ~0ull; }

// The register is returned without the final complement, so the result is the complement of the
// standard CRC-32: "123456789" gives 0x340BC6D9 rather than 0xCBF43926. Null, empty or table
// failure gives 0; a negative length gives 0xFFFFFFFF.
u32 crc32_raw(const u8* data, i32 len)
{
    if (!data || len == 0) return 0;
    const u32* table = crc32_static_table();
    if (!table) return 0;
    if (len < 0) return 0xFFFFFFFFu;
    return run_reflected<u32>(0xFFFFFFFFu, data, static_cast<u64>(len), table);
}

// The same shape with the reflected ECMA polynomial and no final complement.
u64 crc64_raw(const u8* data, i32 len)
{
    if (!data || len == 0) return 0;
    const u64* table = crc64_static_table<0>(k_poly_ecma_reflected);
    if (!table) return 0;
    if (len < 0) return ~0ull;
    return run_reflected<u64>(~0ull, data, static_cast<u64>(len), table);
}

u64 crc64_appid(const u8* data, i32 len)
{
    if (!data || len == 0) return 0;
    const u64* table = crc64_static_table<1>(k_poly_appid);
    if (!table) return 0;
    if (len < 0) return ~0ull;
    return run_reflected<u64>(~0ull, data, static_cast<u64>(len), table);
}

// Vectors past 2 GiB would not fit the signed length; they are refused rather than cut short.
u32 crc32_raw_vec(const std::vector<u8>& data)
{
    if (data.empty() || data.size() > 0x7FFFFFFF) return 0;
    return crc32_raw(data.data(), static_cast<i32>(data.size()));
}
u64 crc64_raw_vec(const std::vector<u8>& data)
{
    if (data.empty() || data.size() > 0x7FFFFFFF) return 0;
    return crc64_raw(data.data(), static_cast<i32>(data.size()));
}
u64 crc64_appid_vec(const std::vector<u8>& data)
{
    if (data.empty() || data.size() > 0x7FFFFFFF) return 0;
    return crc64_appid(data.data(), static_cast<i32>(data.size()));
}

bool crc32_raw_out(const u8* data, u32 len, u32* out)
{
    if (!out) return false;
    // A length of 2 GiB or more cannot be passed on without going negative; such input is refused.
    *out = len > 0x7FFFFFFF ? 0 : crc32_raw(data, static_cast<i32>(len));
    // False also when the checksum itself is 0, which cannot be told apart from refused input.
    return *out != 0;
}

// Each call presets the register to 0xFFFFFFFF, so calls do not chain; empty or null input returns
// the register untouched. The table is built here when it is not already 256 entries long.
u32 crc32_raw_table(u32* reg, const u8* data, i32 len, std::vector<u32>& table)
{
    if (!data || len == 0) return *reg;
    if (table.size() != 256) build_crc32_table(table, 0xEDB88320u);
    *reg = 0xFFFFFFFFu;
    if (len < 0 || table.size() != 256) return 0xFFFFFFFFu;
    for (i32 i = 0; i < len; ++i) *reg = (*reg >> 8) ^ table[(*reg ^ data[i]) & 0xFF];
    return *reg;
}

u64 crc64_ecma_raw_table(u64* reg, const u8* data, i32 len, std::vector<u64>& table)
{
    if (!data || len == 0) return *reg;
    if (table.size() != 256) build_crc64_table(table, k_poly_ecma_reflected);
    *reg = ~0ull;
    if (len < 0 || table.size() != 256) return ~0ull;
    for (i32 i = 0; i < len; ++i) *reg = (*reg >> 8) ^ table[(*reg ^ data[i]) & 0xFF];
    return *reg;
}

u32 crc32_raw_table_str(u32* reg, const std::string& text, std::vector<u32>& table)
{
    // Empty input returns the register without touching it or the table.
    if (text.empty() || text.size() > 0x7FFFFFFF) return *reg;
    return crc32_raw_table(reg, reinterpret_cast<const u8*>(text.data()), static_cast<i32>(text.size()), table);
}
u32 crc32_raw_table_vec(u32* reg, const std::vector<u8>& bytes, std::vector<u32>& table)
{
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return *reg;
    return crc32_raw_table(reg, bytes.data(), static_cast<i32>(bytes.size()), table);
}
u64 crc64_ecma_raw_table_str(u64* reg, const std::string& text, std::vector<u64>& table)
{
    if (text.empty() || text.size() > 0x7FFFFFFF) return *reg;
    return crc64_ecma_raw_table(reg, reinterpret_cast<const u8*>(text.data()), static_cast<i32>(text.size()),
                                table);
}
u64 crc64_ecma_raw_table_vec(u64* reg, const std::vector<u8>& bytes, std::vector<u64>& table)
{
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return *reg;
    return crc64_ecma_raw_table(reg, bytes.data(), static_cast<i32>(bytes.size()), table);
}

// MSB-first with a zero preset and no final complement; the register is cleared even for empty
// input.
u64 crc64_ecma182(u64* reg, const u8* data, u32 len, std::vector<u64>& table)
{
    *reg = 0;
    if (!data || len == 0) return 0;
    build_crc64_table_msb(table, k_poly_ecma);
    if (table.size() != 256) return 0;
    for (u32 i = 0; i < len; ++i) *reg = (*reg << 8) ^ table[((*reg >> 56) ^ data[i]) & 0xFF];
    return *reg;
}

u64 crc64_ecma182_vec(u64* reg, const std::vector<u8>& bytes, std::vector<u64>& table)
{
    // Sizes above 32 bits cannot be passed on, so they are refused and the register cleared.
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) {
        *reg = 0;
        return 0;
    }
    return crc64_ecma182(reg, bytes.data(), static_cast<u32>(bytes.size()), table);
}

namespace {

template <typename T>
void dump_table(std::ostream& os, const std::vector<T>& table, int width)
{
    if (table.size() != 256) return;
    // The hex flag and '0' fill stay set on the stream after the call.
    os << std::hex << std::right;
    os.fill('0');
    for (size_t i = 0; i < table.size(); ++i) {
        os << "0x";
        os.width(width);
        os << static_cast<u64>(table[i]) << ' ';
        // Five entries per line.
        if ((i + 1) % 5 == 0) os << '\n';
    }
    os << '\n';
}

}  // namespace

void dump_crc32_table(std::ostream& os, const std::vector<u32>& table) { dump_table(os, table, 8); }
void dump_crc64_table(std::ostream& os, const std::vector<u64>& table) { dump_table(os, table, 16); }

// ---- chained CRC-32 context ----

i32 crc32_init(authlib::CRC32_CTX* ctx)
{
    // The table is cleared and rebuilt and table_ptr set to its data; the running crc is not
    // touched.
    if (!ctx) return 0;
    ctx->table.clear();
    build_crc32_table(ctx->table, 0xEDB88320u);
    if (ctx->table.size() != 256) return 0;
    ctx->table_ptr = ctx->table.data();
    return 1;
}

i32 crc32_update(authlib::CRC32_CTX* ctx, const u8* data, i32 len)
{
    if (!ctx) return 0;
    // Without a table from crc32_init there is nothing to run; refused instead of reading through null.
    if (!ctx->table_ptr) return 0;
    // The crc is stored complemented, so it is un-complemented on entry and complemented again on
    // exit; a stored crc of 0 starts the register at 0xFFFFFFFF, and successive updates chain.
    u32 crc = ~ctx->crc;
    // Null data or a non-positive length leaves the crc unchanged but still returns 1.
    if (data && len > 0) crc = run_reflected<u32>(crc, data, static_cast<u64>(len), ctx->table_ptr);
    ctx->crc = ~crc;
    return 1;
}

u32 crc32_final(authlib::CRC32_CTX* ctx)
{
    if (!ctx) return 0;
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", ctx->crc);
    ctx->text = text;
    return ctx->crc;
}

u32 crc32_buffer(const u8* data, u32 len)
{
    authlib::CRC32_CTX ctx;
    if (!crc32_init(&ctx)) return 0;
    if (data && len) {
        // Fed in pieces that fit the signed length of the update.
        u64 left = len;
        while (left) {
            // Pieces of 1 GiB: a length of 0xC0000000 is fed as three updates.
            const u32 n = static_cast<u32>(left > 0x40000000 ? 0x40000000 : left);
            crc32_update(&ctx, data, static_cast<i32>(n));
            data += n;
            left -= n;
        }
    }
    return crc32_final(&ctx);
}

// ---- combination ----

u32 gf2_apply_matrix(const u32 mat[32], u32 vec)
{
    u32 sum = 0;
    for (int i = 0; vec; ++i, vec >>= 1)
        if (vec & 1) sum ^= mat[i];
    return sum;
}

// out must be a different array from mat, since every row of mat is read while out is filled.
void gf2_square_matrix(u32 out[32], const u32 mat[32])
{
    for (int n = 0; n < 32; ++n) out[n] = gf2_apply_matrix(mat, mat[n]);
}

// Gives the CRC-32 of two parts joined from their own CRCs. odd starts as the operator for one
// zero bit; the two squarings make it four bits, and each loop pass squares again, so the first
// applied operator covers one byte.
u32 crc32_combine(u32 crc1, u32 crc2, i64 len2)
{
    if (len2 < 1) return crc1;
    u32 even[32], odd[32];
    odd[0] = 0xEDB88320u;
    for (int n = 1; n < 32; ++n) odd[n] = 1u << (n - 1);
    gf2_square_matrix(even, odd);
    gf2_square_matrix(odd, even);
    u64 len = static_cast<u64>(len2);
    do {
        gf2_square_matrix(even, odd);
        // Each set bit of len2 applies the operator for that power of two in bytes: len2 = 3
        // applies the one-byte then the two-byte operator.
        if (len & 1) crc1 = gf2_apply_matrix(even, crc1);
        len >>= 1;
        if (len == 0) break;
        gf2_square_matrix(odd, even);
        if (len & 1) crc1 = gf2_apply_matrix(odd, crc1);
        len >>= 1;
    } while (len != 0);
    // crc1, now shifted past len2 zero bytes, combined with crc2 gives the joined checksum.
    return crc1 ^ crc2;
}
