// Byte vectors, length-prefixed string writers, base-128 variable-length integers and GUID values.
#include "nv/nv_bytes.h"

#include <algorithm>
#include <cstring>
#include <new>

// Copies n bytes from data; the caller must make that many bytes readable.
std::vector<u8> to_byte_vector(const void* data, i64 n)
{
    if (!data || n <= 0) return std::vector<u8>();
    const u8* p = static_cast<const u8*>(data);
    return std::vector<u8>(p, p + n);
}

std::vector<u8> copy_byte_vector(const std::vector<u8>& v) { return v; }

std::vector<u8> zero_byte_vector(u32 n) { return std::vector<u8>(n, 0); }

void assign_bytes(std::vector<u8>& v, const u8* data, i32 n)
{
    v.clear();
    if (!data || n <= 0) return;
    try {
        v.assign(data, data + n);
    } catch (const std::bad_alloc&) {
        // Swapping with an empty vector releases any capacity left from before, so v holds nothing
        // after a failure.
        std::vector<u8>().swap(v);
    }
}

void assign_bytes32(std::vector<u8>& v, const u8* data) { assign_bytes(v, data, 32); }
void assign_bytes20(std::vector<u8>& v, const u8* data) { assign_bytes(v, data, 20); }
void assign_bytes16(std::vector<u8>& v, const u8* data) { assign_bytes(v, data, 16); }

void zero_bytes(std::vector<u8>& v, i32 n)
{
    v.clear();
    if (n <= 0) return;
    try {
        v.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        std::vector<u8>().swap(v);
    }
}

void zero_bytes32(std::vector<u8>& v) { zero_bytes(v, 32); }
void zero_bytes20(std::vector<u8>& v) { zero_bytes(v, 20); }
void zero_bytes16(std::vector<u8>& v) { zero_bytes(v, 16); }

std::vector<u8>& string_to_byte_vector(std::vector<u8>& v, const std::string& s)
{
    v.assign(s.begin(), s.end());
    return v;
}

bool byte_vectors_equal(const std::vector<u8>& a, const std::vector<u8>& b) { return a == b; }

// Returns how many copies of the byte were removed; a c of 0x141 removes 0x41.
i32 remove_byte_count(std::vector<u8>& v, i32 c)
{
    const size_t before = v.size();
    remove_byte(v, static_cast<u8>(c));
    return static_cast<i32>(before - v.size());
}

void remove_byte(std::vector<u8>& v, u8 c) { v.erase(std::remove(v.begin(), v.end(), c), v.end()); }

// Always returns true. An empty or all-zero vector ends empty.
bool trim_trailing_zero_bytes(std::vector<u8>& v)
{
    while (!v.empty() && v.back() == 0) v.pop_back();
    return true;
}

namespace {

// Example: 300 (0x12C) becomes 0x81 0x2C, while 127 is the single byte 0x7F.
void put_prefix(std::vector<u8>& v, size_t n)
{
    if (n < 0x80) {
        v.push_back(static_cast<u8>(n));
    } else {
        v.push_back(static_cast<u8>((n >> 8) | 0x80));
        v.push_back(static_cast<u8>(n & 0xFF));
    }
}

}  // namespace

bool append_prefixed_string(std::vector<u8>& v, const std::string& s, bool append)
{
    if (!append) v.clear();
    // v has already been emptied when the string is refused here.
    if (s.size() > prefixed_length_max) return false;
    put_prefix(v, s.size());
    v.insert(v.end(), s.begin(), s.end());
    return true;
}

bool append_prefixed_string_list(std::vector<u8>& v, const std::vector<std::string>& list, bool append)
{
    if (!append) v.clear();
    // Every length is checked before the count goes out, so a refused list leaves no count that its
    // items would not match.
    if (list.size() > prefixed_length_max) return false;
    for (const std::string& s : list)
        if (s.size() > prefixed_length_max) return false;
    put_prefix(v, list.size());
    // Each item was checked above, so none of these calls can fail.
    for (const std::string& s : list) append_prefixed_string(v, s, true);
    return true;
}

namespace {

// Collects the value groups of the number at data and joins them in the given order.
bool decode_varint(u64* out, const u8* data, i32 len, bool big_endian)
{
    if (!out) return false;
    *out = 0;
    if (!data || len <= 0) return false;
    u64 value = 0;
    // Little-endian puts the first byte's 7 bits lowest: 96 01 gives 0x16 | 1 << 7 = 150.
    // Big-endian shifts earlier groups up: 96 01 gives 0x16 << 7 | 1 = 2817.
    for (i32 i = 0; i < len && i < 9; ++i) {
        const u8 b = data[i];
        const u8 group = i == 8 ? b : static_cast<u8>(b & 0x7F);
        if (big_endian) value = (value << (i == 8 ? 8 : 7)) | group;
        else value |= static_cast<u64>(group) << (7 * i);
        // A clear bit 7 ends the number before the ninth byte. The loop also stops at len, and the
        // result is still true with whatever was read.
        if (i < 8 && !(b & 0x80)) break;
    }
    *out = value;
    return true;
}

}  // namespace

bool decode_varint_be(u64* out, const u8* data, i32 len) { return decode_varint(out, data, len, true); }

bool decode_varint_le(u64* out, const u8* data, i32 len) { return decode_varint(out, data, len, false); }

void copy_guid(GUID* dst, const GUID* src)
{
    if (!dst) return;
    // A null destination does nothing.
    if (src) std::memcpy(dst, src, sizeof(GUID));
    else std::memset(dst, 0, sizeof(GUID));
}

void guid_assign(GUID* dst, const GUID* src) { copy_guid(dst, src); }

void guid_clear(GUID* g)
{
    if (g) std::memset(g, 0, sizeof(GUID));
}

void guid_zero(GUID* g) { guid_clear(g); }

bool guid_equal(const GUID* a, const GUID* b)
{
    if (!a || !b) return a == b;
    return std::memcmp(a, b, sizeof(GUID)) == 0;
}

bool guid_not_equal(const GUID* a, const GUID* b) { return !guid_equal(a, b); }
