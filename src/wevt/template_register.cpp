// Event template registration: slot tables, shape digests, and templates defined inside event-log chunks.
#include "wevt/template_register.h"
#include "wevt/binxml_internal.h"

#include "hash/md5.h"
#include "nv/nv_string_basic.h"

#include <cstdio>
#include <cstring>
#include <sstream>

using bin::le_reader;
using namespace binxml_detail;

namespace {

// The digest is MD5 over the 16 GUID bytes followed by the slot types in order. Slot names take no
// part, so two templates with the same GUID and the same type sequence get the same digest.
void set_digest(wevt_template_data& t)
{
    std::vector<u8> bytes(16);
    std::memcpy(bytes.data(), &t.template_guid, 16);
    bytes.insert(bytes.end(), t.types.begin(), t.types.end());
    md5_buffer(bytes.data(), static_cast<u32>(bytes.size()), t.digest.bytes);
}

// For example, i = 3 gives "03:" and i = 123 gives "123:". add_wevt_template looks for this text
// inside a substitution name to fill a gap with that name.
std::string slot_prefix(u32 i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:", i);
    return buf;
}

// Slot names and types of a chunk template: gaps are "unk" slots of type 0, names lose their "index:" part.
void build_slots(wevt_template_data& out, const std::map<std::string, OPTIONAL_SUBSTITUTION_TAG>& subst)
{
    // `i` is the next slot index to fill. An entry whose index jumps ahead first gets "unk" type-0
    // slots, one per missing index. For example, entries with indexes 0 and 3 give names0, unk,
    // unk, name3. Every push checks template_max_slots, so no table grows past 256 slots.
    u32 i = 0;
    for (const auto& entry : subst) {
        if (out.types.size() >= template_max_slots) break;
        const u16 index = entry.second.index;
        if (index != static_cast<u16>(i)) {
            do {
                out.names.emplace_back("unk");
                out.types.push_back(0);
                ++i;
            } while (i < index && out.types.size() < template_max_slots);
            if (out.types.size() >= template_max_slots) break;
        }
        // Only the text after the first colon is kept, so "12:Level" becomes "Level". A name with
        // no colon is kept whole.
        size_t colon = entry.first.find(':');
        out.names.push_back(colon == std::string::npos ? entry.first : entry.first.substr(colon + 1));
        out.types.push_back(entry.second.value_type);
        ++i;
    }
}

// The instance at `pos`: its id, definition offset and where its template GUID would lie; false when it is not one.
bool record_instance(const le_reader& r, u64 pos, u32& id, u32& def, u64& guid_at, bool& with_header)
{
    // With a fragment header the instance starts 4 bytes later. For pos 0 with a header, the id is
    // read at 6, the definition offset at 10, and the GUID is expected at 18.
    with_header = fragment_instance_at(r, pos);
    if (!with_header && !bare_instance_at(r, pos)) return false;
    const u64 t = pos + (with_header ? 4 : 0);
    id = r.u32_or(t + 2);
    def = r.u32_or(t + 6);
    guid_at = t + 14;  // past the definition header's first u32
    return true;
}

}  // namespace

// Returns 1 when a template is appended. It returns 0 for a null GUID, for an empty substitution
// map, or when a template with the same digest is already registered; in that last case the
// half-built entry is removed again.
i32 add_wevt_template(wevt_template_adt& adt, const GUID* provider, const GUID* template_guid,
                      const std::map<std::string, OPTIONAL_SUBSTITUTION_TAG>& subst, u64 offset)
{
    if (!template_guid || subst.empty()) return 0;
    // The index is taken before the append, so it is the new template's position in adt.templates
    // and is what the digest map points to.
    const u64 index = adt.templates.size();
    adt.templates.emplace_back();
    wevt_template_data& t = adt.templates.back();
    u32 i = 0;
    auto it = subst.begin();
    while (it != subst.end() && t.types.size() < template_max_slots) {
        const u16 slot = it->second.index;
        // Here a gap slot takes the current entry's name only when that name contains the gap's
        // "NN:" prefix; otherwise the gap gets an empty name. That entry is then used up by the
        // gap and not placed at its own index.
        if (slot != static_cast<u16>(i)) {
            do {
                const std::string prefix = slot_prefix(i);
                if (it != subst.end() && it->first.find(prefix) != std::string::npos) {
                    t.names.push_back(it->first);
                    ++it;
                } else {
                    t.names.emplace_back();
                }
                t.types.push_back(0);
                ++i;
            } while (i < slot && t.types.size() < template_max_slots);
        }
        if (it != subst.end() && t.types.size() < template_max_slots) {
            t.names.push_back(it->first);
            t.types.push_back(it->second.value_type);
            ++it;
            ++i;
        }
    }
    // The GUID must be set before the digest, and the digest before the duplicate check. Provider
    // and offset are only stored once the template is kept.
    t.template_guid = *template_guid;
    set_digest(t);
    if (!adt.digests.emplace(t.digest, index).second) {
        adt.templates.pop_back();
        return 0;
    }
    if (provider) t.provider = *provider;
    t.offset = offset;
    return 1;
}

i32 template_subst_from_record(GUID& template_guid, std::map<std::string, OPTIONAL_SUBSTITUTION_TAG>& subst,
                               const u8* record, u32 budget, u64 base)
{
    subst.clear();
    const le_reader r(record, budget);
    u32 id = 0, def = 0;
    u64 guid_at = 0;
    bool with_header = false;
    // Only an instance with a fragment header is accepted, and the first u32 at the GUID position
    // must equal the template id.
    if (!record_instance(r, 0, id, def, guid_at, with_header) || !with_header) return 0;
    u32 guid_first = 0;
    if (!r.u32_at(guid_at, guid_first) || guid_first != id) return 0;
    // The definition is copied so that it lands at its own chunk offset; one that would not fit is refused.
    const u32 data_size = r.u32_or(34);
    // The bytes run from the record start through the 24-byte definition header and data_size data
    // bytes. The record is placed at def-14 so that its GUID lands at def+4 and its size field at
    // def+20. For example, def 0x200 and data_size 0x100 copy 0x138 bytes to chunk offset 0x1F2.
    const u64 n = static_cast<u64>(data_size) + 38;
    // The def < 14 test keeps def-14 from wrapping below zero.
    if (def < 14 || !r.has(0, n) || !bin::range_ok(chunk_buffer_size, def - 14u, n)) return 0;
    std::vector<u8> chunk(chunk_buffer_size, 0);
    r.bytes_at(0, chunk.data() + (def - 14u), n);
    GUID g{};
    r.object_at(guid_at, g);
    binxml_parse_record_params p;
    p.data = chunk.data();
    p.size = chunk_buffer_size;
    // Parsing starts right after the 24-byte definition header. The text output is discarded; only
    // the substitution map is wanted.
    p.offset = static_cast<i32>(def + 24u);
    p.readable = 1;
    p.wevt_names = 0;
    p.skip_values = 1;
    std::ostringstream discard;
    std::map<std::string, _binxml_frag_data> results;
    i32 result = binxml_parse(discard, results, p, base, budget);
    // The GUID is handed back even when parsing fails, but the map is filled only on a non-zero
    // result.
    template_guid = g;
    if (result != 0) subst = p.subst_map;
    return result;
}

i32 make_template_from_record(wevt_template_data& out, const u8* record, u32 budget, u64 base)
{
    out.clear();
    GUID g{};
    std::map<std::string, OPTIONAL_SUBSTITUTION_TAG> subst;
    i32 result = template_subst_from_record(g, subst, record, budget, base);
    if (result == 0) return 0;
    out.template_guid = g;
    build_slots(out, subst);
    set_digest(out);
    return result;
}

i32 template_subst_from_chunk(std::map<u64, std::map<std::string, _binxml_frag_data>>& fragments, GUID& template_guid,
                              std::map<std::string, OPTIONAL_SUBSTITUTION_TAG>& subst, const u8* chunk, u32 pos)
{
    subst.clear();
    if (!chunk) return 0;
    const le_reader r(chunk, chunk_buffer_size);
    u32 id = 0, def = 0;
    u64 guid_at = 0;
    bool with_header = false;
    if (!record_instance(r, pos, id, def, guid_at, with_header)) return 0;
    u32 guid_first = 0;
    if (!r.u32_at(guid_at, guid_first) || guid_first != id) return 0;
    r.object_at(guid_at, template_guid);
    binxml_parse_record_params p;
    p.data = chunk;
    p.size = chunk_buffer_size;
    // A definition whose body would start past the buffer gets an offset one past its end rather
    // than a wrapped value.
    p.offset = static_cast<i32>(def + 24ull > chunk_buffer_size ? chunk_buffer_size + 1 : def + 24u);
    p.readable = 1;
    p.wevt_names = 0;
    p.skip_values = 1;
    std::ostringstream discard;
    std::map<std::string, _binxml_frag_data> results;
    i32 result = binxml_parse(discard, results, p, 0, chunk_buffer_size);
    if (result != 0) {
        // The key keeps the id in the high 32 bits and the definition offset in the low 32. For
        // example, id 5 at def 0x300 gives 0x0000000500000300. copy_template_fragments shifts the
        // id back out.
        if (!results.empty()) fragments.emplace(def + (static_cast<u64>(id) << 32), results);
        subst = p.subst_map;
    }
    return result;
}

i32 make_template_from_chunk(wevt_template_data& out, const u8* chunk, u32 pos)
{
    out.clear();
    GUID g{};
    std::map<std::string, OPTIONAL_SUBSTITUTION_TAG> subst;
    i32 result = template_subst_from_chunk(out.fragments, g, subst, chunk, pos);
    if (result == 0 || subst.empty()) return 0;
    out.template_guid = g;
    build_slots(out, subst);
    for (const std::string& name : out.names) {
        // A template is refused when any slot name, "unk" fillers included, is 41 characters or
        // longer or holds non-printable text.
        if (name.size() >= 41 || !is_printable_text(name)) {
            out.types.clear();
            return 0;
        }
    }
    if (out.types.empty()) return 0;
    set_digest(out);
    return result;
}

i32 register_chunk_template(u32* template_id, wevt_template_data& out, const u8* chunk, u32 pos)
{
    // The id is reported as soon as the instance is found, so it can be non-zero even when 0 is
    // returned.
    if (template_id) *template_id = 0;
    out.clear();
    if (!chunk || pos > chunk_buffer_size) return 0;
    const le_reader r(chunk, chunk_buffer_size);
    u32 id = 0, def = 0;
    u64 guid_at = 0;
    bool with_header = false;
    if (!record_instance(r, pos, id, def, guid_at, with_header)) return 0;
    if (template_id) *template_id = id;
    if (r.u32_or(guid_at) != id) return 0;
    if (make_template_from_chunk(out, chunk, pos) == 0) {
        out.clear();
        return 0;
    }
    out.offset = def;
    // The stored size is the u32 at def+20 plus the 24-byte header.
    out.size = r.u32_or(static_cast<u64>(def) + 20) + 24;
    return 1;
}

i32 copy_template_fragments(u32* out, binxml_parse_record_params* p, const wevt_template_data& t, u64 id)
{
    if (out) *out = 0;
    if (!p) return 0;
    u8 head[8];
    // A template whose first 8 GUID bytes are all zero, or that has no fragments, copies nothing.
    std::memcpy(head, &t.template_guid, 8);
    bool zero = true;
    for (u8 b : head) zero = zero && b == 0;
    if (zero || t.fragments.empty()) return 0;
    // Only the first fragment set, the one with the smallest key, is copied into the key/value map
    // under its own key.
    const auto& first = *t.fragments.begin();
    key_value_adt kv;
    for (const auto& field : first.second) kv.pairs.emplace_back(field.first, field.second.text);
    kv.id = id;
    kv.template_id = static_cast<u32>(first.first >> 32);
    p->kv_map[first.first] = kv;
    return 0;
}
