// File information records of the portable directory library: path parts, size, mode, four times and
// permissions in a UTF-8 form and a wide form with fixed name buffers; fills, printing, sorting, filtering.
#include "uni/nv_file_info.h"

#include "nv/nv_string_lines.h"
#include "nv/nv_path.h"
#include "nv/nv_search.h"
#include "nv/nv_string_case.h"
#include "nv/nv_time.h"
#include "uni/file_utils.h"
#include "uni/fileio.h"
#include "nv/unicode.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <sstream>

namespace nvportdir {

namespace {

const u32 head_piece = 0x4000;
const u32 tail_limit = 0x4000;
const u32 sector_size = 512;
const u32 sector_block = 0x100000;  // sectors are read this many bytes at a time

std::string lower_copy(std::string s) { return string_to_lower(s); }

// Copies a name into a fixed buffer only when it fits with its terminating NUL.
bool copy_name(wchar_t (&dst)[file_info_name_max], const std::wstring& src)
{
    // The buffer is emptied first, so a name that does not fit leaves it empty.
    dst[0] = L'\0';
    // The size must be below file_info_name_max to leave room for the NUL.
    if (src.size() >= file_info_name_max) return false;
    std::copy(src.begin(), src.end(), dst);
    dst[src.size()] = L'\0';
    return true;
}

// Modes below 9 are read as small flag values, in which the bit with value 2 marks a folder.
// Larger modes are read by the POSIX type bits, where 0x4000 is a directory.
bool folder_mode(u32 mode) { return mode < 9 ? (mode & 2) != 0 : (mode & 0xF000) == 0x4000; }

bool split_wide(const std::wstring& path, std::wstring& dir, std::wstring& base, std::wstring& ext)
{
    // The outputs are emptied first, so a failed split keeps no earlier parts.
    dir.clear(), base.clear(), ext.clear();
    return split_path_ext_w(path, dir, base, ext);
}

const char* type_text(u32 mode)
{
    // Only character devices, regular files and directories get a name; every other type prints as
    // an empty bracket.
    switch (mode & 0xF000) {
    case 0x2000: return "char special";
    case 0x8000: return "regular";
    case 0x4000: return "directory";
    default: return "";
    }
}

std::string hex(u64 v, int width)
{
    char buf[32];
    // Padded with zeros to width hex digits; wider values are printed in full.
    std::snprintf(buf, sizeof buf, "%0*llx", width, static_cast<unsigned long long>(v));
    return buf;
}

std::string time_line(const char* label, u64 seconds)
{
    std::ostringstream t;
    // The seconds are read as Unix time and shown as 16 hex digits followed by the formatted time.
    output_time_yy(t, nv::time(seconds, static_cast<u32>(nv::TK_UNIX)));
    return std::string(label) + hex(seconds, 16) + " [" + t.str() + "]\n";
}

// The numbers both record forms share.
template <typename R>
void reset_numbers(R& r)
{
    r.aux_value = 0;
    r.size = 0;
    r.mode = 0;
    r.created = r.altered = r.mft_changed = r.accessed = 0;
    r.permissions = 0;
    // This flag is set only here; store_numbers leaves it alone.
    r.m_using_st_mode_flags = true;
}

template <typename R>
void store_numbers(R& r, u64 aux_value, u64 size, u32 mode, u64 created, u64 altered, u64 mft_changed, u64 accessed,
                   u32 permissions)
{
    r.aux_value = aux_value;
    r.size = size;
    r.mode = mode;
    r.created = created;
    r.altered = altered;
    r.mft_changed = mft_changed;
    r.accessed = accessed;
    r.permissions = permissions;
}

}  // namespace

// ---- file_info ----------------------------------------------------------------------------------

file_info::file_info() { clear(); }

file_info::file_info(const char* utf8_path, u64 size_, u64 aux_value_, u16 aux_code_, u32 mode_, u64 created_,
                     u64 altered_, u64 mft_changed_, u64 accessed_, u32 permissions_)
{
    // A null path is taken as empty.
    const std::wstring wide = utf8_to_wide(utf8_path ? utf8_path : "");
    set(wide.c_str(), size_, aux_value_, aux_code_, mode_, created_, altered_, mft_changed_, accessed_, permissions_);
}

file_info::file_info(const wchar_t* wpath, u64 size_, u64 aux_value_, u16 aux_code_, u32 mode_, u64 created_,
                     u64 altered_, u64 mft_changed_, u64 accessed_, u32 permissions_)
{
    set(wpath, size_, aux_value_, aux_code_, mode_, created_, altered_, mft_changed_, accessed_, permissions_);
}

file_info::file_info(const file_info_utf16& wide) { assign_utf16(wide); }

void file_info::clear()
{
    path_lower.clear();
    directory.clear();
    name.clear();
    extension.clear();
    reset_numbers(*this);
    aux_code = 0;
}

void file_info::set(const wchar_t* wpath, u64 size_, u64 aux_value_, u16 aux_code_, u32 mode_, u64 created_,
                    u64 altered_, u64 mft_changed_, u64 accessed_, u32 permissions_)
{
    clear();
    const std::wstring wide = wpath ? wpath : L"";
    // path and path_lower are set even when the split fails; directory, name and extension then
    // stay empty.
    path = wide_to_utf8(wide);
    path_lower = lower_copy(path);
    std::wstring dir, base, ext;
    if (split_wide(wide, dir, base, ext)) {
        directory = wide_to_utf8(dir);
        extension = wide_to_utf8(ext);
        name = wide_to_utf8(base) + "." + extension;
    }
    store_numbers(*this, aux_value_, size_, mode_, created_, altered_, mft_changed_, accessed_, permissions_);
    aux_code = aux_code_;
}

void file_info::set_plain(const wchar_t* wpath, u64, u64 size_, u32 mode_, u64 created_, u64 altered_,
                          u64 mft_changed_, u64 accessed_, u32 permissions_)
{
    set(wpath, size_, 0, 0, mode_, created_, altered_, mft_changed_, accessed_, permissions_);
}

void file_info::assign_utf16(const file_info_utf16& w)
{
    clear();
    directory = wide_to_utf8(w.directory);
    name = wide_to_utf8(w.name);
    extension = wide_to_utf8(w.extension);
    // The path is rebuilt with a backslash between folder and name and a dot before the extension.
    // aux_code stays 0 from clear.
    path = directory + "\\" + name + "." + extension;
    path_lower = lower_copy(path);
    store_numbers(*this, w.aux_value, w.size, w.mode, w.created, w.altered, w.mft_changed, w.accessed, w.permissions);
}

bool file_info::fill(const char* p)
{
    clear();
    if (!p) return false;
    // path and path_lower are kept even if reading the file's details fails.
    path = p;
    path_lower = lower_copy(path);
    // Size, mode and times come before the split, because is_dir reads mode. mft_changed and
    // permissions stay 0.
    if (!get_size_mode_times(path, size, mode, created, altered, accessed)) return false;
    std::string base, ext;
    if (!split_path_ext(p, directory, base, ext)) {
        // A path that does not split is taken as a name in the current folder.
        directory = ".";
        name = path;
    } else if (is_dir()) {
        name = base + "." + ext;
    } else {
        name = base;
        extension = ext;
    }
    return true;
}

bool file_info::is_dir() const { return folder_mode(mode); }

void file_info::print(std::string& out) const
{
    out += "path:         " + escaped_control_chars(directory) + "\n";
    out += "filename:     " + escaped_control_chars(name) + "\n";
    out += "ext:          " + escaped_control_chars(extension) + "\n";
    out += "file size     " + hex(size, 8) + "\n";
    out += "flags:        " + hex(mode, 4) + " [" + type_text(mode) + "]\n";
    out += time_line("created:      ", created);
    out += time_line("altered:      ", altered);
    out += time_line("mft changed:  ", mft_changed);
    out += time_line("accessed:     ", accessed);
    out += "permissions:  " + hex(permissions, 8) + "\n";
}

// ---- file_info_utf16 ----------------------------------------------------------------------------

file_info_utf16::file_info_utf16()
{
    // clear leaves directory alone, so the constructor empties it here.
    directory[0] = L'\0';
    clear();
}

file_info_utf16::file_info_utf16(const wchar_t* name_, u64 aux_value_, u64 size_, u32 mode_, u64 created_,
                                 u64 altered_, u64 mft_changed_, u64 accessed_, u32 permissions_)
    : file_info_utf16()
{
    const std::wstring given = name_ ? name_ : L"";
    // A name too long for the buffer leaves it empty. The extension is still taken from the given
    // name, and directory stays empty.
    copy_name(name, given);
    const size_t dot = given.rfind(L'.');
    // The extension is whatever follows the last dot, and name keeps it as well.
    if (dot != std::wstring::npos) extension = given.substr(dot + 1);
    store_numbers(*this, aux_value_, size_, mode_, created_, altered_, mft_changed_, accessed_, permissions_);
}

file_info_utf16::file_info_utf16(const wchar_t* name_, u64 size_, u32 mode_, u64 created_, u64 altered_,
                                 u64 mft_changed_, u64 accessed_, u32 permissions_)
    : file_info_utf16(name_, 0, size_, mode_, created_, altered_, mft_changed_, accessed_, permissions_)
{
}

void file_info_utf16::clear()
{
    // directory is not cleared here; fill and fill_w empty it themselves.
    name[0] = L'\0';
    extension.clear();
    reset_numbers(*this);
    reserved_a = reserved_b = false;
}

namespace {

// The folder and name parts of a filled wide record; with `folder_keeps_ext` a folder's name keeps its
// extension. A part that does not fit its buffer leaves both buffers empty.
bool store_parts(file_info_utf16& w, const std::wstring& wide, bool folder_keeps_ext)
{
    std::wstring dir, base, ext;
    if (!split_wide(wide, dir, base, ext)) {
        // A path that does not split is taken as a name in the current folder.
        dir = L".";
        base = wide;
        ext.clear();
    } else if (folder_keeps_ext && w.is_dir()) {
        base += L"." + ext;
        ext.clear();
    }
    w.extension = ext;
    if (!copy_name(w.directory, dir) || !copy_name(w.name, base)) {
        w.directory[0] = w.name[0] = L'\0';
        return false;
    }
    return true;
}

}  // namespace

bool file_info_utf16::fill_w(const wchar_t* p)
{
    clear();
    directory[0] = L'\0';
    // The file's details come first, because store_parts reads mode through is_dir.
    if (!p || !get_size_mode_times_w(p, size, mode, created, altered, accessed)) return false;
    // Unlike fill, a folder's extension stays apart from its name.
    return store_parts(*this, p, false);
}

bool file_info_utf16::fill(const char* p)
{
    clear();
    directory[0] = L'\0';
    if (!p || !get_size_mode_times(p, size, mode, created, altered, accessed)) return false;
    return store_parts(*this, utf8_to_wide(p), true);
}

bool file_info_utf16::is_dir() const { return folder_mode(mode); }

namespace {
int compare_names(const file_info_utf16& a, const file_info_utf16& b)
{
    const size_t la = std::wcslen(a.name), lb = std::wcslen(b.name);
    const int c = ci_wchar_traits::compare(a.name, b.name, std::min(la, lb));
    // The comparison ignores case over the shared length, then puts the shorter name first. "abc"
    // sorts before "ABCd", and "ABC" equals "abc".
    return c != 0 ? c : (la < lb ? -1 : la > lb ? 1 : 0);
}
}  // namespace

bool file_info_utf16::name_equal(const file_info_utf16& a, const file_info_utf16& b) { return compare_names(a, b) == 0; }
bool file_info_utf16::name_less(const file_info_utf16& a, const file_info_utf16& b) { return compare_names(a, b) < 0; }
bool file_info_utf16::created_less(const file_info_utf16& a, const file_info_utf16& b) { return a.created < b.created; }

// ---- filtering ----------------------------------------------------------------------------------

namespace {

bool basic_test(const file_filter_record& r, const file_info_utf16& f)
{
    // An empty extension accepts any file. The size must lie in min_size..max_size inclusive, and
    // both created and altered must be at least min_time.
    return (r.extension.empty() || r.extension == f.extension) && f.size >= r.min_size && f.size <= r.max_size &&
           r.min_time <= f.created && r.min_time <= f.altered;
}

bool found_in(const std::vector<u8>& bytes, const std::vector<u8>& pattern)
{
    u64 at = 0;
    // Empty bytes never match, and the match position is not used.
    return !bytes.empty() && find_pattern_vector(bytes.data(), static_cast<u32>(bytes.size()), pattern, &at, 0, false);
}

// The head range in pieces that overlap by the pattern's length less one, so a match across two pieces counts.
bool head_found(uni::fileio& file, const file_filter_record& r, u64 size)
{
    const u64 end = std::min<u64>(r.head_end, size);
    if (r.head_start >= end || r.head_pattern.size() > head_piece) return false;
    // Example: with a 4-byte pattern the step is 16381, so each 16384-byte piece repeats the last
    // 3 bytes of the piece before.
    const u64 step = head_piece - (r.head_pattern.size() - 1);
    std::vector<u8> piece;
    for (u64 at = r.head_start; at < end; at += step) {
        const u64 n = std::min<u64>(head_piece, end - at);
        // A piece shorter than the pattern cannot hold it.
        if (n < r.head_pattern.size()) break;
        if (!file.read_vector(piece, n, at)) return false;
        if (found_in(piece, r.head_pattern)) return true;
        if (at + n >= end) break;
    }
    return false;
}

bool sector_found(uni::fileio& file, const file_filter_record& r, u64 size)
{
    // Only the first sector_length bytes of each 512-byte sector are searched. So sector_length
    // must lie in 1..511 and be at least the pattern's length.
    if (r.sector_length == 0 || r.sector_length >= sector_size || r.sector_pattern.size() > r.sector_length)
        return false;
    std::vector<u8> block;
    // sector_block is a multiple of sector_size, so every block starts on a sector boundary.
    for (u64 base = 0; base < size; base += sector_block) {
        if (!file.read_vector(block, std::min<u64>(sector_block, size - base), base) || block.empty()) return false;
        for (u64 s = 0; s < block.size(); s += sector_size) {
            const u64 n = std::min<u64>(r.sector_length, block.size() - s);
            u64 at = 0;
            if (n >= r.sector_pattern.size() &&
                find_pattern_vector(block.data() + s, static_cast<u32>(n), r.sector_pattern, &at, 0, false))
                return true;
        }
    }
    return false;
}

bool tail_found(uni::fileio& file, const file_filter_record& r, u64 size)
{
    // The tail is the last tail_length bytes, or the whole file when the file is shorter;
    // tail_length must be 1..0x3FFF.
    if (r.tail_length == 0 || r.tail_length >= tail_limit) return false;
    const u64 n = std::min<u64>(r.tail_length, size);
    std::vector<u8> tail;
    return n > 0 && file.read_vector(tail, n, size - n) && found_in(tail, r.tail_pattern);
}

bool record_accepts(const file_filter_record& r, const file_info_utf16& info, const std::string& path)
{
    if (!basic_test(r, info)) return false;
    const bool head = !r.head_pattern.empty(), sector = !r.sector_pattern.empty(), tail = !r.tail_pattern.empty();
    // A record without patterns decides on the basic fields alone, and the file is not opened.
    if (!head && !sector && !tail) return true;
    uni::fileio file(path, false, false);
    if (!file.is_open()) return false;
    const u64 size = file.file_size;
    // Every pattern the record sets must be found.
    return (!head || head_found(file, r, size)) && (!sector || sector_found(file, r, size)) &&
           (!tail || tail_found(file, r, size));
}

}  // namespace

bool filter_paths_by_records(std::vector<std::string>& paths, const std::vector<file_filter_record>& records)
{
    // An empty path list counts as failure, while an empty record list keeps every path.
    if (paths.empty()) return false;
    if (records.empty()) return true;
    std::vector<std::string> kept;
    file_info_utf16 info;
    for (const std::string& path : paths) {
        // Paths whose details cannot be read are dropped.
        if (!info.fill(path.c_str())) continue;
        // A path is kept when any one record accepts it.
        for (const file_filter_record& r : records)
            if (record_accepts(r, info, path)) {
                kept.push_back(path);
                break;
            }
    }
    paths.swap(kept);
    // True when at least one path is kept.
    return !paths.empty();
}

}  // namespace nvportdir
