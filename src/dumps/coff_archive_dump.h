// Dumps of COFF archive members: the import and anonymous object headers, each member kind, the summaries.
#pragma once
#include "base/types.h"
#include "image/coff_archive.h"
#include "image/pe_structs.h"

#include <ostream>
#include <string>

// The three object headers, one field per line with its file offset.
std::ostream& output_import_object_header(std::ostream& out, const IMPORT_OBJECT_HEADER* h, u32 offset);
std::ostream& output_import_object_header(std::ostream& out, const IMPORT_OBJECT_HEADER* h);
std::ostream& output_anon_object_header(std::ostream& out, const ANON_OBJECT_HEADER* h, u32 offset);
std::ostream& output_anon_object_header(std::ostream& out, const ANON_OBJECT_HEADER* h);
std::ostream& output_anon_object_header_v2(std::ostream& out, const ANON_OBJECT_HEADER_V2* h, u32 offset);
std::ostream& output_anon_object_header_v2(std::ostream& out, const ANON_OBJECT_HEADER_V2* h);

// Name, date, data size and build stamp of a member; with raw_header / raw_data also their hex views.
void output_member_header(const IMAGE_ARCHIVE_MEMBER_HEADER_EX& member, std::ostream& out, u32 file_offset,
                          bool raw_data, bool raw_header);
void output_coff_member(const COFF_LINKER_MEMBER& member, std::ostream& out, u32 file_offset, bool verbose);
void output_first_linker_member(const FIRST_LINKER_MEMBER& member, std::ostream& out, u32 file_offset, bool verbose);
void output_second_linker_member(const SECOND_LINKER_MEMBER& member, std::ostream& out, u32 file_offset,
                                 bool verbose);
void output_longnames_member(const LONGNAMES_LINKER_MEMBER& member, std::ostream& out, u32 file_offset,
                             bool verbose);
// One line for a COFF object with a build stamp: offset, version, date, member name, archive path.
void output_member_summary(const COFF_LINKER_MEMBER& member, std::ostream& out,
                           const LONGNAMES_LINKER_MEMBER& longnames, const std::string& path);
