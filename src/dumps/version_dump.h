// Dumps of version resources: the fixed file information, version nodes, whole roots, the flat map.
#pragma once
#include "base/types.h"
#include "image/pe_structs.h"
#include "image/string_offset_size.h"

#include <map>
#include <ostream>
#include <string>

// The 52-byte fixed part: positioned lines with decoded meanings to raw, labelled lines to summary.
// Returns how far the position advanced, which it also advances.
u32 output_fixed_file_info(std::ostream& raw, std::ostream& summary, const VS_FIXEDFILEINFO* info, u32& position);
// The same from bytes; 0 for null data or fewer than 52 bytes.
i32 output_fixed_file_info_buffer(const u8* data, i32 size, std::ostream& raw, std::ostream& summary, u32 position);

// Node pointers are the bytes of a version resource at any alignment; nothing is read past `size`.
// The header lines and the key of one node; returns the header's length with key and padding,
// 8 for a node whose wLength is 0, 0 when nothing further can be read.
i32 output_version_node_header(const u16* node, i32 size, std::ostream& raw, std::ostream& keys, u32 position);
std::ostream& write_version_node_header(std::ostream& raw, const u16* node);
// One String node: bytes taken by its header and value.
u32 output_version_string(const u16* node, u32 size, std::ostream& raw, std::ostream& summary, u32 position);
// A StringTable with its Strings and a StringFileInfo with its StringTables; bytes walked.
// Children are walked within the node's own wLength.
u32 output_version_string_table(const u16* node, u32 size, std::ostream& raw, std::ostream& summary, u32 position);
u32 output_version_string_file_info(const u16* node, u32 size, std::ostream& raw, std::ostream& summary,
                                    u32 position);
// One node as a named record (key, value text, number, offset, size); the key and offset are set
// even when the value does not fit. Returns the step to the next sibling, 0 for a node whose
// wLength is 0 or whose header is not present.
i32 parse_version_string_node(string_offset_size& record, const u16* node, u32 available, i32 position);

// A whole VS_VERSIONINFO root: its header, fixed part and StringFileInfo (found by its key, after a
// VarFileInfo too); bytes consumed.
i32 output_version_info(const u16* data, u32 size, std::ostream& raw, std::ostream& keys, u32 offset);

// Wide forms: the narrow dumps run into strings and widened.
u32 output_version_node_w(std::wostream& out, const u16* node, u32 size, u32& offset);
i32 output_fixed_file_info_buffer_w(const u8* data, u32 size, std::wostream& raw, std::wostream& summary,
                                    u32 offset);
u32 output_fixed_file_info_w(std::wostream& raw, std::wostream& summary, const VS_FIXEDFILEINFO* info,
                             u32& offset);
i32 output_version_node_header_w(const u16* node, u32 size, std::wostream& raw, std::wostream& keys, u32 offset);
std::wostream& write_version_node_header_w(std::wostream& out, const u16* node);

// The version resource as a sorted map of lower-cased entry names (fileversion,
// stringfileinfo_040904b0_companyname, ...); `offset` is the file offset of the root.
// Entries already present keep their first record. True when the map holds any entry.
// A record's number2 holds the language of the string table the entry belongs to.
bool get_version_info_map(std::map<std::string, string_offset_size>& out, const u16* data, i32 size, i32 offset);
