// The time value: construction from every timestamp kind, the core setter and time arithmetic.
#include "nv/nv_time.h"

#include "base/le_reader.h"
#include "nv/name_filter.h"
#include "nv/nv_time_checked.h"

#include <cstring>
#include <sys/time.h>

namespace nv {

// Both SYSTEMTIME kinds share one name. Any kind not listed, TK_FILETIME_RECORD16 and TK_QPC_US
// among them, gets "".
const char* time_kind_name(u32 kind)
{
    switch (kind) {
    case TK_FILETIME: return "filetime";
    case TK_CHROME: return "chrome";
    case TK_FIREFOX: return "firefox3";
    case TK_UNIX: return "unix time";
    case TK_UNIX_MS: return "unix millisec time";
    case TK_DOS: return "dos time";
    case TK_NTP: return "ntp";
    case TK_GUID: return "guid";
    case TK_OLE: return "ole";
    case TK_SYSTEMTIME_UTC:
    case TK_SYSTEMTIME_LOCAL: return "system time";
    case TK_VHD: return "VHD time";
    case TK_QPC: return "QPC time";
    case TK_DOTNET: return "c# time";
    case TK_SNOWFLAKE: return "snowflake time";
    case TK_SAFARI: return "safari time";
    case TK_HFS: return "hfs+ time";
    default: return "";
    }
}

namespace {

// EPOCH_1970 is the FILETIME tick count at the Unix epoch. It and SECOND are signed so the checked
// arithmetic below stays in i64.
const i64 EPOCH_1970 = static_cast<i64>(FT_EPOCH_1970);
const i64 SECOND = static_cast<i64>(TICKS_PER_SECOND);

struct tm zero_tm()
{
    struct tm t;
    std::memset(&t, 0, sizeof t);
    return t;
}

}  // namespace

time::time() : local(zero_tm()) {}

// Zero seconds leaves the empty value. Any other s is marked valid whatever set_filetime returns.
// Example: s = 1 gives EPOCH_1970 + 10,000,000 ticks.
time::time(u32 s) : time()
{
    if (s == 0) return;
    set_filetime(EPOCH_1970 + static_cast<i64>(s) * SECOND);
    valid = 1;
}

time::time(const FILETIME& parts) : time() { set_filetime(static_cast<i64>(filetime_from_parts(parts))); }

time::time(u64 value, u32 kind) : time() { set_kind_value(value, false, kind); }

// The signed form lets the conversions that check sign, such as TK_OLE, TK_DOTNET and TK_UNIX_MS,
// read a negative value as negative.
time::time(i64 value, u32 kind) : time() { set_kind_value(static_cast<u64>(value), true, kind); }

time::time(u32 kind, double value) : time() { set_from_double(kind, value); }

time::time(const SYSTEMTIME* st) : time()
{
    if (!st) return;
    // The SYSTEMTIME fields are taken as UTC, with their milliseconds.
    struct tm t = systemtime_to_tm(*st);
    set_tm(&t, st->wMilliseconds, true);
}

time::time(const struct tm* t, bool utc_fields) : time()
{
    if (t) set_tm(t, 0, utc_fields);
}

// The day is in date bits 0-4, the month in bits 5-8 and the years after 1980 in bits 9-15.
// Seconds are in time bits 0-4 in two-second units, minutes in bits 5-10 and hours in bits 11-15.
// Example: a time of 0x6B2F gives 13:25:30. out is filled even when the result is false.
bool dos_fields_to_tm(u16 dos_date, u16 dos_time, struct tm* out)
{
    if (!out) return false;
    struct tm t = zero_tm();
    t.tm_mday = dos_date & 31;
    t.tm_mon = ((dos_date >> 5) & 15) - 1;
    t.tm_year = (dos_date >> 9) + 80;
    t.tm_sec = (dos_time & 31) * 2;
    t.tm_min = (dos_time >> 5) & 63;
    t.tm_hour = dos_time >> 11;
    *out = t;
    // A day or month of zero, a month above 12, and a seconds field of 30 or 31 (60 or 62 seconds)
    // are refused. The day is not checked against its month.
    return !(t.tm_mday == 0 || t.tm_mon < 0 || t.tm_mon >= 12 || t.tm_sec >= 60 || t.tm_min >= 60 ||
             t.tm_hour >= 24);
}

time::time(u16 dos_date, u16 dos_time, bool utc_fields) : time()
{
    struct tm t;
    // Fields that fail the check leave the empty value.
    if (dos_fields_to_tm(dos_date, dos_time, &t)) set_tm(&t, 0, utc_fields);
}

time::time(u64 filetime_value, double fraction) : time() { set_filetime_with_fraction(filetime_value, fraction); }

time::time(const std::vector<u8>& data, u32 kind) : time() { set_from_bytes(data, 0, kind); }

time::time(const std::vector<u8>& data, u32 offset, u32 kind) : time() { set_from_bytes(data, offset, kind); }

time::time(u64 base_filetime, u64 base_counter, u64 counter, u64 frequency, u32 kind) : time()
{
    double scale = 0.0;
    if (frequency != 0) {
        // Counter values are turned into 100 ns ticks. With TK_QPC, a frequency of 10,000,000 and
        // counter 50,000,000 above base_counter, the result is base_filetime plus 5 seconds. Any
        // other kind, or a zero frequency, leaves the scale at 0, so base_filetime alone is set.
        if (kind == TK_QPC) scale = 1e7 / static_cast<double>(frequency);
        if (kind == TK_QPC_US) scale = 10.0 / static_cast<double>(frequency);
    }
    i64 a, b, r;
    // Each scaled counter is truncated on its own before the subtraction, so their difference can
    // be off by one tick.
    if (!checked::trunc_i64(static_cast<double>(counter) * scale, a) ||
        !checked::trunc_i64(static_cast<double>(base_counter) * scale, b))
        return;
    // A base with its top bit set, or an overflow in the add or the subtract, leaves the value
    // unset.
    if (base_filetime >> 63 || !checked::add(static_cast<i64>(base_filetime), a, r) || !checked::sub(r, b, r)) return;
    set_filetime(r);
}

time::time(const timeval32& tv, u32 kind) : time()
{
    if (kind != TK_UNIX || tv.seconds <= 0) return;
    set_filetime(EPOCH_1970 + static_cast<i64>(tv.seconds) * SECOND);
    // The microseconds are added only when the seconds made a valid time, since add_ticks does
    // nothing on an invalid one.
    add_microseconds(tv.microseconds);
}

void time::clear()
{
    tags.clear();
    unix_seconds = 0;
    filetime = 0;
    filetime_parts.clear();
    local = zero_tm();
    valid = 0;
    local_failed = 0;
}

time& time::now()
{
    clear();
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) return *this;
    i64 ft;
    // The value formed is the 1970 epoch plus 10 ticks per microsecond plus SECOND per second. On
    // overflow the cleared value stays.
    if (checked::mul_add(EPOCH_1970 + static_cast<i64>(tv.tv_usec) * 10, static_cast<i64>(tv.tv_sec), SECOND, ft))
        set_kind_value(static_cast<u64>(ft), false, TK_FILETIME);
    return *this;
}

// valid is reset on entry. Zero leaves filetime as it was. A negative value is stored in filetime,
// but false is returned and nothing else is derived.
bool time::set_filetime(i64 value)
{
    valid = 0;
    if (value == 0) return false;
    filetime = static_cast<u64>(value);
    if (value < 0) return false;
    // Example: EPOCH_1970 + 5 × TICKS_PER_SECOND gives unix_seconds 5.
    u64 d = static_cast<u64>(value) - FT_EPOCH_1970;
    // Before 1970 the difference wraps and the quotient is a huge number: such instants have no
    // Unix seconds and, below, no local time.
    unix_seconds = static_cast<i64>(d / TICKS_PER_SECOND);
    // Only instants in the first second after the epoch stop here. Earlier ones wrapped to a huge
    // d and go on. On this return, utc and the finer fields keep their old values.
    if (d < TICKS_PER_SECOND) return false;

    SYSTEMTIME_EX ex;
    filetime_to_systemtime_ex(&ex, static_cast<u64>(value));
    utc = ex.st;
    microseconds = ex.microseconds;
    nanoseconds = ex.nanoseconds;
    picoseconds = ex.picoseconds;
    filetime_to_filetime_parts(static_cast<u64>(value), &filetime_parts);
    u16 words[2];
    // When no DOS form exists, dos keeps its previous words.
    if (filetime_to_dos(static_cast<u64>(value), words)) {
        dos[0] = words[0];
        dos[1] = words[1];
    }

    local_failed = 0;
    struct tm lt = zero_tm();
    if (unix_to_local_tm(static_cast<u64>(unix_seconds), &lt)) {
        local = lt;
    } else {
        local_failed = 1;
        // When local conversion fails, local keeps its previous content. A year past 3000 then
        // gives false.
        if (utc.wYear > 3000) return false;
    }
    // Any instant from year 1900 on counts as valid, including wrapped pre-1970 ones whose local
    // time failed.
    valid = utc.wYear >= 1900 ? 1 : 0;
    return valid != 0;
}

bool time::set_filetime_with_fraction(u64 filetime_value, double fraction)
{
    valid = 0;
    if (filetime_value == 0) return false;
    i64 whole;
    u64 stored;
    // fraction is truncated to whole ticks and added to filetime_value. A negative or
    // unrepresentable fraction, or an overflowing sum, gives false with valid already reset.
    if (!checked::trunc_i64(fraction, whole) || whole < 0 ||
        !checked::add(filetime_value, static_cast<u64>(whole), stored))
        return false;
    if (stored == 0) return false;
    bool ok = set_filetime(static_cast<i64>(stored));
    // The calendar fields come from the whole seconds passed in, the finer parts from the fraction.
    if (!(stored >> 63) && stored - FT_EPOCH_1970 >= TICKS_PER_SECOND) {
        SYSTEMTIME_EX ex;
        if (filetime_to_systemtime_fraction(filetime_value, &ex, fraction)) {
            utc = ex.st;
            microseconds = ex.microseconds;
            nanoseconds = ex.nanoseconds;
            picoseconds = ex.picoseconds;
        }
    }
    return ok;
}

bool time::set_tm(const struct tm* t, i32 milliseconds, bool utc_fields)
{
    if (!t) return false;
    // local takes the given fields first. When set_filetime converts successfully, it replaces
    // them with the computed local time.
    local = *t;
    // A negative millisecond count gives false, with only local changed.
    if (milliseconds < 0) return false;
    if (utc_fields) {
        u64 ft = tm_to_filetime(&local, static_cast<u64>(milliseconds));
        if (ft == 0) return false;
        // The FILETIME parts are set before set_filetime, which sets them again when it gets that
        // far.
        filetime_to_filetime_parts(ft, &filetime_parts);
        if (!set_filetime(static_cast<i64>(ft))) return false;
        valid = 1;
        return true;
    }
    // The wall-clock reading taken as local time, shifted by the offset in force now.
    struct tm copy = *t;
    // mktime works on a copy, since it normalises the fields it reads. A result below 1, either
    // before the epoch or the -1 failure, gives false.
    time_t lt = mktime(&copy);
    if (lt < 1) return false;
    i64 s, ft;
    if (!checked::add(static_cast<i64>(lt), static_cast<i64>(get_zone_offset()), s)) return false;
    // The milliseconds add 10,000 ticks each, so 250 ms adds 2,500,000 ticks.
    if (!checked::mul_add(EPOCH_1970 + static_cast<i64>(milliseconds) * 10000, s, SECOND, ft)) return false;
    unix_seconds = s;
    filetime_to_filetime_parts(static_cast<u64>(ft), &filetime_parts);
    if (ft <= 0) return false;
    // valid is forced to 1 even where set_filetime refused, for example in the first second after
    // the epoch.
    set_filetime(ft);
    valid = 1;
    return true;
}

// Each kind is turned into FILETIME ticks. TK_FILETIME is taken raw. TK_UNIX must be at least 1.
// TK_OLE here counts whole days and needs the signed reading. TK_DOTNET needs the unsigned
// reading. TK_VHD uses the low 32 bits.
bool kind_value_to_ticks(u64 v, bool is_signed, u32 kind, i64* ticks)
{
    if (!ticks) return false;
    const i64 sv = static_cast<i64>(v);
    i64& ft = *ticks;
    u64 t = 0;
    switch (kind) {
    case TK_FILETIME:
        ft = sv;
        return true;
    case TK_CHROME:
        if (!chrome_to_filetime(v, &t)) return false;
        ft = static_cast<i64>(t);
        return true;
    case TK_FIREFOX:
        if (!firefox_to_filetime(sv, &t)) return false;
        ft = static_cast<i64>(t);
        return true;
    case TK_UNIX:
        return sv >= 1 && checked::mul_add(EPOCH_1970, sv, SECOND, ft);
    case TK_UNIX_MS:
        if (is_signed ? sv <= 999 : v <= 999) return false;
        // v > 999 here, so the signed and unsigned readings agree whenever v fits in 63 bits.
        if (v >> 63) return false;
        // The value is split into seconds and milliseconds. Example: 1500 gives EPOCH_1970 +
        // 5,000,000 + 1 × SECOND.
        return checked::mul_add(EPOCH_1970 + (sv % 1000) * 10000, sv / 1000, SECOND, ft);
    case TK_OLE:
        return is_signed && checked::mul_add(static_cast<i64>(FT_EPOCH_OLE), sv, static_cast<i64>(TICKS_PER_DAY), ft);
    case TK_VHD:
        vhd_to_filetime(static_cast<u32>(v), &t);
        ft = static_cast<i64>(t);
        return true;
    case TK_DOTNET:
        if (is_signed || !dotnet_ticks_to_filetime(v, &t)) return false;
        ft = static_cast<i64>(t);
        return true;
    case TK_SNOWFLAKE:
        if (!snowflake_to_filetime(v, &t)) return false;
        ft = static_cast<i64>(t);
        return true;
    case TK_SAFARI: {
        // Values below 2^32, and any negative signed value, count as seconds since FT_EPOCH_2001.
        // Larger ones are converted by seconds_2001_to_filetime.
        const bool seconds = is_signed ? sv < (1LL << 32) : v < (1ULL << 32);
        if (seconds) return checked::mul_add(static_cast<i64>(FT_EPOCH_2001), sv, SECOND, ft);
        seconds_2001_to_filetime(v, &t);
        ft = static_cast<i64>(t);
        return true;
    }
    case TK_HFS:
        // An unsigned value with its top bit set is refused. A signed one may be negative.
        if (!is_signed && (v >> 63)) return false;
        return checked::mul_add(static_cast<i64>(FT_EPOCH_HFS), sv, SECOND, ft);
    default:
        return false;
    }
}

// If the kind cannot be converted, nothing is changed, valid included.
bool time::set_kind_value(u64 v, bool is_signed, u32 kind)
{
    i64 ft = 0;
    if (!kind_value_to_ticks(v, is_signed, kind, &ft)) return false;
    return set_filetime(ft);
}

bool double_kind_to_ticks(u32 kind, double v, i64* ticks)
{
    if (!ticks) return false;
    i64 whole, frac;
    switch (kind) {
    case TK_UNIX:
    case TK_UNIX_MS:
    case TK_SAFARI: {
        const i64 epoch = kind == TK_SAFARI ? static_cast<i64>(FT_EPOCH_2001) : EPOCH_1970;
        // The fraction of a second becomes ticks. Example: 1.25 gives 1 × SECOND + 2,500,000. For
        // -1.25 both parts are negative and add up consistently.
        if (!checked::trunc_i64(v, whole) || !checked::trunc_i64((v - std::trunc(v)) * 1e7, frac)) return false;
        return checked::mul_add(epoch + frac, whole, SECOND, *ticks);
    }
    case TK_OLE:
        // Days and their fraction are scaled in one double and truncated once, so fractional days
        // are kept to double precision.
        return checked::trunc_i64((v * 86400.0 + 9435312000.0) * 1e7, *ticks);
    default:
        return false;
    }
}

bool time::set_from_double(u32 kind, double v)
{
    i64 ft;
    if (!double_kind_to_ticks(kind, v, &ft)) return false;
    return set_filetime(ft);
}

bool time::set_from_bytes(const std::vector<u8>& data, u32 offset, u32 kind)
{
    // The value is cleared first, so each return below reports valid for this read alone.
    clear();
    bin::le_reader r(data);
    // Sixteen bytes at offset are read as eight little-endian u16 fields. TK_SYSTEMTIME_LOCAL goes
    // through set_tm's local path.
    if ((kind == TK_SYSTEMTIME_UTC || kind == TK_SYSTEMTIME_LOCAL) && r.has(offset, 16)) {
        SYSTEMTIME st;
        const u64 o = offset;
        r.u16_at(o + 0, st.wYear);
        r.u16_at(o + 2, st.wMonth);
        r.u16_at(o + 4, st.wDayOfWeek);
        r.u16_at(o + 6, st.wDay);
        r.u16_at(o + 8, st.wHour);
        r.u16_at(o + 10, st.wMinute);
        r.u16_at(o + 12, st.wSecond);
        r.u16_at(o + 14, st.wMilliseconds);
        struct tm t = systemtime_to_tm(st);
        set_tm(&t, st.wMilliseconds, kind == TK_SYSTEMTIME_UTC);
        return valid != 0;
    }
    // With fewer than eight bytes, four are read as a u32. Only TK_VHD, TK_UNIX_MS and TK_UNIX use
    // it. Other kinds end invalid.
    if (!r.has(offset, 8)) {
        u32 v;
        if (!r.u32_at(offset, v)) return false;
        if (kind == TK_VHD || kind == TK_UNIX_MS || kind == TK_UNIX) set_kind_value(v, false, kind);
        return valid != 0;
    }
    u64 v = r.u64_or(offset);
    switch (kind) {
    case TK_SNOWFLAKE:
    case TK_DOTNET:
    case TK_UNIX_MS:
    case TK_FILETIME:
    case TK_CHROME:
    case TK_FIREFOX:
    case TK_UNIX:
        set_kind_value(v, false, kind);
        break;
    case TK_OLE: {
        double d;
        // The eight bytes are reinterpreted as a double holding OLE days.
        std::memcpy(&d, &v, sizeof d);
        set_from_double(TK_OLE, d);
        break;
    }
    case TK_GUID: {
        // A GUID needs sixteen bytes, and its v1 time field gives the FILETIME.
        const u8* p = r.ptr(offset, 16);
        u64 ft;
        u16 seq;
        std::vector<u8> node;
        if (p && uuid_v1_fields(&ft, &seq, node, p)) set_filetime(static_cast<i64>(ft));
        break;
    }
    case TK_FILETIME_RECORD16: {
        // {u32, u32, FILETIME}: the instant is the FILETIME at offset 8.
        u64 ft;
        if (r.has(offset, 16) && r.u64_at(static_cast<u64>(offset) + 8, ft)) set_filetime(static_cast<i64>(ft));
        break;
    }
    // An unknown kind returns false directly.
    default:
        return false;
    }
    return valid != 0;
}

bool time::set_from_typed_value_flags(u64 value, u64 flags, u8 enabled, bool as_double)
{
    clear();
    if (!enabled) return false;
    // The flag bits are tried in this order and the first one that matches wins. A value with none
    // of them stays cleared.
    if (flags & (0x8 | 0x2000)) {
        set_filetime(static_cast<i64>(value));
    } else if (flags & 0x100) {
        // Eight bytes cannot hold the sixteen-byte record this reading expects: nothing is set.
        std::vector<u8> bytes(8);
        std::memcpy(bytes.data(), &value, 8);
        set_from_bytes(bytes, 0, TK_SYSTEMTIME_UTC);
    } else if (flags & 0x200) {
        if (as_double) {
            double d;
            std::memcpy(&d, &value, sizeof d);
            set_from_double(TK_SAFARI, d);
        } else {
            set_kind_value(value, false, TK_SAFARI);
        }
    } else if (flags & 0x400) {
        set_kind_value(value, false, TK_HFS);
    } else if (flags & 0x10) {
        // The signed reading is used, so a negative value is refused by the TK_UNIX check rather
        // than read as huge.
        set_kind_value(value, true, TK_UNIX);
    } else if (flags & 0x800) {
        set_kind_value(value, false, TK_CHROME);
    } else if (flags & 0x1000) {
        set_kind_value(value, true, TK_FIREFOX);
    }
    return valid != 0;
}

bool time::set_from_typed_value(u64 value, const keyname_filter& filter, bool as_double)
{
    return set_from_typed_value_flags(value, filter.flags, filter.set_marker, as_double);
}

u64 typed_value_to_filetime(u64 value, const keyname_filter& filter, bool as_double)
{
    time t;
    // 0 stands for no time, both on failure and for an empty result.
    return t.set_from_typed_value(value, filter, as_double) ? t.filetime : 0;
}

u32 time::get_milliseconds(bool nearest) const
{
    u32 ms = utc.wMilliseconds;
    // The guard keeps the unsigned difference from wrapping. Example: ms 12 with microseconds
    // 12,600 gives 13.
    if (nearest && microseconds >= static_cast<u64>(ms) * 1000 && microseconds - static_cast<u64>(ms) * 1000 >= 500)
        ++ms;
    return ms;
}

u64 time::get_microseconds(bool nearest) const
{
    u64 us = microseconds;
    // The same rounding one level down: us 7 with nanoseconds 7,500 gives 8.
    if (nearest && nanoseconds >= us * 1000 && nanoseconds - us * 1000 >= 500) ++us;
    return us;
}

bool time::in_year_range(const datetime_format_spec& spec) const
{
    // Both bounds are inclusive, and an invalid time is never in range.
    return valid && spec.year_min <= utc.wYear && utc.wYear <= spec.year_max;
}

time& time::add_ticks(i64 count, i64 unit)
{
    // An invalid time is left as it is.
    if (!valid) return *this;
    i64 ft;
    if (!checked::mul_add(static_cast<i64>(filetime), count, unit, ft)) {
        // filetime keeps its old ticks while valid is cleared.
        valid = 0;  // past the FILETIME range
        return *this;
    }
    // set_filetime can still clear valid, for example when the result falls before the epoch or
    // below year 1900.
    set_filetime(ft);
    return *this;
}

// A month is the fixed span TICKS_PER_MONTH30, whatever the calendar month.
time& time::add_months(i32 n) { return add_ticks(n, static_cast<i64>(TICKS_PER_MONTH30)); }
time& time::add_weeks(i32 n) { return add_ticks(n, static_cast<i64>(TICKS_PER_WEEK)); }
time& time::add_days(i32 n) { return add_ticks(n, static_cast<i64>(TICKS_PER_DAY)); }
// The unit is negated, so a positive n moves back by n days.
time& time::subtract_days(i32 n) { return add_ticks(n, -static_cast<i64>(TICKS_PER_DAY)); }
time& time::add_hours(i32 n) { return add_ticks(n, static_cast<i64>(TICKS_PER_HOUR)); }
time& time::add_minutes(i32 n) { return add_ticks(n, static_cast<i64>(TICKS_PER_MINUTE)); }
time& time::add_seconds(i32 n) { return add_ticks(n, SECOND); }
time& time::add_milliseconds(i32 n) { return add_ticks(n, static_cast<i64>(TICKS_PER_MS)); }
time& time::add_microseconds(i32 n) { return add_ticks(n, 10); }
// The other time's raw tick count is added, or subtracted below, without checking its valid flag.
// Example: 10,000,000 ticks move one second.
time& time::add_time(const time& other) { return add_ticks(static_cast<i64>(other.filetime), 1); }
time& time::subtract_time(const time& other) { return add_ticks(static_cast<i64>(other.filetime), -1); }

}  // namespace nv
