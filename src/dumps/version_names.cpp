// Names of the fixed file information's flags, systems, file types and subtypes.
#include "dumps/version_names.h"

// Bits 0 to 5 are named in order and higher bits are ignored: flags 0x3 give "debug, pre_release".
std::string version_flags_text(u32 flags)
{
    static const char* const names[] = {"debug", "pre_release", "patched", "private_build", "info_inferred",
                                        "special_build"};
    std::string text;
    for (u32 bit = 0; bit < 6; ++bit) {
        if (!(flags & (1u << bit))) continue;
        if (!text.empty()) text += ", ";
        text += names[bit];
    }
    return text.empty() ? "none" : text;
}

std::string version_system_text(u32 file_os)
{
    static const char* const systems[] = {"unk", "dos", "os2/16", "os2/32", "nt", "ce"};
    static const char* const platforms[] = {"base", "win16", "pm16", "pm32", "win32"};
    const u32 system = file_os >> 16, platform = file_os & 0xFFFFu;
    // Index 0 is never chosen: a system of 0 or above 5 gives "unk". For 0x00040004 the text is
    // "nt, win32".
    std::string text = system >= 1 && system <= 5 ? systems[system] : "unk";
    text += ", ";
    text += platform <= 4 ? platforms[platform] : "unk";
    return text;
}

// Only exact matches of the whole value count, so a pair absent from the list, such as 0x00040001,
// gives "unk".
const char* version_os_name(u32 file_os)
{
    switch (file_os) {
    case 0x00000001: return "win16";
    case 0x00000002: return "pm16";
    case 0x00000003: return "pm32";
    case 0x00000004: return "win32";
    case 0x00010000: return "dos";
    case 0x00010001: return "dos, win16";
    case 0x00010004: return "dos, win32";
    case 0x00020000: return "os2/16";
    case 0x00020002: return "os2/16, pm16";
    case 0x00030000: return "os2/32";
    case 0x00030003: return "os2/32, pm32";
    case 0x00040000: return "nt";
    case 0x00040004: return "nt, win32";
    default: return "unk";
    }
}

const char* version_type_text(u32 file_type)
{
    switch (file_type) {
    case 1: return "app";
    case 2: return "dll";
    case 3: return "driver";
    case 4: return "font";
    case 5: return "vxd";
    // Types 0, 6 and anything above 7 fall to "unk".
    case 7: return "statc_lib";
    default: return "unk";
    }
}

const char* version_subtype_name(u32 file_type, u32 subtype)
{
    if (file_type == 3) {
        static const char* const drivers[] = {"none", "printer", "keyboard", "language", "display", "mouse",
                                              "network", "system", "installable", "sound", "comm"};
        // Entry 0 is never returned; 11 gives "none" and 12 gives "versioned printer".
        if (subtype >= 1 && subtype <= 10) return drivers[subtype];
        return subtype == 12 ? "versioned printer" : "none";
    }
    if (file_type == 4) {
        switch (subtype) {
        case 1: return "font_raster";
        case 2: return "font_vector";
        case 3: return "font_truetype";
        default: return "none";
        }
    }
    // Other file types give an empty string whatever the subtype holds.
    return "";
}
