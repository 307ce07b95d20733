// Scans of a buffer at chosen positions only: aligned groups, fixed strides, 4-byte steps and non-zero blocks.
#pragma once
#include "base/types.h"

#include <vector>

// Grouped positions: the first `group` bytes of every `align`-sized block (group 0: the block starts only).
// align must be a power of two. Offsets are appended to out; true when out is not empty.
bool find_pattern_grouped(std::vector<u64>& out, const u8* buf, i32 len, const u8* pat, u32 m, u32 group, u32 align,
                          bool first_only);
// The first pattern, in vector order, that fits and matches at each grouped position, with its index.
bool find_any_pattern_grouped(std::vector<u64>& offsets, std::vector<i32>& indices, const u8* buf, i32 len,
                              const std::vector<std::vector<u8>>& patterns, u32 group, u32 align, bool first_only);

// Elements at a stride in bytes (rounded down to whole elements); len is the buffer's length in bytes.
// The buffers may lie at any alignment. Offsets are appended; true when out holds any.
bool find_u16_strided(std::vector<u64>& out, const u16* buf, u32 len, u16 value, u32 stride);
bool find_u32_strided(std::vector<u64>& out, const u32* buf, u32 len, u32 value, u32 stride, bool first_only);
bool find_u64_strided(std::vector<u64>& out, const u64* buf, u32 len, u64 value, u32 stride, bool first_only);
// The little-endian 64-bit value at every offset that is a multiple of 4.
bool find_u64_step4(std::vector<u64>& out, const u8* buf, u32 len, u64 value, bool first_only);
// One offset list per value; an element equal to several values is listed under each (first_only: the first).
bool find_u32_values_strided(std::vector<std::vector<u64>>& out, const u32* buf, u32 len,
                             const std::vector<u32>& values, u32 stride, bool first_only);
bool find_u64_values_strided(std::vector<std::vector<u64>>& out, const u64* buf, u32 len,
                             const std::vector<u64>& values, u32 stride, bool first_only);
// The first non-zero 8-byte word of every whole block (512 bytes at least), as base + its offset.
bool find_nonzero_blocks(std::vector<u64>& out, const u64* buf, u32 len, u32 block, bool first_only, u64 base);
