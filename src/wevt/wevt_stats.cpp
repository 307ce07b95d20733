// Template statistics over WEVT_TEMPLATE resources.
#include "wevt/wevt_stats.h"

#include "wevt/binxml.h"
#include "wevt/template_register.h"
#include "wevt/wevt_reader.h"

#include <cstdio>
#include <cstring>

i32 register_provider_templates(wevt_template_adt& adt, const bin::le_reader& res, u32 block_offset,
                                u32 block_position, const GUID* provider, wevt_budget* budget)
{
    // A local budget sized from this resource is used when the caller passes none;
    // collect_template_stats passes one shared budget so all providers draw from the same
    // allowance.
    wevt_budget own(res.size());
    if (!budget) budget = &own;
    WEVT_HDR block;
    if (!wevt_accept_block(res, block_offset, block)) return 0;
    i32 result = 104;
    const u32 n = wevt_descriptor_count(res, block_offset, block);
    for (u32 j = 0; j < n; ++j) {
        WEVT_TYPE_HDR d;
        WEVT_LIST_HDR l;
        // Each descriptor costs its 8 bytes. When the budget runs out the block yields 0, but
        // templates already registered stay in `adt`.
        if (!budget->take(sizeof(d))) return 0;
        const wevt_list_check check = wevt_check_list(res, block_offset, j, d, l);
        // A refused list abandons the whole block with 0, even after earlier tables have
        // registered templates.
        if (check == WEVT_LIST_REFUSED) return 0;
        if (check == WEVT_LIST_SKIP) continue;
        // The result ends as the offset of the last usable list, or the end of the last visited
        // template.
        result = static_cast<i32>(d.offset);
        if (d.type != WEVT_TTBL) continue;
        binxml_parse_record_params params;
        std::string text;
        // params and text are reused across templates because wevt_decode_template clears them on
        // each call.
        wevt_for_each_template(res, d.offset, l, [&](u32 at, const TEMP_HDR& t) {
            // Each template is charged its full size before it is decoded; answering false stops
            // the chain.
            if (!budget->take(t.size)) return false;
            // Only templates the decoder accepts are registered, at position at + block offset +
            // base; e.g. block 0x100, base 0x1000 and template 0x180 give 0x1280.
            if (wevt_decode_template(res, at, t, params, text, 80) != 0)
                add_wevt_template(adt, provider, &t.template_guid, params.subst_map,
                                  static_cast<u64>(at) + block_position);
            // The result moves past every visited template, including ones that failed to decode.
            result = static_cast<i32>(at + t.size);
            return true;
        });
    }
    return result;
}

i32 collect_template_stats(wevt_template_adt& adt, const u8* resource, i32 size, u32 base)
{
    // A negative or too-short size is refused before the reader is built.
    if (!resource || size < static_cast<i32>(wevt_min_resource_size)) return 0;
    adt.templates.clear();
    const bin::le_reader res(resource, static_cast<u64>(size));
    CRIM_HDR crim;
    if (!wevt_accept_resource(res, crim)) return 0;
    wevt_budget budget(res.size());
    // take sets `left` to 0 when it fails, so a budget exhausted inside one provider also ends
    // this loop.
    for (u32 i = 0; i < crim.m_num_providers && budget.left != 0; ++i) {
        CRIM_PROVIDER_ENTRY e;
        if (!wevt_provider_entry(res, i, e)) break;
        WEVT_HDR block;
        if (wevt_accept_block(res, e.offset, block))
            register_provider_templates(adt, res, e.offset, e.offset + base, &e.provider, &budget);
    }
    // The CRIM size is returned, not the number of templates registered.
    return static_cast<i32>(crim.size);
}

void append_template_stats_text(wevt_template_adt& adt)
{
    std::string& out = adt.text;
    char buf[64];
    for (const wevt_template_data& t : adt.templates) {
        // A blank line separates each template from the text before it.
        if (!out.empty()) out += "\n";
        out += "Template:        " + guid_to_string(&t.template_guid) + "\n";
        out += "Provider:        " + guid_to_string(&t.provider) + "\n";
        std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(t.offset));
        out += std::string("Position:        ") + buf + "\n";
        out += "Slots:           " + std::to_string(t.types.size()) + "\n";
        for (size_t i = 0; i < t.types.size(); ++i) {
            // `names` can be shorter than `types`; a missing name is treated like an empty one.
            const std::string name = i < t.names.size() ? t.names[i] : std::string();
            // Slots the template never names only pad the table up to a higher index; they have no type.
            if (name.empty()) {
                std::snprintf(buf, sizeof buf, "  %02u: (not used)\n", static_cast<unsigned>(i));
                out += buf;
                continue;
            }
            const char* type = evt_var_type_name(t.types[i]);
            out += "  " + name + " - " + type;
            // When the type name is unknown, the raw type byte is appended so the value is not
            // lost.
            if (std::strcmp(type, "unknown type") == 0) {
                std::snprintf(buf, sizeof buf, " 0x%02x", static_cast<unsigned>(t.types[i]));
                out += buf;
            }
            out += "\n";
        }
    }
}
