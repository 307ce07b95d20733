// Packed time lists: up to eight 64-bit times stored as one base value and narrow distances below it.
#pragma once
#include "base/types.h"

#include <vector>

namespace nv {

// Layout (little-endian): a header byte (bits 0-2 count - 1, bits 3-5 index of the base value,
// bit 6 distances in milliseconds), a base word (bits 0-59 the base, bits 60-62 width - 1), then
// one distance of `width` bytes (1, 2, 4, 6 or 8) per value other than the base, in value order.
// A value is base - distance, or base - distance * 10000 with the millisecond bit.

// Appends the packed list; the bytes appended, or 0 with nothing appended for an empty list,
// more than eight values, or a largest value of 2^60 or more (the base word cannot hold it).
u16 pack_times(const std::vector<u64>& values, std::vector<u8>& out, bool milliseconds);
// Reads one packed list into out (emptied first); the bytes it takes, or 0 with out empty when
// the buffer is null or shorter than the list, or the header names no base value.
u32 unpack_times(const u8* buffer, u32 length, std::vector<u64>& out);

// Appends the last n bytes (n outside 1..4 counts as 4) of a 4-byte group, in their order; 1.
i32 append_trailing_bytes(const u8 group[4], std::vector<u8>& out, u32 n);
// The same over bytes 4 to 7 of an 8-byte group; 1.
i32 append_trailing_bytes_hi(const u8 group[8], std::vector<u8>& out, u32 n);

}  // namespace nv
