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
