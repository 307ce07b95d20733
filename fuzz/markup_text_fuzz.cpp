// Fuzzes the readers of outside text: JSON-like arrays, key=value lines, markup and HTML, key-name annotations,
// message placeholders, and the binary SID, IPv6 and NetBIOS forms.
#include "nv/name_filter.h"
#include "nv/nv_base64.h"
#include "nv/nv_html.h"
#include "nv/nv_ident.h"
#include "nv/nv_json.h"
#include "nv/nv_markup.h"
#include "nv/nv_text_args.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Input is capped at 1 MiB so that n also fits the signed length len.
    const u32 n = static_cast<u32>(size > 0x100000 ? 0x100000 : size);
    const std::string text(reinterpret_cast<const char*>(data), n);
    const i32 len = static_cast<i32>(n);
    std::string out, name, value;
    std::vector<std::string> items;

    // The first line names the keys and the tag the rest is searched for.
    const size_t eol = text.find('\n');
    // With no newline the head is empty, the body is the whole text and the tag falls back to
    // "script".
    const std::string head = text.substr(0, eol == std::string::npos ? 0 : eol);
    const std::string body = eol == std::string::npos ? text : text.substr(eol + 1);
    std::vector<std::string> keys;
    const std::string tag = head.empty() ? std::string("script") : head.substr(0, 16);
    // The head is cut into four-character keys, the last possibly shorter, and "name" is always
    // appended so keys[0] exists for the substitution below; head "abcdefghij" gives "abcd",
    // "efgh", "ij", "name".
    for (size_t i = 0; i < head.size(); i += 4) keys.push_back(head.substr(i, 4));
    keys.push_back("name");

    std::vector<json_object> objects;
    json_parse_array(objects, keys, body);
    json_array_values_for_keys(items, keys, body);
    std::map<std::string, std::string> pairs;
    parse_key_value_lines(pairs, std::vector<u8>(data, data + n));

    std::vector<markup_tag> tags;
    extract_tags(data, len, tags);
    looks_like_xml(data, n);
    attribute_value(body.data(), static_cast<i32>(body.size()), tag.c_str(), out);
    nth_attribute(body.data(), static_cast<i32>(body.size()), 2, name, value);
    element_text(body.data(), static_cast<i32>(body.size()), tag.c_str(), out);
    text_between_markers(body.c_str(), "a", "<", ">", out);
    std::vector<u8> buf(data, data + n);
    u32 buf_size = n;
    remove_tag_elements(buf.data(), &buf_size, tag.c_str());
    // One unit more than n/2 means the vector is never empty, even for n = 0, and its last unit
    // stays zero; n = 7 copies 6 bytes into three of four units.
    std::vector<u16> units(n / 2 + 1);
    std::memcpy(units.data(), data, n & ~1u);
    u32 unit_bytes = n & ~1u;
    const std::wstring wide_tag(tag.begin(), tag.end());
    remove_tag_elements_w(units.data(), &unit_bytes, wide_tag.c_str());

    // The parity of the input length selects the split mode, so both modes are reached.
    split_html(body.data(), static_cast<u32>(body.size()), items, (n & 1) != 0);
    normalize_tags(items);
    for (const std::string& item : items) {
        get_tag_attribute(item.c_str(), static_cast<u32>(item.size()), "href", out);
        // Escaping runs only on non-empty items shorter than 4096 characters.
        if (!item.empty() && item.size() < 4096) html_escape(item);
    }
    std::vector<std::wstring> witems;
    // The units are copied again because the tag removal above was given them as a writable buffer
    // with a size it could change.
    std::memcpy(units.data(), data, n & ~1u);
    split_html_w(units.data(), len & ~1, witems);
    normalize_tags_w(witems);
    link_map links;
    extract_links(data, n, links);
    collect_link_values(data, n, items);
    substitute_tokens(body.data(), static_cast<u32>(body.size()), {"<", keys[0]}, {"&lt;", "x"}, out, true, true);
    text_to_html(body);

    keyname_filter f;
    std::string key_text = text;
    keyname_filter::parse(f, key_text);
    std::multimap<i32, i32> numbered;
    std::multimap<char, i32> lettered;
    parse_placeholders(items, numbered, lettered, text);

    sid_to_string(out, data, n);
    sid_to_string_exact(out, data, n);
    ipv6_to_string(units.data(), len & ~1, out);
    u8 suffix = 0;
    // NetBIOS decoding is called only when at least 32 bytes are present.
    if (n >= 32) netbios_decode(data, name, &suffix);
    is_base64_text(data, n, true);
    return 0;
}
