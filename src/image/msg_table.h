// Message-table resources: the id/text table dump, the id-to-text map and the one-text printer.
#pragma once
#include "base/types.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

// One range of message ids, as a block of the table declares it.
struct _range {
    u32 low = 0;
    u32 high = 0;
};

// Writes the two-column table of ids and texts (and, when verbose, a copy annotated with the
// offsets of every block and entry, base_offset being the resource's file offset).
// Returns 4, or 0 for null data or a size that is not positive.
i32 output_message_table(const u8* data, i32 size, std::ostream& out, u32 base_offset, bool verbose);

// The id-to-text map with the declared ranges; the first text of an id stays. True when a
// message was stored.
bool parse_message_table(std::map<u32, std::string>& messages, std::vector<_range>& ranges, const u8* data,
                         u32 size);

// One message text (single-byte or UTF-16, told apart by its second byte) and a newline.
// Returns length, or 0 for a null text or a length of 0.
u32 output_message_text(const u8* text, u32 length, std::ostream& out);
