// Dumps of the data a debug directory entry points at: CodeView RSDS and NB10 records, miscellaneous records.
#pragma once
#include "base/types.h"

#include <ostream>

// Picks the form by the first four bytes; a block too short for its form writes nothing. offset is
// the block's file offset. Leaves the stream in hexadecimal with '0' fill.
std::ostream& output_debug_data(const u8* data, u32 size, std::ostream& out, u32 offset);

// The lines of a miscellaneous debug record (data type, size, text kind, then one "path/file:" line
// per name); nothing for a record shorter than 13 bytes.
std::ostream& output_debug_misc_record(const u8* data, u32 size, std::ostream& out, u32 offset);
