// Names of the fixed file information's flags, systems, file types and subtypes.
#pragma once
#include "base/types.h"

#include <string>

// The set bits among debug .. special_build joined by ", "; "none" when none is set.
std::string version_flags_text(u32 flags);
// The system (high half) and platform (low half) names joined by ", ", each "unk" when unknown.
std::string version_system_text(u32 file_os);
// One name for the whole value from the list of known combinations; "unk" otherwise.
const char* version_os_name(u32 file_os);
const char* version_type_text(u32 file_type);
// The subtype by file type: driver and font subtypes; "none" for unknown ones, "" for other types.
const char* version_subtype_name(u32 file_type, u32 subtype);
