// The analyses the scan runs on request, each behind one call so the scan does not depend on how they are built.
#pragma once
#include "common/types.h"
#include "driver/extended_pattern.h"

#include <string>
#include <vector>

class metadata;
class user_params;

// The AppID source strings of a path (UTF-16LE bytes) with their labels; false when there are none.
bool scan_appid_sources(const std::string& path, std::vector<std::vector<u8>>& sources,
                        std::vector<std::string>& labels);
// Every signature of `set` found in the buffer: offsets relative to the buffer, indexes into the set.
bool scan_match_patterns(const u8* buffer, u32 length, u64 offset, u64 entry_offset,
                         const std::vector<extended_pattern>& set, std::vector<u32>& offsets,
                         std::vector<u32>& indexes);
// The text dump of one message-table resource; false when nothing was written.
bool scan_message_table_text(const u8* buffer, u32 size, std::string& text);
// The readable dump of one event-template resource at file offset `base`; false when it was refused.
bool scan_event_template_text(const u8* buffer, u32 size, u64 base, std::string& text);
// Adds the templates of one event-template resource to the run's statistics.
bool scan_collect_template_stats(user_params& params, const u8* buffer, u32 size, u64 base);
// A file the PE reader refused, taken as an NE executable: 1 with the record filled, 0 when it is not one.
int scan_ne_file(metadata& record, const std::string& path);
