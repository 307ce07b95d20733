// Shell-item property stores: typed values, property-key and class names, SFGAO text, dump lines.
#include "dumps/property_store.h"

#include "base/le_reader.h"
#include "dumps/dump_lines.h"
#include "dumps/property_names.h"
#include "nv/nv_time.h"

#include <cstring>
#include <iomanip>
#include <sstream>

// Null names become empty strings, which makes the probe built in lookup_property_key with null
// names valid.
windows_propid::windows_propid(u32 pid_, const char* n1, const char* n2, const char* n3, u32 flags)
    : pid(pid_), type_flags(flags), name1(n1 ? n1 : ""), name2(n2 ? n2 : ""), name3(n3 ? n3 : "")
{
}

namespace {

// The bytes of one value read: every consumed byte moves the cursor and the value's count.
class value_reader {
public:
    value_reader(property_value& out, property_read_cursor& cursor, const u8* data, u32 size)
        : r(data, size), out_(out), cursor_(cursor)
    {
    }

    // r reads this value's bytes and at is the offset within them. consume advances three things
    // together: at, the shared cursor's position (recorded per element in out.offsets) and
    // out.bytes_used.
    bin::le_reader r;
    u64 at = 0;

    u64 rest() const { return r.size() - at; }
    void consume(u64 n)
    {
        at += n;
        cursor_.position += n;
        out_.bytes_used += static_cast<u32>(n);
    }
    void skip_zero_padding()
    {
        while (at < r.size() && r.u8_or(at) == 0) consume(1);
    }
    u64 offset() const { return cursor_.position; }

private:
    property_value& out_;
    property_read_cursor& cursor_;
};

// Fixed-size elements: `count` of `width` bytes each, all present.
template <typename Store>
bool read_fixed(value_reader& v, property_value& out, u32 count, u32 width, u16 kind, Store store)
{
    // The whole run is checked before anything is stored. A short buffer therefore stores no
    // elements and lets the caller fail.
    if (!bin::count_fits(v.rest(), count, width)) return false;
    out.kind = kind;
    for (u32 i = 0; i < count; ++i) {
        out.offsets.push_back(v.offset());
        store(v.at);
        v.consume(width);
    }
    return true;
}

// BSTR (byte-counted) and LPWSTR (character-counted) lists; a list that runs out ends early.
void read_strings(value_reader& v, property_value& out, u32 count, bool bstr)
{
    out.kind = 9;
    u32 read = 0;
    for (; read < count; ++read) {
        u32 n = 0;
        if (!v.r.u32_at(v.at, n)) break;
        u64 length = 0;
        if (bstr) {
            // A BSTR count is in bytes. A count with its top bit set, or longer than what follows
            // the four count bytes, ends the list.
            if (static_cast<i32>(n) < 0 || n > v.rest() - 4) break;
            length = n;
        } else {
            const u64 avail = v.rest() - 4;
            // An LPWSTR count is in characters. 2*n bytes are taken when they fit, otherwise n
            // bytes. With n = 5 and 12 bytes after the count, length is 10; with 7 bytes it is 5;
            // with 4 bytes the list ends.
            if (2ull * n <= avail)
                length = 2ull * n;
            else if (n <= avail)
                length = n;
            else
                break;
        }
        const u64 element = v.offset();
        v.consume(4);
        std::string text;
        // A zero length skips conversion. For LPWSTR an empty result ends the list, while a BSTR
        // stores the empty string.
        const i32 used = length ? utf16_to_utf8(v.r.data() + v.at, text, static_cast<i32>(length), true) : 0;
        if (!bstr && text.empty()) break;
        out.strings.push_back(text);
        out.offsets.push_back(element);
        // When conversion used fewer bytes than length, only half of length is consumed, so 10
        // becomes 5.
        if (!bstr && static_cast<u64>(used) < length) length /= 2;
        v.consume(length);
        v.skip_zero_padding();
    }
    // count becomes the number of strings actually read, so a truncated list reports fewer than
    // its header said.
    if (read < count) out.count = read;
}

}  // namespace

// The 0x8000 bit must be clear and the low twelve bits must be below 74. For example 0x101F passes
// (its low bits are 31) and 0x8003 fails.
bool is_known_vartype(u32 vartype) { return (vartype & 0x8000) == 0 && (vartype & 0xFFF) < 74; }

bool read_property_value(property_value& out, property_read_cursor& cursor, const u8* data, u32 size, u32 vartype)
{
    out.clear();
    if (!data || size == 0) return false;
    value_reader v(out, cursor, data, size);
    u32 count = 1;
    // A vector vartype (0x1000 in the high byte) starts with a u32 element count. The check
    // against rest treats each element as one byte or more, so a count larger than the remaining
    // bytes fails early.
    if ((vartype & 0xFF00) == 0x1000) {
        if (!v.r.u32_at(0, count)) return false;
        v.consume(4);
        if (v.rest() < count) return false;
    }
    // Only the low byte is kept, so a vector and a single value of one base type share a vartype;
    // count tells them apart.
    out.vartype = static_cast<u16>(vartype & 0xFF);
    out.count = count;
    const u32 consumed_header = out.bytes_used;
    // On failure out is cleared, but bytes_used keeps the four bytes of a vector count already
    // read. The cursor's position is not moved back.
    auto fail = [&out, consumed_header]() {
        out.clear();
        out.bytes_used = consumed_header;
        return false;
    };
    bool ok = true;
    switch (vartype & 0xFF) {
    // VT_NULL returns false without clearing, so kind, vartype and count stay set. That lets it be
    // told apart from a failed read.
    case 1:  // VT_NULL
        out.kind = 2;
        return false;
    // These four types are read as 32-bit values, and 5, 20 and 21 as 64-bit values. Types 7 and
    // 64 are also 64-bit but get kinds of their own, so they can be told apart later.
    case 3: case 10: case 19: case 22:
        ok = read_fixed(v, out, count, 4, 3, [&](u64 at) { out.values32.push_back(v.r.u32_or(at)); });
        break;
    case 5: case 20: case 21:
        ok = read_fixed(v, out, count, 8, 4, [&](u64 at) { out.values64.push_back(v.r.u64_or(at)); });
        break;
    case 7:
        ok = read_fixed(v, out, count, 8, 6, [&](u64 at) { out.values64.push_back(v.r.u64_or(at)); });
        break;
    case 64:
        ok = read_fixed(v, out, count, 8, 5, [&](u64 at) { out.values64.push_back(v.r.u64_or(at)); });
        break;
    case 72:
        // Each type-72 element is kept as a copy of its 16 raw bytes.
        ok = read_fixed(v, out, count, 16, 10, [&](u64 at) {
            const u8* p = v.r.ptr(at, 16);
            out.blocks.emplace_back(p, p + 16);
        });
        break;
    case 11: {  // VT_BOOL: a 0 or 0xFFFF u32 takes four bytes, anything else two
        // Two bytes per element is the minimum checked. Bytes FF FF 00 00 read as 0xFFFF and take
        // four bytes. Bytes FF FF 01 00 read as 0x1FFFF, so only two bytes are taken and the value
        // is 0xFFFF.
        if (!bin::count_fits(v.rest(), count, 2)) return fail();
        out.kind = 3;
        for (u32 i = 0; i < count; ++i) {
            u32 wide = 1;
            const bool four = v.r.u32_at(v.at, wide) && (wide == 0 || wide == 0xFFFF);
            u16 narrow = 0;
            if (!four && !v.r.u16_at(v.at, narrow)) return fail();
            out.offsets.push_back(v.offset());
            out.values32.push_back(four ? wide : narrow);
            v.consume(four ? 4 : 2);
        }
        break;
    }
    case 16: case 17: {
        // Types 16 and 17 are single bytes: count of them (one unless a vector) are kept as one
        // block with one offset.
        if (v.rest() < count) return fail();
        out.kind = 8;
        out.offsets.push_back(v.offset());
        const u8* p = v.r.ptr(v.at, count);
        out.blocks.emplace_back(p, p + count);
        v.consume(count);
        break;
    }
    case 65: {  // VT_BLOB
        u32 n = 0;
        // The blob's own length replaces count. A length of 6 followed by six bytes stores one
        // six-byte block and sets count to 6.
        if (!v.r.u32_at(v.at, n) || n > v.rest() - 4) return fail();
        v.consume(4);
        out.kind = 8;
        out.count = n;
        out.offsets.push_back(v.offset());
        const u8* p = v.r.ptr(v.at, n);
        out.blocks.emplace_back(p, p + n);
        v.consume(n);
        break;
    }
    case 66: {  // VT_STREAM: a counted UTF-16 name, then the stream's bytes
        out.kind = 11;
        out.count = 1;
        u32 n = 0;
        // If the name length does not fit, or the name converts to nothing, the call still returns
        // true with kind 11 and no strings or blocks.
        if (!v.r.u32_at(v.at, n) || n > v.rest() - 4) return true;
        v.consume(4);
        std::string text;
        // The length is passed to utf16_to_utf8 as a signed count, so it is capped just under the
        // i32 maximum.
        if (n) utf16_to_utf8(v.r.data() + v.at, text, static_cast<i32>(n > 0x7FFFFFFEu ? 0x7FFFFFFEu : n), false);
        if (text.empty()) return true;
        const u64 element = v.offset();
        out.strings.push_back(text);
        out.offsets.push_back(element);
        v.consume(n);
        v.skip_zero_padding();
        // Everything after the name and its zero padding is the stream's content, consumed up to
        // the end of the buffer.
        const u64 rest = v.rest();
        const u8* p = v.r.ptr(v.at, rest);
        out.blocks.emplace_back(p, p + rest);
        v.consume(rest);
        break;
    }
    case 8: read_strings(v, out, count, true); break;
    case 31: read_strings(v, out, count, false); break;
    default: return fail();
    }
    // A fixed-size run that did not fit goes down the same failure path as the other cases.
    return ok ? true : fail();
}

bool clsid_name(std::string& out, const GUID* clsid)
{
    out.clear();
    if (!clsid) return false;
    // If the table could not be built, the lookup is skipped and the byte-pattern checks below
    // still run.
    const class_name_map* names = class_names();
    if (names) {
        const auto found = names->find(guid_key(*clsid));
        if (found != names->end()) {
            out = "{CLSID_" + found->second + "}";
            return true;
        }
    }
    u8 b[16];
    std::memcpy(b, clsid, 16);
    static const u8 visio[12] = {0x54, 0x6D, 0xD4, 0x11, 0xBE, 0xE3, 0x00, 0xC0, 0x4F, 0x99, 0x03, 0x54};
    static const u8 office_tail[7] = {0x00, 0x00, 0x00, 0x00, 0x0F, 0xF1, 0xCE};
    static const u8 office_a[12] = {0x00, 0x60, 0xD3, 0x11, 0x8C, 0xFE, 0x01, 0x50, 0x04, 0x83, 0x83, 0xC9};
    static const u8 office_b[12] = {0x00, 0x60, 0xD3, 0x11, 0x8C, 0xFE, 0x00, 0x50, 0x04, 0x83, 0x83, 0xC9};
    // Two more fixed byte tails, compared on the GUID's stored bytes 4 to 15 or 9 to 15, map to
    // fixed names and count as found.
    if (std::memcmp(b + 4, visio, 12) == 0) {
        out = "{CLSID_Visio}";
        return true;
    }
    if (std::memcmp(b + 9, office_tail, 7) == 0 || std::memcmp(b + 4, office_a, 12) == 0 ||
        std::memcmp(b + 4, office_b, 12) == 0) {
        out = "{CLSID_Microsoft Office}";
        return true;
    }
    format_guid(out, clsid);
    return false;
}

std::string clsid_name_text(const GUID* clsid)
{
    std::string text;
    if (clsid) clsid_name(text, clsid);
    return text;
}

bool lookup_property_key(lnk::shellitem_property& property, const GUID* fmtid, u32 pid)
{
    if (!fmtid) return false;
    const property_key_map* keys = property_keys();
    if (!keys) return false;
    const auto set = keys->find(guid_key(*fmtid));
    if (set != keys->end()) {
        // The probe carries only pid and empty names, so the match relies on the set ordering its
        // entries by pid.
        const auto found = set->second.find(windows_propid(pid, nullptr, nullptr, nullptr, 0));
        // A known format GUID with an unknown pid fails here and never reaches the user-defined
        // check below.
        if (found == set->second.end()) return false;
        property.name1 = found->name1;
        property.name2 = found->name2;
        property.name3 = found->name3;
        property.type_flags = found->type_flags;
        // Bits 0, 1, 3 and 4 match pf_a, pf_b, pf_hide and pf_filetime in the name tables. Bits 2
        // and 5 fill flag_4 and flag_32.
        const u32 f = found->type_flags;
        property.flag_a = f & 1;
        property.flag_b = (f >> 1) & 1;
        property.flag_4 = (f >> 2) & 1;
        property.hide_value = (f >> 3) & 1;
        property.is_filetime = (f >> 4) & 1;
        property.flag_32 = (f >> 5) & 1;
        property.pid_found = 1;
        property.key_found = 1;
        return true;
    }
    // The property set of user-defined properties: every pid is valid, none has a fixed name.
    static const GUID user_defined = {0xd5cdd505, 0x2e9c, 0x101b, {0x93, 0x97, 0x08, 0x00, 0x2b, 0x2c, 0xf9, 0xae}};
    // A user-defined key reports key_found but not pid_found, and the property keeps whatever
    // name1 it already held.
    if (std::memcmp(fmtid, &user_defined, 16) != 0) return false;
    property.name2.clear();
    property.name3.clear();
    property.storage_set = 1;
    property.key_found = 1;
    return true;
}

bool resolve_property_key(lnk::shellitem_property& property)
{
    const GUID fmtid = property.fmtid;
    return lookup_property_key(property, &fmtid, property.pid);
}

void write_property_line(const lnk::shellitem_property& p, std::ostream& out, const std::string& separator,
                         bool end_line, bool pad_names)
{
    static const char* const hex_prefix = "0x";
    // Flags and fill are saved here and restored at the end, so the caller's stream formatting
    // survives the hex and padding changes.
    const std::ios_base::fmtflags flags = out.flags();
    const char fill = out.fill();
    out << std::left << std::setfill(' ');
    auto hex = [&](u64 value, int digits) {
        out << hex_prefix << std::right << std::hex << std::setfill('0') << std::setw(digits) << value << std::dec
            << std::left << std::setfill(' ');
    };
    hex(p.offset, 6);
    out << separator;
    std::string key = "unknown property";
    // Without a found key the GUID column shows "unknown property"; in both cases it is padded to
    // 36 columns.
    if (p.key_found) format_guid(key, &p.fmtid);
    out << std::setw(36) << key << separator;
    hex(p.pid, 2);
    out << separator;
    std::string name = "-";
    if (p.key_found && !p.name2.empty()) {
        // Everything up to name2's first underscore is dropped. A name with no underscore shows
        // whole, and a missing name shows "-".
        const size_t cut = p.name2.find('_');
        name = cut == std::string::npos ? p.name2 : p.name2.substr(cut + 1);
    }
    if (pad_names) out << std::setw(15);
    out << name << separator;
    // A FILETIME flag takes precedence, then show_as_date_or_hex. Under show_as_date_or_hex,
    // vartype 7 reads the bits of value as a double count of days.
    if (p.key_found && p.is_filetime) {
        output_time_ms(out, nv::time(p.value, static_cast<u32>(nv::TK_FILETIME)));
    } else if (p.key_found && p.show_as_date_or_hex) {
        if (p.vartype == 7) {
            double days = 0;
            std::memcpy(&days, &p.value, sizeof days);
            output_time_ms(out, nv::time(static_cast<u32>(nv::TK_OLE), days));
        } else {
            hex(p.value, 8);
        }
    } else if (!(p.key_found && p.hide_value)) {
        out << escape_control_chars(p.value_text);
        if (p.key_found && (p.flag_a || p.flag_b)) {
            out << " [";
            if (p.flag_a) out << "list";
            if (p.flag_a && p.flag_b) out << "; ";
            // With both flags set the suffix reads " [list; path ]".
            if (p.flag_b) out << "path" << ' ';
            out << "]";
        }
    }
    if (end_line) out << '\n';
    out.fill(fill);
    out.flags(flags);
}

void dump_property_store(dump_sink& sink, const std::map<std::string, lnk::shellitem_property>& store,
                         bool by_offset)
{
    // Nothing is written for an empty store, a null stream or a disabled sink.
    if (store.empty() || !sink.stream || !sink.enabled) return;
    if (!by_offset) {
        for (const auto& entry : store) write_property_line(entry.second, *sink.stream, " : ", true, true);
        return;
    }
    // A multimap keeps properties that share an offset. Equal offsets keep the store's key order,
    // because emplace adds each one after any equal key.
    std::multimap<u64, const lnk::shellitem_property*> ordered;
    for (const auto& entry : store) ordered.emplace(entry.second.offset, &entry.second);
    for (const auto& entry : ordered) write_property_line(*entry.second, *sink.stream, " : ", true, true);
}

std::string sfgao_text(u64 attributes)
{
    struct bit_name {
        u64 bit;
        const char* text;
    };
    static const bit_name names[] = {
        {0x1, "can_copy; "}, {0x2, "can_move; "}, {0x4, "can_link; "}, {0x10, "can_rename; "},
        {0x20, "can_delete; "}, {0x40, "has_propsheet; "}, {0x100, "drop_target; "}, {0x1000, "system_item; "},
        {0x2000, "encrypted; "}, {0x4000, "slow; "}, {0x8000, "dimmed; "}, {0x10000, "link; "},
        {0x20000, "shared; "}, {0x40000, "read_only; "}, {0x80000, "hidden; "}, {0x100000, "enum_item; "},
        {0x200000, "new_content; "}, {0x400000, "has_stream; "}, {0x2000000, "removable; "},
        {0x4000000, "compressed; "}, {0x8000000, "browsable; "}, {0x20000000, "folder; "},
        {0x40000000, "system_file; "}, {0x80000000, "has_subdirs; "}};
    std::string text;
    for (const bit_name& n : names)
        if (attributes & n.bit) text += n.text;
    // Each name ends in "; " and the last two characters are dropped. So 0x5 gives "can_copy;
    // can_link", and 0 gives an empty string.
    if (text.size() >= 2) text.resize(text.size() - 2);
    return text;
}
