// Result fields of a decode: the System values of an event record and the named texts of its elements.
#include "wevt/binxml.h"
#include "wevt/binxml_internal.h"

#include "nv/nv_string_lines.h"
#include "nv/nv_time.h"

#include <cstdio>
#include <iterator>

using bin::le_reader;
using namespace binxml_detail;

namespace {

// Expected byte size and type code of one System value, compared with the size and type words of
// the instance's value descriptors.
struct system_field {
    const char* key;
    u16 size;
    u16 type;
};

// Entries are matched in this order: each descriptor is tried against the next table entries until
// one has the same size and type, so a descriptor that fits no later entry ends the extraction.
const system_field system_fields[] = {
    {"Level", 1, 4},
    {"Opcode", 1, 4},
    {"Task", 2, 6},
    {"EventID", 2, 6},
    {"EventID Qualifiers", 2, 6},
    {"Keywords", 8, 21},
    {"TimeCreated SystemTime", 8, 17},
    {"Correlation ActivityID", 16, 15},
    {"Execution Process ID", 4, 8},
    {"Execution Thread ID", 4, 8},
    {"EventRecordID", 8, 10},
    {"Version", 1, 4},
};

// The text of a System value; false when it inserts nothing.
bool system_text(const le_reader& r, u64 at, const system_field& f, std::string& text)
{
    // Only these type codes produce text, each read at its own width; any other code inserts
    // nothing.
    switch (f.type) {
    case 4:
        text = std::to_string(r.u8_or(at));
        return true;
    case 6:
        text = std::to_string(r.u16_or(at));
        return true;
    case 8:
        text = std::to_string(r.u32_or(at));
        return true;
    case 10:
    case 21:
        text = std::to_string(r.u64_or(at));
        return true;
    case 15: {
        GUID g{};
        r.object_at(at, g);
        text = guid_to_string(&g);
        return true;
    }
    case 17: {
        // The 8 bytes are taken as a FILETIME; an invalid time or a failed format inserts nothing,
        // though the caller still moves past the value.
        nv::time t(r.u64_or(at), static_cast<u32>(nv::TK_FILETIME));
        if (!t.valid) return false;
        std::string date, clock;
        if (!format_date_time_or_default(date, clock, t, "yyyy-mm-dd", "hh:mm:ss.xxxxxxxxx")) return false;
        text = date + " " + clock;
        return true;
    }
    default:
        return false;
    }
}

std::string two_digits(u32 n)
{
    char buf[16];
    // Zero-padded to at least two digits: 7 gives "07", 123 gives "123".
    std::snprintf(buf, sizeof buf, "%02u", n);
    return buf;
}

std::string marked(std::string text)
{
    if (text.find('\n') != std::string::npos) mark_line_breaks(text);
    return text;
}

// Segments from index `count - 1` down to 0 (oldest to newest), with the markup entities turned back into characters.
std::string joined_run(const std::deque<name_w_attribute>& stack, size_t count)
{
    std::string text;
    // The stack's front is the newest entry, so counting down writes the oldest segment first:
    // segments "&amp;", "b", "a" at indexes 0..2 with count 3 give "ab&".
    for (size_t i = count; i-- > 0;) {
        const std::wstring& segment = stack[i].name;
        if (segment == L"&amp;") text += "&";
        else if (segment == L"&lt;") text += "<";
        else if (segment == L"&gt;") text += ">";
        else text += to_utf8(segment);
    }
    return marked(text);
}

// Number of entries from the newest on that carry the joined flag.
size_t joined_count(const std::deque<name_w_attribute>& stack)
{
    size_t k = 0;
    while (k < stack.size() && (stack[k].flags & name_flag_joined)) ++k;
    return k;
}

void insert_or_append(std::map<std::string, _binxml_frag_data>& results, const std::string& key,
                      const std::string& text, u16 type)
{
    auto it = results.find(key);
    // A repeated key keeps its first type and gets the new text appended after "; ".
    if (it == results.end()) results.emplace(key, _binxml_frag_data(text, type));
    else it->second.text += "; " + text;
}

// Inserts under `key`, or under "key [n]" with the first n from 2 that is free.
void insert_numbered(std::map<std::string, _binxml_frag_data>& results, const std::string& key,
                     const std::string& text, u16 type, std::map<std::string, u32>* suffix_next)
{
    // Example: with "Name" and "Name [2]" taken, the value goes to "Name [3]" and suffix_next then
    // holds 4, so the next duplicate starts its search there. Without suffix_next, every search
    // starts again at 2.
    if (results.emplace(key, _binxml_frag_data(text, type)).second) return;
    u32 local = 2;
    u32& n = suffix_next ? suffix_next->emplace(key, 2).first->second : local;
    while (!results.emplace(key + " [" + std::to_string(n) + "]", _binxml_frag_data(text, type)).second) ++n;
    ++n;
}

std::string hex_pairs(const std::string& hex)
{
    std::string out;
    // Splits into two-character groups: "0A1B2" becomes "0A 1B 2", an odd last character standing
    // alone.
    for (size_t i = 0; i < hex.size(); i += 2) {
        if (i) out += ' ';
        out += hex.substr(i, 2);
    }
    return out;
}

}  // namespace

bool extract_system_fields(std::ostream& out, std::map<std::string, _binxml_frag_data>& results,
                           binxml_parse_record_params& p, i64 budget)
{
    (void)out;
    // Without an instance view inside the buffer, nothing is read and the result only reports
    // whether earlier fields exist.
    if (!p.data || !p.instance_view || p.instance_view < p.data) return !results.empty();
    const u32 size = clamp_size(p.size);
    const le_reader r(p.data, size);
    const u64 at = static_cast<u64>(p.instance_view - p.data);
    u32 count = 0;
    // The value count is at +14 and the 4-byte descriptors (u16 size, u16 type) start at +18; the
    // values follow the descriptors, so with count 8 the first value is at +50.
    if (!fragment_instance_at(r, at) || !r.u32_at(at + 14, count)) return !results.empty();
    // The count must be 8..20 and the descriptor table must fit within the budget that remains
    // after the first 14 bytes.
    if (count < 8 || count > 20 || !(static_cast<i64>(count) * 4 + 4 < budget - 14)) return !results.empty();
    u64 value = at + 18 + 4ull * count;
    u32 d = 0;
    for (const system_field& f : system_fields) {
        if (d >= count) break;
        u16 dsize = 0, dtype = 0;
        if (!r.u16_at(at + 18 + 4ull * d, dsize) || !r.u16_at(at + 20 + 4ull * d, dtype)) break;
        // A mismatch or a key already present moves on to the next table entry without taking this
        // descriptor or its value bytes.
        if (dsize != f.size || dtype != f.type || results.count(f.key)) continue;
        // A value that would run past the buffer stops the extraction.
        if (!r.has(value, f.size)) break;
        std::string text;
        if (system_text(r, value, f, text)) results.emplace(f.key, _binxml_frag_data(text, f.type));
        // The descriptor and its bytes are taken even when system_text inserted nothing.
        ++d;
        value += f.size;
    }
    return !results.empty();
}

void flush_element_data(std::map<std::string, _binxml_frag_data>& results, u32& data_counter, u32& data_index,
                        std::deque<name_w_attribute>& stack, bool no_slot_values,
                        std::map<std::string, u32>* suffix_next)
{
    std::wstring element;
    // Flags 0x41 or 0x141 mark an open-element entry, with or without the data-section bit; it
    // sits at the back as the oldest entry and becomes the element name, leaving only the names
    // and values pushed after it.
    if (!stack.empty() && (stack.back().flags == 0x41 || stack.back().flags == 0x141)) {
        element = stack.back().name;
        stack.pop_back();
    }
    const size_t n = stack.size();
    // Whether the data is in a data section is taken from the oldest remaining entry.
    const bool in_section = n > 0 && (stack.back().flags & name_flag_data_section);
    // A joined newest entry means its text was split by character or entity references and is
    // rebuilt as one value.
    if (n >= 2 && (stack.front().flags & name_flag_joined)) {
        size_t k = joined_count(stack);
        u16 type = 6;
        // For a Data element whose run covers every entry but the oldest, the oldest entry is left
        // out of the run as well and the type becomes 21; since n is at least 2, k becomes n - 2.
        if (in_section && element == L"Data" && k == n - 1) {
            k = n - 1 > 0 ? n - 2 : 0;
            type = 21;
        }
        // At least one segment is always taken, even when the newest entry alone is not joined.
        if (k == 0) k = 1;
        std::string text = joined_run(stack, k);
        if (data_index == 0) data_index = ++data_counter;
        // The entry just past the run names the value; a run that covers the whole stack has no
        // owner and is filed as "corrupted_data".
        std::string owner = k < n ? to_utf8(stack[k].name) : std::string("corrupted_data");
        // In a data section the key is "NN:owner", NN being data_index, which is taken from
        // data_counter once and then kept; repeats are appended.
        if (in_section) insert_or_append(results, two_digits(data_index) + ":" + owner, text, type);
        else results.emplace(owner, _binxml_frag_data(text, type));
        stack.clear();
        return;
    }
    // Two entries in a data section: the older one is the name, the newer one its value.
    if (in_section && n == 2) {
        const std::wstring older = stack.back().name;
        const name_w_attribute newer = stack.front();
        stack.clear();
        if (older == L"Data") {
            if (data_index == 0) data_index = ++data_counter;
            insert_or_append(results, two_digits(data_index) + ":Data", marked(to_utf8(newer.name)), newer.flags);
            return;
        }
        // With no slot values, a Binary or binaryData name gives an extra hex-pair entry, and
        // Binary first adds an empty "01:Data" when nothing has been numbered yet. Example with
        // data_counter 0 and Binary: "01:Data", "02:<unnamed>", then "03:Binary" below.
        if (no_slot_values && (older == L"Binary" || older == L"binaryData")) {
            if (older == L"Binary" && data_counter == 0) {
                results.emplace("01:Data", _binxml_frag_data(std::string(), newer.flags));
                ++data_counter;
            }
            results.emplace(two_digits(++data_counter) + ":<unnamed>",
                            _binxml_frag_data(hex_pairs(to_utf8(newer.name)), newer.flags));
        }
        results.emplace(two_digits(++data_counter) + ":" + to_utf8(older),
                        _binxml_frag_data(marked(to_utf8(newer.name)), newer.flags));
        return;
    }
    // The three-entry form: a continued value text (0x15), the value text before it (5) and,
    // oldest, an attribute in the data section (0x106); the middle text becomes the key and the
    // newest its value.
    if (in_section && n == 3 && element == L"Data" && stack[0].flags == 0x15 && stack[1].flags == 5 &&
        stack[2].flags == 0x106) {
        results.emplace(two_digits(++data_counter) + ":" + to_utf8(stack[1].name),
                        _binxml_frag_data(to_utf8(stack[0].name), stack[0].flags));
        stack.clear();
        return;
    }
    const std::string element_text = to_utf8(element);
    // Generic case, newest first: a continued value text is filed under the element name; any
    // other entry takes the next entry as its owner, keyed "element owner", or just the owner when
    // there is no element.
    while (!stack.empty()) {
        const name_w_attribute e = stack.front();
        stack.pop_front();
        if (e.flags == 0x15 && !element.empty()) {
            insert_numbered(results, element_text, to_utf8(e.name), e.flags, suffix_next);
            continue;
        }
        std::string key;
        if (!stack.empty()) {
            std::string owner = to_utf8(stack.front().name);
            stack.pop_front();
            key = element.empty() ? owner : element_text + " " + owner;
        } else if (!element.empty()) {
            key = element_text;
        } else {
            // A lone entry with neither an owner nor an element name is dropped.
            continue;
        }
        insert_numbered(results, key, marked(to_utf8(e.name)), e.flags, suffix_next);
    }
}
