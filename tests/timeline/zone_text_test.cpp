// Zone transition texts under the options' date and time format.
#include "timeline/zone_text.h"

#include "nv/nv_time.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(ZoneText, TransitionsInTheOptionsFormat)
{
    nv::zone_rules berlin;
    berlin.first_rule = {0, 3, 5, 1, 0, 0, 0, 0};  // last Sunday of March, 01:00 UTC
    berlin.second_rule = {0, 10, 5, 1, 0, 0, 0, 0};
    cmd_params options;
    options.date_format = "dd/mm/yyyy";
    options.time_format = "hh:mm:ss.xxx";
    const u64 in_2024 = 133563204000000000ULL;
    std::ostringstream os;
    output_first_transition(berlin, os, options, in_2024) << "|";
    output_second_transition(berlin, os, options, in_2024);
    EXPECT_EQ(os.str(), "31/03/2024 01:00:00|27/10/2024 01:00:00");

    // A compiled format wins over the texts.
    nv::compile_datetime_format(options.datetime_spec, "yyyy-mm-dd", "hh:mm:ss", false);
    std::ostringstream compiled;
    output_first_transition(berlin, compiled, options, in_2024);
    EXPECT_EQ(compiled.str(), "2024-03-31 01:00:00");
}

}  // namespace
