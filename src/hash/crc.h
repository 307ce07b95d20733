// CRC-32 and CRC-64 tables, checksums and the chained CRC-32 context.
#pragma once
#include "base/types.h"

#include <ostream>
#include <string>
#include <vector>

// Table builders (reflected unless named _msb). A 256-entry table counts as built.
void build_crc32_table(std::vector<u32>& table, u32 poly);
void build_crc64_table(std::vector<u64>& table, u64 poly);
void build_crc64_table_msb(std::vector<u64>& table, u64 poly);

void crc32_reset(u32* reg);
u32 crc32_finish(u32* reg);
void crc64_reset(u64* reg, bool zero);

// Functions with their own table; none inverts at the end.
u32 crc32_raw(const u8* data, i32 len);
u64 crc64_raw(const u8* data, i32 len);
u64 crc64_appid(const u8* data, i32 len);
u32 crc32_raw_vec(const std::vector<u8>& data);
u64 crc64_raw_vec(const std::vector<u8>& data);
u64 crc64_appid_vec(const std::vector<u8>& data);
bool crc32_raw_out(const u8* data, u32 len, u32* out);

// Functions on a table the caller keeps; each call checks one whole buffer.
u32 crc32_raw_table(u32* reg, const u8* data, i32 len, std::vector<u32>& table);
u64 crc64_ecma_raw_table(u64* reg, const u8* data, i32 len, std::vector<u64>& table);
u32 crc32_raw_table_str(u32* reg, const std::string& text, std::vector<u32>& table);
u32 crc32_raw_table_vec(u32* reg, const std::vector<u8>& bytes, std::vector<u32>& table);
u64 crc64_ecma_raw_table_str(u64* reg, const std::string& text, std::vector<u64>& table);
u64 crc64_ecma_raw_table_vec(u64* reg, const std::vector<u8>& bytes, std::vector<u64>& table);
u64 crc64_ecma182(u64* reg, const u8* data, u32 len, std::vector<u64>& table);
u64 crc64_ecma182_vec(u64* reg, const std::vector<u8>& bytes, std::vector<u64>& table);

void dump_crc32_table(std::ostream& os, const std::vector<u32>& table);
void dump_crc64_table(std::ostream& os, const std::vector<u64>& table);

namespace authlib {

// The standard (zlib) CRC-32, fed in pieces.
class CRC32_CTX {
public:
    CRC32_CTX() = default;

    std::vector<u32> table;
    const u32* table_ptr = nullptr;
    u32 crc = 0;
    std::string text;  // "0x" and eight digits after crc32_final
};

}  // namespace authlib

i32 crc32_init(authlib::CRC32_CTX* ctx);
i32 crc32_update(authlib::CRC32_CTX* ctx, const u8* data, i32 len);
u32 crc32_final(authlib::CRC32_CTX* ctx);
u32 crc32_buffer(const u8* data, u32 len);

// Checksum of A followed by B from the checksums of A and B and the length of B.
u32 crc32_combine(u32 crc1, u32 crc2, i64 len2);
u32 gf2_apply_matrix(const u32 mat[32], u32 vec);
void gf2_square_matrix(u32 out[32], const u32 mat[32]);
