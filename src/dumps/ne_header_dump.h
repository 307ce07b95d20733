// Field-by-field dumps of the NE header and of a plain DOS program.
#pragma once
#include "base/types.h"
#include "image/ne_reader.h"

#include <ostream>

// The DOS header of `file` and the NE header it points at, each NE line led by its file offset.
// False unless the bytes hold an NE header (checked against `size`). A nonzero crc is shown
// beside the stored one.
bool output_ne_header(std::ostream& out, const u8* file, u32 size, u32 crc);
// The NE header alone, each line led by base_offset plus the field's offset.
bool output_ne_header_at(std::ostream& out, const NE_SEGMENTED_HEADER* header, u32 base_offset, u32 crc);
