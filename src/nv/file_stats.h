// Host records: the stat data of one path, carried by the name filters and the folder walk, and the
// operating-system description.
#pragma once
#include "base/types.h"

#include <string>

class file_stats {
public:
    std::string path;
    u64 inode;
    u8 flag1;
    u8 flag2;
    u64 size;
    u64 modified;
    u64 born;
    u64 changed;
    u64 accessed;
    u64 mode;
    u64 time_kind;  // 1 FILETIME, 8 Unix seconds, 16 Unix milliseconds
    u8 is_dir;
    u8 flag3;
    u8 flag4;
    u64 aux_value;
    std::string second_text;

    file_stats() { clear(); }
    void clear();
    bool is_fifo() const;
    bool is_socket() const;
};

// What the banner's system line says about the machine and the running program.
class os_version_info {
public:
    u8 valid;
    u8 is64;
    std::string system_name;
    std::string version;
    std::string release;
    std::string node_name;
    std::string program_path;
    std::string program_name;
    u8 nonlocal_volume;
    u8 removable_media;

    os_version_info() { clear(); }
    void clear();
};
