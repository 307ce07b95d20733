// Packed time lists: packing to a base value with common-width distances, and reading them back.
#include "nv/nv_time_pack.h"

#include "base/le_reader.h"

namespace nv {

namespace {

// The base must fit 60 bits because bits 60..62 of the stored word carry width − 1.
const u64 BASE_LIMIT = 1ULL << 60;

// Returns the smallest of 1, 2, 4, 6 or 8 bytes that holds the distance: 300 needs 2 and 70000
// needs 4.
u32 width_for(u64 distance)
{
    if (distance >= (1ULL << 48)) return 8;
    if (distance >= (1ULL << 32)) return 6;
    if (distance >= (1ULL << 16)) return 4;
    if (distance >= 256) return 2;
    return 1;
}

}  // namespace

// The base is the largest value (the first one on ties), so no distance is negative. At most 8
// values fit because the header holds count − 1 in 3 bits. Output is appended and out is not
// cleared.
u16 pack_times(const std::vector<u64>& values, std::vector<u8>& out, bool milliseconds)
{
    const size_t count = values.size();
    if (count == 0 || count > 8) return 0;
    size_t base_index = 0;
    for (size_t i = 1; i < count; ++i)
        if (values[i] > values[base_index]) base_index = i;
    const u64 base = values[base_index];
    if (base >= BASE_LIMIT) return 0;

    std::vector<u64> distances;
    distances.reserve(count - 1);
    u32 width = 1;
    for (size_t i = 0; i < count; ++i) {
        if (i == base_index) continue;
        // Exact integer division: the distance in milliseconds never rounds up past the true one.
        const u64 d = milliseconds ? (base - values[i]) / 10000 : base - values[i];
        distances.push_back(d);
        const u32 w = width_for(d);
        if (w > width) width = w;
    }

    // Bits 0..2 hold count − 1, bits 3..5 the base index and bit 6 the millisecond flag; 3 values
    // with base 1 in ms mode give 0x4A.
    const u8 header = static_cast<u8>((count - 1) | (base_index << 3) | (milliseconds ? 0x40 : 0));
    const u64 word = base | (static_cast<u64>(width - 1) << 60);
    out.push_back(header);
    for (u32 b = 0; b < 8; ++b) out.push_back(static_cast<u8>(word >> (8 * b)));
    for (u64 d : distances)
        for (u32 b = 0; b < width; ++b) out.push_back(static_cast<u8>(d >> (8 * b)));
    // 9 bytes plus one width per distance: 3 values of width 2 give 13.
    return static_cast<u16>(9 + (count - 1) * width);
}

u32 unpack_times(const u8* buffer, u32 length, std::vector<u64>& out)
{
    out.clear();
    if (!buffer || length < 9) return 0;
    const bin::le_reader r(buffer, length);
    const u8 header = buffer[0];
    // Bytes 1..8 are read little-endian, matching how pack_times wrote them.
    const u64 word = r.u64_or(1);
    const u32 count = (header & 7u) + 1;
    const u32 base_index = (header >> 3) & 7u;
    const u32 width = static_cast<u32>((word >> 60) & 7u) + 1;
    const u64 base = word & (BASE_LIMIT - 1);
    // Any header of 64 or more counts as millisecond mode.
    const bool milliseconds = header >= 64;
    const u64 needed = 9 + static_cast<u64>(count - 1) * width;
    if (base_index >= count || needed > length) return 0;

    u64 at = 9;
    for (u32 i = 0; i < count; ++i) {
        if (i == base_index) {
            out.push_back(base);
            continue;
        }
        u64 d = 0;
        bool known = true;
        switch (width) {
        case 1: d = r.u8_or(at); break;
        case 2: d = r.u16_or(at); break;
        case 4: d = r.u32_or(at); break;
        case 6: d = r.u32_or(at) | (static_cast<u64>(r.u16_or(at + 4)) << 32); break;
        case 8: d = r.u64_or(at); break;
        default: known = false; break;
        }
        at += width;
        // Widths 3, 5 and 7 and distances reaching below zero describe no value: the entry is passed over.
        if (!known || (milliseconds && d > base / 10000) || d > base) continue;
        // Millisecond distances were truncated, so values move toward the base: base 50000 and
        // value 35001 store 1 and come back as 40000.
        out.push_back(base - (milliseconds ? d * 10000 : d));
    }
    // Returns the offset just past the last distance, which equals needed.
    return static_cast<u32>(at);
}

// Appends the last n bytes of the group, with a bad n meaning all four. Returns 1 in every case,
// including a null group.
i32 append_trailing_bytes(const u8 group[4], std::vector<u8>& out, u32 n)
{
    if (!group) return 1;
    if (n < 1 || n > 4) n = 4;
    out.insert(out.end(), group + (4 - n), group + 4);
    return 1;
}

// Works on bytes 4..7 of the eight-byte group.
i32 append_trailing_bytes_hi(const u8 group[8], std::vector<u8>& out, u32 n)
{
    return append_trailing_bytes(group ? group + 4 : nullptr, out, n);
}

}  // namespace nv
