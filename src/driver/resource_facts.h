// What the record keeps of an image's resources: embedded executables, packed or random data, version strings, string tables.
#pragma once
#include "base/types.h"

#include <string>
#include <vector>

class metadata;
class PE_FILE_UTIL;

// Reads every resource of the image once and records its facts; uses the record's
// file_size and collect_string_resources, which must be set first.
void fill_resource_facts(metadata& record, PE_FILE_UTIL& pe);

// Reads one resource whole into a buffer reused from call to call; false when it lies outside
// the file's size, is empty, cannot be given a buffer or cannot be read.
bool read_resource_bytes(PE_FILE_UTIL& pe, u64 file_size, u64 offset, u64 size, std::vector<u8>& buffer);

// The version-information walk over the bytes of one resource.
void walk_version_info(metadata& record, const u8* bytes, u32 size);

// The string-table walk over the bytes of one resource named `name` at file offset `offset`.
void walk_string_table(metadata& record, const std::string& name, u64 offset, const u8* bytes, u32 size);
