// GUIDs read from text, MAC, EUI-64 and IPv4 address texts, C array text and device instance names.
#include "nv/nv_id_text.h"

#include "nv/nv_string_case.h"
#include "nv/unicode.h"

#include <cstdio>
#include <cstring>
#include <locale>
#include <new>
#include <sstream>

namespace {

// One hex field of a stream; a field that does not read (bad digits, too large for T) leaves v as it
// was, and fails the stream, so every later field stays as it was too.
template <typename T>
void read_hex_field(std::istream& in, T& v)
{
    // Reading into a temporary matters because a failed extraction can still write 0 or the type's
    // limit into its target, and here that lands only in x.
    T x = 0;
    if (in >> x) v = x;
}

// Extraction of a char skips blanks first and then takes whatever character comes next, so the
// separator's kind is never checked: "-", "/" and "- " serve alike.
void skip_separator(std::istream& in)
{
    char c;
    in >> c;
}

// The four number groups of a GUID text, read in hex with the separators between them.
void read_guid_groups(const std::string& text, GUID& g, u64& tail, bool separated)
{
    std::istringstream in(text);
    // The classic locale keeps the global locale's rules out of the hex reading.
    in.imbue(std::locale::classic());
    in >> std::hex;
    read_hex_field(in, g.Data1);
    if (separated) skip_separator(in);
    read_hex_field(in, g.Data2);
    if (separated) skip_separator(in);
    read_hex_field(in, g.Data3);
    if (separated) {
        skip_separator(in);
        // The clock group goes into a u16 and the node into a u64. The tail packs them with the
        // clock in the top 16 bits and the node's low 48 bits beneath, so clock 0x1234 and node
        // 0xAABBCCDDEEFF give 0x1234AABBCCDDEEFF.
        u16 clock = 0;
        read_hex_field(in, clock);
        skip_separator(in);
        u64 node = 0;
        read_hex_field(in, node);
        tail = (static_cast<u64>(clock) << 48) | (node & 0xFFFFFFFFFFFFull);
    } else {
        // In the unseparated form, extraction itself skips the inserted blanks, so the last 16
        // digits read as one u64.
        read_hex_field(in, tail);
    }
}

void store_tail(GUID& g, u64 tail)
{
    // Data4[0] takes the most significant byte, so the bytes keep the text's order:
    // 0x1234AABBCCDDEEFF gives 12 34 AA BB CC DD EE FF.
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<u8>(tail >> (56 - 8 * i));
}

const size_t guid_text_min = 22;

}  // namespace

bool parse_guid_text(const std::string& text, GUID* guid)
{
    if (!guid || text.size() < guid_text_min) return false;
    // Starting from zero is what leaves a group that fails to read, and every group after it, at
    // zero.
    GUID g = {0, 0, 0, {0}};
    u64 tail = 0;
    read_guid_groups(text, g, tail, true);
    store_tail(g, tail);
    *guid = g;
    return true;
}

bool parse_guid_text_bytes(const std::string& text, std::vector<u8>& out)
{
    GUID g;
    if (!parse_guid_text(text, &g)) return false;
    try {
        out.assign(16, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Data1 to Data3 are written lowest byte first, so Data1 0x6B29FC40 gives 40 FC 29 6B; Data4
    // follows as stored.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<u8>(g.Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) out[4 + i] = static_cast<u8>(g.Data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) out[6 + i] = static_cast<u8>(g.Data3 >> (8 * i));
    std::memcpy(out.data() + 8, g.Data4, 8);
    return true;
}

void parse_guid_hex32(GUID* guid, std::string& text)
{
    if (!guid || text.size() != 32) return;
    // Inserting at the highest position first keeps the lower positions valid, which gives groups
    // of 8, 4, 4 and 16 digits.
    text.insert(16, 1, ' ');
    text.insert(12, 1, ' ');
    text.insert(8, 1, ' ');
    GUID g = {0, 0, 0, {0}};
    u64 tail = 0;
    read_guid_groups(text, g, tail, false);
    store_tail(g, tail);
    *guid = g;
}

bool bytes_to_address_text(const u8* bytes, i32 n, std::string& out)
{
    out.clear();
    if (!bytes || (n != 4 && n != 6 && n != 8)) return false;
    char buf[32];
    if (n == 4) {
        std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
        out = buf;
        return true;
    }
    for (i32 i = 0; i < n; ++i) {
        // Only the first byte has no ':' before it: 00 1a 2b 3c 4d 5e gives "00:1a:2b:3c:4d:5e".
        std::snprintf(buf, sizeof buf, i ? ":%02x" : "%02x", bytes[i]);
        out += buf;
    }
    return true;
}

bool ipv4_to_text(u32 address, std::string& out)
{
    // 0xC0A80001 gives the octets 192, 168, 0 and 1.
    const u8 octets[4] = {static_cast<u8>(address >> 24), static_cast<u8>(address >> 16),
                          static_cast<u8>(address >> 8), static_cast<u8>(address)};
    return bytes_to_address_text(octets, 4, out);
}

bool ipv4_to_wtext(u32 address, std::wstring& out)
{
    std::string text;
    // With four octets the call cannot fail. Each character is then widened one by one, which
    // suffices for digits and dots.
    ipv4_to_text(address, text);
    out.assign(text.begin(), text.end());
    return true;
}

bool bytes_to_c_array(const char* name, const std::vector<u8>& bytes, std::string& out)
{
    out.clear();
    if (!name || bytes.empty()) return false;
    static const char digits[] = "0123456789abcdef";
    out.reserve(std::strlen(name) + 20 + 6 * bytes.size());
    out += "const byte ";
    out += name;
    out += "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        out += "0x";
        // The high nibble comes first, then the low one: 0xAB gives "ab".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    out += "};";
    return true;
}

namespace {

// The element after the first element that names a product, pid_, rev_ or prod_ in that order of preference.
bool device_element(std::string& name, const std::string& text, const std::string& sep)
{
    std::string lower = text;
    string_to_lower(lower);
    size_t at = std::string::npos;
    // Each key is sought through the whole text before the next one is tried, so pid_ anywhere
    // wins over an earlier rev_.
    for (const char* key : {"pid_", "rev_", "prod_"}) {
        at = lower.find(key);
        if (at != std::string::npos) break;
    }
    if (at == std::string::npos) return false;
    // For "usb#vid_1&pid_2#5&abc&0#x", pid_ lies in "vid_1&pid_2", and the element after the next
    // '#' is "5&abc&0".
    const size_t s = text.find(sep, at);
    if (s == std::string::npos || s + sep.size() >= text.size()) return false;
    const size_t from = s + sep.size();
    const size_t to = text.find(sep, from);
    name = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
    return true;
}

bool path_element(std::string& name, const std::string& text, const std::string& sep, size_t last)
{
    // Something after the last separator is the name: "a/b/c" gives "c".
    if (last + sep.size() < text.size()) {
        name = text.substr(last + sep.size());
        return true;
    }
    // Otherwise the text ends in the separator and the element before it is taken: "a/b/" gives
    // "b", while "b/" has no earlier separator and gives false.
    if (last == 0) return false;
    const size_t before = text.rfind(sep, last - 1);
    if (before == std::string::npos) return false;
    const size_t from = before + sep.size();
    if (from > last) return false;
    name = text.substr(from, last - from);
    return true;
}

}  // namespace

bool parse_device_instance(std::string& name, std::string& short_name, std::string& sep, const std::string& text)
{
    name.clear();
    short_name.clear();
    if (text.empty()) return false;
    // A '#' anywhere makes the text a device path and replaces the caller's sep. Otherwise a given
    // sep is kept, and an empty one becomes '/' in preference to '\'.
    const bool device = text.find('#') != std::string::npos;
    if (device) {
        sep = "#";
    } else if (sep.empty()) {
        if (text.find('/') != std::string::npos) sep = "/";
        else if (text.find('\\') != std::string::npos) sep = "\\";
        else return false;
    }
    const size_t last = text.rfind(sep);
    if (last == std::string::npos) return false;
    if (!(device ? device_element(name, text, sep) : path_element(name, text, sep, last))) return false;
    if (name.empty()) return false;

    const size_t amp = name.rfind('&');
    // The suffix is cut only when name has at least 5 characters, its second character is not '&',
    // and its last '&' has at most two characters after it. So "abcd&0" gives "abcd", while
    // "5&abc&0" keeps its whole text.
    if (name.size() >= 5 && name[1] != '&' && amp != std::string::npos && amp + 3 >= name.size())
        short_name = name.substr(0, amp);
    if (short_name.empty()) short_name = name;
    return true;
}
