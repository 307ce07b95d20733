// Template records taken out of a resource and handed to the binary XML decoder.
#include "wevt/wevt_reader.h"

#include "wevt/binxml.h"

#include <sstream>

bool wevt_template_at(const bin::le_reader& res, u64 at, TEMP_HDR& t)
{
    if (!res.object_at(at, t)) return false;
    // The stated size must cover at least the 40-byte header, and the whole record must be
    // present.
    return t.size >= wevt_template_header_size && res.has(at, t.size);
}

i32 wevt_decode_template(const bin::le_reader& res, u32 at, const TEMP_HDR& t, binxml_parse_record_params& params,
                         std::string& text, u64 base)
{
    text.clear();
    params.clear_all();
    // ptr gives null when the range is not present, and the function returns 0 as "not decoded".
    params.data = res.ptr(at, t.size);
    if (!params.data) return 0;
    params.size = t.size;
    // Decoding starts after the 40-byte header, within the bytes of the record.
    params.offset = static_cast<i32>(wevt_template_header_size);
    params.readable = 1;
    params.skip_values = 1;
    params.wevt_names = 1;
    params.slot_values = nullptr;
    std::ostringstream out;
    std::map<std::string, _binxml_frag_data> results;
    // The fragment results are dropped; only the text and the substitution map in params are kept.
    const i32 r = binxml_parse(out, results, params, base, binxml_budget_whole);
    text = out.str();
    return r;
}
