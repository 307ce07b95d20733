// The common option parser: takes the shared command-line options out of the argument list into cmd_params.
#pragma once
#include "common/cmd_params.h"

#include <string>
#include <vector>

// Consumes every recognised common option (and its values) from `args`. False aborts the run.
//
// -out/-outfile: the results file is only test-opened here. An existing file is opened without
// truncation and left exactly as it was; a missing one is created and removed again, so nothing
// is lost before the run opens it. -append sets `append_output`: the run then opens the results
// file without truncation and appends its report.
bool parse_common_options(cmd_params& params, std::vector<std::string>& args);

// One -cmd_start_time / -cmd_stop_time value ("date[ time]", year first, '/' or '-' between the
// date fields). False only for a date part that is empty or has no separator (the run aborts).
bool parse_time_bound(cmd_params& params, const std::string& text, bool is_start);

// The ProductVersion of a system version property list, when it names one.
void parse_system_version_text(cmd_params& params, const std::string& plist_text);
