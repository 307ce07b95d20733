// The stat data of one path: reset and file-type tests.
#include "nv/file_stats.h"

// The constructor calls clear, so a new record starts with every number zero and every text empty.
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

// The mask 0xF000 keeps the file-type bits of a POSIX mode. 0x1000 is the FIFO type and 0xC000 the
// socket type.
bool file_stats::is_fifo() const { return (mode & 0xF000) == 0x1000; }
bool file_stats::is_socket() const { return (mode & 0xF000) == 0xC000; }

void os_version_info::clear()
{
    valid = 0;
    is64 = 0;
    system_name.clear();
    version.clear();
    release.clear();
    node_name.clear();
    program_path.clear();
    program_name.clear();
    nonlocal_volume = 0;
    removable_media = 0;
}
