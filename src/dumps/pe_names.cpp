// Subsystem and DLL-characteristics names, and the file header's time stamp as a time value.
#include "dumps/pe_names.h"
#include "base/le_reader.h"

const char* get_subsystem_name(u16 subsystem)
{
    // Values with no case here, such as 4, 5, 6, 8 and anything above 14, give "unk".
    switch (subsystem) {
    case 0: return "IMAGE_SUBSYSTEM_UNKNOWN";
    case 1: return "IMAGE_SUBSYSTEM_NATIVE";
    case 2: return "IMAGE_SUBSYSTEM_WINDOWS_GUI";
    case 3: return "IMAGE_SUBSYSTEM_WINDOWS_CUI";
    case 7: return "IMAGE_SUBSYSTEM_POSIX_CUI";
    case 9: return "IMAGE_SUBSYSTEM_WINDOWS_CE_GUI";
    case 10: return "IMAGE_SUBSYSTEM_EFI_APPLICATION";
    case 11: return "IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER";
    case 12: return "IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER";
    case 13: return "IMAGE_SUBSYSTEM_EFI_ROM";
    case 14: return "IMAGE_SUBSYSTEM_XBOX";
    default: return "unk";
    }
}

std::string get_dll_characteristics(u32 dll_characteristics)
{
    // The names keep the spellings stored reports already carry, with and without the underscore.
    static const struct {
        u32 bit;
        const char* name;
    } flags[] = {
        {0x40, "IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE"},
        {0x20, "IMAGE_DLL_CHARACTERISTICS_HIGH_ENTROPY_VA"},
        {0x80, "IMAGE_DLL_CHARACTERISTICS_FORCE_INTEGRITY"},
        {0x100, "IMAGE_DLL_CHARACTERISTICS_NX_COMPAT"},
        {0x200, "IMAGE_DLLCHARACTERISTICS_NO_ISOLATION"},
        {0x400, "IMAGE_DLLCHARACTERISTICS_NO_SEH"},
        {0x800, "IMAGE_DLLCHARACTERISTICS_NO_BIND"},
        {0x1000, "IMAGE_DLL_CHARACTERISTICS_APPCONTAINER"},
        {0x2000, "IMAGE_DLLCHARACTERISTICS_WDM_DRIVER"},
        {0x4000, "IMAGE_DLL_CHARACTERISTICS_GUARD_CF"},
        {0x8000, "IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE"},
    };
    std::string text;
    // Names come out in table order, not bit order: 0x160 gives DYNAMIC_BASE, then
    // HIGH_ENTROPY_VA, then NX_COMPAT, joined by " | ". Bits with no entry, such as 0x1, are
    // skipped, and a value holding only such bits gives "unk".
    for (const auto& f : flags) {
        if (!(dll_characteristics & f.bit)) continue;
        if (!text.empty()) text += " | ";
        text += f.name;
    }
    return text.empty() ? "unk" : text;
}

bool get_file_header_time(const IMAGE_FILE_HEADER& header, nv::time& out)
{
    out = nv::time(header.TimeDateStamp);
    // out is written whatever the stamp is; the result is just the validity that nv::time gave it.
    return out.valid != 0;
}

bool set_file_header_time(IMAGE_FILE_HEADER& header, const nv::time& time)
{
    if (!time.valid) return false;
    // Only the low 32 bits of the Unix seconds are kept.
    header.TimeDateStamp = static_cast<u32>(time.unix_seconds);
    return true;
}

u32 get_dword_56(const u8* structure)
{
    // Reads the little-endian u32 at byte 56 through a 60-byte window, so structure must point at
    // 60 or more readable bytes.
    return bin::le_reader(structure, 60).u32_or(56);
}

u64 pass_third_argument(u64, u64, u64 third) { return third; }
