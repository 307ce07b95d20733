// Dump of dialog templates, classic (DLGTEMPLATE) and extended (DLGTEMPLATEEX), with their controls.
#pragma once
#include "base/types.h"

#include <ostream>

// `offset` is the file offset of the template's first byte. Returns the template's length in
// bytes (the position after its last item), or 0 for null data, size 0 or a field that runs
// past the end (after the overrun line). The stream is left in hexadecimal with '0' fill.
u32 output_dialog_template(const u8* data, i32 size, std::ostream& out, u32 offset);
