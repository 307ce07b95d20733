// Call points of the on-request analyses whose readers are not part of this build yet: each reports "not done".
#include "driver/scan_optional.h"

bool scan_appid_sources(const std::string&, std::vector<std::vector<u8>>& sources, std::vector<std::string>& labels)
{
    sources.clear();
    labels.clear();
    return false;
}

bool scan_match_patterns(const u8*, u32, u64, u64, const std::vector<extended_pattern>&, std::vector<u32>& offsets,
                         std::vector<u32>& indexes)
{
    offsets.clear();
    indexes.clear();
    return false;
}

bool scan_message_table_text(const u8*, u32, std::string&) { return false; }

bool scan_event_template_text(const u8*, u32, u64, std::string&) { return false; }

bool scan_collect_template_stats(user_params&, const u8*, u32, u64) { return false; }

int scan_ne_file(metadata&, const std::string&) { return 0; }
