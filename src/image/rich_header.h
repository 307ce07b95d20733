// The Rich header the linker leaves in the DOS stub: decoding, a dump, and the table of known tool builds.
#pragma once
#include "base/types.h"

#include <ostream>
#include <string>
#include <vector>

struct _RICH_LIB_NODE {
    u32 compid = 0;
    u32 count = 0;
};

// Offsets are relative to `data`; `decoded` receives the block from "DanS" to the key, entries in clear.
bool decode_rich_signature(const u8* data, i32 size, u32* dans_offset, u32* length, u32* count, u32* key,
                           std::vector<u8>& decoded);
std::ostream& output_rich_signature(std::ostream& out, const u8* data, u32 size, u32 base_offset);
void init_known_builds();
std::string known_build_name(u16 build);
std::ostream& output_rich_entry(std::ostream& out, const _RICH_LIB_NODE* entry);

class rich_header {
public:
    rich_header();
    rich_header(const u8* data, u32 size);
    void clear();

    u64 reserved1 = 0;
    u64 reserved2 = 0;
    u64 reserved3 = 0;
    std::vector<_RICH_LIB_NODE> entries;
    bool valid = false;
};
