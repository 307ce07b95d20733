// Conversions between FILETIME, calendar fields, broken-down times, FAT words, Unix seconds and the other epoch counts.
#pragma once
#include "nv/nv_time_types.h"

#include <ctime>
#include <vector>

namespace nv {

// Calendar conversions. All work on UTC unless the name says local.
bool filetime_to_systemtime_ex(SYSTEMTIME_EX* out, u64 ticks);
bool filetime_to_systemtime(u64 ticks, SYSTEMTIME* out);
bool filetime_to_systemtime_at(const u64* ticks, SYSTEMTIME* out);
bool filetime_to_systemtime_at(SYSTEMTIME* out, u64 ticks);
bool filetime_to_systemtime_ex_at(const u64* ticks, SYSTEMTIME_EX* out);
bool filetime_to_systemtime_ex_at(u64 ticks, SYSTEMTIME_EX* out);
bool filetime_to_systemtime_fraction(u64 ticks, SYSTEMTIME_EX* out, double fraction);
bool systemtime_to_filetime(u64* out, const SYSTEMTIME* st);
bool systemtime_to_unix(const SYSTEMTIME* st, u64* out);
// Ticks of the fields taken as UTC; 0 when the instant is before 1601 or past the FILETIME range.
u64 tm_to_filetime(struct tm* t, u64 milliseconds);
void tm_to_systemtime(SYSTEMTIME* out, struct tm t);
// A zeroed broken-down time with the date and time of day of a SYSTEMTIME (month - 1, year - 1900).
struct tm systemtime_to_tm(const SYSTEMTIME& st);
bool filetime_to_dos(u64 ticks, u16 out[2]);
bool unix_to_tm(i64 seconds, struct tm* out, float zone_hours);
bool unix_to_utc_tm(i64 seconds, struct tm* out);
bool filetime_to_utc_tm(u64 ticks, struct tm* out);
bool unix_to_local_tm(u64 seconds, struct tm* out);
bool filetime_to_local_tm(u64 ticks, struct tm* out);
bool unix_to_tm_closed(struct tm* out, i64 seconds);
bool tm_to_unix_seconds(const struct tm* t, u64* out);
bool _windows_systemtime(SYSTEMTIME* out, i64 value, u32 kind);
i32 get_zone_offset();
// Seconds east of UTC in force at the given instant (local wall clock minus UTC).
i32 get_zone_offset_at(i64 unix_seconds);
i32 get_current_local_year();
bool mktime_positive(const struct tm* t, i64* out);

// Kind conversions; false when the input cannot be represented.
bool unix_to_filetime(i64 seconds, u64* out);
bool filetime_to_unix(u64 ticks, u64* out);
bool chrome_to_filetime(u64 microseconds, u64* out);
u64 filetime_to_chrome(u64 ticks);
bool chrome_to_unix(u64 microseconds, u64* out);
bool firefox_to_filetime(i64 microseconds, u64* out);
bool firefox_to_unix(i64 microseconds, u64* out);
bool vhd_to_filetime(u32 seconds, u64* out);
bool filetime_to_vhd(u64 ticks, u32* out);
bool snowflake_to_filetime(u64 id, u64* out);
bool filetime_to_snowflake_ms(u64 ticks, u64* out);  // milliseconds since 2015-01-01
bool dotnet_ticks_to_filetime(u64 dotnet_ticks, u64* out);
bool seconds_2001_to_filetime(double seconds, u64* out);
bool seconds_2001_to_filetime(u64 seconds, u64* out);
bool seconds_2001_to_unix(double seconds, u64* out);
bool seconds_2001_to_unix(u64 seconds, u64* out);
u64 filetime_to_unix_tenths(u64 ticks);  // tenths of a second since 1970; 0 before 1970
bool filetime_to_filetime_parts(u64 ticks, FILETIME* out);
bool unix_to_filetime_parts(i64 seconds, FILETIME* out);
bool set_filetime_parts(FILETIME* parts, u64 value, u32 kind);
bool copy_filetime(u64* out, u64 value);
u64 filetime_from_parts(const FILETIME& parts);

// Unit conversions; a result that does not fit 64 bits is 0.
u64 ticks_to_milliseconds(u64 ticks);
u64 milliseconds_to_ticks(u64 ms);
u64 ticks_to_seconds(u64 ticks);
u64 seconds_to_ticks(u64 seconds);
u64 ticks_to_minutes(u64 ticks);
u64 minutes_to_ticks(u64 minutes);
u64 add_milliseconds_to_ticks(u64 ticks, u64 ms);
u64 next_power_of_two(u64 n);

// Differences of two FILETIMEs; false when either is negative as signed.
bool filetime_difference(u64 a, u64 b, u64* out);
bool filetime_difference_us(u64 a, u64 b, u64* out);
bool filetime_difference_ms(u64 a, u64 b, u64* out);
bool filetime_difference_s(u64 a, u64 b, u64* out);
bool filetime_difference_seconds_pair(u64 a, u64 b, u32 out[2]);

// Version-1 UUIDs (Windows GUID byte layout).
bool uuid_v1_fields(u64* filetime, u16* clock_seq, std::vector<u8>& node, const u8 uuid[16]);
bool uuid_v1_fields_at(u64* filetime, u16* clock_seq, std::vector<u8>& node, const std::vector<u8>& data, u32 offset);

// Gregorian helpers shared by the converters and parsers.
// Days from 1970-01-01 to the given date (month 1..12, any day; no range limit in 64 bits).
i64 days_from_civil(i64 year, u32 month, i64 day);
void civil_from_days(i64 days, i64* year, u32* month, u32* day);  // days must lie within ±2^50
bool is_leap_year(i64 year);
u32 days_in_month(i64 year, u32 month);  // month 1..12

}  // namespace nv
