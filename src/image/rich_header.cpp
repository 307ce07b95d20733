// Finds and unmasks the Rich header ("DanS" ... "Rich" + key) and names the tool builds it lists.
#include "image/rich_header.h"

#include "base/le_reader.h"
#include "nv/nv_hex_view.h"

#include <iomanip>
#include <map>

namespace {

const u32 rich_marker = 0x68636952;  // "Rich"
const u32 dans_marker = 0x536E6144;  // "DanS"

// Filled on first use rather than by a static initialiser, which must never throw.
std::map<u16, std::string>& known_builds()
{
    // The table starts empty and is filled by `init_known_builds` when `known_build_name` first
    // finds it empty.
    static std::map<u16, std::string> table;
    return table;
}

void put_u32(std::vector<u8>& v, u64 off, u32 x)
{
    // Writes `x` little-endian. The caller must keep off+3 inside the vector.
    for (int i = 0; i < 4; ++i) v[static_cast<size_t>(off + i)] = static_cast<u8>(x >> (8 * i));
}

}  // namespace

bool decode_rich_signature(const u8* data, i32 size, u32* dans_offset, u32* length, u32* count, u32* key,
                           std::vector<u8>& decoded)
{
    u32 dans = 0, len = 0, n = 0, k = 0;
    // All four outputs are written together from these locals, so after any return they describe
    // the same state.
    auto publish = [&]() {
        if (dans_offset) *dans_offset = dans;
        if (length) *length = len;
        if (count) *count = n;
        if (key) *key = k;
    };
    decoded.clear();
    // Outputs are published as zeros up front, so early rejections leave zeros.
    publish();
    if (!data || size <= 0) return false;
    bin::le_reader r(data, static_cast<u64>(size));

    u64 end = 0;
    bool hit = false;
    // Scans in 4-byte steps from offset 0 and needs 8 bytes at each position: the marker plus the
    // key after it. The first "Rich" found wins.
    for (u64 off = 0; r.has(off, 8); off += 4) {
        if (r.u32_or(off) == rich_marker) {
            k = r.u32_or(off + 4);
            end = off + 8;
            hit = true;
            break;
        }
    }
    // A zero key is rejected, since the unmasking would change nothing.
    if (!hit || k == 0) {
        publish();
        return false;
    }
    bool found = false;
    // The first dword that XORs with the key to "DanS" is taken, and the search stays before
    // `end`.
    for (u64 off = 0; off + 4 <= end; off += 4) {
        if ((r.u32_or(off) ^ k) == dans_marker) {
            dans = static_cast<u32>(off);
            found = true;
            break;
        }
    }
    if (!found) {
        publish();
        return false;
    }
    len = static_cast<u32>(end - dans);
    // The 24 fixed bytes are the DanS dword, three mask dwords, "Rich" and the key; each entry
    // takes 8 bytes. For example, len 40 gives (40-24)/8 = 2 entries.
    n = len >= 24 ? (len - 24) / 8 : 0;
    try {
        // The copy may throw on allocation failure. That is turned into a plain false return with
        // an empty buffer.
        decoded.assign(data + dans, data + end);
    } catch (...) {
        decoded.clear();
        publish();
        return false;
    }
    // Everything before "Rich" and the key is masked.
    for (u64 off = 0; off + 8 < len; off += 4) put_u32(decoded, off, r.u32_or(dans + off) ^ k);
    publish();
    // A header with zero entries is reported as false even though the outputs were published.
    return n != 0;
}

void init_known_builds()
{
    std::map<u16, std::string>& t = known_builds();
    // Clearing first makes a repeated call rebuild the table rather than merge into it.
    t.clear();
    static const struct {
        u16 build;
        const char* text;
    } rows[] = {
        {8447, "vs6 x86 linker"},
        {8576, "2195 ia64 compiler"},
        {8804, "vs6 x86 compiler"},
        {9176, "2600.1106 x86 compiler"},
        {9178, "2600.1106 x86 l-2 compiler"},
        {9210, "2600.1106 x86 linker"},
        {9234, "2600.1106 ia64 compiler"},
        {9782, "vs6 x86 l-1/2 complier"},
        {2179, "3790 x86 complier/linker"},
        {2240, "3790 x64 complier/linker"},
        {4035, "3790.1839 x86 complier/linker"},
        {40310, "3790.1839 x64 complier/linker"},
        {30703, "4051 x86/x64 complier/linker"},
        {50727, "6000.18001 x86/x64 complier/linker"},
        {30729, "7100 x86/x64 complier/linker"},
        {30319, "VS10/SDK v7.1 x86/x64 complier/linker"},
        {30729, "SDK v6.1 x64 complier/linker"},  // same build as above: the first text stays
        {21022, "VS9 x86 complier/linker"},
        {40219, "VS10 SP1 x86/x64 complier/linker"},
    };
    try {
        // `insert` never overwrites, so a repeated build keeps its first text. An exception here
        // is swallowed and leaves a partial table.
        for (const auto& row : rows) t.insert(std::make_pair(row.build, std::string(row.text)));
    } catch (...) {
    }
}

std::string known_build_name(u16 build)
{
    // If initialisation left the table empty, it is retried on every call.
    if (known_builds().empty()) init_known_builds();
    auto it = known_builds().find(build);
    return it == known_builds().end() ? std::string() : it->second;
}

std::ostream& output_rich_entry(std::ostream& out, const _RICH_LIB_NODE* entry)
{
    if (!entry) return out;
    // The caller's fill and flags are saved here and restored before returning.
    char fill = out.fill();
    std::ios_base::fmtflags flags = out.flags();
    // Bits 16..23 print as two decimal nibbles and the low 16 bits as the build. For example,
    // compid 0x00AB1234 prints as 10.11.4660.
    u32 third = (entry->compid >> 16) & 0xFF;
    u16 build = static_cast<u16>(entry->compid & 0xFFFF);
    out << std::setfill('0') << std::hex << "[ " << std::setw(8) << entry->compid << ", " << std::setw(8)
        << entry->count << " ], " << std::dec << std::setw(2) << (third >> 4) << "." << std::setw(2) << (third & 0xF)
        << "." << std::setw(4) << build << "." << std::setw(2) << entry->count;
    std::string name = known_build_name(build);
    if (!name.empty()) out << "  " << name;
    out.fill(fill);
    out.flags(flags);
    return out;
}

std::ostream& output_rich_signature(std::ostream& out, const u8* data, u32 size, u32 base_offset)
{
    std::ios_base::fmtflags flags = out.flags();
    char fill = out.fill();
    out << std::hex << std::setfill('0');
    u32 dans = 0, len = 0, n = 0, key = 0;
    std::vector<u8> decoded;
    // The decoder takes an i32, so larger sizes are clamped to its maximum.
    i32 isize = size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(size);
    if (!decode_rich_signature(data, isize, &dans, &len, &n, &key, decoded)) {
        out << " ... no rich signature found ... " << '\n';
    } else {
        out << "... raw translated rich signature dump ..." << '\n' << '\n';
        // Adding `base_offset` makes the dump's addresses show positions in the enclosing file
        // rather than in the buffer.
        hex_dump(decoded, out, 0, static_cast<u64>(dans) + base_offset);
        out << '\n' << '\n';
        bin::le_reader r(decoded);
        // Prefixes each line with the file position of a field, as DanS offset + base_offset +
        // place.
        auto at = [&](u32 place) -> std::ostream& {
            return out << std::hex << std::setfill('0') << "(0x" << std::setw(3)
                       << (static_cast<u64>(dans) + base_offset + place) << ") ";
        };
        at(0) << "DanS signature     0x" << std::setw(8) << r.u32_or(0) << '\n';
        at(4) << "XOR mask1          0x" << std::setw(8) << r.u32_or(4) << '\n';
        at(8) << "XOR mask2          0x" << std::setw(8) << r.u32_or(8) << '\n';
        at(12) << "XOR mask3          0x" << std::setw(8) << r.u32_or(12) << '\n';
        // Entries begin after the 16-byte DanS-and-masks block, at 8 bytes each: compid, then
        // count.
        for (u32 i = 0; i < n; ++i) {
            _RICH_LIB_NODE node;
            node.compid = r.u32_or(16 + 8ull * i);
            node.count = r.u32_or(20 + 8ull * i);
            at(16 + 8 * i) << "lib node           ";
            output_rich_entry(out, &node) << '\n';
        }
        // After n entries, "Rich" sits at 16+8n and the key at 20+8n.
        at(16 + 8 * n) << "Rich signature     0x" << std::setw(8) << r.u32_or(16 + 8ull * n) << '\n';
        at(20 + 8 * n) << "Mask               0x" << std::setw(8) << key << '\n';
    }
    out.fill(fill);
    out.flags(out.flags() | flags);
    return out;
}

// A default header is invalid and holds no entries.
rich_header::rich_header() { clear(); }

rich_header::rich_header(const u8* data, u32 size)
{
    clear();
    u32 dans = 0, len = 0, n = 0, key = 0;
    std::vector<u8> decoded;
    i32 isize = size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(size);
    // On failure the object stays in its cleared, invalid state.
    if (!decode_rich_signature(data, isize, &dans, &len, &n, &key, decoded)) return;
    valid = true;
    bin::le_reader r(decoded);
    for (u32 i = 0; i < n; ++i) {
        _RICH_LIB_NODE node;
        // `u32_at` checks bounds, so the loop stops at the first entry that does not fit in the
        // decoded buffer.
        if (!r.u32_at(16 + 8ull * i, node.compid) || !r.u32_at(20 + 8ull * i, node.count)) break;
        entries.push_back(node);
    }
}

void rich_header::clear()
{
    // Resets all fields, so the object reads as having no valid header.
    reserved1 = reserved2 = reserved3 = 0;
    entries.clear();
    valid = false;
}
