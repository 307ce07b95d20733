// Zone rules: yearly transitions, UTC/local conversion, transition texts, and the machine's zone bias.
#include "nv/nv_time_zone.h"

#include "nv/nv_time.h"
#include "nv/nv_time_checked.h"

#include <cstring>
#include <ostream>

namespace nv {

namespace {

const i64 SECOND = static_cast<i64>(TICKS_PER_SECOND);

// C++ % keeps the sign of the dividend, so -3 % 7 is -3; adding 7 and taking % again gives 4,
// which puts every result in 0..6.
i64 floor_mod7(i64 v) { return ((v % 7) + 7) % 7; }

// The instant of one rule in year y; false for a rule that names no month or weekday.
bool rule_instant(u64* out, const std::vector<u16>& rule, i64 year)
{
    const u16 month = rule[1];
    const u16 weekday = rule[7];
    if (month < 1 || month > 12 || weekday > 6) return false;
    u32 week = rule[2];
    if (week == 0) week = 1;
    if (week > 5) week = 5;
    // The n-th such weekday of the month; a fifth week that runs past the month's end is its last.
    const i64 first_weekday = floor_mod7(days_from_civil(year, month, 1) + 4);  // 1970-01-01 was a Thursday
    // Example: a month starting on a Tuesday (first_weekday 2) with a Sunday (0) rule in week 2
    // gives floor_mod7(0 - 2) = 5, so day = 1 + 5 + 7 = 13, the second Sunday.
    i64 day = 1 + floor_mod7(static_cast<i64>(weekday) - first_weekday) + (static_cast<i64>(week) - 1) * 7;
    // With week 5, that same month gives 1 + 5 + 28 = 34, which is past any month's length, so day
    // 27, the last Sunday, is used.
    if (day > static_cast<i64>(days_in_month(year, month))) day -= 7;
    SYSTEMTIME st;
    st.wYear = static_cast<u16>(year);
    st.wMonth = month;
    st.wDayOfWeek = weekday;
    st.wDay = static_cast<u16>(day);
    st.wHour = rule[3];
    st.wMinute = rule[4];
    st.wSecond = rule[5];
    st.wMilliseconds = rule[6];
    return systemtime_to_filetime(out, &st);
}

// True when t falls in the first period. A first transition later in the year than the second
// makes the first period run over the turn of the year (southern-hemisphere summer time).
bool in_first_period(i64 t, i64 first, i64 second)
{
    if (first <= second) return first <= t && t < second;
    // Example with first = 10 and second = 3: t = 12 and t = 1 are in the first period, while t =
    // 5 is not.
    return t >= first || t < second;
}

// t + seconds * 10^7, or 0 when that leaves the FILETIME range.
u64 shift_seconds(i64 t, i64 seconds_a, i64 seconds_b, bool subtract)
{
    i64 s, r;
    if (!checked::add(seconds_a, seconds_b, s)) return 0;
    // Negating through checked::sub catches the one sum whose negation would overflow.
    if (subtract && !checked::sub(0, s, s)) return 0;
    // A result of zero or below is reported as 0, the failure value.
    if (!checked::mul_add(t, s, SECOND, r) || r <= 0) return 0;
    return static_cast<u64>(r);
}

// Minutes from a time's local wall clock back to its UTC fields.
i64 local_to_utc_minutes(const time& t)
{
    // Whole days times 1440 plus hours and minutes, with seconds ignored. Example: UTC 02:00 on
    // day D against local 23:30 on day D-1 gives 1440D + 120 minus 1440(D-1) + 1410, which is 150,
    // for a zone behind UTC.
    const i64 utc_days = days_from_civil(t.utc.wYear, t.utc.wMonth, t.utc.wDay);
    const i64 local_days = days_from_civil(static_cast<i64>(t.local.tm_year) + 1900,
                                           static_cast<u32>(t.local.tm_mon + 1), t.local.tm_mday);
    const i64 utc_minutes = utc_days * 1440 + t.utc.wHour * 60 + t.utc.wMinute;
    const i64 local_minutes = local_days * 1440 + static_cast<i64>(t.local.tm_hour) * 60 + t.local.tm_min;
    return utc_minutes - local_minutes;
}

bool local_fields_usable(const time& t)
{
    return t.valid && !t.local_failed && t.local.tm_mon >= 0 && t.local.tm_mon < 12;
}

}  // namespace

bool zone_rule_transitions(u64* first, u64* second, const std::vector<u16>& first_rule,
                           const std::vector<u16>& second_rule, u64 filetime)
{
    if (!first || !second || first_rule.size() != 8 || second_rule.size() != 8) return false;
    if (filetime == 0) filetime = time().now().filetime;
    SYSTEMTIME st;
    if (filetime == 0 || !filetime_to_systemtime(filetime, &st)) return false;
    u64 a, b;
    // Both rules are placed in the year that filetime_to_systemtime gives for filetime. The
    // outputs are written only when both succeed, so on false the caller's values stay as they
    // were.
    if (!rule_instant(&a, first_rule, st.wYear) || !rule_instant(&b, second_rule, st.wYear)) return false;
    *first = a;
    *second = b;
    return true;
}

u64 zone_first_transition(const zone_rules& rules, u64 filetime)
{
    u64 a, b;
    return zone_rule_transitions(&a, &b, rules.first_rule, rules.second_rule, filetime) ? a : 0;
}

u64 zone_second_transition(const zone_rules& rules, u64 filetime)
{
    u64 a, b;
    return zone_rule_transitions(&a, &b, rules.first_rule, rules.second_rule, filetime) ? b : 0;
}

u64 zone_local_from_utc(i64 filetime, const zone_rules& rules)
{
    u64 a, b;
    if (filetime < 0 ||
        !zone_rule_transitions(&a, &b, rules.first_rule, rules.second_rule, static_cast<u64>(filetime)))
        return 0;
    const bool first = in_first_period(filetime, static_cast<i64>(a), static_cast<i64>(b));
    return shift_seconds(filetime, rules.bias, first ? rules.first_period_bias : rules.second_period_bias, false);
}

u64 zone_utc_from_local(i64 local, const zone_rules& rules)
{
    u64 a, b;
    if (local < 0 || !zone_rule_transitions(&a, &b, rules.first_rule, rules.second_rule, static_cast<u64>(local)))
        return 0;
    // Each transition is moved into local time under the period bias in force at that instant, so
    // the local value is compared with local instants; the year comes from the local value itself.
    const u64 t1 = zone_local_from_utc(static_cast<i64>(a), rules);
    const u64 t2 = zone_local_from_utc(static_cast<i64>(b), rules);
    if (t1 == 0 || t2 == 0) return 0;
    const bool first = in_first_period(local, static_cast<i64>(t1), static_cast<i64>(t2));
    return shift_seconds(local, rules.bias, first ? rules.first_period_bias : rules.second_period_bias, true);
}

std::ostream& output_zone_transition(std::ostream& os, const zone_rules& rules, bool second, u64 filetime,
                                     const datetime_format_spec& spec, const std::string& date_pattern,
                                     const std::string& time_pattern, bool pair)
{
    // A failed transition lookup yields instant 0; the stream is written only when the time built
    // from that instant is valid.
    const u64 instant = second ? zone_second_transition(rules, filetime) : zone_first_transition(rules, filetime);
    const time t(instant, static_cast<u32>(TK_FILETIME));
    if (!t.valid) return os;
    datetime_format_spec copy = spec;
    if (copy.flags == 0) compile_datetime_format(copy, date_pattern, time_pattern, pair);
    // Patterns that do not compile fall back to the defaults, still without a fraction.
    if (copy.flags == 0) compile_datetime_format(copy, "yyyy-mm-dd", "hh:mm:ss", pair);
    // Clearing after compiling means that both a caller's compiled spec and a freshly compiled one
    // lose the fraction.
    copy.flags &= ~DTF_FRACTION_MASK;
    std::string date, clock;
    if (format_date_time_spec(date, clock, t, copy)) os << date << " " << clock;
    return os;
}

u64 local_filetime_to_utc(u64 filetime)
{
    const time t(filetime, static_cast<u32>(TK_FILETIME));
    if (!local_fields_usable(t)) return 0;
    i64 r;
    // Example: when the local fields read 120 minutes ahead of the UTC fields,
    // local_to_utc_minutes is -120 and the result is filetime minus 120 * TICKS_PER_MINUTE.
    if (!checked::mul_add(static_cast<i64>(filetime), local_to_utc_minutes(t), static_cast<i64>(TICKS_PER_MINUTE), r) ||
        r <= 0)
        return 0;
    return static_cast<u64>(r);
}

i32 get_local_zone_bias(u8* is_dst, const struct tm* t)
{
    if (is_dst) *is_dst = 0;
    if (!t) return 0;
    // mktime reads the fields as machine-local time and may normalize them, so working on a copy
    // leaves the caller's tm unchanged.
    struct tm copy = *t;
    const i64 s = static_cast<i64>(mktime(&copy));
    struct tm lt;
    std::memset(&lt, 0, sizeof lt);
    if (!unix_to_local_tm(static_cast<u64>(s), &lt)) return 0;
    if (is_dst && lt.tm_isdst == 1) *is_dst = 1;
    i64 ft;
    if (!checked::mul_add(static_cast<i64>(FT_EPOCH_1970), s, SECOND, ft) || ft <= 0) return 0;
    const time at(static_cast<u64>(ft), static_cast<u32>(TK_FILETIME));
    if (!local_fields_usable(at)) return 0;
    // Minutes times 60 gives seconds, so a machine one hour ahead of UTC gives -60 minutes, which
    // becomes -3600.
    return static_cast<i32>(local_to_utc_minutes(at) * 60);
}

i32 get_local_zone_bias_text(u8* is_dst, const char* text)
{
    if (is_dst) *is_dst = 0;
    if (!text) return 0;
    const std::string s(text);
    const size_t blank = s.find(' ');
    const std::string date = blank == std::string::npos ? s : s.substr(0, blank);
    // Only the first blank splits the text; with no blank, the whole text is the date and the
    // clock is midnight.
    const std::string clock = blank == std::string::npos ? std::string("00:00:00") : s.substr(blank + 1);
    struct tm t;
    if (!parse_date_time_tm(date.c_str(), clock.c_str(), &t)) return 0;
    return get_local_zone_bias(is_dst, &t);
}

}  // namespace nv
