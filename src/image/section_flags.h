// Text decoders for section Characteristics, section headers and file-header Characteristics.
#pragma once
#include "base/types.h"
#include "image/pe_structs.h"

#include <ostream>
#include <string>

// One line per set flag; `reserved` is reset first, `write_exec` is only ever raised.
void get_section_characteristics(u32 characteristics, std::string& text, bool& reserved, bool& write_exec);
std::ostream& output_section_header(std::ostream& out, const _IMAGE_SECTION_HEADER* header, u32 base_offset);
std::ostream& output_section_header(std::ostream& out, const _IMAGE_SECTION_HEADER* header);
void output_file_characteristics(u16 characteristics, std::string& text);
