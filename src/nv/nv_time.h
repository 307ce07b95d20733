// The time value nv::time with its text forms, text parsers, NTP timestamps and the run timer.
#pragma once
#include "nv/nv_time_convert.h"
#include "nv/nv_time_types.h"

#include <ctime>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class keyname_filter;

namespace nv {

// Seconds and microseconds as a 32-bit timeval carries them.
struct timeval32 {
    i32 seconds = 0;
    i32 microseconds = 0;
};

// One instant, held as FILETIME ticks, with every derived form filled when it is set.
// Inside namespace nv the C library's clock must be called as ::time.
class time {
public:
    i64 unix_seconds = 0;
    u64 filetime = 0;
    FILETIME filetime_parts;
    u16 dos[2] = {0, 0};  // FAT date, FAT time; written only for 1980..2037
    struct tm local;
    SYSTEMTIME utc;
    u64 microseconds = 0;
    u64 nanoseconds = 0;
    u64 picoseconds = 0;
    u8 valid = 0;
    u8 local_failed = 0;
    std::map<std::string, unsigned> tags;

    time();
    explicit time(u32 unix_seconds_value);
    explicit time(const FILETIME& parts);
    time(u64 value, u32 kind);
    time(i64 value, u32 kind);
    time(u32 kind, double value);
    explicit time(const SYSTEMTIME* st);
    time(const struct tm* t, bool utc_fields);
    time(u16 dos_date, u16 dos_time, bool utc_fields);
    time(u64 filetime_value, double fraction);
    time(const std::vector<u8>& data, u32 kind);
    time(const std::vector<u8>& data, u32 offset, u32 kind);
    time(u64 base_filetime, u64 base_counter, u64 counter, u64 frequency, u32 kind);
    time(const timeval32& tv, u32 kind);
    // Text forms: "date[ time]" read month/day/year; a date in the given field order; a raw value in hex text.
    time(const char* text, bool utc_fields);
    time(const char* text, std::string& order, char sep);
    time(const std::string& text, u32 kind);
    // Keeps a literal text with a kind from binding to the (text, utc) form above.
    time(const char* text, u32 kind) : time(std::string(text ? text : ""), kind) {}

    void clear();
    time& now();

    bool set_filetime(i64 value);
    bool set_filetime_with_fraction(u64 filetime_value, double fraction);
    bool set_tm(const struct tm* t, i32 milliseconds, bool utc_fields);
    bool set_from_bytes(const std::vector<u8>& data, u32 offset, u32 kind);
    // A value whose reading is chosen by a key-name annotation's type flags (see keyname_filter).
    bool set_from_typed_value_flags(u64 value, u64 type_flags, u8 enabled, bool as_double);
    bool set_from_typed_value(u64 value, const keyname_filter& filter, bool as_double);

    u16 get_year() const { return utc.wYear; }
    u16 get_month() const { return utc.wMonth; }
    u16 get_day() const { return utc.wDay; }
    u16 get_hour() const { return utc.wHour; }
    u16 get_minute() const { return utc.wMinute; }
    u16 get_second() const { return utc.wSecond; }
    u32 get_milliseconds(bool nearest) const;
    u64 get_microseconds(bool nearest) const;
    u64 get_nanoseconds() const { return nanoseconds; }
    bool in_year_range(const datetime_format_spec& spec) const;

    bool operator<(const time& o) const { return static_cast<i64>(filetime) < static_cast<i64>(o.filetime); }
    bool operator<=(const time& o) const { return static_cast<i64>(filetime) <= static_cast<i64>(o.filetime); }
    bool operator>(const time& o) const { return static_cast<i64>(filetime) > static_cast<i64>(o.filetime); }
    bool operator>=(const time& o) const { return static_cast<i64>(filetime) >= static_cast<i64>(o.filetime); }
    bool operator==(const time& o) const { return filetime == o.filetime; }
    bool operator!=(const time& o) const { return filetime != o.filetime; }

    time& add_months(i32 n);  // a month counts as 30 days
    time& add_weeks(i32 n);
    time& add_days(i32 n);
    time& subtract_days(i32 n);
    time& add_hours(i32 n);
    time& add_minutes(i32 n);
    time& add_seconds(i32 n);
    time& add_milliseconds(i32 n);
    time& add_microseconds(i32 n);
    time& add_time(const time& other);
    time& subtract_time(const time& other);

private:
    bool set_kind_value(u64 value, bool is_signed, u32 kind);
    bool set_from_double(u32 kind, double value);
    time& add_ticks(i64 count, i64 unit);
};

// FILETIME ticks of a raw value of one kind, exactly as the time value reads it (a time built from
// the value is the time built from these ticks); false when the value gives none.
bool kind_value_to_ticks(u64 value, bool is_signed, u32 kind, i64* ticks);
// The same for a double of one kind (Unix seconds, seconds since 2001, OLE days).
bool double_kind_to_ticks(u32 kind, double value, i64* ticks);
// The broken-down fields of a FAT date and time; false when they name no day or time of day.
bool dos_fields_to_tm(u16 dos_date, u16 dos_time, struct tm* out);

// The filetime of a value read as the filter's type flags say; 0 when that gives no valid time.
u64 typed_value_to_filetime(u64 value, const keyname_filter& filter, bool as_double);

// ---- Date and time text ---------------------------------------------------------------

extern const char* const month_names[12];  // "Jan".."Dec"
extern const char* const day_names[7];     // "Sun".."Sat"

bool get_date_time_text(std::string& date, std::string& time_text, const time& t, bool fraction, bool two_digit_year,
                        bool use_locale, bool nanoseconds);
bool get_date_time_text_ms(std::string& date, std::string& time_text, const time& t, bool use_locale);
bool get_date_time_text_s(std::string& date, std::string& time_text, const time& t, bool use_locale);
bool get_date_time_text_w(std::wstring& date, std::wstring& time_text, const time& t, bool use_locale);
void append_date_time_text(std::string& out, const time& t);
std::ostream& output_time_ms(std::ostream& os, const time& t);
std::ostream& output_time(std::ostream& os, const time& t);
std::ostream& output_time_yy(std::ostream& os, const time& t);
std::ostream& output_time_yy_ms(std::ostream& os, const time& t);
std::ostream& output_filetime_yy_ms(std::ostream& os, u64 filetime);
std::wostream& output_time_yy_ms_w(std::wostream& os, const time& t);

bool format_date_time(std::string& date, std::string& time_text, const time& t, const std::string& date_pattern,
                      const std::string& time_pattern);
bool format_date_time_or_default(std::string& date, std::string& time_text, const time& t, const char* date_pattern,
                                 const char* time_pattern);
bool format_date_time_no_fraction(std::string& date, std::string& time_text, const time& t,
                                  const std::string& date_pattern, const std::string& time_pattern);
bool format_date_time_combined(std::string& date, std::string& time_text, const time& t, const std::string& pattern,
                               bool fraction, bool two_digit_year, bool use_locale, bool nanoseconds);
bool filetime_to_text(std::string& out, u64 filetime);
std::string& filetime_to_formatted_string(std::string& out, u64 filetime, const std::string& date_pattern,
                                          const std::string& time_pattern);

// Compiles the two pattern texts. On failure the spec is left exactly as it was, so the
// caller can keep its defaults.
bool compile_datetime_format(datetime_format_spec& spec, const std::string& date_pattern,
                             const std::string& time_pattern, bool pair);
bool format_date_time_spec(std::string& date, std::string& time_text, const time& t, const datetime_format_spec& spec);
bool write_date_time_spec(std::ostream& os, const time& t, datetime_format_spec& spec);
bool filetime_to_spec_text(std::string& date, std::string& time_text, u64 filetime, const datetime_format_spec& spec);
std::string& write_filetime_spec_text(std::string& out, u64 filetime, datetime_format_spec& spec);

bool check_date_format(u32* length, const std::string& pattern);
bool check_time_format(u32* length, const std::string& pattern);
bool is_date_format(const std::string& pattern);
bool is_time_format(const std::string& pattern);

// ---- Date and time text parsing ----------------------------------------------------------

i32 month_from_name(const char* text);
bool parse_date_fields(const char* text, std::string& order, char sep, u32* day, u32* month, u32* year);
bool parse_time_fields(const char* text, u32* hour, u32* minute, double* seconds);
bool parse_time_seconds(const char* text, u32* hour, u32* minute, u32* seconds);
bool parse_time_ms(const char* text, i32* ms_of_day);
bool parse_date_mdy(const char* text, i32* day, i32* month, u32* year);
bool parse_date_time(const char* date, const char* time_text, const std::string& order, char sep, SYSTEMTIME* out);
bool parse_date_time_mdy(const char* date, const char* time_text, SYSTEMTIME* out);
bool parse_date_time_mdy_w(const wchar_t* date, const wchar_t* time_text, SYSTEMTIME* out);
bool parse_date_time_tm(const char* date, const char* time_text, struct tm* out);
u64 parse_iso8601_filetime(const std::string& text);
bool parse_iso8601_systemtime(const char* text, const std::string& order, char sep, SYSTEMTIME* out);
u64 parse_rfc1123_filetime(const std::string& text);
u64 hex_text_to_u64(const std::string& text);
bool parse_hex_float(std::string& text, double* out);

// ---- NTP timestamps and the run timer ----------------------------------------------------
// An NTP timestamp is kept as on the wire: big-endian seconds since 1900, then a big-endian
// fraction in 2^-32 s; a u64 or u32[2] holding one is that byte image in memory.

struct ntp_signed {
    u32 value[2] = {0, 0};  // wire order
    u8 negative = 0;
};

bool filetime_to_ntp(i64 filetime, u64* out);
bool filetime_parts_to_ntp(const FILETIME* parts, u64* out);
u64 filetime_to_ntp_or_zero(i64 filetime);
u64 filetime_to_ntp_or_zero(i64 filetime, u64* out);
u64 systemtime_to_ntp(const SYSTEMTIME* st);
u64 systemtime_to_ntp(const SYSTEMTIME* st, u64* out);
bool systemtime_to_ntp_ok(const SYSTEMTIME* st, u64* out);
u64 ntp_now_from_time();
bool ntp_to_filetime_ex(u64 ntp, u64* filetime, u64* whole, double* fraction_ticks);
bool ntp_to_filetime(u64 ntp, u64* filetime);
bool ntp_to_systemtime(const u64* ntp, SYSTEMTIME_EX* out);
u64 ntp_to_host(const u32 ntp[2]);
ntp_signed ntp_signed_to_host(const ntp_signed* v);
void ntp_signed_from_ntp(ntp_signed* out, const u64* ntp);

bool ntp_less(const u32 a[2], const u32 b[2]);
bool ntp_signed_less(const ntp_signed* a, const ntp_signed* b);
double ntp_diff_seconds(const u32 a[2], const u32 b[2]);
double ntp_diff_seconds(u64 a, u64 b);
u32* ntp_subtract_seconds(u32 ntp[2], u32 n);
// Division by 0 is refused: the value comes back unchanged.
u64 ntp_divide(const u64* ntp, u32 n);
ntp_signed ntp_signed_divide(const ntp_signed* v, u32 n);
ntp_signed ntp_signed_add(const ntp_signed* a, const ntp_signed* b);
ntp_signed ntp_signed_sub(const ntp_signed* a, const ntp_signed* b);
ntp_signed ntp_signed_sub_systemtime(const ntp_signed* a, const SYSTEMTIME* st);
ntp_signed ntp_signed_sub_filetime(const ntp_signed* a, const u64* filetime);
ntp_signed ntp_signed_add_systemtime(const ntp_signed* a, const SYSTEMTIME* st);
ntp_signed ntp_signed_add_filetime(const ntp_signed* a, const u64* filetime);

void ntp_set(u32 ntp[2], u32 seconds, u32 fraction);
void ntp_add_fraction(u32 ntp[2], u32 v, bool host_order);
void ntp_set_fraction_bytes(u8 ntp[8], u32 value, u32 n, bool swap);
void ntp_set_fraction_fill(u8 ntp[8], u32 value, u32 fill, u32 n, bool swap);
void ntp_set_fraction_ns(u8 ntp[8], u32 v, u32 fill);
void ntp_set_fraction_us(u8 ntp[8], u32 v, u32 fill);
void ntp_set_fraction_ms(u8 ntp[8], u32 v, u32 fill);
void copy_bytes_right_aligned(u8 dst[4], const u8* src, u32 n);
void ntp_set_fraction_from_bytes(u8 ntp[8], const u8* src, u32 n);
i32 ntp_fraction_from_vector(u8 ntp[8], const std::vector<u8>& data, i32 index, u32 n);
i32 bytes_from_vector_right_aligned(u8 dst[4], const std::vector<u8>& data, i32 index, u32 n);
void ntp_split_fraction(const u8 ntp[8], u32* high, u32* low, u32 n);
u32 ntp_fraction_low_bytes(const u8 ntp[8], u32 n, bool swap);
void ntp_jitter_fraction(u32 ntp[2]);
void ntp_jitter(u32 ntp[2]);

void output_ntp_timestamp(std::ostream& os, const u8 ntp[8]);
std::ostream& output_ntp_timestamp_s(std::ostream& os, const u8 ntp[8]);
void output_ntp_short_raw(std::ostream& os, const u16 v[2]);
void output_ntp_short(std::ostream& os, const u16 v[2]);
std::ostream& output_ntp_short_s(std::ostream& os, const u16 v[2]);

// Run timer: NTP time of now in whole seconds (fraction 0); 0 on failure.
u64 get_ntp_now();
void store_ntp_now(u64* out);
void write_elapsed_seconds(u64 start_ntp, std::ostream& os);
// The "Profile: N secs" text of the run timer, with "[label] " before it when label is set;
// false (text empty) when start_ntp is 0.
bool profile_time_text(std::string& text, u64 start_ntp, const std::string& label);

// ---- Fixed time texts and file-name stamps ----------------------------------------------

std::ostream& output_date_ymd(std::ostream& os, const time& t);
std::ostream& output_date_mdy_time_ms(std::ostream& os, const time& t, bool date_only);
std::wostream& output_date_mdy_time_ms_w(std::wostream& os, const time& t, bool date_only);
bool systemtime_to_text_mdy(std::string& out, const SYSTEMTIME* st);
bool unix_to_rfc822_text(std::string& out, i64 unix_seconds, i32 zone_minutes);
bool unix_to_iso8601_text(i64 unix_seconds, std::string& out, float zone_hours);
bool now_rfc1123_text(std::string& out);
std::ostream& output_name_stamp(std::ostream& os, u64 filetime, bool hour_minute, bool seconds, bool milliseconds);
std::ostream& output_name_stamp_all(std::ostream& os, u64 filetime, bool parts);
std::wostream& output_name_stamp_w(std::wostream& os, u64 filetime, bool parts);
std::ostream& output_hex_u64(std::ostream& os, u64 value);

}  // namespace nv
