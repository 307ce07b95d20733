// Texts of binary identifiers (GUID styles, SIDs, IPv6 addresses, NetBIOS names) and single-character UTF-8 forms.
#include "nv/nv_ident.h"

#include "nv/unicode.h"

#include <cstdio>
#include <cstring>

namespace {

void append_hex(std::string& out, const char* format, u32 v)
{
    // The widest output used here, "0x" and eight digits, fits with its NUL.
    char buf[16];
    std::snprintf(buf, sizeof buf, format, v);
    out += buf;
}

// The sixteen bytes in memory order, each between `before` and the separator.
void append_bytes(std::string& out, const GUID& g, const char* format, const char* sep)
{
    u8 raw[16];
    // The bytes come from the GUID object's memory, so Data1 to Data3 appear in the machine's byte
    // order.
    std::memcpy(raw, &g, sizeof raw);
    for (int i = 0; i < 16; ++i) {
        if (i) out += sep;
        append_hex(out, format, raw[i]);
    }
}

void append_initializer(std::string& out, const GUID& g)
{
    // The result has eleven numbers in all: Data1 as 8 digits, Data2 and Data3 as 4 each, and each
    // Data4 byte as 2.
    append_hex(out, "0x%08x", g.Data1);
    append_hex(out, ", 0x%04x", g.Data2);
    append_hex(out, ", 0x%04x", g.Data3);
    for (u8 b : g.Data4) append_hex(out, ", 0x%02x", b);
}

}  // namespace

bool guid_to_text_styled(std::string& out, GUID value, u32 style)
{
    out.clear();
    switch (style) {
    case 1:
        append_initializer(out, value);
        break;
    case 2:
        append_bytes(out, value, "%02x", " ");
        break;
    case 3:
        append_bytes(out, value, "0x%02x", ", ");
        break;
    default:
        // Any style other than 1, 2 or 3, 0 included, gets the dashed form.
        format_guid(out, &value);
        break;
    }
    return true;
}

bool guid_initializer_text(std::string& out, const GUID* guid)
{
    out.clear();
    if (!guid) return false;
    append_initializer(out, *guid);
    return true;
}

bool guid_pid_initializer_text(std::string& out, const GUID* guid, i32 pid)
{
    if (!guid_initializer_text(out, guid)) return false;
    // Only the low 16 bits of pid are shown, so -1 gives 65535.
    out += ", " + std::to_string(static_cast<u16>(pid));
    return true;
}

bool sid_to_string(std::string& out, const u8* sid, u32 len)
{
    out.clear();
    // Byte 1 counts the sub-authorities, each 4 bytes long after an 8-byte header, so a count of 2
    // needs len of 16 or more.
    if (!sid || len < 12) return false;
    const u32 count = sid[1];
    if (8 + 4ull * count > len) return false;
    out = "S-" + std::to_string(sid[0]) + "-" + std::to_string(sid[7]);
    for (u32 i = 0; i < count; ++i) {
        const u8* p = sid + 8 + 4 * i;
        // Each sub-authority is little-endian: the bytes 20 00 00 00 give 32.
        const u32 v = p[0] | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 | static_cast<u32>(p[3]) << 24;
        out += "-" + std::to_string(v);
    }
    return true;
}

bool sid_to_string_exact(std::string& out, const u8* sid, u32 len)
{
    out.clear();
    // A count of 1 needs len exactly 12. A count of 0 passes here at len 8, but sid_to_string
    // still requires 12.
    if (!sid || len < 8 || 8 + 4ull * sid[1] != len) return false;
    return sid_to_string(out, sid, len);
}

std::string sid_text(const u8* sid, u32 len)
{
    std::string out;
    // On failure the text is empty, because sid_to_string clears it first.
    sid_to_string(out, sid, len);
    return out;
}

bool ipv6_to_string(const u16* groups, i32 byte_len, std::string& out)
{
    out.clear();
    if (!groups || byte_len <= 0) return false;
    const i32 n = byte_len / 2;
    const u8* bytes = reinterpret_cast<const u8*>(groups);
    // Only the first zero run is compressed, and a zero group after it is written as "0". For
    // example, 0,0,0,0,0,0,0,1 gives "::1" and 1,0,0,2 gives "1::2".
    enum { before_run, in_run, after_run } state = before_run;
    for (i32 i = 0; i < n; ++i) {
        // Each group is read high byte first from memory whatever the host order, and an odd last
        // byte is ignored.
        const u32 g = static_cast<u32>(bytes[2 * i]) << 8 | bytes[2 * i + 1];
        const bool last = i + 1 == n;
        if (g != 0) {
            append_hex(out, "%x", g);
            if (state == in_run) state = after_run;
        } else if (state == in_run) {
            continue;
        } else if (state == before_run) {
            // A run at either end needs its own ':' so the text keeps the double colon ("::1", "1:..:7::").
            if (i == 0) out += ':';
            if (last) out += ':';
            state = in_run;
        } else {
            out += '0';
        }
        if (!last) out += ':';
    }
    return true;
}

bool netbios_encode(const u8* name, i32 len, i32 suffix, u8 out[32])
{
    // A name may have up to 15 bytes; the 16th byte is the suffix, and a shorter name is padded
    // with blanks.
    if (!out || len < 0 || len > 15 || (len > 0 && !name)) return false;
    for (i32 i = 0; i < 16; ++i) {
        const u8 b = i < len ? name[i] : i == 15 ? static_cast<u8>(suffix) : ' ';
        // Each nibble becomes 'A' plus its value: 'F' (0x46) gives "EG", and a blank gives "CA".
        out[2 * i] = static_cast<u8>('A' + (b >> 4));
        out[2 * i + 1] = static_cast<u8>('A' + (b & 15));
    }
    return true;
}

bool netbios_decode(const u8 encoded[32], std::string& name, u8* suffix)
{
    name.clear();
    if (!encoded) return false;
    u8 bytes[16];
    // Unsigned and cut to a byte, so a character below 'A' or above 'P' still gives a defined value.
    for (int i = 0; i < 16; ++i) {
        const u32 high = static_cast<u32>(encoded[2 * i]) - 'A';
        const u32 low = static_cast<u32>(encoded[2 * i + 1]) - 'A';
        bytes[i] = static_cast<u8>((high << 4 | low) & 0xFF);
    }
    // The 15 name bytes keep their blank padding.
    name.assign(reinterpret_cast<const char*>(bytes), 15);
    if (suffix) *suffix = bytes[15];
    return true;
}

bool is_hex_digit(i32 c)
{
    // Only the low byte of c is tested, so 0x141 counts as 'A'.
    const u8 b = static_cast<u8>(c);
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
}

std::string utf8_of_unit(i32 code)
{
    std::string out;
    // The code is cut to 16 bits, so 0x1F600 is written as 0xF600.
    append_code_point_utf8(out, static_cast<u32>(code) & 0xFFFF);
    return out;
}

// The u8 cast stops a byte from 0x80 upward from sign-extending, so 0xE9 maps to U+00E9.
std::string latin1_char_to_utf8(char c) { return utf8_of_unit(static_cast<u8>(c)); }

std::string latin1_to_utf8(const char* text)
{
    std::string out;
    if (!text) return out;
    for (; *text; ++text) out += latin1_char_to_utf8(*text);
    return out;
}
