// Fuzz target over the WEVT_TEMPLATE readers (dumps, statistics, event data) and the binary XML decoder under them.
#include "wevt/binxml.h"
#include "wevt/event_data.h"
#include "wevt/wevt_dump.h"
#include "wevt/wevt_stats.h"

#include <sstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 0x100000) return 0;
    // A private copy of exactly `size` bytes, so any read past the end is caught.
    const std::vector<u8> bytes(data, data + size);
    const i32 n = static_cast<i32>(size);

    std::ostringstream readable, raw;
    output_wevt_template(bytes.data(), n, readable, 0x400, true);
    output_wevt_template(bytes.data(), n, raw, 0x400, false);

    static wevt_template_adt adt;  // digests accumulate across inputs, as over a run
    if (adt.digests.size() > 10000) adt.clear_all();
    collect_template_stats(adt, bytes.data(), n, 0x400);

    std::vector<wevt_event_data> events;
    collect_event_data(events, bytes.data(), n);

    // The decoder straight over the bytes, in both name forms and both output modes.
    for (u8 form = 0; form < 4; ++form) {
        binxml_parse_record_params p;
        p.data = bytes.data();
        p.size = n;
        p.offset = 0;
        p.readable = form & 1;
        p.wevt_names = (form >> 1) & 1;
        p.skip_values = 0;
        std::ostringstream out;
        std::map<std::string, _binxml_frag_data> results;
        binxml_parse(out, results, p, 0, binxml_budget_whole);
    }
    return 0;
}
