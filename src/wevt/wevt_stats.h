// Template statistics: every distinct template of the run's WEVT_TEMPLATE resources, told apart by digest.
#pragma once
#include "wevt/wevt_format.h"
#include "wevt/wevt_reader.h"

// Registers the templates of every provider of one resource (`base`: its file offset). The adt's template list is
// emptied first and then holds the templates of this resource that were new to the run; digests accumulate.
// Returns the CRIM size, 0 when the resource is refused.
i32 collect_template_stats(wevt_template_adt& adt, const u8* resource, i32 size, u32 base);

// The templates of one provider block; 0 when the block or one of its lists is refused, 104 for a block without
// lists, else the offset held by the last descriptor (the end of the last template for a template table).
// `budget` (null: one of its own) bounds the work; templates past it are not registered.
i32 register_provider_templates(wevt_template_adt& adt, const bin::le_reader& res, u32 block_offset,
                                u32 block_position, const GUID* provider, wevt_budget* budget = nullptr);

// Appends a readable entry for each template in the adt's list (those the last collection found new to the run) to
// its text: template and provider GUIDs, registered position, slot count, and each slot's name and value type.
void append_template_stats_text(wevt_template_adt& adt);
