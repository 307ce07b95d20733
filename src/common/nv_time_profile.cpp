// The run timer's profile line in the diagnostics log.
#include "common/nv_time_profile.h"

#include <sstream>

namespace nv {

void log_profile_time(u64 start_ntp, cmd_params& params, const std::string& label)
{
    if (start_ntp == 0 || !params.diags_ready()) return;
    std::string text;
    if (!profile_time_text(text, start_ntp, label)) return;
    std::ostringstream os;
    os << text;
    params.diag_log_stream(os);
}

}  // namespace nv
