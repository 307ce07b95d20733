// Field-by-field dumps of the PE32 and PE32+ optional headers and of the whole NT headers.
#pragma once
#include "base/types.h"
#include "image/pe_structs.h"

#include <ostream>

// offset: file offset of the header; computed_checksum 0: none computed; entry_file_address 0: not given.
// A header whose Magic belongs to the other form is dumped as that form, without the two extras.
std::ostream& output_optional_header32(std::ostream& out, const IMAGE_OPTIONAL_HEADER32& header, u32 offset,
                                       u32 computed_checksum, u32 entry_file_address);
std::ostream& output_optional_header32(std::ostream& out, const IMAGE_OPTIONAL_HEADER32& header, u32 offset,
                                       u32 computed_checksum);
std::ostream& output_optional_header32(std::ostream& out, const IMAGE_OPTIONAL_HEADER32& header);
std::ostream& output_optional_header64(std::ostream& out, const IMAGE_OPTIONAL_HEADER64& header, u32 offset,
                                       u32 computed_checksum, u32 entry_file_address);
std::ostream& output_optional_header64(std::ostream& out, const IMAGE_OPTIONAL_HEADER64& header, u32 offset,
                                       u32 computed_checksum);
std::ostream& output_optional_header64(std::ostream& out, const IMAGE_OPTIONAL_HEADER64& header);

// Signature, file header and optional header, positions counted from the signature.
std::ostream& output_nt_headers(std::ostream& out, const IMAGE_NT_HEADERS* headers);
std::ostream& output_nt_headers_dump(std::ostream& out, const IMAGE_NT_HEADERS* headers);

// "export table" .. "reserved" by directory index; null past 15.
const char* data_directory_name(u32 index);
