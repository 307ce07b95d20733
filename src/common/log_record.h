// The per-path record handed to an external log sink: file stat data with a note and two text lists.
#pragma once
#include "nv/file_stats.h"
#include "base/types.h"

#include <string>
#include <vector>

class log_record : public file_stats {
public:
    u64 content_flags = 0;  // grown by the record builders: +8 folder, +2 Unix times, +4 FILETIME times
    std::string note;
    std::vector<std::string> first_list;
    std::vector<std::string> second_list;

    log_record() { clear(); }
    void clear()
    {
        file_stats::clear();
        content_flags = 0;
        note.clear();
        first_list.clear();
        second_list.clear();
    }
};
