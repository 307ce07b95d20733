// Path splitting, trailing separators, long-path prefixes, Windows version names and host record printing.
#pragma once
#include "base/types.h"

#include <ostream>
#include <string>

class os_version_info;

// Path splitting: at the last backslash, or at the last slash when there is no backslash.
bool split_path_w(const std::wstring& path, std::wstring& dir, std::wstring& name);
bool split_path(const std::string& path, std::string& dir, std::string& name);
bool split_path_cstr(const char* path, std::string& dir, std::string& name);
bool split_path_ext_w(const std::wstring& path, std::wstring& dir, std::wstring& base, std::wstring& ext);
bool split_path_ext(const char* path, std::string& dir, std::string& base, std::string& ext);
bool strip_trailing_separators(std::string& path);
bool strip_trailing_separators_w(std::wstring& path);

// Long-path and device prefixes
void strip_long_path_prefix_w(std::wstring& path, bool keep_drive, bool globalroot_only);
i32 shadow_copy_prefix_length();

// Windows versions
enum : u32 {
    WINVER_UNKNOWN = 1,
    WINVER_9X = 2,
    WINVER_NT4 = 0x10,
    WINVER_2K = 0x11,
    WINVER_XP = 0x100,
    WINVER_03 = 0x104,
    WINVER_VISTA = 0x1000,
    WINVER_7 = 0x1010,
    WINVER_8 = 0x1020,
    WINVER_81 = 0x1028,
    WINVER_10 = 0x1030,
    WINVER_POST_10 = 22000
};
u32 windows_version_name_ex(std::string& out, u32 platform, u32 major, u32 minor, bool product_flag, bool alt_flag1,
                            bool alt_flag2, u32 build);
u32 windows_version_name(std::string& out, u32 platform, u32 major, u32 minor, bool product_flag);
u32 windows_build_code(u16 build);
std::string windows_build_name(u16 build);

// Other
std::string common_path_from_flags(u64 flags);
std::ostream& print_os_version_info(const os_version_info& info, std::ostream& out);
