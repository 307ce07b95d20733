// Event template registration: slot tables and shape digests from decoded WEVT templates and event-log chunks.
#pragma once
#include "base/types.h"
#include "wevt/binxml.h"

#include <map>
#include <string>

// Slot tables are padded up to the highest slot index a template names; indexes at or past this are not
// registered, since no substitution array may hold more than 96 values.
const u32 template_max_slots = 256;

// Size of the chunk buffers template definitions are decoded in.
const u32 chunk_buffer_size = 65536;

i32 add_wevt_template(wevt_template_adt& adt, const GUID* provider, const GUID* template_guid,
                      const std::map<std::string, OPTIONAL_SUBSTITUTION_TAG>& subst, u64 offset);
i32 template_subst_from_record(GUID& template_guid, std::map<std::string, OPTIONAL_SUBSTITUTION_TAG>& subst,
                               const u8* record, u32 budget, u64 base);
i32 make_template_from_record(wevt_template_data& out, const u8* record, u32 budget, u64 base);
// `chunk` must hold chunk_buffer_size bytes.
i32 template_subst_from_chunk(std::map<u64, std::map<std::string, _binxml_frag_data>>& fragments, GUID& template_guid,
                              std::map<std::string, OPTIONAL_SUBSTITUTION_TAG>& subst, const u8* chunk, u32 pos);
i32 make_template_from_chunk(wevt_template_data& out, const u8* chunk, u32 pos);
i32 register_chunk_template(u32* template_id, wevt_template_data& out, const u8* chunk, u32 pos);
i32 copy_template_fragments(u32* out, binxml_parse_record_params* p, const wevt_template_data& t, u64 id);
