// Single-purpose readers of the message-table resources of one file, by path.
#pragma once
#include "base/types.h"

#include <map>
#include <ostream>
#include <string>

// Writes the first readable message table of the file, after a "File selected:  " line naming it;
// true when one was written.
bool dump_first_message_table(const std::string& path, std::ostream& out);

// Merges the messages of every message table of the file into `messages` (emptied first; the first
// text of an id stays) and leaves in `digest` the MD5 of the last table read (zero when none was).
// True when `messages` is not empty.
bool collect_message_tables(u8 digest[16], std::map<u64, std::string>& messages, const std::string& path);
