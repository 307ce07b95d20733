// Scans of a buffer at chosen positions only: aligned groups, fixed strides, 4-byte steps and non-zero blocks.
#include "nv/nv_value_scan.h"

#include <cstring>

namespace {

// A rounding mask only clears low bits when align is a power of two; any other align could make a
// position go back and the scan never end.
bool usable_align(u32 align) { return align != 0 && (align & (align - 1)) == 0; }

// Returns the next position after p: the next byte while still inside the current group, otherwise
// the next multiple of align. With group 4 and align 16 the positions run 0, 1, 2, 3, 16, 17, 18,
// 19, 32. With group 0 the modulo test is skipped and they run 0, 16, 32.
u64 next_grouped(u64 p, u32 group, u32 align)
{
    const u64 n = p + 1;
    if (group != 0 && n % group != 0) return n;
    // Rounds n up to a multiple of align. This is only correct for a power of two, which the
    // callers check through usable_align before scanning.
    return (n + align - 1) & ~static_cast<u64>(align - 1);
}

template <typename T>
T value_at_byte(const void* buf, u64 offset)
{
    T v;
    // memcpy reads a T from any byte offset, so the buffer need not be aligned for T.
    std::memcpy(&v, static_cast<const u8*>(buf) + offset, sizeof(T));
    return v;
}

// Visits the stride positions of a buffer of T; visit(offset, element) returns true to stop.
template <typename T, typename Visit>
void for_each_strided(const void* buf, u32 len, u32 stride, Visit visit)
{
    // The stride becomes whole elements. A u32 scan with stride 10 has step 2 and visits bytes 0,
    // 8, 16. Callers ensure stride >= sizeof(T), so step is at least 1 and the loop advances.
    const u64 step = stride / sizeof(T);
    // Only whole elements are visited. Trailing bytes shorter than T are ignored.
    const u64 count = len / sizeof(T);
    for (u64 i = 0; i < count; i += step)
        if (visit(i * sizeof(T), value_at_byte<T>(buf, i * sizeof(T)))) return;
}

template <typename T>
bool find_strided(std::vector<u64>& out, const void* buf, u32 len, T value, u32 stride, bool first_only)
{
    // out is not cleared here, so entries already in it also make the result true.
    if (!buf || len < sizeof(T) || stride < sizeof(T)) return false;
    for_each_strided<T>(buf, len, stride, [&](u64 offset, T v) {
        if (v != value) return false;
        out.push_back(offset);
        // Returning first_only after a match stops the scan at the first hit. Returning false
        // keeps it going.
        return first_only;
    });
    return !out.empty();
}

template <typename T>
bool find_values_strided(std::vector<std::vector<u64>>& out, const void* buf, u32 len, const std::vector<T>& values,
                         u32 stride, bool first_only)
{
    out.clear();
    if (!buf || len < sizeof(T) || stride < sizeof(T)) return false;
    // There is one list per value, index for index with values, even when nothing matches.
    out.resize(values.size());
    bool found = false;
    for_each_strided<T>(buf, len, stride, [&](u64 offset, T v) {
        bool here = false;
        for (size_t k = 0; k < values.size(); ++k) {
            if (values[k] != v) continue;
            out[k].push_back(offset);
            here = found = true;
            // With first_only, the offset is filed only under the first equal value in vector
            // order, and the whole scan then stops.
            if (first_only) break;
        }
        return here && first_only;
    });
    return found;
}

}  // namespace

bool find_pattern_grouped(std::vector<u64>& out, const u8* buf, i32 len, const u8* pat, u32 m, u32 group, u32 align,
                          bool first_only)
{
    // len is signed, so it is checked positive before the unsigned comparison with m.
    if (!buf || !pat || len <= 0 || m == 0 || !usable_align(align) || static_cast<u32>(len) < m) return false;
    // last is the highest start that still leaves m bytes. With len 10 and m 4 it is 6.
    const u64 last = static_cast<u64>(len) - m;
    for (u64 p = 0; p <= last; p = next_grouped(p, group, align)) {
        if (std::memcmp(buf + p, pat, m) != 0) continue;
        out.push_back(p);
        if (first_only) break;
    }
    return !out.empty();
}

bool find_any_pattern_grouped(std::vector<u64>& offsets, std::vector<i32>& indices, const u8* buf, i32 len,
                              const std::vector<std::vector<u8>>& patterns, u32 group, u32 align, bool first_only)
{
    offsets.clear();
    indices.clear();
    // Unlike the single-pattern scan, both outputs are cleared first. They grow in step, one entry
    // per matching position.
    if (!buf || len <= 0 || patterns.empty() || !usable_align(align)) return false;
    const u64 n = static_cast<u64>(len);
    for (u64 p = 0; p < n; p = next_grouped(p, group, align)) {
        for (size_t k = 0; k < patterns.size(); ++k) {
            const std::vector<u8>& pat = patterns[k];
            // A pattern longer than the bytes left is skipped. An empty pattern matches at every
            // position it is reached at.
            if (n - p < pat.size() || (!pat.empty() && std::memcmp(buf + p, pat.data(), pat.size()) != 0)) continue;
            offsets.push_back(p);
            indices.push_back(static_cast<i32>(k));
            // Only the first matching pattern at a position is recorded, so earlier patterns take
            // precedence.
            break;
        }
        if (first_only && !indices.empty()) break;
    }
    return !indices.empty();
}

bool find_u16_strided(std::vector<u64>& out, const u16* buf, u32 len, u16 value, u32 stride)
{
    // This variant has no first_only flag and always collects every match.
    return find_strided<u16>(out, buf, len, value, stride, false);
}

bool find_u32_strided(std::vector<u64>& out, const u32* buf, u32 len, u32 value, u32 stride, bool first_only)
{
    return find_strided<u32>(out, buf, len, value, stride, first_only);
}

bool find_u64_strided(std::vector<u64>& out, const u64* buf, u32 len, u64 value, u32 stride, bool first_only)
{
    return find_strided<u64>(out, buf, len, value, stride, first_only);
}

bool find_u64_step4(std::vector<u64>& out, const u8* buf, u32 len, u64 value, bool first_only)
{
    if (!buf || len < 4) return false;
    // Steps are 4 bytes but each read needs 8. A buffer of 4 to 7 bytes passes the check and
    // yields no position.
    for (u64 p = 0; p + 8 <= len; p += 4) {
        u64 v = 0;
        // Assembles the value little-endian from single bytes whatever the host order. Bytes 01 00
        // 00 00 00 00 00 00 give 1.
        for (int k = 7; k >= 0; --k) v = (v << 8) | buf[p + k];
        if (v != value) continue;
        out.push_back(p);
        if (first_only) break;
    }
    return !out.empty();
}

bool find_u32_values_strided(std::vector<std::vector<u64>>& out, const u32* buf, u32 len,
                             const std::vector<u32>& values, u32 stride, bool first_only)
{
    return find_values_strided<u32>(out, buf, len, values, stride, first_only);
}

bool find_u64_values_strided(std::vector<std::vector<u64>>& out, const u64* buf, u32 len,
                             const std::vector<u64>& values, u32 stride, bool first_only)
{
    return find_values_strided<u64>(out, buf, len, values, stride, first_only);
}

bool find_nonzero_blocks(std::vector<u64>& out, const u64* buf, u32 len, u32 block, bool first_only, u64 base)
{
    out.clear();
    // Blocks below 512 bytes are raised to 512 before the length check, so a len under 512 always
    // fails.
    if (block < 512) block = 512;
    if (!buf || len == 0 || block > len) return false;
    // Each block is read as block/8 words. A 1000-byte block gives 125 words, and start advances
    // by 1000.
    const u64 words = block / 8;
    for (u64 start = 0; start + block <= len; start += block) {
        for (u64 w = 0; w < words; ++w) {
            if (value_at_byte<u64>(buf, start + 8 * w) == 0) continue;
            // Offsets are bytes from buf plus base. With base 4096, a non-zero word at byte 520 is
            // reported as 4616.
            out.push_back(base + start + 8 * w);
            break;
        }
        // first_only ends the scan after the first block, whether or not that block held a
        // non-zero word.
        if (first_only) break;
    }
    // Returns true once the inputs pass the checks, even when out stayed empty.
    return true;
}
