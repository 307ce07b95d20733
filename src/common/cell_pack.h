// Report cells packed to bytes and read back, and the typed value read from a property store.
#pragma once
#include "base/types.h"
#include "common/nv_variant_lite.h"

#include <string>
#include <vector>

// A packed cell is u16 type, u32 flags, then a payload by type, little-endian and unaligned:
// a header cell (flags 0x80) its column width as u32; 1/2/4/8-byte numbers; u32 length and
// bytes for texts (11, 30, 31) and byte vectors (28, 29); 16 bytes for a GUID (27). A cell
// whose flags are exactly 0x4000 and whose number list is not empty packs, for the 8-byte
// types, a u32 count and the numbers. Cells of other types are not packed at all.
void pack_bytes(const nv_variant_lite& cell, std::vector<u8>& out);
// `out` emptied unless `append`; true when `out` is not empty afterwards.
bool pack_cells(std::vector<u8>& out, const std::vector<nv_variant_lite>& cells, bool append);
// Reads one cell at `offset`: the bytes consumed, 0 (with the cell reset) for a type it does not
// know, a payload that does not fit, or fewer than 8 bytes from `offset`.
u32 unpack_bytes(nv_variant_lite& cell, const std::vector<u8>& data, u32 offset);
// Cells read from the start until a read gives 0; `cells` emptied unless `append`.
bool unpack_cells(std::vector<nv_variant_lite>& cells, const std::vector<u8>& data, bool append);

// One typed value read from a serialized property store.
class property_value {
public:
    u16 kind = 1;        // what the value holds; 1 when cleared
    u16 vartype = 0;     // the OLE VARTYPE (low byte)
    u32 bytes_used = 0;  // bytes consumed from the store
    u32 count = 0;       // number of elements
    std::vector<u64> offsets;
    std::vector<u32> values32;
    std::vector<u64> values64;
    std::vector<std::vector<u8>> blocks;
    std::vector<std::string> strings;
    u64 extra1 = 0;
    u64 extra2 = 0;

    property_value() { clear(); }
    void clear();
};
