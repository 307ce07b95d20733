// The per-path record handed to an external log sink: file stat data with a note and two text lists.
#pragma once
#include "nv/file_stats.h"
#include "base/types.h"

#include <string>
#include <vector>

struct stat;

class log_record : public file_stats {
public:
    u64 content_flags = 0;  // grown by the record builders: +8 folder, +2 Unix times, +4 FILETIME times
    std::string note;
    std::vector<std::string> first_list;
    std::vector<std::string> second_list;

    log_record() { clear(); }
    // Cleared, then filled by set_from_stat with the UTF-8 path.
    log_record(const std::string& path, const struct stat* st, const std::string& note);

    // From the file system; the content flags grow by 8 for a folder, 2 for Unix times, 4 for FILETIME times.
    bool set_from_path(const std::wstring& path, const std::string& note);
    bool set_from_path(const std::string& path, const std::string& note);
    // From a stat record the caller made (without one, from the file system as set_from_path).
    bool set_from_stat(const std::wstring& path, const struct stat* st, const std::string& note);
    bool set_from_stat(const std::string& path, const struct stat* st, const std::string& note);
    void clear()
    {
        file_stats::clear();
        content_flags = 0;
        note.clear();
        first_list.clear();
        second_list.clear();
    }
};
