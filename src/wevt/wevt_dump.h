// Readable and raw text dumps of WEVT_TEMPLATE resources, with the small XML-like line writers they use.
#pragma once
#include "wevt/wevt_format.h"
#include "wevt/wevt_reader.h"

#include <iosfwd>
#include <string>

// One resource as text; `base` is the resource's file offset. Returns the CRIM size, 0 when refused (nothing written).
i32 output_wevt_template(const u8* resource, i32 size, std::ostream& out, u32 base, bool readable);

// One accepted provider block (at `block_offset` in the resource, `block_position` in the file). Returns 0 when
// the block or one of its lists is refused, 104 for a block without lists, else the offset held by the last
// descriptor (the end of the last template when that is the template table).
// `budget` (null: one of its own) bounds the work; an exhausted budget ends the block like a refused list.
i32 output_wevt_provider(const bin::le_reader& res, u32 block_offset, std::ostream& out, u32 block_position,
                         bool readable, wevt_budget* budget = nullptr);

// The readable lines of one event definition; returns 48. With a `budget` that cannot cover the event's template,
// the template line is left out.
u32 output_event_summary(const EVNT_HDR_ID& event, std::ostream& out, u32 position, const bin::le_reader& res,
                         wevt_budget* budget = nullptr);

void output_xml_attribute(std::ostream& out, const std::string& name, u32 value, bool end_line, bool hex);
void output_xml_attribute64(std::ostream& out, const std::string& name, u64 value, bool end_line, bool hex);
void output_xml_element(std::ostream& out, const std::string& tag, const std::string& text, bool end_line);
void output_xml_element_uint(std::ostream& out, const std::string& tag, u32 value, bool end_line);
