// The stat data of one path: reset and file-type tests.
#include "common/file_stats.h"

void file_stats::clear()
{
    path.clear();
    inode = 0;
    flag1 = flag2 = 0;
    size = 0;
    modified = born = changed = accessed = 0;
    mode = 0;
    time_kind = 0;
    is_dir = 0;
    flag3 = flag4 = 0;
    aux_value = 0;
    second_text.clear();
}

bool file_stats::is_fifo() const { return (mode & 0xF000) == 0x1000; }
bool file_stats::is_socket() const { return (mode & 0xF000) == 0xC000; }
