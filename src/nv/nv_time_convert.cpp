// Calendar and epoch conversions between FILETIME ticks and every other timestamp form.
#include "nv/nv_time_convert.h"

#include "base/le_reader.h"
#include "nv/nv_time_checked.h"

#include <climits>
#include <cstring>

namespace nv {

namespace {

// Days before the first of each month, with row 0 for common years and row 1 for leap years. Entry
// 12 is the length of the year. days_in_month takes the difference of two neighbouring entries,
// and fill_tm reads entry month-1 for tm_yday.
const u16 cumulative_days[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// Rounds toward negative infinity, where C++ division truncates toward zero. Example:
// floor_div(-1, 12) gives 0 with remainder -1; the signs differ and the remainder is non-zero, so
// q drops to -1. b must not be 0.
i64 floor_div(i64 a, i64 b)
{
    i64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// A set top bit means the count is negative as an i64. The calendar and kind conversions below
// refuse such tick counts.
bool is_negative(u64 ticks) { return (ticks >> 63) != 0; }

// The calendar fields of a tick count; ticks must not be negative.
void ticks_to_fields(u64 t, SYSTEMTIME_EX* out)
{
    // Ticks count from 1601-01-01. civil_from_days works in days since 1970, hence the 134774-day
    // shift. The weekday (days + 1) % 7 maps day 0 to 1.
    u64 days = t / TICKS_PER_DAY;
    u64 rest = t % TICKS_PER_DAY;
    i64 year;
    u32 month, day;
    civil_from_days(static_cast<i64>(days) - 134774, &year, &month, &day);  // 134774 days from 1601 to 1970
    SYSTEMTIME& st = out->st;
    st.wYear = static_cast<u16>(year);
    st.wMonth = static_cast<u16>(month);
    st.wDay = static_cast<u16>(day);
    st.wDayOfWeek = static_cast<u16>((days + 1) % 7);
    u64 secs = rest / TICKS_PER_SECOND;
    st.wHour = static_cast<u16>(secs / 3600);
    st.wMinute = static_cast<u16>(secs / 60 % 60);
    st.wSecond = static_cast<u16>(secs % 60);
    // r is the tick remainder within the second, with 10,000 ticks per millisecond. Example: r =
    // 1,234,567 gives 123 ms, 123,456 us, 123,456,700 ns and 123,456,700,000 ps.
    u64 r = t % TICKS_PER_SECOND;
    st.wMilliseconds = static_cast<u16>(r / 10000);
    out->microseconds = r / 10;
    out->nanoseconds = r * 100;
    out->picoseconds = r * 100000;
}

// days is the day count since 1970 that the callers pass, never negative here. With days = 0, (0 +
// 11) % 7 = 4, which is Thursday in tm numbering. tm_isdst is always 0 because the fields are UTC.
void fill_tm(struct tm* out, i64 year, u32 month, u32 day, i64 secs_of_day, i64 days)
{
    out->tm_year = static_cast<int>(year - 1900);
    out->tm_mon = static_cast<int>(month - 1);
    out->tm_mday = static_cast<int>(day);
    out->tm_hour = static_cast<int>(secs_of_day / 3600);
    out->tm_min = static_cast<int>(secs_of_day / 60 % 60);
    out->tm_sec = static_cast<int>(secs_of_day % 60);
    out->tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    out->tm_yday = static_cast<int>(cumulative_days[is_leap_year(year) ? 1 : 0][month - 1] + day - 1);
    out->tm_isdst = 0;
}

// Seconds since 1970 of broken-down fields taken as UTC, every field rolling linearly into the next.
bool tm_fields_to_seconds(const struct tm* t, i64* secs, i64* norm_year)
{
    // Months outside 0..11 carry into the year by floor division. tm_mon = 13 becomes February of
    // the next year, and tm_mon = -1 becomes December of the year before.
    i64 mon = t->tm_mon;
    i64 year = static_cast<i64>(t->tm_year) + 1900 + floor_div(mon, 12);
    mon -= floor_div(mon, 12) * 12;
    // The day of month is added linearly. tm_mday = 0 therefore lands on the last day of the
    // previous month, and 32 rolls forward. The function never fails.
    i64 days = days_from_civil(year, static_cast<u32>(mon + 1), 1) + static_cast<i64>(t->tm_mday) - 1;
    // All int-sized fields: no product here can leave 64 bits.
    *secs = days * 86400 + static_cast<i64>(t->tm_hour) * 3600 + static_cast<i64>(t->tm_min) * 60 + t->tm_sec;
    if (norm_year) *norm_year = year;
    return true;
}

}  // namespace

// Gregorian rule: 1900 is not a leap year and 2000 is. A negative year still works, because only
// zero remainders are tested.
bool is_leap_year(i64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

u32 days_in_month(i64 year, u32 month)
{
    // A month outside 1..12 has 0 days.
    if (month < 1 || month > 12) return 0;
    return static_cast<u32>(cumulative_days[is_leap_year(year) ? 1 : 0][month] -
                            cumulative_days[is_leap_year(year) ? 1 : 0][month - 1]);
}

// Days since 1970-01-01 of a proleptic Gregorian date. The year is shifted to start in March, so
// the leap day falls last, and each 400-year era holds 146097 days. Trace for 1970-01-01: y =
// 1969, era = 4, yoe = 369, mp = 10, doy = 306, doe = 135080. Then 4 × 146097 + 135080 = 719468,
// and subtracting 719468 gives 0. d is added linearly, so an out-of-range day rolls over.
i64 days_from_civil(i64 y, u32 m, i64 d)
{
    y -= m <= 2 ? 1 : 0;
    i64 era = floor_div(y, 400);
    i64 yoe = y - era * 400;
    i64 mp = (static_cast<i64>(m) + 9) % 12;
    i64 doy = (153 * mp + 2) / 5 + d - 1;
    i64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of days_from_civil. The yoe expression removes the leap days within the era before
// dividing by 365. January and February belong to the next civil year, hence the + 1 when m <= 2.
// Example: z = 0 gives 1970-01-01.
void civil_from_days(i64 z, i64* year, u32* month, u32* day)
{
    z += 719468;
    i64 era = floor_div(z, 146097);
    i64 doe = z - era * 146097;
    i64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    i64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    i64 mp = (5 * doy + 2) / 153;
    u32 d = static_cast<u32>(doy - (153 * mp + 2) / 5 + 1);
    u32 m = static_cast<u32>(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (m <= 2 ? 1 : 0);
    *month = m;
    *day = d;
}

// ---- calendar ----------------------------------------------------------------------------

bool filetime_to_systemtime_ex(SYSTEMTIME_EX* out, u64 ticks)
{
    if (!out) return false;
    // Clearing first means a refused negative count leaves every field zero.
    out->clear();
    if (is_negative(ticks)) return false;
    ticks_to_fields(ticks, out);
    return true;
}

bool filetime_to_systemtime(u64 ticks, SYSTEMTIME* out)
{
    if (!out) return false;
    SYSTEMTIME_EX ex;
    if (!filetime_to_systemtime_ex(&ex, ticks)) return false;
    *out = ex.st;
    return true;
}

bool filetime_to_systemtime_at(const u64* ticks, SYSTEMTIME* out)
{
    return ticks && filetime_to_systemtime(*ticks, out);
}

// The output is cleared before converting, so it stays zeroed when the conversion fails.
bool filetime_to_systemtime_at(SYSTEMTIME* out, u64 ticks)
{
    if (!out) return false;
    out->clear();
    return filetime_to_systemtime(ticks, out);
}

bool filetime_to_systemtime_ex_at(const u64* ticks, SYSTEMTIME_EX* out)
{
    return ticks && filetime_to_systemtime_ex(out, *ticks);
}

bool filetime_to_systemtime_ex_at(u64 ticks, SYSTEMTIME_EX* out) { return filetime_to_systemtime_ex(out, ticks); }

// fraction replaces the sub-second part the ticks themselves carry. It is a tick count within one
// second. Example: 1,234,567.0 gives 123 ms and 123,456 us. NaN, negative values and values of one
// second or more become 0.
bool filetime_to_systemtime_fraction(u64 ticks, SYSTEMTIME_EX* out, double fraction)
{
    if (!filetime_to_systemtime_ex(out, ticks)) return false;
    // The fraction is a part of one second in ticks; anything else cannot be shown.
    if (!std::isfinite(fraction) || fraction < 0.0 || fraction >= 1e7) fraction = 0.0;
    out->st.wMilliseconds = static_cast<u16>(fraction / 10000);
    out->microseconds = static_cast<u64>(fraction / 10);
    out->nanoseconds = static_cast<u64>(fraction * 100);
    out->picoseconds = static_cast<u64>(fraction * 100000);
    return true;
}

// The fields go through tm_to_filetime. A result of 0 is that function's failure value and is
// reported as false.
bool systemtime_to_filetime(u64* out, const SYSTEMTIME* st)
{
    if (!out || !st) return false;
    struct tm t = systemtime_to_tm(*st);
    *out = tm_to_filetime(&t, st->wMilliseconds);
    return *out != 0;
}

bool systemtime_to_unix(const SYSTEMTIME* st, u64* out)
{
    if (!out) return false;
    u64 ft = 0;
    if (!systemtime_to_filetime(&ft, st) || is_negative(ft)) return false;
    *out = (ft - FT_EPOCH_1970) / TICKS_PER_SECOND;
    return true;
}

// Mutates the caller's tm: a month carry is moved into tm_year, which must stay within int.
// milliseconds is not limited to 0..999, so 1500 adds 1.5 s. Example: 1970-01-01 00:00:00 with 5
// ms gives FT_EPOCH_1970 + 50,000 ticks.
u64 tm_to_filetime(struct tm* t, u64 milliseconds)
{
    if (!t) return 0;
    i64 carry = floor_div(t->tm_mon, 12);
    i64 year = static_cast<i64>(t->tm_year) + carry;
    if (year < INT_MIN || year > INT_MAX) return 0;
    t->tm_year = static_cast<int>(year);
    t->tm_mon = static_cast<int>(t->tm_mon - carry * 12);
    i64 secs;
    tm_fields_to_seconds(t, &secs, nullptr);
    // Seconds since 1601 of the fields, then ticks; before 1601 or past 2^63 there is no FILETIME.
    i64 ticks;
    if (!checked::add(secs, static_cast<i64>(FT_EPOCH_1970 / TICKS_PER_SECOND), secs) || secs < 0) return 0;
    // This cap keeps milliseconds × 10000 inside i64 before the checked multiply-add.
    if (milliseconds > static_cast<u64>(INT64_MAX / 10000)) return 0;
    if (!checked::mul_add(static_cast<i64>(milliseconds) * 10000, secs, 10000000, ticks)) return 0;
    return ticks < 0 ? 0 : static_cast<u64>(ticks);
}

// The zeroed struct leaves tm_wday, tm_yday and tm_isdst at 0. wDayOfWeek and wMilliseconds are
// not carried over.
struct tm systemtime_to_tm(const SYSTEMTIME& st)
{
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_sec = st.wSecond;
    t.tm_min = st.wMinute;
    t.tm_hour = st.wHour;
    t.tm_mday = st.wDay;
    t.tm_mon = static_cast<int>(st.wMonth) - 1;
    t.tm_year = static_cast<int>(st.wYear) - 1900;
    return t;
}

// wDayOfWeek and wMilliseconds come out 0. _windows_systemtime fills the weekday afterwards.
void tm_to_systemtime(SYSTEMTIME* out, struct tm t)
{
    if (!out) return;
    out->wYear = static_cast<u16>(t.tm_year + 1900);
    out->wMonth = static_cast<u16>(t.tm_mon + 1);
    out->wDay = static_cast<u16>(t.tm_mday);
    out->wHour = static_cast<u16>(t.tm_hour);
    out->wMinute = static_cast<u16>(t.tm_min);
    out->wSecond = static_cast<u16>(t.tm_sec);
    out->wDayOfWeek = 0;
    out->wMilliseconds = 0;
}

bool filetime_to_dos(u64 ticks, u16 out[2])
{
    SYSTEMTIME st;
    if (!out || !filetime_to_systemtime(ticks, &st)) return false;
    if (st.wYear < 1980 || st.wYear > 2037) return false;
    // FAT date bits hold the year since 1980 from bit 9, the month from bit 5, and the day in the
    // low five bits.
    out[0] = static_cast<u16>((st.wYear - 1980) << 9 | st.wMonth << 5 | st.wDay);
    // FAT keeps two-second steps: an odd second is rounded up, so 59 is stored as 30.
    out[1] = static_cast<u16>(st.wHour << 11 | st.wMinute << 5 | (((st.wSecond >> 1) + (st.wSecond & 1)) & 31));
    return true;
}

// The zone shift in seconds is computed as a float and then truncated. Example: 5.5 h gives 19,800
// s. The year is found by walking from 1970 one year at a time. Past 3000 the output is zeroed and
// the call fails.
bool unix_to_tm(i64 seconds, struct tm* out, float zone_hours)
{
    if (!out || seconds < 0) return false;
    i64 shift = 0;
    if (!checked::trunc_i64(static_cast<double>(zone_hours * 3600.0f), shift)) return false;
    i64 s;
    // A zone shift that takes the instant before 1970 has no broken-down form here.
    if (!checked::add(seconds, shift, s) || s < 0) return false;
    i64 days = s / 86400;
    i64 rest = days;
    i64 year = 1970;
    for (;;) {
        i64 len = is_leap_year(year) ? 366 : 365;
        if (rest < len) break;
        rest -= len;
        if (++year > 3000) {
            std::memset(out, 0, sizeof *out);
            return false;
        }
    }
    u32 month = 1;
    while (rest >= days_in_month(year, month)) rest -= days_in_month(year, month++);
    fill_tm(out, year, month, static_cast<u32>(rest + 1), s % 86400, days);
    return true;
}

bool unix_to_utc_tm(i64 seconds, struct tm* out) { return unix_to_tm(seconds, out, 0.0f); }

bool filetime_to_utc_tm(u64 ticks, struct tm* out)
{
    if (is_negative(ticks)) return false;
    return unix_to_tm(static_cast<i64>((ticks - FT_EPOCH_1970) / TICKS_PER_SECOND), out, 0.0f);
}

// get_zone_offset gives seconds; this turns them into hours for unix_to_tm. Results are accepted
// only up to year 3000.
bool unix_to_local_tm(u64 seconds, struct tm* out)
{
    if (!out) return false;
    float zone = static_cast<float>(get_zone_offset()) / 3600.0f;
    if (!unix_to_tm(static_cast<i64>(seconds), out, zone)) return false;
    return out->tm_year + 1900 < 3001;
}

bool filetime_to_local_tm(u64 ticks, struct tm* out)
{
    // A negative tick count is read as Unix second 0.
    u64 s = is_negative(ticks) ? 0 : (ticks - FT_EPOCH_1970) / TICKS_PER_SECOND;
    return unix_to_local_tm(s, out);
}

// The date comes in closed form from civil_from_days, with no cap at 3000. The only limit is that
// tm_year must fit an int. The output is zeroed first, so a failure leaves zeros.
bool unix_to_tm_closed(struct tm* out, i64 seconds)
{
    if (!out) return false;
    std::memset(out, 0, sizeof *out);
    if (seconds < 0) return false;
    i64 days = seconds / 86400;
    i64 year;
    u32 month, day;
    civil_from_days(days, &year, &month, &day);
    if (year - 1900 > INT_MAX) return false;
    fill_tm(out, year, month, day, seconds % 86400, days);
    return true;
}

// The fields are normalised as UTC first. Example: tm_year 70, tm_mon 0, tm_mday 0 is 1969-12-31,
// which is refused. On failure *out is set to all ones.
bool tm_to_unix_seconds(const struct tm* t, u64* out)
{
    if (!t || !out) return false;
    // Plain UTC seconds: no fixed 9 h 30 min is added, since a shifted count would give the wrong instant.
    i64 secs, year;
    tm_fields_to_seconds(t, &secs, &year);
    // The year that counts is the one after the day of month has been walked into range.
    i64 y;
    u32 m, d;
    civil_from_days(floor_div(secs, 86400), &y, &m, &d);
    if (y < 1970 || secs < 0) {
        *out = ~0ULL;
        return false;
    }
    *out = static_cast<u64>(secs);
    return true;
}

// Only TK_UNIX and TK_FILETIME are read. Any other kind, or a negative filetime, fails with the
// output cleared. The Unix path copies tm_wday because tm_to_systemtime zeroes the weekday.
bool _windows_systemtime(SYSTEMTIME* out, i64 value, u32 kind)
{
    if (!out) return false;
    out->clear();
    if (kind == TK_UNIX) {
        struct tm t;
        if (!unix_to_utc_tm(value, &t)) return false;
        tm_to_systemtime(out, t);
        out->wDayOfWeek = static_cast<u16>(t.tm_wday);
        return true;
    }
    if (kind == TK_FILETIME && value >= 0) return filetime_to_systemtime(static_cast<u64>(value), out);
    return false;
}

// Example: if localtime gives 01:00 for Unix second 0, wall is 3600 and the offset is +3600.
// tm_isdst is not read. When localtime_r fails, the offset is 0.
i32 get_zone_offset_at(i64 unix_seconds)
{
    time_t now = static_cast<time_t>(unix_seconds);
    struct tm lt;
    if (!localtime_r(&now, &lt)) return 0;
    // The wall clock minus UTC, both counted the same way, so the offset in force (DST
    // included) comes out regardless of how mktime would read a DST flag.
    i64 wall;
    tm_fields_to_seconds(&lt, &wall, nullptr);
    return static_cast<i32>(wall - unix_seconds);
}

i32 get_zone_offset() { return get_zone_offset_at(static_cast<i64>(::time(nullptr))); }

i32 get_current_local_year()
{
    time_t now = ::time(nullptr);
    struct tm lt;
    // 0 when localtime_r fails.
    if (!localtime_r(&now, &lt)) return 0;
    return 1900 + lt.tm_year;
}

// mktime reads the fields as local time. It works on a copy so the caller's tm is not normalised.
// Both -1 (error) and 0 (the epoch itself) give false.
bool mktime_positive(const struct tm* t, i64* out)
{
    if (!t || !out) return false;
    struct tm copy = *t;
    *out = static_cast<i64>(mktime(&copy));
    return *out > 0;
}

// ---- kinds -------------------------------------------------------------------------------

namespace {
// base + count × unit with overflow checks. A negative result, an instant before 1601, is refused.
bool ticks_from(i64 base, i64 count, i64 unit, u64* out)
{
    i64 r;
    if (!out || !checked::mul_add(base, count, unit, r) || r < 0) return false;
    *out = static_cast<u64>(r);
    return true;
}
}  // namespace

// Negative Unix seconds are accepted as long as the instant is not before 1601.
bool unix_to_filetime(i64 seconds, u64* out)
{
    return ticks_from(static_cast<i64>(FT_EPOCH_1970), seconds, static_cast<i64>(TICKS_PER_SECOND), out);
}

bool filetime_to_unix(u64 ticks, u64* out)
{
    if (!out || is_negative(ticks)) return false;
    *out = (ticks - FT_EPOCH_1970) / TICKS_PER_SECOND;
    return true;
}

// Microseconds since 1601 × 10 gives ticks. An overflowing product is refused.
bool chrome_to_filetime(u64 microseconds, u64* out)
{
    u64 r;
    if (!out || !checked::mul(microseconds, u64(10), r)) return false;
    *out = r;
    return true;
}

// Truncates to whole microseconds.
u64 filetime_to_chrome(u64 ticks) { return ticks / 10; }

bool chrome_to_unix(u64 microseconds, u64* out)
{
    u64 t;
    if (!out || !checked::mul(microseconds, u64(10), t) || is_negative(t)) return false;
    *out = (t - FT_EPOCH_1970) / TICKS_PER_SECOND;
    return true;
}

namespace {
// (us ÷ 10^6) × 10^7 + (us mod 10^6) × 10 with truncating division; false when it does not fit.
bool firefox_offset(i64 us, i64& t)
{
    // The value equals us × 10, built from whole seconds and a remainder that share a sign.
    // Example: 1,500,000 gives 1 × 10^7 + 5,000,000 = 15,000,000; -1,500,000 gives -15,000,000.
    return checked::mul_add((us % 1000000) * 10, us / 1000000, 10000000, t);
}
}  // namespace

// The offset is measured from 1970. Results before 1601 are refused.
bool firefox_to_filetime(i64 microseconds, u64* out)
{
    i64 t, r;
    if (!out || !firefox_offset(microseconds, t) || !checked::add(t, static_cast<i64>(FT_EPOCH_1970), r) || r < 0)
        return false;
    *out = static_cast<u64>(r);
    return true;
}

bool firefox_to_unix(i64 microseconds, u64* out)
{
    i64 t, r;
    if (!out || !firefox_offset(microseconds, t) || !checked::add(t, static_cast<i64>(FT_EPOCH_1970), r) || r < 0)
        return false;
    *out = static_cast<u64>(t) / TICKS_PER_SECOND;
    return true;
}

// A u32 count times 10^7 is below 2^56, so the product needs no check.
bool vhd_to_filetime(u32 seconds, u64* out)
{
    if (!out) return false;
    *out = FT_EPOCH_VHD + static_cast<u64>(seconds) * TICKS_PER_SECOND;
    return true;
}

bool filetime_to_vhd(u64 ticks, u32* out)
{
    if (!out) return false;
    *out = static_cast<u32>((ticks - FT_EPOCH_VHD) / TICKS_PER_SECOND);
    return true;
}

bool snowflake_to_filetime(u64 id, u64* out)
{
    // The id is shifted right by 22 as a signed value to get milliseconds, at 10,000 ticks each.
    // Example: 5 << 22 gives FT_EPOCH_SNOWFLAKE + 50,000. An id with its top bit set yields a
    // negative count.
    return ticks_from(static_cast<i64>(FT_EPOCH_SNOWFLAKE), checked::shift_right(static_cast<i64>(id), 22), 10000,
                      out);
}

bool filetime_to_snowflake_ms(u64 ticks, u64* out)
{
    // Ticks before the snowflake epoch are refused. Milliseconds are truncated.
    if (!out || is_negative(ticks) || ticks < FT_EPOCH_SNOWFLAKE) return false;
    *out = (ticks - FT_EPOCH_SNOWFLAKE) / TICKS_PER_MS;
    return true;
}

bool dotnet_ticks_to_filetime(u64 dotnet_ticks, u64* out)
{
    // .NET ticks share the tick length but start earlier. Counts below the distance would precede
    // 1601 and are refused.
    if (!out || dotnet_ticks < FT_DOTNET_DISTANCE) return false;
    *out = dotnet_ticks - FT_DOTNET_DISTANCE;
    return true;
}

bool seconds_2001_to_filetime(double seconds, u64* out)
{
    i64 whole, frac, r;
    if (!out || !checked::trunc_i64(seconds, whole)) return false;
    if (!checked::trunc_i64((seconds - std::trunc(seconds)) * 1e7, frac)) return false;
    if (!checked::mul_add(static_cast<i64>(FT_EPOCH_2001) + frac, whole, 10000000, r) || r < 0) return false;
    *out = static_cast<u64>(r);
    return true;
}

bool seconds_2001_to_filetime(u64 seconds, u64* out)
{
    if (!out) return false;
    // Example for the nanosecond branch: 5,000,000,123 is at least 2^32, so it reads as 5 s plus
    // 123 / 100 = 1 tick.
    if (seconds < (1ULL << 32))
        *out = FT_EPOCH_2001 + seconds * TICKS_PER_SECOND;
    else  // such values count nanoseconds
        *out = FT_EPOCH_2001 + seconds / 1000000000 * TICKS_PER_SECOND + seconds % 1000000000 / 100;
    return true;
}

// Whole seconds shifted to 1970. An instant before 1970 is refused.
bool seconds_2001_to_unix(double seconds, u64* out)
{
    i64 whole, r;
    if (!out || !checked::trunc_i64(seconds, whole) || !checked::add(whole, i64(SECONDS_1970_TO_2001), r) || r < 0)
        return false;
    *out = static_cast<u64>(r);
    return true;
}

bool seconds_2001_to_unix(u64 seconds, u64* out)
{
    if (!out) return false;
    *out = (seconds < (1ULL << 32) ? seconds : seconds / 1000000000) + SECONDS_1970_TO_2001;
    return true;
}

// 10^6 ticks is a tenth of a second. Instants before 1970 give 0.
u64 filetime_to_unix_tenths(u64 ticks)
{
    if (is_negative(ticks) || ticks < FT_EPOCH_1970) return 0;
    return (ticks - FT_EPOCH_1970) / 1000000;
}

bool filetime_to_filetime_parts(u64 ticks, FILETIME* out)
{
    if (!out) return false;
    out->low = static_cast<u32>(ticks);
    out->high = static_cast<u32>(ticks >> 32);
    return true;
}

bool unix_to_filetime_parts(i64 seconds, FILETIME* out)
{
    u64 ft;
    return unix_to_filetime(seconds, &ft) && filetime_to_filetime_parts(ft, out);
}

// Only TK_UNIX and TK_FILETIME are accepted.
bool set_filetime_parts(FILETIME* parts, u64 value, u32 kind)
{
    if (!parts) return false;
    if (kind == TK_UNIX) return unix_to_filetime_parts(static_cast<i64>(value), parts);
    if (kind == TK_FILETIME) return filetime_to_filetime_parts(value, parts);
    return false;
}

bool copy_filetime(u64* out, u64 value)
{
    if (!out) return false;
    *out = value;
    return true;
}

u64 filetime_from_parts(const FILETIME& parts) { return static_cast<u64>(parts.high) << 32 | parts.low; }

// ---- units and differences ---------------------------------------------------------------

namespace {
// count × unit, or 0 (the failure value of these helpers) when the product does not fit.
u64 scale_or_zero(u64 count, u64 unit)
{
    u64 r;
    return checked::mul(count, unit, r) ? r : 0;
}
}  // namespace

u64 ticks_to_milliseconds(u64 ticks) { return ticks / TICKS_PER_MS; }
u64 milliseconds_to_ticks(u64 ms) { return scale_or_zero(ms, TICKS_PER_MS); }
u64 ticks_to_seconds(u64 ticks) { return ticks / TICKS_PER_SECOND; }
u64 seconds_to_ticks(u64 seconds) { return scale_or_zero(seconds, TICKS_PER_SECOND); }
u64 ticks_to_minutes(u64 ticks) { return ticks / TICKS_PER_MINUTE; }
u64 minutes_to_ticks(u64 minutes) { return scale_or_zero(minutes, TICKS_PER_MINUTE); }
// scale_or_zero returns 0 on overflow, so a non-zero ms that scales to 0 marks an overflow. Both
// that case and an overflowing sum return 0.
u64 add_milliseconds_to_ticks(u64 ticks, u64 ms)
{
    u64 r;
    u64 t = scale_or_zero(ms, TICKS_PER_MS);
    if ((ms != 0 && t == 0) || !checked::add(ticks, t, r)) return 0;
    return r;
}

// Example: 5 becomes 8. Both 0 and 1 give 1, and an exact power comes back unchanged.
u64 next_power_of_two(u64 n)
{
    if (n <= 1) return 1;
    if ((n & (n - 1)) == 0) return n;
    if (n > (1ULL << 63)) return 0;  // no power of two above it fits
    u64 p = 1;
    while (p < n) p <<= 1;
    return p;
}

namespace {
// Both inputs must be non-negative as i64, so the difference stays below 2^63.
bool abs_difference(u64 a, u64 b, u64& d)
{
    if (is_negative(a) || is_negative(b)) return false;
    d = a > b ? a - b : b - a;
    return true;
}
bool scaled_difference(u64 a, u64 b, u64* out, double div)
{
    if (!out) return false;
    *out = 0;
    u64 d;
    if (!abs_difference(a, b, d)) return false;
    *out = static_cast<u64>(static_cast<double>(d) / div);
    return true;
}
}  // namespace

bool filetime_difference(u64 a, u64 b, u64* out)
{
    u64 d;
    if (!out || !abs_difference(a, b, d)) return false;
    *out = d;
    return true;
}

bool filetime_difference_us(u64 a, u64 b, u64* out) { return scaled_difference(a, b, out, 10.0); }
bool filetime_difference_ms(u64 a, u64 b, u64* out) { return scaled_difference(a, b, out, 1e4); }
bool filetime_difference_s(u64 a, u64 b, u64* out) { return scaled_difference(a, b, out, 1e7); }

bool filetime_difference_seconds_pair(u64 a, u64 b, u32 out[2])
{
    if (!out) return false;
    out[0] = out[1] = 0;
    u64 d;
    if (!abs_difference(a, b, d)) return false;
    // Both elements get the same whole-second count.
    out[0] = out[1] = static_cast<u32>(d / TICKS_PER_SECOND);
    return true;
}

// ---- UUID --------------------------------------------------------------------------------

bool uuid_v1_fields(u64* filetime, u16* clock_seq, std::vector<u8>& node, const u8 uuid[16])
{
    if (filetime) *filetime = 0;
    if (clock_seq) *clock_seq = 0;
    node.clear();
    if (!uuid || !filetime || !clock_seq) return false;
    bin::le_reader r(uuid, 16);
    u64 v = r.u64_or(0);
    if ((v >> 60) != 1) return false;
    u64 count = v & ((1ULL << 60) - 1);
    if (count < FT_UUID_DISTANCE) return false;
    *filetime = count - FT_UUID_DISTANCE;
    *clock_seq = static_cast<u16>((r.u8_or(8) << 8 | r.u8_or(9)) & 0x3FFF);
    // The node is the last six bytes.
    node.assign(uuid + 10, uuid + 16);
    return true;
}

// An explicit offset is used as given. At offset 0, a leading '{' is skipped when the data is
// longer than 8 bytes.
bool uuid_v1_fields_at(u64* filetime, u16* clock_seq, std::vector<u8>& node, const std::vector<u8>& data, u32 offset)
{
    if (filetime) *filetime = 0;
    if (clock_seq) *clock_seq = 0;
    node.clear();
    if (data.size() < 8 || offset > data.size() - 8) return false;
    u64 start = 0;
    if (data.size() > 8) {
        if (offset != 0)
            start = offset;
        else if (data[0] == '{')
            start = 1;
    }
    bin::le_reader r(data);
    // ptr gives null unless 16 bytes are present at start, and that case fails.
    const u8* p = r.ptr(start, 16);
    if (!p) return false;
    return uuid_v1_fields(filetime, clock_seq, node, p);
}

}  // namespace nv
