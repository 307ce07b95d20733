// Host and path helpers, Linux forms: /proc, uname, statfs, sysfs and environment expansion.
#include "host/host.h"

#include "nv/nv_number.h"
#include "nv/nv_string.h"
#include "nv/unicode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <locale>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Case folding is plain ASCII on purpose: the locale must not decide how a path compares.
char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// The same ASCII-only folding for wide characters; letters outside A to Z are left as they are.
wchar_t lower_wide(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
wchar_t upper_wide(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// The argument is taken by value, so the caller's string is left unchanged.
std::string lower_copy(std::string s) { return string_to_lower(s); }

// Returns true whenever the file opens, even when it is empty; line is then empty.
bool read_first_line(const std::string& path, std::string& line)
{
    line.clear();
    std::ifstream in(path.c_str());
    if (!in) return false;
    std::getline(in, line);
    return true;
}

}  // namespace


std::string get_executable_path()
{
    // readlink writes no terminating zero, so the length comes from its return value; 2047 of the
    // 2048 bytes are offered.
    std::vector<char> buf(2048, 0);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), 2047);
    // An empty string on failure, which both volume tests treat as neither network nor removable.
    if (n < 0) return std::string();
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::wstring get_executable_path_w()
{
    std::wstring path;
    utf8_to_wide_into(path, get_executable_path());
    return path;
}

namespace host {

bool is_network_fs_type(u64 fs_type)
{
    // Overlay, tmpfs and every disk file system count as local; only these reach over the network.
    static const u64 network_types[] = {
        0x6969,      // NFS
        0x517B,      // SMB
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x564C,      // NCP
        0x73757245,  // CODA
        0x5346414F,  // AFS
        0x6B414653,  // kAFS
        0x01021997,  // 9P
        0x00C36400,  // Ceph
        0x47504653,  // GPFS
        0x013111A8,  // IBRIX
        0x0BD00BD0,  // Lustre
    };
    // Only the low 32 bits take part, so any bits above them, such as those of a value
    // sign-extended from a 32-bit field, do not spoil the match.
    for (u64 t : network_types)
        if (t == (fs_type & 0xFFFFFFFFull)) return true;
    return false;
}

}  // namespace host

bool is_nonlocal_volume()
{
    const std::string path = get_executable_path();
    // The empty path from a failed readlink, or a one-character path, is reported as local.
    if (path.size() <= 1) return false;
    struct statfs sf;
    // A failed statfs also counts as local.
    if (statfs(path.c_str(), &sf) != 0) return false;
    return host::is_network_fs_type(static_cast<u64>(sf.f_type));
}

bool is_removable_media()
{
    const std::string path = get_executable_path();
    if (path.size() < 2) return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    // The kernel tells us per block device; a partition inherits the flag of its disk.
    const std::string dev = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    std::string line;
    if (!read_first_line(dev + "/removable", line) && !read_first_line(dev + "/../removable", line)) return false;
    // The removable file holds "1" for removable media; an empty or missing reading counts as
    // fixed.
    return !line.empty() && line[0] == '1';
}

std::string get_host_name()
{
    std::vector<char> buf(4096, 0);
    // One byte is held back so the buffer always ends in a zero, even when gethostname cuts the
    // name short.
    if (gethostname(buf.data(), buf.size() - 1) != 0) return "<unk>";
    return std::string(buf.data());
}

bool get_os_version_info(os_version_info& info, const std::string& program_path)
{
    info.clear();
    info.system_name = "macOS";
    struct utsname un;
    std::memset(&un, 0, sizeof(un));
    // On failure the record stays cleared apart from system_name, and valid is 0.
    if (uname(&un) != 0) {
        info.valid = 0;
        return false;
    }
    info.system_name = un.sysname;
    info.version = un.version;
    info.release = un.release;
    info.node_name = un.nodename;
    // Any machine name containing "64", in any case, marks a 64-bit system.
    info.is64 = lower_copy(un.machine).find("64") != std::string::npos ? 1 : 0;
    info.program_path = program_path;
    const size_t slash = program_path.rfind('/');
    if (slash != std::string::npos) {
        // The program name is the text between the last '/' and the first '_' after it:
        // "/opt/t/scan_a" gives "scan"; without either character it stays empty.
        const size_t under = program_path.find('_', slash + 1);
        if (under != std::string::npos) info.program_name = program_path.substr(slash + 1, under - slash - 1);
    }
    info.removable_media = is_removable_media() ? 1 : 0;
    info.nonlocal_volume = is_nonlocal_volume() ? 1 : 0;
    info.valid = 1;
    return true;
}

void output_os_version_info(const os_version_info& info, std::ostringstream& out, const std::string& separator,
                            const std::string& replacement, bool with_node_name, bool with_program_path)
{
    // Empties the stream and clears its error flags, so each call produces only this record.
    out.str(std::string());
    out.clear();
    // Each field has its separators replaced before it is written, so the output can be split on
    // the separator again; e.g. with "|": "sys|ver|rel|64".
    auto item = [&](const std::string& text) {
        std::string copy;
        replace_all_copy(copy, text, separator, replacement);
        out << copy << separator;
    };
    item(info.system_name);
    if (with_node_name) item(info.node_name);
    item(info.version);
    item(info.release);
    out << (info.is64 ? "64" : "32");
    if (with_program_path && !info.program_path.empty()) out << separator << lower_copy(info.program_path);
}

i32 windows_version_code_from_name(std::string& name)
{
    // Lowercases the caller's string in place before matching.
    for (char& c : name) c = lower_ascii(c);
    // Matched as substrings in this order, so "win8.1" is tested before the "win8" it contains; 1
    // means no name matched.
    static const struct { const char* text; i32 code; } codes[] = {
        {"win10", 4144}, {"win8.1", 4136}, {"win8", 4128}, {"win7", 4112}, {"vista", 4096},
        {"win03", 260},  {"winxp", 256},   {"win2k", 17},  {"nt4", 16},
    };
    for (const auto& c : codes)
        if (name.find(c.text) != std::string::npos) return c.code;
    return 1;
}

int get_errno() { return errno; }

std::string expand_env_vars(std::string text, bool expand_vss)
{
    size_t p = 0;
    // Expansion stops once the text grows past 512 characters, which bounds values that bring in
    // further references.
    while (text.size() <= 512) {
        const size_t s = text.find('%', p);
        if (s == std::string::npos) break;
        const size_t e = text.find('%', s + 1);
        if (e == std::string::npos) break;
        // An empty name, as in "%%", has no value and is kept as written.
        const std::string name = text.substr(s + 1, e - s - 1);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        std::string replacement;
        bool replaced = true;
        if (value)
            replacement = value;
        else if (expand_vss && lower_copy(name) == "vss")
            replacement = shadow_copy_prefix(false, true);
        else
            replaced = false;
        if (!replaced) {
            // Resuming after the closing '%' keeps an unknown reference's closing sign from being
            // read as the opening of another, as in "%X%%Y%" with X unset.
            p = e + 1;
            continue;
        }
        text.replace(s, e - s + 1, replacement);
        // Resume right after the inserted value: a value is never expanded again, and a
        // reference that follows (as in %HOMEDRIVE%%HOMEPATH%) is not skipped when the value
        // is shorter than the reference it replaced.
        p = s + replacement.size();
    }
    return text;
}

// Expands through the UTF-8 form without the %vss% case, then writes the result back into path as
// well as returning it.
std::wstring expand_env_vars_w(std::wstring& path, bool)
{
    std::string text;
    wide_to_utf8_into(text, path);
    utf8_to_wide_into(path, expand_env_vars(text, false));
    return path;
}

namespace {
template <typename Text, typename Char>
void replace_char_any(Text& text, Char from, Char to, bool both_cases, Char (*lower)(Char), Char (*upper)(Char))
{
    if (from == to) return;
    // With both_cases, both the lower and the upper ASCII form of from are replaced; otherwise
    // only from itself.
    const Char a = both_cases ? lower(from) : from;
    const Char b = both_cases ? upper(from) : from;
    // One pass: a replaced character is never looked at again.
    for (Char& c : text)
        if (c == a || c == b) c = to;
}
}  // namespace

void replace_char(std::string& text, char from, char to, bool both_cases)
{
    replace_char_any(text, from, to, both_cases, lower_ascii, upper_ascii);
}

void replace_wchar(std::wstring& text, wchar_t from, wchar_t to, bool both_cases)
{
    replace_char_any(text, from, to, both_cases, lower_wide, upper_wide);
}

std::string shadow_copy_prefix(bool lower_case, bool global_root)
{
    std::string s;
    // With global_root the text starts "\\?\GLOBALROOT" and continues
    // "\Device\HarddiskVolumeShadowCopy".
    if (global_root) s = "\\\\?\\GLOBALROOT";
    s += "\\Device\\HarddiskVolumeShadowCopy";
    return lower_case ? lower_copy(s) : s;
}

void strip_long_path_prefix(std::string& path, bool keep_drive_form, bool keep_long_non_global)
{
    size_t i = path.find("\\\\?\\");
    if (i != std::string::npos) {
        // A ':' five characters past the marker's start is a drive letter right after it, as in
        // "\\?\C:\dir"; keep_drive_form leaves such a path as it is.
        if (keep_drive_form && path.size() > 5 && i + 5 < path.size() && path[i + 5] == ':') return;
        // keep_long_non_global keeps paths of 47 or more characters whose lowercase form does not
        // have "global" at index 4, just after a marker at the start.
        if (keep_long_non_global && path.size() >= 47 && lower_copy(path).find("global") != 4) return;
        path.erase(i, 3);
        return;
    }
    // The "\\.\" device form gets the same drive-letter test.
    i = path.find("\\\\.\\");
    if (i == std::string::npos) return;
    if (keep_drive_form && path.size() >= 6 && i + 5 < path.size() && path[i + 5] == ':') return;
    path.erase(i, 3);
}

bool normalize_service_image_path(const char* image_path, std::string& out, const char* system_root)
{
    out.clear();
    if (!image_path) return false;
    // A null system_root substitutes an empty text.
    const std::string root = system_root ? system_root : "";
    out = image_path;
    truncate_at(out, " /", true);
    truncate_at(out, " -k", true);
    // The longer forms are tried first, so that the bare "SystemRoot" inside "%SystemRoot%" is not
    // replaced while the percent signs stay behind.
    for (const char* name : {"%SystemRoot%", "\\SystemRoot", "SystemRoot"}) {
        std::string pattern = name;
        replace_first(out, pattern, root, true);
    }
    std::string vss = "%vss%";
    replace_first(out, vss, shadow_copy_prefix(false, true), true);
    for (const char* prefix : {"\\??\\", "\\?\\"}) {
        std::string pattern = prefix;
        remove_first(out, pattern, false);
    }
    // Lowercasing comes after substitution, so the root text is lowercased too, and the "system32"
    // test matches any case in the input.
    out = lower_copy(out);
    // A path starting with system32 is taken as relative to the system root.
    if (out.compare(0, 8, "system32") == 0) out = root + "\\" + out;
    return true;
}

bool normalize_path_dots(std::string& path, bool expand)
{
    if (path.empty()) return false;
    // Backslashes become slashes first, so the split on '/' sees every separator.
    replace_char(path, '\\', '/', false);
    if (expand) path = expand_env_vars(path, true);
    // Without any '.', the converted and expanded path is already the result.
    if (path.find('.') == std::string::npos) return true;

    std::vector<std::string> parts;
    if (!split_string(path, '/', parts, true, true, false)) return true;

    std::vector<std::string> kept;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == ".") continue;
        // Drops "." and empty components; a leading empty component is kept because it marks an
        // absolute path.
        if (parts[i].empty() && i != 0) continue;
        kept.push_back(parts[i]);
    }

    std::string rebuilt;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i == 0 && kept[i].empty()) {
            rebuilt += "/";
            continue;
        }
        // A component followed by ".." is dropped together with it: "/a/b/../c" gives "/a/c".
        if (i + 1 < kept.size() && kept[i + 1] == "..") {
            ++i;  // this component and the ".." after it cancel out
            continue;
        }
        rebuilt += kept[i];
        if (i + 1 < kept.size()) rebuilt += "/";
    }
    path = rebuilt;
    return true;
}

void output_zone_info(std::ostream& out, const std::map<std::string, std::string>& entries, bool zone_names)
{
    // Nothing at all is written for an empty map.
    if (entries.empty()) return;
    static const char* const zones[] = {" [local machine]", " [intranet]", " [trusted]", " [internet]", " [untrusted]"};
    out << "zone_info" << "={";
    size_t n = 0;
    for (const auto& kv : entries) {
        // The output reads zone_info={"k":"v";"k2":"v2"}, in the map's key order, with ';' only
        // between entries.
        out << '"' << kv.first << '"' << ':' << '"' << kv.second;
        if (kv.first.compare(0, 6, "ZoneId") == 0 && zone_names) {
            u32 z = 0;
            if (!parse_uint32_str(kv.second, &z)) z = 0;
            // For ZoneId keys a value 0 to 4 gets its zone name appended; other numbers get none.
            if (z <= 4) out << zones[z];
        }
        out << '"';
        if (++n < entries.size()) out << ';';
    }
    out << "}";
}
