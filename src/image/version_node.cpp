// The one reader of version-information nodes (header words and key), shared by the scan and the dumps.
#include "image/version_node.h"

#include "nv/nv_utf16.h"

// This resets every field, so a failed read never leaves data from an earlier node.
void version_node::clear()
{
    position = 0;
    length = value_length = type = 0;
    key_units = 0;
    key.clear();
}

bool read_version_node_header(const bin::le_reader& bytes, u64 position, version_node& out)
{
    out.clear();
    // The three header words lie at offsets 0, 2 and 4 of the node; if any one cannot be read, the
    // node is cleared and only then is the position set.
    if (!bytes.u16_at(position, out.length) || !bytes.u16_at(position + 2, out.value_length) ||
        !bytes.u16_at(position + 4, out.type)) {
        out.clear();
        return false;
    }
    out.position = position;
    return true;
}

void read_version_node_key(const bin::le_reader& bytes, u64 key_end, u32 max_key_units, version_node& out)
{
    out.key.clear();
    out.key_units = 0;
    if (key_end > bytes.size()) key_end = bytes.size();
    // The key starts at byte 6, after the three header words.
    const u64 start = out.position + 6;
    if (key_end <= start) return;
    u64 avail = key_end - start;
    // Example: 40 bytes available with a cap of 10 units are cut to 20 bytes.
    if (avail / 2 > max_key_units) avail = 2ull * max_key_units;
    const i32 limit = avail > 0x7FFFFFFEull ? 0x7FFFFFFE : static_cast<i32>(avail);
    // key_units is half of the count utf16_to_wide returns.
    out.key_units = static_cast<u32>(utf16_to_wide(bytes.data() + start, out.key, limit) / 2);
}

bool read_version_node(const bin::le_reader& bytes, u64 position, u64 key_end, u32 max_key_units,
                       version_node& out)
{
    if (!read_version_node_header(bytes, position, out)) return false;
    read_version_node_key(bytes, key_end, max_key_units, out);
    return true;
}
