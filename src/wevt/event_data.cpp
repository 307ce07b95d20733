// Event data collection: provider names from the channel lists, event slots from decoding each event's template.
#include "wevt/event_data.h"

#include "wevt/binxml.h"
#include "wevt/wevt_reader.h"

#include <cstring>
#include <exception>

namespace {

// Two or more channels: the text before the first '/' of the first (all of it when there is no '/' or it leads);
// a single channel: its whole name.
std::string provider_name(const std::vector<std::string>& channels)
{
    const std::string& first = channels.front();
    if (channels.size() == 1) return first;
    const size_t slash = first.find('/');
    if (slash == std::string::npos || slash == 0) return first;
    return first.substr(0, slash);
}

} // namespace

u32 TEMP_HDR::pull_slot_event_data(const bin::le_reader& res, u32 at,
                                   std::map<std::string, OPTIONAL_SUBSTITUTION_TAG>& slots) const
{
    slots.clear();
    binxml_parse_record_params params;
    std::string text;
    if (wevt_decode_template(res, at, *this, params, text, 40) != 0) slots = params.subst_map;
    return size;
}

u32 pull_event_slot_data(const EVNT_HDR_ID& event, wevt_event_map& events, const bin::le_reader& res,
                         wevt_budget* budget)
{
    const u32 at = event.template_offset;
    if (at == 0 || at >= res.size()) return sizeof(EVNT_HDR_ID);
    auto it = events.insert({event.event_id, {}});
    // A template that is not whole inside the resource does not decode: the event keeps an empty slot map.
    TEMP_HDR t;
    if (wevt_template_at(res, at, t) && (!budget || budget->take(t.size))) t.pull_slot_event_data(res, at, it->second);
    return sizeof(EVNT_HDR_ID);
}

u32 EVNT_HDR::pull_slot_event_data(const bin::le_reader& res, u32 list_offset, wevt_event_map& events,
                                   wevt_budget* budget) const
{
    wevt_budget own(res.size());
    if (!budget) budget = &own;
    const u32 n = wevt_entry_count(res, list_offset, size, num_entries, sizeof(EVNT_HDR), sizeof(EVNT_HDR_ID));
    for (u32 j = 0; j < n; ++j) {
        EVNT_HDR_ID e;
        if (!res.object_at(static_cast<u64>(list_offset) + sizeof(EVNT_HDR) + static_cast<u64>(sizeof(e)) * j, e))
            break;
        if (!budget->take(sizeof(e))) break;
        pull_event_slot_data(e, events, res, budget);
    }
    return size;
}

i32 collect_event_data(std::vector<wevt_event_data>& out, const u8* resource, i32 size)
{
    out.clear();
    if (!resource || size < static_cast<i32>(wevt_min_resource_size)) return 0;
    const bin::le_reader res(resource, static_cast<u64>(size));
    CRIM_HDR crim;
    if (!wevt_accept_resource(res, crim)) return 0;
    try {
        out.resize(crim.m_num_providers);  // bounded: the accepted provider table lies inside the resource
    } catch (const std::exception&) {
        out.clear();
        return 0;
    }
    wevt_budget budget(res.size());
    for (u32 i = 0; i < crim.m_num_providers; ++i) {
        CRIM_PROVIDER_ENTRY e;
        if (!wevt_provider_entry(res, i, e)) break;
        wevt_event_data& rec = out[i];
        rec.provider = e.provider;
        rec.block_offset = e.offset;
        WEVT_HDR block;
        if (!wevt_accept_block(res, e.offset, block)) continue;
        rec.valid = 1;
        const u32 n = wevt_descriptor_count(res, e.offset, block);
        for (u32 j = 0; j < n && budget.take(sizeof(WEVT_TYPE_HDR)); ++j) {
            WEVT_TYPE_HDR d;
            WEVT_LIST_HDR l;
            // Lists that fail their checks are passed over here; the walk goes on with the next descriptor.
            if (wevt_check_list(res, e.offset, j, d, l) != WEVT_LIST_OK) continue;
            if (d.type == WEVT_CHAN) {
                CHAN_HDR chan;
                std::memcpy(&chan, &l, sizeof(chan));
                std::vector<std::string> names;
                if (budget.take(l.size) && chan.get_names(res, names, d.offset)) rec.name = provider_name(names);
            } else if (d.type == WEVT_EVNT) {
                EVNT_HDR list{};
                res.object_at(d.offset, list);
                std::memcpy(&list, &l, sizeof(l));
                list.pull_slot_event_data(res, d.offset, rec.events, &budget);
            }
        }
    }
    return static_cast<i32>(crim.size);
}

i32 get_first_provider_events(GUID& guid, std::string& name, wevt_event_map& events, const u8* resource, i32 size)
{
    std::memset(&guid, 0, sizeof(guid));
    name.clear();
    events.clear();
    std::vector<wevt_event_data> providers;
    const i32 r = collect_event_data(providers, resource, size);
    if (r == 0 || providers.empty()) return 0;
    guid = providers.front().provider;
    name = providers.front().name;
    events = providers.front().events;
    return r;
}
