// Dumps of string-table blocks, bitmap headers and the MUI configuration resource.
#pragma once
#include "base/types.h"

#include <ostream>

// The sixteen counted strings of one block; block_id (when non-zero) names each string's resource
// identifier. Returns the bytes walked, 0 for null data or fewer than 3 bytes.
i32 output_string_table(const u8* data, i32 size, std::ostream& out, u32 position, u32 block_id);
// BITMAPFILEHEADER (when the data starts with "BM") and BITMAPINFOHEADER; 54 or 40, 0 when refused.
u32 output_bitmap_header(const u8* data, i32 size, std::ostream& out, u32 position);
// The 136-byte MUI header and the name and identifier sections it points at; returns m_length,
// 0 for null data or fewer than 136 bytes.
u32 output_mui_config(const u8* data, i32 size, std::ostream& out, u32 position);
