// Report cells packed to bytes and read back, and the typed value read from a property store.
#include "common/cell_pack.h"

#include "base/le_reader.h"

namespace {

// Each payload class fixes the byte layout after the 6-byte type and flags header: a fixed width,
// a u32 length followed by bytes, or 16 GUID bytes.
enum class payload { none, n1, n2, n4, n8, text, guid, bytes, unknown };

// Types map to layouts; for example, type 3 maps to a 4-byte number and type 27 to a GUID. Type
// codes not listed, such as 5, 9 or 14, map to unknown. pack_bytes writes nothing for them and
// unpack_bytes returns 0.
payload payload_of(u16 type)
{
    switch (type) {
    case 0: return payload::none;
    case 1: return payload::n1;
    case 2: return payload::n2;
    case 3: case 4: case 15: case 16: case 25: case 26: return payload::n4;
    case 8: case 12: case 13: case 17: case 18: case 21: case 22: case 23: case 24: return payload::n8;
    case 11: case 30: case 31: return payload::text;
    case 27: return payload::guid;
    case 28: case 29: return payload::bytes;
    default: return payload::unknown;
    }
}

void put_le(std::vector<u8>& out, u64 value, u32 size)
{
    // Bytes are written low first; for example, 0x1234 with size 2 gives 0x34 then 0x12. Bits
    // above `size` bytes are dropped.
    for (u32 i = 0; i < size; ++i) out.push_back(static_cast<u8>(value >> (8 * i)));
}

// This is an exact match, not a bit test: CF_LIST_FORM together with any other flag packs the
// single value.
bool number_list_form(const nv_variant_lite& cell) { return cell.flags == CF_LIST_FORM; }

}  // namespace

void pack_bytes(const nv_variant_lite& cell, std::vector<u8>& out)
{
    const payload kind = payload_of(cell.type);
    if (kind == payload::unknown) return;
    put_le(out, cell.type, 2);
    put_le(out, cell.flags, 4);
    // A header cell carries only its width, whatever its type, and the reader mirrors this before
    // it looks at the payload.
    if (cell.flags & CF_HEADER) {
        put_le(out, cell.width, 4);
        return;
    }
    switch (kind) {
    case payload::none: case payload::unknown: break;
    case payload::n1: put_le(out, cell.value, 1); break;
    case payload::n2: put_le(out, cell.value, 2); break;
    case payload::n4: put_le(out, cell.value, 4); break;
    case payload::n8:
        if (number_list_form(cell) && !cell.numbers.empty()) {
            // The count is stored as u32, so only the low 32 bits of the list size are written.
            put_le(out, cell.numbers.size(), 4);
            for (u64 n : cell.numbers) put_le(out, n, 8);
        } else {
            put_le(out, cell.value, 8);
        }
        break;
    case payload::text:
        put_le(out, cell.text.size(), 4);
        out.insert(out.end(), cell.text.begin(), cell.text.end());
        break;
    case payload::guid:
        // The GUID is always 16 bytes: missing bytes are written as 0 and bytes beyond 16 are
        // dropped.
        for (size_t i = 0; i < 16; ++i) out.push_back(i < cell.bytes.size() ? cell.bytes[i] : 0);
        break;
    case payload::bytes:
        put_le(out, cell.bytes.size(), 4);
        out.insert(out.end(), cell.bytes.begin(), cell.bytes.end());
        break;
    }
}

bool pack_cells(std::vector<u8>& out, const std::vector<nv_variant_lite>& cells, bool append)
{
    if (!append) out.clear();
    for (const nv_variant_lite& cell : cells) pack_bytes(cell, out);
    // With `append` and existing contents, the result is true even when no cell is packed.
    return !out.empty();
}

u32 unpack_bytes(nv_variant_lite& cell, const std::vector<u8>& data, u32 offset)
{
    cell.clear();
    const bin::le_reader r(data);
    // Requiring 8 bytes means `at` is at most size - 2, so `rem` below is at least 2 and cannot
    // wrap.
    if (!r.has(offset, 8)) return 0;
    const u16 type = r.u16_or(offset);
    const u32 flags = r.u32_or(offset + 2);
    const u64 at = static_cast<u64>(offset) + 6;
    const u64 rem = r.size() - at;
    const payload kind = payload_of(type);
    if (kind == payload::unknown) return 0;

    nv_variant_lite read;
    read.type = type;
    read.flags = flags;
    u64 used = 0;
    if (flags & CF_HEADER) {
        read.width = r.u32_or(at);
        used = 4;
    } else {
        switch (kind) {
        case payload::none: case payload::unknown: break;
        // The `_or` reads return 0 on short data; the `used` > `rem` check at the end rejects
        // those cells.
        case payload::n1: read.value = r.u8_or(at); used = 1; break;
        case payload::n2: read.value = r.u16_or(at); used = 2; break;
        case payload::n4: read.value = r.u32_or(at); used = 4; break;
        case payload::n8:
            if (flags == CF_LIST_FORM) {
                const u32 count = r.u32_or(at);
                // The `rem` < 4 test comes first so `rem - 4` cannot wrap. The count is checked
                // against the bytes present before the resize, so a count of 0xFFFFFFFF with 100
                // bytes left is refused without allocating.
                if (rem < 4 || !bin::count_fits(rem - 4, count, 8)) return 0;
                read.numbers.resize(count);
                for (u32 i = 0; i < count; ++i) read.numbers[i] = r.u64_or(at + 4 + 8ull * i);
                // `value` mirrors the first number, and it stays 0 for an empty list.
                if (count) read.value = read.numbers[0];
                used = 4 + 8ull * count;
            } else {
                read.value = r.u64_or(at);
                used = 8;
            }
            break;
        case payload::text: case payload::bytes: {
            u32 length = 0;
            // Both the length field and the `length` bytes after it must be present, or nothing is
            // read.
            if (!r.u32_at(at, length) || !r.has(at + 4, length)) return 0;
            const u8* p = r.ptr(at + 4, length);
            if (kind == payload::text)
                read.text.assign(reinterpret_cast<const char*>(p), length);
            else
                read.bytes.assign(p, p + length);
            used = 4ull + length;
            break;
        }
        case payload::guid:
            if (!r.has(at, 16)) return 0;
            read.bytes.assign(r.ptr(at, 16), r.ptr(at, 16) + 16);
            used = 16;
            break;
        }
    }
    // This rejects fixed-width payloads that ran past the end; for example, a type 8 cell with 4
    // bytes left needs `used` = 8 but has `rem` = 4.
    if (used > rem) return 0;
    cell = std::move(read);
    // The result counts the 6 header bytes plus the payload; `cell` is only replaced on success.
    return static_cast<u32>(6 + used);
}

bool unpack_cells(std::vector<nv_variant_lite>& cells, const std::vector<u8>& data, bool append)
{
    if (!append) cells.clear();
    if (data.empty()) return false;
    nv_variant_lite cell;
    // The walk stops at the end, at the first unreadable cell, or once `offset` no longer fits the
    // u32 that unpack_bytes takes.
    for (u64 offset = 0; offset < data.size() && offset <= 0xFFFFFFFFu;) {
        const u32 used = unpack_bytes(cell, data, static_cast<u32>(offset));
        if (used == 0) break;
        cells.push_back(std::move(cell));
        offset += used;
    }
    return !cells.empty();
}

void property_value::clear()
{
    // Kind 1 marks a cleared value, and the constructor starts in this state.
    kind = 1;
    vartype = 0;
    bytes_used = 0;
    count = 0;
    offsets.clear();
    values32.clear();
    values64.clear();
    blocks.clear();
    strings.clear();
    extra1 = extra2 = 0;
}
