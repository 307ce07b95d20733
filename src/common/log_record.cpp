// Filling the per-path log record from a path or from a stat record.
#include "common/log_record.h"

#include "uni/fileio.h"
#include "nv/unicode.h"

#include <sys/stat.h>

log_record::log_record(const std::string& path, const struct stat* st, const std::string& note)
{
    // The UTF-8 path is widened, and set_from_stat clears the record again before filling it.
    clear();
    set_from_stat(path, st, note);
}

bool log_record::set_from_path(const std::wstring& path, const std::string& note)
{
    // The record is not cleared here, so content_flags are added onto whatever value the record
    // already holds.
    if (!uni::get_file_stats(*this, path)) return false;
    this->path = wide_to_utf8(path);
    if (is_dir) content_flags += 8;
    if (time_kind == 8 || time_kind == 16) {
        content_flags += 2;
    } else if (time_kind == 1) {
        content_flags += 4;
    }
    // An empty note keeps the earlier note, whereas set_from_stat always replaces it.
    if (!note.empty()) this->note = note;
    return true;
}

bool log_record::set_from_path(const std::string& path, const std::string& note)
{
    return set_from_path(utf8_to_wide(path), note);
}

bool log_record::set_from_stat(const std::wstring& path, const struct stat* st, const std::string& note)
{
    clear();
    if (path.empty()) return false;
    // With no stat data the record is filled from the file system, starting from the cleared
    // state.
    if (!st) return set_from_path(path, note);
    this->path = wide_to_utf8(path);
    inode = static_cast<u64>(st->st_ino);
    size = static_cast<u64>(st->st_size);
    modified = static_cast<u64>(st->st_mtime);
    changed = static_cast<u64>(st->st_ctime);
    accessed = static_cast<u64>(st->st_atime);
    mode = static_cast<u64>(st->st_mode);
    content_flags += 2;
    // 0xF000 masks the file-type bits and 0x4000 is the directory type. Mode 040755 gives
    // content_flags 2 + 8 = 10 and is_dir 1.
    if ((st->st_mode & 0xF000) == 0x4000) {
        content_flags += 8;
        is_dir = 1;
    }
    this->note = note;
    return true;
}

bool log_record::set_from_stat(const std::string& path, const struct stat* st, const std::string& note)
{
    return set_from_stat(utf8_to_wide(path), st, note);
}
