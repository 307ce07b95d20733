// Fuzzes the readers of identifiers, addresses, byte lists, hex dumps and byte patterns written as text.
#include "nv/nv_byte_text.h"
#include "nv/nv_bytes.h"
#include "nv/nv_id_text.h"
#include "nv/nv_search.h"
#include "nv/nv_text_table.h"
#include "nv/nv_utf16.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t n = size > 0x10000 ? 0x10000 : size;
    const std::string text(reinterpret_cast<const char*>(data), n);
    std::vector<u8> bytes;

    GUID g;
    if (parse_guid_text(text, &g)) {
        // Whatever was read, its own text reads back to it.
        GUID back;
        if (!parse_guid_text(guid_to_string(&g), &back) || std::memcmp(&g, &back, sizeof g) != 0) std::abort();
    }
    parse_guid_text_bytes(text, bytes);
    std::string copy = text;
    parse_guid_hex32(&g, copy);
    u8 sixteen[16];
    parse_guid_or_hex16(sixteen, text);

    std::string name, short_name, sep;
    parse_device_instance(name, short_name, sep, text);
    sep = "|";
    parse_device_instance(name, short_name, sep, text);

    parse_hex_byte_list(text, bytes);
    parse_hex_string(text, bytes);
    hex_text_to_bytes(bytes, text);
    parse_hex_dump_text(bytes, text);

    const std::string cstr = text.c_str();  // up to the first NUL, as a C caller would pass it
    if (parse_byte_address(cstr.c_str(), bytes) && (bytes.empty() || bytes.size() > 40)) std::abort();
    u8 address[8];
    parse_byte_address_fixed(cstr.c_str(), address, 6);
    std::wstring wide(cstr.begin(), cstr.end());
    parse_byte_address_w(wide.c_str(), address, 8);
    u32 ip = 0;
    if (parse_ipv4_text(cstr.c_str(), &ip, false)) {
        std::string back;
        u32 again = 0;
        if (!ipv4_to_text(ip, back) || !parse_ipv4_text(back.c_str(), &again, false) || again != ip) std::abort();
    }
    copy = text;
    parse_ipv6_text(copy, bytes);

    std::vector<u16> pattern;
    if (parse_byte_pattern(text, pattern)) {
        // A pattern read from text never ends in a wildcard and is always usable by the search.
        if (pattern.back() == wildcard_any || wildcard_pattern_span(pattern) == 0) std::abort();
        u64 at;
        find_first_wildcard(data, static_cast<u32>(n), pattern, &at, 0);
    }
    parse_byte_pattern8(text, bytes);

    u32 lines;
    i32 widest;
    line_stats(&lines, &widest, text);

    u64 v;
    decode_varint_le(&v, data, static_cast<i32>(n));
    decode_varint_be(&v, data, static_cast<i32>(n));
    return 0;
}
