// Field dumps of version resources: the fixed file information, version nodes and whole roots.
#include "dumps/version_dump.h"

#include "base/le_reader.h"
#include "dumps/dump_lines.h"
#include "dumps/version_names.h"
#include "image/version_node.h"
#include "nv/nv_number.h"
#include "nv/nv_string_basic.h"
#include "nv/nv_utf16.h"

#include <iomanip>
#include <sstream>

namespace {

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
u64 round4(u64 v) { return (v + 3) & ~static_cast<u64>(3); }

// Joins the high and low 16 bits as major.minor: 0x00060001 gives "6.1".
std::string hi_lo(u32 v) { return std::to_string(v >> 16) + "." + std::to_string(v & 0xFFFFu); }

// The raw dump names font subtypes whatever the file type says.
const char* fixed_subtype_text(u32 subtype) { return version_subtype_name(4, subtype); }

// The note is added in brackets only when it is non-empty.
void raw_field(std::ostream& raw, u32 position, const char* label, u32 value, const std::string& note)
{
    dump_position(raw, position, 6) << label;
    dump_hex(raw, value, 8);
    if (!note.empty()) raw << " [" << note << "]";
    raw << '\n';
}

const u8* as_bytes(const u16* node) { return reinterpret_cast<const u8*>(node); }

// The key of a node as UTF-8, control characters escaped.
std::string key_text(const bin::le_reader& r, const version_node& node)
{
    std::string key;
    // key_units counts UTF-16 units, so the key spans twice that many bytes from key_offset(); no
    // key gives empty text.
    if (node.key_units) utf16_to_utf8(r.data() + node.key_offset(), key, static_cast<i32>(2 * node.key_units), false);
    return escape_control_chars(key);
}

// The end of a node's own bytes: its wLength, never past what is present.
u64 node_end(const bin::le_reader& r, const version_node& node)
{
    const u64 end = node.position + node.length;
    return end < r.size() ? end : r.size();
}

enum class node_kind { string, table, file_info };

// A String, StringTable or StringFileInfo node: header, value, then (for the last two) children
// within the node's own wLength. A child that reports no bytes, or claims more than is left, ends
// the walk. Returns the bytes walked.
u32 dump_node(const u16* node, u32 size, std::ostream& raw, std::ostream& summary, u32 position, node_kind kind)
{
    if (!node || size == 0) return 0;
    const bin::le_reader r(node, size);
    std::ostringstream keys;
    // h is the header's size, with its key and padding, up to the value; keys receives only the
    // key text.
    const i32 h = output_version_node_header(node, static_cast<i32>(size), raw, keys, position);
    if (h <= 0) return 0;
    version_node header;
    // The header is read again here for the numeric fields the printer does not return.
    read_version_node_header(r, 0, header);
    {
        // The summary's key column is blank-filled whatever state the caller's stream is in.
        const std::ios_base::fmtflags flags = summary.flags();
        const char fill = summary.fill();
        summary << std::left << std::setfill(' ') << std::setw(16) << keys.str();
        summary.fill(fill);
        summary.flags(flags);
    }
    // end is clipped to the bytes given, so a wLength that claims more is cut to what exists.
    const u64 end = node_end(r, header);
    // v is the value's offset within the node, and a is its absolute position.
    const u64 v = round4(static_cast<u64>(h));
    const u64 a = static_cast<u64>(position) + v;
    u64 e = a;
    if (header.value_length != 0) {
        summary << " : ";
        dump_format_guard guard(raw);
        // present is the number of bytes from the value to the node's end, and 0 when the header
        // already reaches that end.
        const u64 present = v < end ? end - v : 0;
        // Type 1 marks a text value; any other type is shown as bytes.
        if (header.type != 1) {
            // A binary value is shown as far as the node's bytes hold it.
            const u64 count = header.value_length < present ? header.value_length : present;
            dump_position(raw, a, 6) << "value:        ";
            std::ostringstream bytes;
            bytes << std::hex << std::setfill('0');
            for (u64 i = 0; i < count; ++i) bytes << std::setw(2) << static_cast<u32>(r.u8_or(v + i)) << ' ';
            raw << bytes.str() << '\n';
            summary << bytes.str();
            // The next position uses the claimed value_length even when fewer bytes were shown;
            // the clamp below limits it.
            e = round4(a + header.value_length);
        } else {
            std::string text;
            u32 used = 0;
            // For text, value_length is not the bound: the conversion may run to the node's length
            // or to what is present, whichever is less, and returns in used how much it took.
            const u64 limit = header.length < present ? header.length : present;
            if (limit) utf16_to_utf8_len(r.data() + v, text, &used, static_cast<i32>(limit));
            text = escape_control_chars(text);
            dump_position(raw, a, 6) << "value:        " << text << '\n';
            summary << text;
            // Two more bytes follow the converted ones, then alignment to 4: used 10 at a = 0x20
            // gives 0x2C.
            e = round4(a + used + 2);
        }
    }
    raw << '\n';
    // A StringTable's line ends with a blank line, which separates tables in the summary.
    summary << (kind == node_kind::table ? "\n\n" : "\n");
    // A value that claims more than is present still counts only the bytes given.
    const u64 most = round4(size);
    if (e - position > most) e = position + most;
    // A String node has no children, so its walk ends after the value.
    if (kind == node_kind::string) return static_cast<u32>(e - position);

    // Children lie after the value, inside both the bytes given and the node's own length.
    u64 offset = e - position;
    u64 at = e;
    // A child needs at least its 6-byte header inside the parent's end.
    while (offset + 6 <= end) {
        const u32 rest = static_cast<u32>(end - offset);
        version_node child;
        // A child of length 0 would never advance the walk, and one longer than rest would reach
        // past the parent, so either one stops the walk.
        if (!read_version_node_header(r, offset, child) || child.length == 0 || child.length > rest) break;
        const u16* child_node = reinterpret_cast<const u16*>(r.data() + offset);
        // A StringTable's children are dumped as String nodes, and a StringFileInfo's children as
        // StringTables.
        const u32 step = kind == node_kind::table ? output_version_string(child_node, rest, raw, summary, static_cast<u32>(at))
                                                  : dump_node(child_node, rest, raw, summary, static_cast<u32>(at),
                                                              node_kind::table);
        if (step == 0) break;
        // Children start on 4-byte boundaries, so a 0x2E-byte child advances the walk by 0x30.
        const u64 advance = round4(step);
        offset += advance;
        at += advance;
    }
    // Bytes from the node's start to just past the last child shown.
    return static_cast<u32>(at - position);
}

}  // namespace

u32 output_fixed_file_info(std::ostream& raw, std::ostream& summary, const VS_FIXEDFILEINFO* info, u32& position)
{
    if (!info) return 0;
    // position is both input and output: on return it points past the structure.
    const u32 start = position;
    {
        dump_format_guard guard(raw);
        u32 p = position;
        // Thirteen u32 fields, 4 bytes apart, starting at position.
        raw_field(raw, p, "dwSignature        0x", info->dwSignature, "");
        raw_field(raw, p += 4, "dwStrucVersion     0x", info->dwStrucVersion, hi_lo(info->dwStrucVersion));
        raw_field(raw, p += 4, "dwFileVersionMS    0x", info->dwFileVersionMS, hi_lo(info->dwFileVersionMS));
        raw_field(raw, p += 4, "dwFileVersionLS    0x", info->dwFileVersionLS, hi_lo(info->dwFileVersionLS));
        raw_field(raw, p += 4, "dwProductVersionMS 0x", info->dwProductVersionMS, hi_lo(info->dwProductVersionMS));
        raw_field(raw, p += 4, "dwProductVersionLS 0x", info->dwProductVersionLS, hi_lo(info->dwProductVersionLS));
        raw_field(raw, p += 4, "dwFileFlagsMask    0x", info->dwFileFlagsMask, hi_lo(info->dwFileFlagsMask));
        raw_field(raw, p += 4, "dwFileFlags        0x", info->dwFileFlags, version_flags_text(info->dwFileFlags));
        raw_field(raw, p += 4, "dwFileOS           0x", info->dwFileOS, version_system_text(info->dwFileOS));
        raw_field(raw, p += 4, "dwFileType         0x", info->dwFileType, version_type_text(info->dwFileType));
        raw_field(raw, p += 4, "dwFileSubtype      0x", info->dwFileSubtype, fixed_subtype_text(info->dwFileSubtype));
        raw_field(raw, p += 4, "dwFileDateMS       0x", info->dwFileDateMS, "");
        raw_field(raw, p += 4, "dwFileDateLS       0x", info->dwFileDateLS, "");
    }
    // Versions join the MS and LS halves: MS 0x00060001 with LS 0x00020003 prints 6.1.2.3.
    summary << "Version          : " << hi_lo(info->dwStrucVersion) << '\n'
            << "FileVersion      : " << hi_lo(info->dwFileVersionMS) << "." << hi_lo(info->dwFileVersionLS) << '\n'
            << "ProductVersion   : " << hi_lo(info->dwProductVersionMS) << "." << hi_lo(info->dwProductVersionLS)
            << '\n'
            << "File Flags       : " << version_flags_text(info->dwFileFlags) << '\n'
            << "File OS          : " << version_system_text(info->dwFileOS) << '\n'
            << "File Type        : " << version_type_text(info->dwFileType) << '\n'
            << "File SubType     : " << fixed_subtype_text(info->dwFileSubtype) << '\n';
    // The step is 52 bytes plus start % 4, so an even start ends on a 4-byte boundary: start 0x26
    // gives 0x5C.
    position = start + 52 + start % 4;
    return position - start;
}

i32 output_fixed_file_info_buffer(const u8* data, i32 size, std::ostream& raw, std::ostream& summary, u32 position)
{
    VS_FIXEDFILEINFO info;
    // The structure is copied out of the bytes, so data needs no alignment; fewer bytes than its
    // size are refused.
    if (!data || size < static_cast<i32>(sizeof info) || !bin::le_reader(data, static_cast<u64>(size)).object_at(0, info))
        return 0;
    // A local copy leaves the caller's position unchanged; only the byte count is returned.
    u32 p = position;
    return static_cast<i32>(output_fixed_file_info(raw, summary, &info, p));
}

i32 output_version_node_header(const u16* node, i32 size, std::ostream& raw, std::ostream& keys, u32 position)
{
    if (!node || size <= 0) return 0;
    const bin::le_reader r(as_bytes(node), static_cast<u64>(size));
    u16 length = 0;
    if (!r.u16_at(0, length)) return 0;
    // A zero length prints nothing and reports 8 bytes.
    if (length == 0) return 8;
    version_node header;
    if (!read_version_node_header(r, 0, header)) return 0;
    {
        dump_format_guard guard(raw);
        dump_position(raw, position, 6) << "length:       0x";
        dump_hex(raw, header.length, 4) << '\n';
        dump_position(raw, position + 2ull, 6) << "value_length: 0x";
        dump_hex(raw, header.value_length, 4) << '\n';
        dump_position(raw, position + 4ull, 6) << "type:         0x";
        dump_hex(raw, header.type, 4) << '\n';
    }
    // The three fixed fields are printed before this check, so a length under 9 still shows them
    // but returns 0.
    if (header.length < 9) return 0;
    // The key read stays within the node's length and within VERSION_TEXT_MAX_UNITS units.
    read_version_node_key(r, header.length, VERSION_TEXT_MAX_UNITS, header);
    const std::string key = key_text(r, header);
    {
        dump_format_guard guard(raw);
        dump_position(raw, position + 6ull, 6) << "key:          " << key << '\n';
    }
    keys << key;
    // The result is six fixed bytes, the key, two more bytes, then padding to a 4-byte boundary of
    // the absolute position: at position 0, a 15-unit key gives b 30, e 38 and a return of 40.
    const u64 b = 2ull * header.key_units;
    const u64 e = position + b + 8;
    return static_cast<i32>(b + 8 + e % 4);
}

std::ostream& write_version_node_header(std::ostream& raw, const u16* node)
{
    std::ostringstream dropped;
    // Only 8 bytes are offered, at position 0, and the keys are discarded.
    output_version_node_header(node, 8, raw, dropped, 0);
    return raw;
}

u32 output_version_string(const u16* node, u32 size, std::ostream& raw, std::ostream& summary, u32 position)
{
    return dump_node(node, size, raw, summary, position, node_kind::string);
}

u32 output_version_string_table(const u16* node, u32 size, std::ostream& raw, std::ostream& summary, u32 position)
{
    return dump_node(node, size, raw, summary, position, node_kind::table);
}

u32 output_version_string_file_info(const u16* node, u32 size, std::ostream& raw, std::ostream& summary,
                                    u32 position)
{
    return dump_node(node, size, raw, summary, position, node_kind::file_info);
}

i32 parse_version_string_node(string_offset_size& record, const u16* node, u32 available, i32 position)
{
    // The record is cleared first, so a refused node leaves it empty.
    record.clear();
    if (!node) return 0;
    const bin::le_reader r(as_bytes(node), available);
    version_node header;
    if (!read_version_node_header(r, 0, header) || header.length == 0) return 0;
    // The key is bounded by the node alone: a value length that claims too much must not cut it.
    read_version_node_key(r, header.length, 0xFFFFFFFFu, header);
    std::string key;
    // The key is taken from offset 6, right after the three fixed fields.
    if (header.key_units) utf16_to_utf8(r.data() + 6, key, static_cast<i32>(2 * header.key_units), false);
    // step adds length % 4, which reaches a 4-byte boundary for even lengths: 0x2E gives 0x30.
    const i32 step = header.length + header.length % 4;
    // The key names the node whatever its value holds.
    record.name = key;
    record.offset = static_cast<u32>(position);
    // Without a value, the record carries only its name and offset.
    if (header.value_length == 0) return step;
    // Past the key, the padding (and the key's NUL) is skipped to the first non-zero unit.
    const u64 end = node_end(r, header);
    u64 k = 6 + 2ull * header.key_units;
    if (r.u16_or(k, 1) == 0)
        while (k + 2 <= end && r.u16_or(k) == 0) k += 2;
    // k is even, so adding k % 4 aligns it to 4.
    u64 v = k + k % 4;
    // A text value_length counts UTF-16 units, so its byte length is twice that.
    const u64 length = header.type == 1 ? 2ull * header.value_length : header.value_length;
    // Zero units that begin the value itself (an empty text, a language-neutral translation) are
    // not padding: when skipping them leaves the value no room, it starts right after the key's padding.
    if (v > header.length || header.length - v < length) v = round4(6 + 2ull * header.key_units + 2);
    // A value that still does not fit leaves the record with only its name and offset, and size
    // unset.
    if (v > header.length || header.length - v < length || !r.has(v, length)) return step;
    record.size = length;
    if (header.type == 1) {
        u32 used = 0;
        utf16_to_utf8_len(r.data() + v, record.value, &used, static_cast<i32>(length));
        return step;
    }
    // Up to 8 little-endian bytes make the number: a 4-byte value 01 00 00 00 gives 1 and the text
    // 0x1.
    record.number = bytes_to_uint64_le(r.data() + v, static_cast<i32>(length < 8 ? length : 8));
    std::ostringstream text;
    text << "0x" << std::hex << record.number;
    record.value = text.str();
    return step;
}

i32 output_version_info(const u16* data, u32 size, std::ostream& raw, std::ostream& keys, u32 offset)
{
    if (!data) return 0;
    const bin::le_reader r(as_bytes(data), size);
    version_node root;
    // The root is read with its key; a length under 9 cannot hold one.
    if (!read_version_node(r, 0, size, VERSION_TEXT_MAX_UNITS, root) || root.length < 9) return 0;
    std::wstring key = root.key;
    // The key is compared in upper case, so any letter case of VS_VERSION_INFO is accepted.
    wstring_to_upper(key);
    if (root.value_length == 0 || key != L"VS_VERSION_INFO") return 0;
    const i32 h = output_version_node_header(data, static_cast<i32>(size), raw, keys, offset);
    keys << '\n';
    raw << '\n';
    u64 p = h > 0 ? static_cast<u64>(h) : 0;
    // A value of exactly 52 bytes is taken as the fixed file information and dumped right after
    // the header.
    if (root.value_length == 52 && p < size) {
        const i32 f = output_fixed_file_info_buffer(as_bytes(data) + p, static_cast<i32>(size - p), raw, keys,
                                                    offset + static_cast<u32>(p));
        keys << '\n';
        raw << '\n';
        p += static_cast<u64>(f);
    }
    // Results are capped at size rounded up to 4.
    const u64 most = round4(size);
    // Children are told apart by their key: .NET assemblies put VarFileInfo before StringFileInfo,
    // and VarFileInfo is not part of this dump in either order.
    version_node child;
    while (p < size && read_version_node_header(r, p, child)) {
        // The child's key read is bounded by the child's own end.
        read_version_node_key(r, p + child.length, VERSION_TEXT_MAX_UNITS, child);
        // The first child not named VarFileInfo ends the skip and is dumped as StringFileInfo; no
        // later child is dumped.
        if (child.key != L"VarFileInfo") break;
        p = round4(p + child.length);
    }
    // When nothing remains after the skipped children, only the bytes walked are returned.
    if (p >= size) return static_cast<i32>(p < most ? p : most);
    const u32 c = output_version_string_file_info(reinterpret_cast<const u16*>(as_bytes(data) + p),
                                                  static_cast<u32>(size - p), raw, keys,
                                                  offset + static_cast<u32>(p));
    return static_cast<i32>(p + c < most ? p + c : most);
}

u32 output_version_node_w(std::wostream& out, const u16* node, u32 size, u32& offset)
{
    if (!node) return 0;
    const bin::le_reader r(as_bytes(node), size);
    version_node header;
    if (!read_version_node_header(r, 0, header)) return 0;
    // offset is both input and output; it advances over the 6 fixed bytes as they are formatted.
    const u32 start = offset;
    std::ostringstream text;
    text << std::hex << std::setfill('0');
    dump_position(text, offset, 6) << "length:       0x";
    dump_hex(text, header.length, 4) << '\n';
    dump_position(text, offset += 2, 6) << "value_length: 0x";
    dump_hex(text, header.value_length, 4) << '\n';
    dump_position(text, offset += 2, 6) << "type:         0x";
    dump_hex(text, header.type, 4) << '\n';
    offset += 2;
    // With a length under 9, nothing has reached out yet, so offset is restored and 0 is returned.
    if (header.length < 9) {
        offset = start;
        return 0;
    }
    dump_position(text, offset, 6) << "key:          ";
    read_version_node_key(r, header.length, VERSION_TEXT_MAX_UNITS, header);
    std::wstring wide;
    // The prefix is built in narrow text and widened, so the wide stream gets the same position
    // format.
    narrow_to_wide(text.str(), wide);
    out << wide << escape_control_chars(header.key) << L'\n';
    // The offset moves past the key and two more bytes, then pads to a 4-byte boundary: start 0
    // with a 15-unit key gives y 38 and offset 40.
    const u32 y = offset + 2 * header.key_units + 2;
    offset = y + y % 4;
    return offset - start;
}

namespace {

void write_widened(std::wostream& out, const std::string& text)
{
    std::wstring wide;
    narrow_to_wide(text, wide);
    out << wide;
}

}  // namespace

i32 output_fixed_file_info_buffer_w(const u8* data, u32 size, std::wostream& raw, std::wostream& summary,
                                    u32 offset)
{
    if (!data || size == 0) return 0;
    std::ostringstream r, s;
    const i32 result =
        output_fixed_file_info_buffer(data, size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(size), r, s, offset);
    write_widened(raw, r.str());
    write_widened(summary, s.str());
    return result;
}

u32 output_fixed_file_info_w(std::wostream& raw, std::wostream& summary, const VS_FIXEDFILEINFO* info, u32& offset)
{
    std::ostringstream r, s;
    // A null info writes nothing, returns 0 and leaves offset unchanged.
    const u32 result = output_fixed_file_info(r, s, info, offset);
    write_widened(raw, r.str());
    write_widened(summary, s.str());
    return result;
}

i32 output_version_node_header_w(const u16* node, u32 size, std::wostream& raw, std::wostream& keys, u32 offset)
{
    std::ostringstream r, k;
    const i32 result =
        output_version_node_header(node, size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(size), r, k, offset);
    write_widened(raw, r.str());
    write_widened(keys, k.str());
    return result;
}

std::wostream& write_version_node_header_w(std::wostream& out, const u16* node)
{
    std::wostringstream dropped;
    // As in the narrow form: 8 bytes at position 0, with the keys discarded.
    output_version_node_header_w(node, 8, out, dropped, 0);
    return out;
}
