// Event data of WEVT_TEMPLATE resources: per provider its GUID, name and the substitution slots of each event.
#pragma once
#include "wevt/wevt_format.h"
#include "wevt/wevt_reader.h"

#include <map>
#include <string>
#include <vector>

// Event id -> the substitution map of its template (keys: two-digit slot index, ":", the name); equal ids stand
// side by side in insertion order.
typedef std::multimap<u32, std::map<std::string, OPTIONAL_SUBSTITUTION_TAG>> wevt_event_map;

// One provider of a resource.
class wevt_event_data {
public:
    u8 valid = 0;   // the provider's block was accepted
    GUID provider{};
    std::string name;  // from the channel list; empty when there is no usable one
    u32 block_offset = 0;
    wevt_event_map events;
};

// One record per provider of the resource; `out` is emptied first. Returns the CRIM size, 0 when refused.
i32 collect_event_data(std::vector<wevt_event_data>& out, const u8* resource, i32 size);

// One event definition: with a template offset inside the resource, adds (id, the template's slots). Returns 48.
// A template the `budget` cannot cover leaves the event an empty slot map.
u32 pull_event_slot_data(const EVNT_HDR_ID& event, wevt_event_map& events, const bin::le_reader& res,
                         wevt_budget* budget = nullptr);

// The first provider's GUID, name and events; the CRIM size, or 0 (outputs emptied) when there is none.
i32 get_first_provider_events(GUID& guid, std::string& name, wevt_event_map& events, const u8* resource, i32 size);
