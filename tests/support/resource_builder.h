// Builders of resource data laid out as executables store it: version nodes and dialog templates.
#pragma once
#include "base/types.h"

#include <string>
#include <vector>

namespace testsupport {

inline void put16(std::vector<u8>& b, u32 v)
{
    b.push_back(static_cast<u8>(v));
    b.push_back(static_cast<u8>(v >> 8));
}

inline void put32(std::vector<u8>& b, u32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// ASCII text as UTF-16 units, with the NUL when `nul`.
inline void put_text(std::vector<u8>& b, const std::string& text, bool nul = true)
{
    for (unsigned char c : text) put16(b, c);
    if (nul) put16(b, 0);
}

inline void pad4(std::vector<u8>& b)
{
    while (b.size() % 4) b.push_back(0);
}

// A version node: header, key, padding, value, padding, children; wLength covers it all
// (without the padding after the last child). A text value is given as ASCII and stored with its NUL.
struct version_node_spec {
    std::string key;
    u16 type = 1;
    std::string text;           // a text value (type 1), empty for none
    std::vector<u8> binary;     // a binary value (type 0)
    std::vector<version_node_spec> children;
    bool empty_text = false;    // an empty text value stored as its NUL alone (wValueLength 1)
};

inline std::vector<u8> build_version_node(const version_node_spec& n)
{
    std::vector<u8> b(6, 0);
    put_text(b, n.key);
    pad4(b);
    u16 value_length = 0;
    if (n.type == 1 && (!n.text.empty() || n.empty_text)) {
        put_text(b, n.text);
        value_length = static_cast<u16>(n.text.size() + 1);
    } else if (n.type != 1) {
        b.insert(b.end(), n.binary.begin(), n.binary.end());
        value_length = static_cast<u16>(n.binary.size());
    }
    for (const version_node_spec& child : n.children) {
        pad4(b);
        const std::vector<u8> c = build_version_node(child);
        b.insert(b.end(), c.begin(), c.end());
    }
    b[0] = static_cast<u8>(b.size());
    b[1] = static_cast<u8>(b.size() >> 8);
    b[2] = static_cast<u8>(value_length);
    b[3] = static_cast<u8>(value_length >> 8);
    b[4] = static_cast<u8>(n.type);
    return b;
}

}  // namespace testsupport
