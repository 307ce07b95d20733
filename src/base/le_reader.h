// The one checked way to look at file bytes: bounded little-endian reads over a byte range.
#pragma once
#include "base/types.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace bin {

// True when [offset, offset + size) lies inside a range of `total` bytes.
// Done in 64 bits and written so that offset + size can never wrap.
inline bool range_ok(u64 total, u64 offset, u64 size)
{
    return offset <= total && size <= total - offset;
}

// A read-only view of bytes that the caller keeps alive. Every accessor checks
// the whole range first and copies with memcpy, so there are no unaligned loads
// and no reads past the end; a failed read returns false and leaves `out` alone.
class le_reader {
public:
    le_reader() = default;
    le_reader(const void* data, u64 size) : base_(static_cast<const u8*>(data)), size_(data ? size : 0) {}
    explicit le_reader(const std::vector<u8>& v) : base_(v.data()), size_(v.size()) {}

    const u8* data() const { return base_; }
    u64 size() const { return size_; }
    bool has(u64 offset, u64 count) const { return range_ok(size_, offset, count); }

    // A sub-view of [offset, offset + count); an empty view when out of range.
    le_reader sub(u64 offset, u64 count) const
    {
        return has(offset, count) ? le_reader(base_ + offset, count) : le_reader();
    }
    // The view from offset to the end; empty when offset is past the end.
    le_reader from(u64 offset) const { return offset <= size_ ? le_reader(base_ + offset, size_ - offset) : le_reader(); }

    // Pointer to [offset, offset + count) or null when out of range.
    const u8* ptr(u64 offset, u64 count) const { return has(offset, count) ? base_ + offset : nullptr; }

    bool u8_at(u64 offset, u8& out) const { return get_le(offset, out); }
    bool u16_at(u64 offset, u16& out) const { return get_le(offset, out); }
    bool u32_at(u64 offset, u32& out) const { return get_le(offset, out); }
    bool u64_at(u64 offset, u64& out) const { return get_le(offset, out); }

    // Unchecked-looking convenience reads that return `fallback` when out of range.
    u8 u8_or(u64 offset, u8 fallback = 0) const { u8 v = fallback; get_le(offset, v); return v; }
    u16 u16_or(u64 offset, u16 fallback = 0) const { u16 v = fallback; get_le(offset, v); return v; }
    u32 u32_or(u64 offset, u32 fallback = 0) const { u32 v = fallback; get_le(offset, v); return v; }
    u64 u64_or(u64 offset, u64 fallback = 0) const { u64 v = fallback; get_le(offset, v); return v; }

    bool bytes_at(u64 offset, void* out, u64 count) const
    {
        if (!has(offset, count)) return false;
        if (count) std::memcpy(out, base_ + offset, static_cast<size_t>(count));
        return true;
    }

    // Copies a trivially copyable on-disk structure whose fields are little-endian
    // (this code base only runs on little-endian hosts; see the static_assert below).
    template <typename T>
    bool object_at(u64 offset, T& out) const
    {
        static_assert(std::is_trivially_copyable<T>::value, "on-disk structures must be plain");
        return bytes_at(offset, &out, sizeof(T));
    }

    // Bytes up to (not including) the first NUL, at most `max` bytes, never past the end.
    std::string cstring_at(u64 offset, u64 max) const
    {
        std::string s;
        if (offset >= size_) return s;
        u64 n = size_ - offset;
        if (n > max) n = max;
        const u8* p = base_ + offset;
        const void* z = std::memchr(p, 0, static_cast<size_t>(n));
        u64 len = z ? static_cast<u64>(static_cast<const u8*>(z) - p) : n;
        s.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
        return s;
    }

private:
    template <typename T>
    bool get_le(u64 offset, T& out) const
    {
        if (!has(offset, sizeof(T))) return false;
        std::memcpy(&out, base_ + offset, sizeof(T));
        return true;
    }

    const u8* base_ = nullptr;
    u64 size_ = 0;
};

// A count read from a file is plausible only when count * record_size bytes are present.
inline bool count_fits(u64 available, u64 count, u64 record_size)
{
    if (record_size == 0) return true;
    return count <= available / record_size;
}

}  // namespace bin

#if defined(__BYTE_ORDER__) && (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
#error "binsift reads little-endian structures by copying them; port le_reader before building big-endian"
#endif
