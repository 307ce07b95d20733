// Zone transition texts under the options' date and time format.
#include "timeline/zone_text.h"

std::ostream& output_first_transition(const nv::zone_rules& rules, std::ostream& os, const cmd_params& params,
                                      u64 filetime)
{
    // Passes false to select the year's first transition. The date, time and format settings come
    // from params, and pair_datetime is reduced to a bool by comparing it with zero.
    return output_zone_transition(os, rules, false, filetime, params.datetime_spec, params.date_format,
                                  params.time_format, params.pair_datetime != 0);
}

std::ostream& output_second_transition(const nv::zone_rules& rules, std::ostream& os, const cmd_params& params,
                                       u64 filetime)
{
    // This is the same call as output_first_transition except that true selects the second
    // transition of the year.
    return output_zone_transition(os, rules, true, filetime, params.datetime_spec, params.date_format,
                                  params.time_format, params.pair_datetime != 0);
}
