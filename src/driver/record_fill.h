// Filling the per-file record from an image object.
#pragma once
#include "base/types.h"
#include "image/pe_structs.h"

#include <string>
#include <vector>

class metadata;
class PE_FILE_UTIL;
class DOS_16BIT;
class DOS_NEW_EXE;

// 1 when one of the objects was valid and its branch ran (also when the PE branch stopped
// early on an exception), 0 when none is valid.
int fill_metadata(metadata& record, PE_FILE_UTIL* pe, DOS_16BIT* dos, DOS_NEW_EXE* ne, const std::string& path);
int fill_metadata_pe(metadata& record, PE_FILE_UTIL* pe, const std::string& path);
// Builds the image from path and fills the record from it, without any of the scan's passes.
int fill_metadata_from_path(metadata& record, const std::string& path);
// Counts the UTF-16 strings of at least 8 characters in .rdata, .rsrc and .text.
int count_section_strings(metadata& record, PE_FILE_UTIL* pe, bool ascii, bool unicode);

// The first section whose virtual range holds `rva` (the entry section); false when none does.
bool entry_section_header(const PE_FILE_UTIL& pe, u32 rva, IMAGE_SECTION_HEADER& out);

// The facts of a CodeView debug record: its head copied into codeview, the symbol-file text,
// and debug_missing for a blank record. Records shorter than their fixed part are ignored.
void fill_codeview(metadata& record, const std::vector<u8>& data);

// The DOS and NE branches: 1 when the object is valid and the record was filled from it.
int fill_metadata_dos(metadata& record, DOS_16BIT& dos, const std::string& path);
int fill_metadata_ne(metadata& record, DOS_NEW_EXE& ne, const std::string& path);
