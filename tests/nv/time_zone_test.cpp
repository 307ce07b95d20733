// Zone rules against the tz database (values recorded from Python's zoneinfo) and the machine-zone bias under set zones.
#include "nv/nv_time.h"
#include "nv/nv_time_zone.h"
#include "time_test_zone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace nv;

namespace {

struct zone_pair {
    u64 utc, local;
    int unique;  // the wall-clock reading occurs once
};

struct zone_case {
    const char* zone;
    int year;
    u64 change1, change2;  // in calendar order
    zone_pair pairs[7];
};

const zone_case zone_cases[] = {
#include "fixtures/zone_cases.inc"
};

// Rule slots: [1] month, [2] week (5 = last), [3] hour, [4] minute, [5] second, [6] ms, [7] weekday.
std::vector<u16> rule(u16 month, u16 week, u16 hour) { return {0, month, week, hour, 0, 0, 0, 0}; }

struct zone_def {
    const char* zone;
    zone_rules rules;
    bool first_is_later;  // the first rule falls later in the year than the second
};

zone_rules make(std::vector<u16> first, std::vector<u16> second, i64 bias, i64 first_bias, i64 second_bias)
{
    zone_rules z;
    z.first_rule = first;
    z.second_rule = second;
    z.bias = bias;
    z.first_period_bias = first_bias;
    z.second_period_bias = second_bias;
    return z;
}

std::vector<zone_def> zone_defs()
{
    return {
        {"Europe/Berlin", make(rule(3, 5, 1), rule(10, 5, 1), 3600, 3600, 0), false},
        {"America/New_York", make(rule(3, 2, 7), rule(11, 1, 6), -18000, 3600, 0), false},
        {"Europe/London", make(rule(3, 5, 1), rule(10, 5, 1), 0, 3600, 0), false},
        // Southern summer time: the first period runs from September over the new year to April.
        {"America/Santiago", make(rule(9, 1, 4), rule(4, 1, 3), -14400, 3600, 0), true},
        // The same Berlin zone described from its autumn change.
        {"Europe/Berlin", make(rule(10, 5, 1), rule(3, 5, 1), 3600, 0, 3600), true},
    };
}

TEST(ZoneRules, TransitionsAndConversionsAgreeWithTheTzDatabase)
{
    int checked = 0;
    for (const zone_def& def : zone_defs()) {
        for (const zone_case& c : zone_cases) {
            if (std::strcmp(c.zone, def.zone) != 0) continue;
            SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.year) + (def.first_is_later ? " reversed" : ""));
            const u64 mid = c.pairs[6].utc;
            EXPECT_EQ(zone_first_transition(def.rules, mid), def.first_is_later ? c.change2 : c.change1);
            EXPECT_EQ(zone_second_transition(def.rules, mid), def.first_is_later ? c.change1 : c.change2);
            for (const zone_pair& p : c.pairs) {
                EXPECT_EQ(zone_local_from_utc(static_cast<i64>(p.utc), def.rules), p.local) << p.utc;
                const u64 back = zone_utc_from_local(static_cast<i64>(p.local), def.rules);
                // A reading that occurs twice may come back as either instant, but always as one that shows it.
                if (p.unique) {
                    EXPECT_EQ(back, p.utc) << p.local;
                }
                EXPECT_EQ(zone_local_from_utc(static_cast<i64>(back), def.rules), p.local) << p.local;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(ZoneRules, BadRulesAndRangesFail)
{
    const zone_rules good = make(rule(3, 5, 1), rule(10, 5, 1), 3600, 3600, 0);
    u64 a = 1, b = 1;
    std::vector<u16> short_rule(7, 0);  // 14 bytes
    short_rule[1] = 3;
    EXPECT_FALSE(zone_rule_transitions(&a, &b, short_rule, good.second_rule, 133563204000000000ULL));
    EXPECT_FALSE(zone_rule_transitions(&a, &b, rule(13, 1, 0), good.second_rule, 133563204000000000ULL));
    // A zero time asks for the transitions of the current year.
    EXPECT_TRUE(zone_rule_transitions(&a, &b, good.first_rule, good.second_rule, 0));
    EXPECT_LT(a, b);

    // A bias that leaves the 64-bit tick range is refused rather than wrapped.
    zone_rules huge = good;
    huge.bias = 0x7FFFFFFFFFFFFFFFLL;
    EXPECT_EQ(zone_local_from_utc(133563204000000000LL, huge), 0u);
    EXPECT_EQ(zone_utc_from_local(133563204000000000LL, huge), 0u);
    EXPECT_EQ(zone_local_from_utc(-5, good), 0u);
}

TEST(ZoneRules, TransitionTextHasNoFraction)
{
    const zone_rules berlin = make(rule(3, 5, 1), rule(10, 5, 1), 3600, 3600, 0);
    datetime_format_spec spec;
    ASSERT_TRUE(compile_datetime_format(spec, "yyyy-mm-dd", "hh:mm:ss.xxx", false));
    ASSERT_EQ(spec.fraction_digits(), 3u);
    std::ostringstream os;
    output_zone_transition(os, berlin, false, 133563204000000000ULL, spec, "", "", false);
    EXPECT_EQ(os.str(), "2024-03-31 01:00:00");
    std::ostringstream second;
    // Not yet compiled: the patterns are compiled here.
    output_zone_transition(second, berlin, true, 133563204000000000ULL, datetime_format_spec(), "dd/mm/yyyy",
                           "hh:mm:ss.xxx", false);
    EXPECT_EQ(second.str(), "27/10/2024 01:00:00");
    std::ostringstream none;
    zone_rules bad = berlin;
    bad.first_rule.resize(3);
    output_zone_transition(none, bad, false, 133563204000000000ULL, spec, "", "", false);
    EXPECT_EQ(none.str(), "");
}

u64 ft_of(int y, int mo, int d, int h, int mi)
{
    SYSTEMTIME st;
    st.wYear = static_cast<u16>(y);
    st.wMonth = static_cast<u16>(mo);
    st.wDay = static_cast<u16>(d);
    st.wHour = static_cast<u16>(h);
    st.wMinute = static_cast<u16>(mi);
    u64 ft = 0;
    systemtime_to_filetime(&ft, &st);
    return ft;
}

TEST(MachineZone, WallClockToUtcAndBias)
{
    struct wall_case {
        const char* tz;
        u64 wall, utc;
        i32 bias;
    } cases[] = {
        {"XST-2", ft_of(2024, 1, 5, 12, 0), ft_of(2024, 1, 5, 10, 0), -7200},
        {"EST5", ft_of(2024, 1, 5, 21, 0), ft_of(2024, 1, 6, 2, 0), 18000},
        // The local day lies in the month before the UTC day.
        {"EST5", ft_of(2024, 2, 1, 2, 0), ft_of(2024, 2, 1, 7, 0), 18000},
        {"EST5", ft_of(2024, 1, 1, 2, 0), ft_of(2024, 1, 1, 7, 0), 18000},
        {"XST-2", ft_of(2024, 12, 31, 23, 0), ft_of(2024, 12, 31, 21, 0), -7200},
        // Half-hour zones keep their minutes.
        {"IST-5:30", ft_of(2024, 1, 5, 12, 0), ft_of(2024, 1, 5, 6, 30), -19800},
        {"UTC0", ft_of(2024, 1, 5, 12, 0), ft_of(2024, 1, 5, 12, 0), 0},
    };
    for (const wall_case& c : cases) {
        scoped_zone zone(c.tz);
        SCOPED_TRACE(c.tz);
        EXPECT_EQ(local_filetime_to_utc(c.wall), c.utc);
        struct tm t;
        std::memset(&t, 0, sizeof t);
        t.tm_year = 124;
        t.tm_mday = 5;
        t.tm_hour = 12;
        t.tm_isdst = -1;
        u8 dst = 9;
        EXPECT_EQ(get_local_zone_bias(&dst, &t), c.bias);
        EXPECT_EQ(dst, 0);
        EXPECT_EQ(get_local_zone_bias_text(&dst, "01/05/2024 12:00:00"), c.bias);
        EXPECT_EQ(get_local_zone_bias_text(&dst, "01/05/2024"), c.bias);
    }
    scoped_zone zone("XST-2");
    EXPECT_EQ(local_filetime_to_utc(0), 0u);
    u8 dst = 1;
    EXPECT_EQ(get_local_zone_bias_text(&dst, nullptr), 0);
    EXPECT_EQ(dst, 0);
    EXPECT_EQ(get_local_zone_bias_text(&dst, "no date"), 0);
    EXPECT_EQ(get_local_zone_bias(&dst, nullptr), 0);
}

}  // namespace
