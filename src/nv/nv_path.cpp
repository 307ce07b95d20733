// Path splitting, trailing separators, long-path prefixes, Windows version names and host record printing.
#include "nv/nv_path.h"

#include "nv/file_stats.h"
#include "nv/nv_string_basic.h"

namespace {

// Splits at the last backslash, or at the last slash when the path has none.
template <typename S>
void split_at_separator(const S& path, S& dir, S& name)
{
    typedef typename S::value_type C;
    // Any backslash takes precedence over every slash: for "a/b\c" the split is at the backslash,
    // giving dir "a/b" and name "c".
    size_t pos = path.rfind(static_cast<C>('\\'));
    bool backslash = pos != S::npos;
    if (!backslash) pos = path.rfind(static_cast<C>('/'));
    // No separator, or one only at index 0, gives dir "." and the whole path as name, so "/etc"
    // yields dir "." and name "/etc".
    if (pos == S::npos || pos == 0) {
        dir.assign(1, static_cast<C>('.'));
        name = path;
        return;
    }
    // The separator itself belongs to neither part: "x\y.txt" gives dir "x" and name "y.txt".
    dir = path.substr(0, pos);
    name = path.substr(pos + 1);
    // A trailing ".." moves into dir and name becomes ".", so "a\.." gives dir "a\.." and name
    // ".".
    if (name.size() == 2 && name[0] == static_cast<C>('.') && name[1] == static_cast<C>('.')) {
        name.assign(1, static_cast<C>('.'));
        const char* tail = backslash ? "\\.." : "//..";
        for (const char* t = tail; *t; ++t) dir.push_back(static_cast<C>(*t));
    }
}

// Base name and extension of a split name; ext keeps its value when the name has no '.'.
template <typename S>
void split_extension(const S& name, S& base, S& ext)
{
    // The last dot decides: "a.tar.gz" gives base "a.tar" and ext "gz", and ".cfg" gives an empty
    // base and ext "cfg".
    size_t dot = name.rfind(static_cast<typename S::value_type>('.'));
    if (dot == S::npos) {
        base = name;
        return;
    }
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
}

// Drops every trailing '/' and '\' in place. It returns false when nothing is left, as for an
// empty path or one made only of separators.
template <typename S>
bool strip_separators(S& path)
{
    size_t n = path.size();
    while (n > 0 && (path[n - 1] == static_cast<typename S::value_type>('/') ||
                     path[n - 1] == static_cast<typename S::value_type>('\\')))
        --n;
    path.resize(n);
    return !path.empty();
}

}  // namespace

// Returns false only for an empty path; otherwise the split cannot fail and the result is true.
bool split_path_w(const std::wstring& path, std::wstring& dir, std::wstring& name)
{
    if (path.empty()) return false;
    dir.clear();
    name.clear();
    split_at_separator(path, dir, name);
    return true;
}

// Both outputs are cleared before the check, so an empty path returns false with dir and name
// empty.
bool split_path(const std::string& path, std::string& dir, std::string& name)
{
    dir.clear();
    name.clear();
    if (path.empty()) return false;
    split_at_separator(path, dir, name);
    return true;
}

// A null pointer returns false without touching dir or name; otherwise the text is copied into a
// std::string and split.
bool split_path_cstr(const char* path, std::string& dir, std::string& name)
{
    if (!path) return false;
    return split_path(std::string(path), dir, name);
}

// ext is not cleared here, so a name without a dot leaves the caller's previous ext in place; dir
// comes from split_path_w.
bool split_path_ext_w(const std::wstring& path, std::wstring& dir, std::wstring& base, std::wstring& ext)
{
    if (path.empty()) return false;
    base.clear();
    std::wstring name;
    split_path_w(path, dir, name);
    split_extension(name, base, ext);
    return true;
}

// All three outputs are cleared before any check, so a null path or a name without a dot leaves
// ext empty.
bool split_path_ext(const char* path, std::string& dir, std::string& base, std::string& ext)
{
    dir.clear();
    base.clear();
    ext.clear();
    if (!path) return false;
    std::string name;
    if (!split_path(std::string(path), dir, name)) return false;
    split_extension(name, base, ext);
    return true;
}

bool strip_trailing_separators(std::string& path) { return strip_separators(path); }
bool strip_trailing_separators_w(std::wstring& path) { return strip_separators(path); }

void strip_long_path_prefix_w(std::wstring& path, bool keep_drive, bool globalroot_only)
{
    auto colon_at = [&path](size_t i) { return i < path.size() && path[i] == L':'; };
    size_t p = path.find(L"\\\\?\\");
    if (p == std::wstring::npos) {
        size_t q = path.find(L"\\\\.\\");
        if (q == std::wstring::npos) return;
        // With keep_drive, a device path with a colon five characters after the prefix start, as
        // in \\.\C:, is left whole.
        if (keep_drive && path.size() >= 6 && colon_at(q + 5)) return;
        path.erase(q, 3);
        return;
    }
    // With keep_drive, the ?-prefix stays before a drive letter and is removed otherwise: \\?\C:\x
    // is unchanged, while \\?\UNC\s loses it. globalroot_only is not consulted on this branch.
    if (keep_drive && path.size() > 5) {
        if (!colon_at(p + 5)) path.erase(p, 3);
        return;
    }
    if (globalroot_only) {
        // With globalroot_only, the prefix is removed only when the path has at least 47
        // characters and its lowercased copy has "global" at index 4, right after the prefix.
        if (path.size() < 47) return;
        std::wstring low = path;
        wstring_to_lower(low);
        if (low.find(L"global") == 4) path.erase(p, 3);
        return;
    }
    path.erase(p, 3);
}

i32 shadow_copy_prefix_length() { return 46; }

namespace {

// Holds one row per major/minor pair, with the codes for the plain, flag-only and with-alt cases.
// Where sp_build is set, the row also holds one triple for that exact build and one for any other
// nonzero build.
struct version_row {
    u32 major;
    i32 minor;  // -1: any minor
    const char* name;
    const char* alternative;  // null: no alternative text
    u32 plain, flag_only, with_alt;
    // Builds with their own codes (service-pack releases); 0 when the row has none.
    u32 sp_build;
    u32 sp_plain, sp_flag_only, sp_with_alt;
    u32 other_plain, other_flag_only, other_with_alt;
};

// Every row is scanned and the last match wins. Only the Vista and Win7 rows carry build-specific
// codes.
const version_row k_versions[] = {
    {4, -1, "NT4", nullptr, 0x10, 0x10, 0x10, 0, 0, 0, 0, 0, 0, 0},
    {5, 0, "Win2k", nullptr, 0x11, 0x11, 0x11, 0, 0, 0, 0, 0, 0, 0},
    {5, 1, "WinXP", nullptr, 0x100, 0x101, 0x102, 0, 0, 0, 0, 0, 0, 0},
    {5, 2, "Win03", " or WinXP64", 0x104, 0x105, 0x106, 0, 0, 0, 0, 0, 0, 0},
    {6, 0, "Vista", " or Win2008", 0x1000, 0x1001, 0x1002, 6001, 0x1004, 0x1007, 0x1008, 0x1003, 0x1005, 0x1006},
    {6, 1, "Win7", " or Win2008/R2", 0x1010, 0x1011, 0x1012, 7601, 0x1014, 0x1017, 0x1018, 0x1013, 0x1015, 0x1016},
    {6, 2, "Win8", " or Win2012/R1", 0x1020, 0x1021, 0x1022, 0, 0, 0, 0, 0, 0, 0},
    {6, 3, "Win8.1", " or Win2012/R2", 0x1028, 0x1029, 0x102A, 0, 0, 0, 0, 0, 0, 0},
    {10, 0, "Win10", " or Win2016", 0x1030, 0x1031, 0x1032, 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

u32 windows_version_name_ex(std::string& out, u32 platform, u32 major, u32 minor, bool product_flag, bool alt_flag1,
                            bool alt_flag2, u32 build)
{
    // "<unk>" remains in out only when no row matches.
    out = "<unk>";
    // Any platform value other than 2 is reported as Win9x, whatever the version numbers are.
    if (platform != 2) {
        out = "Win9x";
        return WINVER_9X;
    }
    // Major 10 with a nonzero minor is checked first, because the table's major-10 row requires
    // minor 0.
    if (major == 10 && minor != 0) {
        out = "Post Win10";
        return WINVER_POST_10;
    }
    const version_row* row = nullptr;
    for (const version_row& r : k_versions)
        if (r.major == major && (r.minor < 0 || static_cast<u32>(r.minor) == minor)) row = &r;
    if (!row) return WINVER_UNKNOWN;
    // with_alt needs product_flag and either alt flag, and flag_only is product_flag without them.
    // Example: version 6.1 with product_flag, alt_flag2 and build 7601 gives "Win7 or Win2008/R2"
    // and 0x1018.
    bool with_alt = product_flag && (alt_flag1 || alt_flag2);
    bool flag_only = product_flag && !with_alt;
    out = row->name;
    if (with_alt && row->alternative) out += row->alternative;
    u32 plain = row->plain, fo = row->flag_only, wa = row->with_alt;
    // Build 0 keeps the row's base codes. A nonzero build other than sp_build selects the other_
    // triple: 6.0 with build 6000 and no flags gives 0x1003.
    if (row->sp_build && build != 0) {
        if (build == row->sp_build) {
            plain = row->sp_plain;
            fo = row->sp_flag_only;
            wa = row->sp_with_alt;
        } else {
            plain = row->other_plain;
            fo = row->other_flag_only;
            wa = row->other_with_alt;
        }
    }
    return with_alt ? wa : flag_only ? fo : plain;
}

// Passes alt_flag2 as true, so product_flag alone selects the with-alt name and code. Build 0
// keeps build-specific codes from applying.
u32 windows_version_name(std::string& out, u32 platform, u32 major, u32 minor, bool product_flag)
{
    return windows_version_name_ex(out, platform, major, minor, product_flag, false, true, 0);
}

// The upper bounds are inclusive and checked in order. Builds 19045 to 21999 give WINVER_UNKNOWN,
// and 22000 up to 65535 give WINVER_POST_10.
u32 windows_build_code(u16 build)
{
    if (build < 2600) return WINVER_UNKNOWN;
    if (build == 2600) return WINVER_XP;
    if (build <= 3790) return WINVER_03;
    if (build <= 6002) return WINVER_VISTA;
    if (build <= 7601) return WINVER_7;
    if (build <= 9600) return WINVER_8;
    if (build <= 19044) return WINVER_10;
    if (build <= 21999) return WINVER_UNKNOWN;
    return WINVER_POST_10;
}

// Example: 9200 gives "Win8" because 7601 < 9200 <= 9600. Everything above 19045 is "post Win10".
std::string windows_build_name(u16 build)
{
    if (build < 2600) return "<unk>";
    if (build == 2600) return "WinXP";
    if (build <= 3790) return "Win03";
    if (build <= 6002) return "Vista";
    if (build <= 7601) return "Win7";
    if (build <= 9600) return "Win8";
    if (build <= 19045) return "Win10";
    return "post Win10";
}

// Names are appended in table order rather than bit order, each followed by '/'. Flags 0x21 give
// "Library/Calendars/", unknown bits are ignored, and 0 gives an empty string.
std::string common_path_from_flags(u64 flags)
{
    static const struct {
        u64 bit;
        const char* name;
    } folders[] = {{1, "Library"}, {2, "Preferences"}, {4, "SyncedPreferences"},
                   {32, "Calendars"}, {8, "Safari"}, {16, "SystemConfiguration"}};
    std::string out;
    for (const auto& f : folders)
        if (flags & f.bit) out += std::string(f.name) + "/";
    return out;
}

std::ostream& print_os_version_info(const os_version_info& info, std::ostream& out)
{
    out << "os       : " << info.system_name << '\n';
    // The nodename line is left out when empty; the other four lines are always written.
    if (!info.node_name.empty()) out << "nodename : " << info.node_name << '\n';
    out << "version  : " << info.version << '\n';
    out << "build    : " << info.release << '\n';
    out << "machine  : " << (info.is64 ? "64 bit" : "32 bit") << '\n';
    return out;
}
