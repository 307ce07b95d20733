// UTF-16 units laid out as little-endian bytes, the way executables store text.
#pragma once
#include "base/types.h"

#include <vector>

namespace testsupport {

inline std::vector<u8> le_bytes(const std::vector<u16>& units)
{
    std::vector<u8> b;
    b.reserve(units.size() * 2);
    for (u16 u : units) {
        b.push_back(static_cast<u8>(u & 0xFF));
        b.push_back(static_cast<u8>(u >> 8));
    }
    return b;
}

}  // namespace testsupport
