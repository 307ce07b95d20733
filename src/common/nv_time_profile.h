// The run timer's profile line in the diagnostics log.
#pragma once
#include "common/cmd_params.h"
#include "nv/nv_time.h"

namespace nv {

// Writes "[label] Profile: N secs" to the diagnostics log of params; nothing when start_ntp is 0
// or no log is open.
void log_profile_time(u64 start_ntp, cmd_params& params, const std::string& label);

}  // namespace nv
