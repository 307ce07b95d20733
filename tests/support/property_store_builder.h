// Builds serialized property stores from their documented layout: a storage header (size,
// version "1SPS", FMTID), then per value its size, id, a reserved byte and a typed value
// (u16 type, u16 padding, the value bytes), ended by a zero size.
#pragma once
#include "base/types.h"
#include "nv/nv_utf16.h"
#include "support/resource_builder.h"

#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

struct stored_value {
    u32 pid;
    u16 type;
    std::vector<u8> bytes;
};

inline std::vector<u8> build_property_store(const GUID& fmtid, const std::vector<stored_value>& values)
{
    std::vector<u8> b(4, 0);
    put32(b, 0x53505331);
    const u8* g = reinterpret_cast<const u8*>(&fmtid);
    b.insert(b.end(), g, g + 16);
    for (const stored_value& v : values) {
        put32(b, static_cast<u32>(13 + v.bytes.size()));
        put32(b, v.pid);
        b.push_back(0);
        put16(b, v.type);
        put16(b, 0);
        b.insert(b.end(), v.bytes.begin(), v.bytes.end());
    }
    put32(b, 0);
    const u32 size = static_cast<u32>(b.size());
    std::memcpy(b.data(), &size, 4);
    return b;
}

// A counted UTF-16 text as VT_LPWSTR holds it: the character count with the NUL, then the units.
inline std::vector<u8> lpwstr(const std::string& text)
{
    std::vector<u8> b;
    put32(b, static_cast<u32>(text.size() + 1));
    put_text(b, text);
    return b;
}

inline std::vector<u8> le64(u64 v)
{
    std::vector<u8> b;
    put32(b, static_cast<u32>(v));
    put32(b, static_cast<u32>(v >> 32));
    return b;
}

}  // namespace testsupport
