// The one reader of version-information nodes (header words and key), shared by the scan and the dumps.
#pragma once
#include "base/le_reader.h"
#include "base/types.h"

#include <string>

// One node of a version-information tree: wLength, wValueLength, wType and the key after them.
class version_node {
public:
    u64 position = 0;     // offset of the node in the bytes read
    u16 length = 0;       // wLength: the node with its children
    u16 value_length = 0; // wValueLength: characters for a text value, bytes otherwise
    u16 type = 0;         // wType: 1 text, 0 binary
    u32 key_units = 0;    // UTF-16 units of the key before its NUL (or before the key's limit)
    std::wstring key;

    void clear();
    u64 key_offset() const { return position + 6; }
    // Bytes of the key with its NUL.
    u64 key_bytes_with_nul() const { return 2ull * key_units + 2; }
    // Bytes the value takes: two per character for a text value.
    u64 value_bytes() const { return static_cast<u64>(value_length) * (type != 0 ? 2 : 1); }
};

// Text of version nodes is read at most this far: a key or value longer than this is cut.
constexpr u32 VERSION_TEXT_MAX_UNITS = 500;

// Reads the node at `position`: its three header words must lie inside the bytes, and its key
// is read up to its NUL but never at or beyond `key_end` (clamped to the bytes) nor beyond
// `max_key_units` units. False, with `out` cleared, when the header words are not all present.
bool read_version_node(const bin::le_reader& bytes, u64 position, u64 key_end, u32 max_key_units,
                       version_node& out);
// The two halves of read_version_node, for a caller that bounds the key by the header it read.
bool read_version_node_header(const bin::le_reader& bytes, u64 position, version_node& out);
void read_version_node_key(const bin::le_reader& bytes, u64 key_end, u32 max_key_units, version_node& out);
