// Zone transition instants written with the user's compiled date and time format.
#pragma once
#include "base/types.h"
#include "common/cmd_params.h"
#include "nv/nv_time_zone.h"

#include <ostream>

// The first or second transition of filetime's year (0: now) as date " " time, without fraction;
// nothing when the transitions cannot be computed.
std::ostream& output_first_transition(const nv::zone_rules& rules, std::ostream& os, const cmd_params& params,
                                      u64 filetime);
std::ostream& output_second_transition(const nv::zone_rules& rules, std::ostream& os, const cmd_params& params,
                                       u64 filetime);
