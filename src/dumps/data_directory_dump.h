// Dumps of the tables the data directories point at, and the dispatcher that picks one by directory index.
#pragma once
#include "base/types.h"
#include "image/pe_structs.h"

#include <ostream>

// data and size: the table's bytes; position: its file offset; rva: its relative virtual address;
// delta: file offset minus RVA in the section that holds it. Every table is read inside size bytes.
std::ostream& output_data_directory_entry(u32 index, const u8* data, u32 size, std::ostream& out, u32 position,
                                          u32 rva, u32 delta, u64 image_base);

std::ostream& output_export_directory(std::ostream& out, const IMAGE_EXPORT_DIRECTORY* dir, u32 position);
std::ostream& output_export_directory(const u8* data, u32 size, std::ostream& out, u32 position);
std::ostream& output_export_directory(std::ostream& out, const IMAGE_EXPORT_DIRECTORY* dir);
// available: bytes from the descriptor to the end of the data, which bounds where its name may be read.
std::ostream& output_import_descriptor(std::ostream& out, const IMAGE_IMPORT_DESCRIPTOR* descriptor, u32 available,
                                       u32 position, u32 delta);
std::ostream& output_import_descriptor(std::ostream& out, const IMAGE_IMPORT_DESCRIPTOR* descriptor);
std::ostream& output_import_descriptors(const u8* data, u32 size, std::ostream& out, i32 position, u32 delta);
std::ostream& output_bound_imports(const u8* data, i32 size, std::ostream& out, u32 position);
std::ostream& output_debug_directory(const u8* data, u32 size, std::ostream& out, u32 position);
std::ostream& output_dir_entry_tls(const u8* data, u32 size, std::ostream& out, u32 position, u32 rva,
                                   u64 image_base);
std::ostream& output_dir_entry_basereloc(const u8* data, u32 size, std::ostream& out, i32 position);
std::ostream& output_coff_symbols_header(const u8* data, u32 size, std::ostream& out, u32 position);
std::ostream& output_debug_misc(const u8* data, u32 size, std::ostream& out, u32 position);
i32 output_parsing_stub(const u8* data, i32 size, std::ostream& out);
