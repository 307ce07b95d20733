// Dumps of the CLR runtime header, the metadata tables stream header and a Module table row.
#pragma once
#include "base/types.h"
#include "image/pe_structs.h"

#include <ostream>

std::ostream& output_cor20_header(std::ostream& out, const IMAGE_COR20_HEADER* header, u32 position);
std::ostream& output_cor20_header(std::ostream& out, const IMAGE_COR20_HEADER* header);
// The header read from raw directory bytes; nothing unless all 72 bytes are there.
std::ostream& output_cor20_directory(const u8* data, u32 size, std::ostream& out, u32 position);
std::ostream& output_metadata_tables_header(std::ostream& out, const METADATA_TABLES_HEADER_RECORD* header,
                                            u32 position);
std::ostream& output_metadata_tables_header(std::ostream& out, const METADATA_TABLES_HEADER_RECORD* header);
std::ostream& output_module_row(std::ostream& out, const MODULE_ROW_RECORD* row, u32 position);
std::ostream& output_module_row(std::ostream& out, const MODULE_ROW_RECORD* row);
