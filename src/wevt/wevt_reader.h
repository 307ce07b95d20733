// Template records taken out of a resource and handed to the binary XML decoder.
#pragma once
#include "wevt/wevt_format.h"

#include <string>

// The template at resource offset `at`: true when its 40-byte header and its whole stated size lie inside the
// resource and the size is at least the header.
bool wevt_template_at(const bin::le_reader& res, u64 at, TEMP_HDR& t);

// Decodes the binary XML of a template as every template reader of the resource does: readable text, inline
// names, values skipped. `params` is cleared first; its substitution map holds the slots afterwards. The template
// must have passed wevt_template_at. Returns the decoder's result (0: not decoded).
i32 wevt_decode_template(const bin::le_reader& res, u32 at, const TEMP_HDR& t, binxml_parse_record_params& params,
                         std::string& text, u64 base);

// Work one reader may spend on one resource, in bytes walked (descriptors, lists, events) and decoded (templates).
// Entries may share what they point at: every provider can name one block and every event one template, so a
// crafted resource would otherwise make the text and the decoding grow with the square of its size. Well-formed
// resources walk each list once and decode each template a few times, far inside the allowance.
class wevt_budget {
public:
    explicit wevt_budget(u64 resource_size) : left(base_allowance + per_resource_byte * resource_size) {}
    // False, and nothing left for later, when `bytes` no longer fit.
    bool take(u64 bytes)
    {
        if (bytes > left) {
            left = 0;
            return false;
        }
        left -= bytes;
        return true;
    }

    static const u64 base_allowance = 8ull << 20;
    static const u64 per_resource_byte = 8;
    u64 left;
};
