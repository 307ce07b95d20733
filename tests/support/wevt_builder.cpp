// Builder of WEVT_TEMPLATE resources and of small inline-name binary XML templates.
#include "wevt_builder.h"

#include <algorithm>
#include <cstring>

namespace testwevt {

void put16(std::vector<u8>& b, u16 v)
{
    b.push_back(static_cast<u8>(v));
    b.push_back(static_cast<u8>(v >> 8));
}

void put32(std::vector<u8>& b, u32 v)
{
    put16(b, static_cast<u16>(v));
    put16(b, static_cast<u16>(v >> 16));
}

void put64(std::vector<u8>& b, u64 v)
{
    put32(b, static_cast<u32>(v));
    put32(b, static_cast<u32>(v >> 32));
}

// This overwrites four bytes that must already exist. It is used to fill size and offset
// placeholders once their values are known.
void set32(std::vector<u8>& b, size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (8 * i));
}

void put_guid(std::vector<u8>& b, const u8 (&guid)[16]) { b.insert(b.end(), guid, guid + 16); }

void put_uni_string(std::vector<u8>& b, const std::string& text)
{
    // The length counts itself, the UTF-16 units and the terminating unit. For "ab" that is 4 + 4
    // + 2 = 10. Each char is widened byte by byte.
    put32(b, static_cast<u32>(4 + 2 * text.size() + 2));
    for (char c : text) put16(b, static_cast<u8>(c));
    put16(b, 0);
}

namespace {

void put_sig(std::vector<u8>& b, const char* sig) { b.insert(b.end(), sig, sig + 4); }

u16 name_hash(const std::string& name)
{
    u32 h = 0;
    // Each byte is folded in with multiplier 65599, with u32 wraparound, and only the low 16 bits
    // are kept.
    for (char c : name) h = h * 65599u + static_cast<u8>(c);
    return static_cast<u16>(h);
}

// Inline name: hash, count, UTF-16 text, 0 unit.
void put_inline_name(std::vector<u8>& b, const std::string& name)
{
    put16(b, name_hash(name));
    // The count is the number of characters, without the terminating unit that follows.
    put16(b, static_cast<u16>(name.size()));
    for (char c : name) put16(b, static_cast<u8>(c));
    put16(b, 0);
}

// Open start element in the inline-name form; returns where its element size goes.
size_t open_element(std::vector<u8>& b, const std::string& name, bool attributes, size_t* attr_size_at)
{
    // The first byte depends on whether attributes follow. Both size fields are written as zero
    // and patched by the caller once the content is written.
    b.push_back(attributes ? 0x41 : 0x01);
    put16(b, 0xFFFF);
    const size_t size_at = b.size();
    put32(b, 0);
    put_inline_name(b, name);
    if (attributes) {
        *attr_size_at = b.size();
        put32(b, 0);
    }
    return size_at;
}

// A list's strings go after its entries; `offsets` receives each string's resource offset.
void put_strings(std::vector<u8>& b, const std::vector<std::string>& texts, std::vector<u32>& offsets)
{
    offsets.clear();
    for (const std::string& t : texts) {
        // Offsets are positions in `b`. When b is the whole resource buffer, they are offsets from
        // the start of the resource.
        offsets.push_back(static_cast<u32>(b.size()));
        put_uni_string(b, t);
    }
}

struct list_writer {
    std::vector<u8>& b;
    size_t start;
    // The header is the signature, a size placeholder and the count. finish() must be called after
    // all content so the size covers it.
    list_writer(std::vector<u8>& bytes, const char* sig, u32 count) : b(bytes), start(bytes.size())
    {
        put_sig(b, sig);
        put32(b, 0);
        put32(b, count);
    }
    // The size runs from the signature to the current end, which includes the strings that follow
    // the entries.
    void finish() { set32(b, start + 4, static_cast<u32>(b.size() - start)); }
};

// A list of fixed entries whose names follow them. `put_entry(i)` writes entry i and returns where in it the
// name's offset goes; `entries` and `strings` receive the resource offsets of the entries and the names.
template <typename PutEntry>
void write_named_list(std::vector<u8>& b, const char* sig, const std::vector<std::string>& names,
                      std::vector<u32>& entries, std::vector<u32>& strings, PutEntry put_entry)
{
    list_writer w(b, sig, static_cast<u32>(names.size()));
    entries.clear();
    std::vector<size_t> patch;
    for (size_t i = 0; i < names.size(); ++i) {
        entries.push_back(static_cast<u32>(b.size()));
        // A name's offset is unknown until all the entries are written, so the slot for it is
        // remembered here and filled in after put_strings.
        patch.push_back(put_entry(i));
    }
    put_strings(b, names, strings);
    for (size_t i = 0; i < patch.size(); ++i) set32(b, patch[i], strings[i]);
    w.finish();
}

template <typename Item>
std::vector<std::string> names_of(const std::vector<Item>& items)
{
    std::vector<std::string> names;
    for (const Item& it : items) names.push_back(it.name);
    return names;
}

void write_levels(std::vector<u8>& b, const char* sig, const std::vector<level_spec>& items, bool opcode,
                  std::vector<u32>& entries)
{
    std::vector<u32> strings;
    write_named_list(b, sig, names_of(items), entries, strings, [&](size_t i) {
        // Levels store their value in the first u16 and opcodes in the second. The name offset is
        // the last u32 of the 16-byte entry.
        put16(b, opcode ? 0 : items[i].value);
        put16(b, opcode ? items[i].value : 0);
        put16(b, 0);
        put16(b, 0);
        put32(b, 0);
        return b.size() - 4;
    });
}

} // namespace

std::vector<u8> eventdata_template(const std::vector<slot_spec>& slots)
{
    std::vector<u8> b;
    put32(b, 0x0001010F);
    size_t unused = 0;
    // The outer element has no attributes, so the attribute-size out-parameter is not used.
    const size_t outer = open_element(b, "EventData", false, &unused);
    b.push_back(0x02);
    for (size_t i = 0; i < slots.size(); ++i) {
        size_t attr_at = 0;
        const size_t inner = open_element(b, "Data", true, &attr_at);
        const size_t attr_start = b.size();
        b.push_back(0x06);
        put_inline_name(b, "Name");
        b.push_back(0x05);
        b.push_back(0x01);
        // The attribute value is stored as a character count and the units, with no terminating
        // unit.
        put16(b, static_cast<u16>(slots[i].name.size()));
        for (char c : slots[i].name) put16(b, static_cast<u8>(c));
        // The attribute size counts the bytes written after its own size field.
        set32(b, attr_at, static_cast<u32>(b.size() - attr_start));
        b.push_back(0x02);
        b.push_back(0x0E);
        // The slot index i ties this Data element to the template's i-th value, which is tagged
        // with the slot's value_type.
        put16(b, static_cast<u16>(i));
        b.push_back(slots[i].value_type);
        b.push_back(0x04);
        // An element's size counts from just past its 4-byte size field to the current end. The
        // outer size, set below, is worked out the same way.
        set32(b, inner, static_cast<u32>(b.size() - (inner + 4)));
    }
    b.push_back(0x04);
    set32(b, outer, static_cast<u32>(b.size() - (outer + 4)));
    b.push_back(0x00);
    return b;
}

std::vector<u8> build_resource(const std::vector<provider_spec>& providers, resource_layout* layout)
{
    std::vector<u8> b;
    resource_layout lay;
    put_sig(b, "CRIM");
    put32(b, 0);
    put16(b, 3);
    put16(b, 1);
    put32(b, static_cast<u32>(providers.size()));
    // Each provider's GUID is followed by an offset placeholder. The placeholder is filled when
    // that provider's block begins.
    std::vector<size_t> table;
    for (const provider_spec& p : providers) {
        put_guid(b, p.guid);
        table.push_back(b.size());
        put32(b, 0);
    }
    for (size_t pi = 0; pi < providers.size(); ++pi) {
        const provider_spec& p = providers[pi];
        provider_layout pl;
        pl.block = static_cast<u32>(b.size());
        set32(b, table[pi], pl.block);

        bool present[8] = {!p.levels.empty(), !p.tasks.empty(), !p.opcodes.empty(), !p.keywords.empty(),
                           !p.events.empty(), !p.channels.empty(), p.maps, !p.templates.empty()};
        // A given order is used as it stands and may skip or repeat types.
        std::vector<u32> order = p.order;
        if (order.empty())
            for (u32 t = 0; t < 8; ++t)
                if (present[t] || p.empty_lists) order.push_back(t);

        put_sig(b, "WEVT");
        put32(b, 0);
        put32(b, p.msg_table_id);
        put32(b, static_cast<u32>(order.size()));
        std::vector<size_t> desc;
        for (u32 t : order) {
            put32(b, t);
            desc.push_back(b.size());
            put32(b, 0);
        }

        std::vector<u32> levels, opcodes, tasks, keywords, channels, templates;
        std::vector<u32> strings;
        for (u32 t : order) {
            // A type that repeats in the order is written only once. Type 4 is never recorded
            // inside this loop.
            if (pl.lists.count(t)) continue;
            const u32 at = static_cast<u32>(b.size());
            if (t == 0) write_levels(b, "LEVL", p.levels, false, levels);
            if (t == 2) write_levels(b, "OPCO", p.opcodes, true, opcodes);
            // Tasks and keywords reuse `strings`, which is overwritten each time. Only the channel
            // name offsets are kept in the layout.
            if (t == 1)
                write_named_list(b, "TASK", names_of(p.tasks), tasks, strings, [&](size_t i) {
                    put32(b, p.tasks[i].index);
                    for (int k = 0; k < 6; ++k) put32(b, 0);
                    return b.size() - 4;
                });
            if (t == 3)
                write_named_list(b, "KEYW", names_of(p.keywords), keywords, strings, [&](size_t i) {
                    put32(b, p.keywords[i].mask);
                    for (int k = 0; k < 3; ++k) put32(b, 0);
                    return b.size() - 4;
                });
            if (t == 5) {
                write_named_list(b, "CHAN", p.channels, channels, strings, [&](size_t i) {
                    // Channel entries hold 8 + i first. Their name offset is the second u32 of the
                    // 16-byte entry, so the function returns b.size() - 12.
                    put32(b, static_cast<u32>(8 + i));
                    for (int k = 0; k < 3; ++k) put32(b, 0);
                    return b.size() - 12;
                });
                pl.channel_strings = strings;
            }
            if (t == 6) {
                list_writer w(b, "MAPS", 1);
                // The list header takes 12 bytes, so this u32 sits at at + 12 and points at at +
                // 16, where VMAP begins. VMAP's signature and size end at at + 24, and the u32
                // there points at at + 28, the map name.
                put32(b, at + 16);
                const size_t vmap = b.size();
                put_sig(b, "VMAP");
                put32(b, 0);
                put32(b, at + 28);
                put_uni_string(b, "SampleMap");
                set32(b, vmap + 4, static_cast<u32>(b.size() - vmap));
                w.finish();
            }
            if (t == 7) {
                list_writer w(b, "TTBL", static_cast<u32>(p.templates.size()));
                for (const template_spec& ts : p.templates) {
                    templates.push_back(static_cast<u32>(b.size()));
                    put_sig(b, "TEMP");
                    // The TEMP header is 40 bytes: five u32 fields, a 4-byte signature and the
                    // 16-byte GUID. The size written twice is that header plus the binary XML.
                    put32(b, static_cast<u32>(40 + ts.binxml.size()));
                    put32(b, 1);
                    put32(b, 2);
                    put32(b, static_cast<u32>(40 + ts.binxml.size()));
                    put32(b, 1);
                    put_guid(b, ts.guid);
                    b.insert(b.end(), ts.binxml.begin(), ts.binxml.end());
                }
                w.finish();
            }
            // The event list refers to the offsets of templates, opcodes, levels, tasks, keywords
            // and channels, so it waits until they are all written, wherever type 4 stands in the
            // order.
            if (t == 4) continue;  // written last: it points at the others
            // A type outside 0..7 gets no content and no entry, so its descriptor offset stays 0.
            if (t < 8) pl.lists[t] = at;
        }
        if (std::find(order.begin(), order.end(), 4u) != order.end()) {
            const u32 at = static_cast<u32>(b.size());
            pl.lists[4] = at;
            list_writer w(b, "EVNT", static_cast<u32>(p.events.size()));
            put32(b, 0);
            // A negative or out-of-range index gives 0, so that reference in the event is left
            // empty.
            auto pick = [](const std::vector<u32>& v, int i) -> u32 {
                return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : 0;
            };
            std::vector<size_t> keyword_patch;
            for (const event_spec& e : p.events) {
                // Each event entry is 48 bytes: four u16 fields, the u64 keyword value and eight
                // u32 fields.
                pl.events.push_back(static_cast<u32>(b.size()));
                put16(b, e.id);
                put16(b, 0);
                put16(b, 0);
                put16(b, e.task_value);
                put64(b, e.keyword_value);
                put32(b, 0);
                put32(b, pick(templates, e.template_index));
                put32(b, pick(opcodes, e.opcode_index));
                put32(b, pick(levels, e.level_index));
                put32(b, pick(tasks, e.task_index));
                put32(b, 0);
                keyword_patch.push_back(b.size());
                put32(b, 0);
                put32(b, pick(channels, e.channel_index));
            }
            // The keyword of an event is reached through a u32 that holds the keyword entry's offset.
            for (size_t i = 0; i < p.events.size(); ++i) {
                // The u32 that holds the keyword entry's offset is appended after all the entries,
                // and the event's slot points at it. Events without a valid keyword keep 0.
                const u32 k = pick(keywords, p.events[i].keyword_index);
                if (!k) continue;
                set32(b, keyword_patch[i], static_cast<u32>(b.size()));
                put32(b, k);
            }
            // finish() runs after the appended keyword u32s, so the EVNT size includes them.
            w.finish();
        }
        // Every descriptor whose type was written gets that list's offset, including repeated
        // ones. The other descriptors stay 0.
        for (size_t i = 0; i < order.size(); ++i) {
            auto it = pl.lists.find(order[i]);
            if (it != pl.lists.end()) set32(b, desc[i], it->second);
        }
        pl.templates = templates;
        // The provider's size is counted from its WEVT signature to the current end.
        set32(b, pl.block + 4, static_cast<u32>(b.size() - pl.block));
        lay.providers.push_back(pl);
    }
    // The total size goes right after the "CRIM" signature.
    set32(b, 4, static_cast<u32>(b.size()));
    lay.size = static_cast<u32>(b.size());
    if (layout) *layout = lay;
    return b;
}

provider_spec sample_provider()
{
    provider_spec p;
    const u8 guid[16] = {0x67, 0x45, 0x23, 0x01, 0xab, 0x89, 0xef, 0xcd,
                         0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};  // 01234567-89ab-cdef-0123-456789abcdef
    std::memcpy(p.guid, guid, 16);
    p.msg_table_id = 0x11;
    p.levels = {{2, "win:Error"}, {4, "win:Informational"}};
    p.tasks = {{1, "Startup"}};
    p.opcodes = {{10, "Begin"}};
    p.keywords = {{0x10, "Network"}, {0x20, "Disk"}};
    p.channels = {"Sample-Provider/Operational", "Sample-Provider/Debug"};
    p.maps = true;
    template_spec t0;  // aaaaaaaa-0000-0000-0000-000000000001
    for (int i = 0; i < 4; ++i) t0.guid[i] = 0xaa;
    t0.guid[15] = 0x01;
    t0.binxml = eventdata_template({{"Path", 1}, {"Count", 8}});
    template_spec t1;  // bbbbbbbb-0000-0000-0000-000000000002
    for (int i = 0; i < 4; ++i) t1.guid[i] = 0xbb;
    t1.guid[15] = 0x02;
    t1.binxml = eventdata_template({{"Value", 21}});
    p.templates = {t0, t1};
    event_spec e100;
    e100.id = 100;
    e100.task_value = 1;
    e100.keyword_value = 0x10;
    e100.template_index = 0;
    e100.opcode_index = 0;
    // level_index 1 picks the second level entry, "win:Informational".
    e100.level_index = 1;
    e100.task_index = 0;
    e100.keyword_index = 0;
    e100.channel_index = 0;
    event_spec e101;
    e101.id = 101;
    // Only the top bit is set, so put64 must store the whole 64-bit value for this keyword to
    // survive.
    e101.keyword_value = 0x8000000000000000ull;
    e101.template_index = 1;
    e101.level_index = 0;
    e101.channel_index = 1;
    event_spec e102;
    e102.id = 102;
    // e102 sets only an id and a level, so every reference its other fields hold is left to
    // event_spec's own defaults.
    e102.level_index = 1;
    p.events = {e100, e101, e102};
    return p;
}

// The resource has a single provider built from sample_provider(). Its layout is written through
// `layout` when that is not null.
std::vector<u8> sample_resource(resource_layout* layout) { return build_resource({sample_provider()}, layout); }

} // namespace testwevt
