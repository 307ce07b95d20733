// Zone rules in the style of a Windows time-zone record, UTC/local conversion through them, and the machine's zone bias.
#pragma once
#include "nv/nv_time_types.h"

#include <ctime>
#include <iosfwd>
#include <string>
#include <vector>

namespace nv {

// Two yearly transition rules and three biases (seconds). A rule is eight u16 slots: [1] month
// 1..12, [2] week of the month 1..5 (5 = the last; 0 is taken as 1), [3] hour, [4] minute,
// [5] second, [6] milliseconds, [7] weekday 0..6 (0 = Sunday); slot 0 is not read. The rule's
// fields are UTC.
class zone_rules {
public:
    std::vector<u16> first_rule;
    std::vector<u16> second_rule;
    i64 bias = 0;                // added to UTC in both periods
    i64 first_period_bias = 0;   // further, from the first transition up to the second
    i64 second_period_bias = 0;  // further, outside that span

    zone_rules() : first_rule(8, 0), second_rule(8, 0) {}
    void clear() { *this = zone_rules(); }
};

// The two transition instants of the year holding filetime (0: now); false when a rule is not
// eight slots, its month is not 1..12, or the year cannot be derived.
bool zone_rule_transitions(u64* first, u64* second, const std::vector<u16>& first_rule,
                           const std::vector<u16>& second_rule, u64 filetime);
u64 zone_first_transition(const zone_rules& rules, u64 filetime);
u64 zone_second_transition(const zone_rules& rules, u64 filetime);

// Local FILETIME of a UTC one and back; 0 on failure (no transitions, or past the FILETIME range).
u64 zone_local_from_utc(i64 filetime, const zone_rules& rules);
u64 zone_utc_from_local(i64 local, const zone_rules& rules);

// Writes one transition instant as date " " time under the compiled spec (compiled from the two
// patterns and the pair flag when its flags are 0), without fraction of a second; nothing when
// the transitions cannot be computed.
std::ostream& output_zone_transition(std::ostream& os, const zone_rules& rules, bool second, u64 filetime,
                                     const datetime_format_spec& spec, const std::string& date_pattern,
                                     const std::string& time_pattern, bool pair);

// A wall-clock FILETIME of the machine's zone (its offset in force now) turned into UTC; 0 when not valid.
u64 local_filetime_to_utc(u64 filetime);
// Seconds to add to a local time to reach UTC, measured with the machine's offset in force now;
// is_dst is set from the local reading's DST flag.
i32 get_local_zone_bias(u8* is_dst, const struct tm* t);
// The same for a "date[ time]" text read month/day/year; 0 for a missing or unreadable text.
i32 get_local_zone_bias_text(u8* is_dst, const char* text);

}  // namespace nv
