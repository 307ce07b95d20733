// Dumps of the resource tree: one directory, one entry, the whole tree and the summary of its data entries.
#pragma once
#include "base/types.h"
#include "image/pe_structs.h"

#include <ostream>
#include <vector>

std::ostream& output_resource_directory(std::ostream& out, const IMAGE_RESOURCE_DIRECTORY* dir, u32 position);
std::ostream& output_resource_directory(std::ostream& out, const IMAGE_RESOURCE_DIRECTORY* dir);
// type_level: the entry belongs to the root, so an ID is named as a resource type.
std::ostream& output_resource_directory_entry(std::ostream& out, const IMAGE_RESOURCE_DIRECTORY_ENTRY* entry,
                                              u32 position, bool type_level);
std::ostream& output_resource_directory_entry(std::ostream& out, const IMAGE_RESOURCE_DIRECTORY_ENTRY* entry);

// The directory at directory_offset and everything below it, inside the size bytes of resource data
// at rsrc; appends the offset of every data entry met. Each directory is shown once: a directory
// reached a second time (a loop, or two entries naming one table) ends the walk with a note.
void output_resource_tree(const u8* rsrc, u32 size, u32 directory_offset, std::vector<u32>& data_entries,
                          std::ostream& out, u32 position);
// The tree from its root, then one summary line per data entry; position is the file offset of the
// resource data and rva its relative virtual address.
std::ostream& output_resource_summary(const u8* rsrc, i32 size, std::ostream& out, u32 position, i32 rva);
