// Names of optional-header values (subsystem, DLL characteristics) and the file header's time stamp accessors.
#pragma once
#include "base/types.h"
#include "image/pe_structs.h"
#include "nv/nv_time.h"

#include <string>

// "unk" for a value the table does not name.
const char* get_subsystem_name(u16 subsystem);
// The set flags' names joined by " | "; "unk" when no named flag is set.
std::string get_dll_characteristics(u32 dll_characteristics);

// TimeDateStamp read as Unix seconds; a stamp of 0 gives an invalid time. Returns out's valid flag.
bool get_file_header_time(const IMAGE_FILE_HEADER& header, nv::time& out);
// Stores the time's Unix seconds (low 32 bits) when it is valid; false and nothing changed otherwise.
bool set_file_header_time(IMAGE_FILE_HEADER& header, const nv::time& time);

// The u32 at byte 56 of a structure (SizeOfImage of either optional header).
u32 get_dword_56(const u8* structure);
u64 pass_third_argument(u64, u64, u64 third);
