// Date and time text: fixed layouts, user patterns, the compiled date format and file-name stamps.
#include "nv/nv_time.h"

#include "nv/nv_locale.h"
#include "nv/nv_number.h"
#include "nv/nv_time_checked.h"

#include <cstdarg>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale>
#include <ostream>
#include <sstream>

namespace nv {

// Three-letter English month abbreviations, January at index 0.
const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday at index 0, the same numbering as wDayOfWeek and tm_wday.
const char* const day_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

namespace {

// A weekday of 7 or more yields an empty name instead of reading past day_names.
const char* day_abbrev(u32 wday) { return wday < 7 ? day_names[wday] : ""; }

// The attribute lets the compiler check each call's arguments against its printf format.
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...)
{
    char buf[64];
    va_list ap;
    va_start(ap, format);
    // vsnprintf returns the length the full text would have had, even when that text did not fit
    // in the buffer.
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // An encoding error gives an empty string.
    if (n < 0) return std::string();
    // Output longer than 63 characters is cut to the 63 that vsnprintf stored: a would-be length
    // of 70 keeps 63 bytes, while a length of 10 keeps all 10.
    return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// The texts built here are ASCII apart from a locale's date; other bytes become U+FFFD.
std::wstring widen_ascii(const std::string& s)
{
    std::wstring w;
    w.reserve(s.size());
    // Each byte of 0x80 or more becomes its own U+FFFD, so a two-byte UTF-8 character in a locale
    // date widens to two replacement characters.
    for (unsigned char c : s) w.push_back(c < 0x80 ? static_cast<wchar_t>(c) : L'\xFFFD');
    return w;
}

// Only the century is subtracted: 1999 gives "99", 2024 gives "24".
std::string two_digit_year(u32 year) { return fmt("%02u", year < 2000 ? year - 1900 : year - 2000); }

// The seconds fraction in `digits` digits (0 or 10 and more: none).
std::string fraction_text(const time& t, u32 digits)
{
    // Digit counts 3, 6 and 9 print the stored millisecond, microsecond and nanosecond fields as
    // they are. Other counts truncate a finer field and never round.
    static const u64 pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 1000000000};
    switch (digits) {
    case 3: return fmt(".%03u", static_cast<unsigned>(t.utc.wMilliseconds));
    case 6: return fmt(".%06llu", static_cast<unsigned long long>(t.microseconds));
    case 9: return fmt(".%09llu", static_cast<unsigned long long>(t.nanoseconds));
    // Shortens the microseconds: 4 digits with microseconds 123456 divide by pow10[2] = 100 and
    // print ".1234".
    case 1: case 2: case 4: case 5:
        return fmt(".%0*llu", static_cast<int>(digits),
                   static_cast<unsigned long long>(t.microseconds / pow10[6 - digits]));
    // Shortens the nanoseconds: 8 digits with nanoseconds 123456789 divide by pow10[1] = 10 and
    // print ".12345678".
    case 7: case 8:
        return fmt(".%0*llu", static_cast<int>(digits),
                   static_cast<unsigned long long>(t.nanoseconds / pow10[9 - digits]));
    default: return std::string();
    }
}

// The first of '/', '-' and ' ' that a date pattern holds; '/' when it has none.
char pattern_separator(const std::string& dp)
{
    // The order of the list sets priority: "dd-mm/yy" gives '/', and "mmm dd, yyyy" gives ' '.
    for (char c : {'/', '-', ' '})
        if (dp.find(c) != std::string::npos) return c;
    return '/';
}

// Uses the UTC fields, as every text in this file does.
std::string hms(const time& t) { return fmt("%02u:%02u:%02u", t.utc.wHour, t.utc.wMinute, t.utc.wSecond); }

// Restores a stream's fill and format flags when it goes out of scope.
template <typename Stream>
struct stream_state_guard {
    Stream& os;
    typename Stream::char_type fill;
    std::ios_base::fmtflags flags;
    // Saves fill and flags at construction and puts them back in the destructor. Width, precision
    // and the locale are not saved.
    explicit stream_state_guard(Stream& s) : os(s), fill(s.fill()), flags(s.flags()) {}
    ~stream_state_guard()
    {
        os.fill(fill);
        os.flags(flags);
    }
};

}  // namespace

// ---- fixed formats -----------------------------------------------------------------------

bool get_date_time_text(std::string& date, std::string& time_text, const time& t, bool fraction, bool two_digit,
                        bool use_locale, bool nanoseconds)
{
    // Both outputs are emptied first, so an invalid time returns false with two empty strings.
    date.clear();
    time_text.clear();
    if (!t.valid) return false;
    std::string locale_name;
    // The locale branch renders the date with time_put's 'x' conversion, the locale's own date
    // layout. two_digit is ignored here, and the time part below stays the fixed hh:mm:ss. A name
    // the C++ runtime does not know makes the std::locale constructor throw.
    if (use_locale && get_time_locale_name(locale_name)) {
        struct tm bt;
        // Zeroing leaves tm_wday, tm_yday and tm_isdst at 0, since only the date and clock fields
        // are filled.
        std::memset(&bt, 0, sizeof bt);
        // struct tm counts years from 1900 and months from 0: year 2024, month 3 become 124 and 2.
        bt.tm_year = t.utc.wYear - 1900;
        bt.tm_mon = t.utc.wMonth - 1;
        bt.tm_mday = t.utc.wDay;
        bt.tm_hour = t.utc.wHour;
        bt.tm_min = t.utc.wMinute;
        bt.tm_sec = t.utc.wSecond;
        std::ostringstream os;
        os.imbue(std::locale(locale_name.c_str()));
        const std::time_put<char>& tp = std::use_facet<std::time_put<char>>(os.getloc());
        tp.put(std::ostreambuf_iterator<char>(os), os, ' ', &bt, 'x');
        date = os.str();
    } else if (two_digit) {
        // Year 2024, month 3, day 5 gives "24-03-05".
        date = two_digit_year(t.utc.wYear) + fmt("-%02u-%02u", t.utc.wMonth, t.utc.wDay);
    } else {
        date = fmt("%04u-%02u-%02u", t.utc.wYear, t.utc.wMonth, t.utc.wDay);
    }
    time_text = hms(t);
    // The fraction is 9 digits from the nanoseconds field or 3 from the milliseconds, as in
    // "12:34:56.789".
    if (fraction) time_text += fraction_text(t, nanoseconds ? 9 : 3);
    return true;
}

bool get_date_time_text_ms(std::string& date, std::string& time_text, const time& t, bool use_locale)
{
    // Four-digit year plus a three-digit fraction.
    return get_date_time_text(date, time_text, t, true, false, use_locale, false);
}

bool get_date_time_text_s(std::string& date, std::string& time_text, const time& t, bool use_locale)
{
    // The same as the millisecond variant but with no fraction.
    return get_date_time_text(date, time_text, t, false, false, use_locale, false);
}

// Always the millisecond layout. Narrow text is widened byte by byte, so a non-ASCII locale date
// turns into U+FFFD characters.
bool get_date_time_text_w(std::wstring& date, std::wstring& time_text, const time& t, bool use_locale)
{
    std::string d, tt;
    bool ok = get_date_time_text_ms(d, tt, t, use_locale);
    date = widen_ascii(d);
    time_text = widen_ascii(tt);
    return ok;
}

void append_date_time_text(std::string& out, const time& t)
{
    std::string d, tt;
    // An invalid time still appends one space, so text that follows stays separated.
    if (!get_date_time_text_ms(d, tt, t, false)) {
        out += " ";
        return;
    }
    out += d + " " + tt;
}

std::ostream& output_time_ms(std::ostream& os, const time& t)
{
    std::string d, tt;
    // The result is ignored: an invalid time writes only the separating space, because both texts
    // come back empty.
    get_date_time_text_ms(d, tt, t, false);
    return os << d << " " << tt;
}

std::ostream& output_time(std::ostream& os, const time& t)
{
    std::string d, tt;
    // Placeholder written for an invalid time.
    if (!get_date_time_text(d, tt, t, false, false, false, false)) return os << "00/00/00 00:00:00";
    return os << d << " " << tt;
}

std::ostream& output_time_yy(std::ostream& os, const time& t)
{
    std::string d, tt;
    if (!get_date_time_text(d, tt, t, false, true, false, false)) return os << "00/00/00 00:00:00";
    return os << d << " " << tt;
}

namespace {
std::string time_yy_ms_text(const time& t)
{
    std::string d, tt;
    // A valid time gives for example "24-03-05 12:34:56.789".
    if (!get_date_time_text(d, tt, t, true, true, false, false)) return "0000-00-00 00:00:00";
    return d + " " + tt;
}
}  // namespace

std::ostream& output_time_yy_ms(std::ostream& os, const time& t) { return os << time_yy_ms_text(t); }

std::ostream& output_filetime_yy_ms(std::ostream& os, u64 filetime)
{
    return output_time_yy_ms(os, time(filetime, static_cast<u32>(TK_FILETIME)));
}

std::wostream& output_time_yy_ms_w(std::wostream& os, const time& t) { return os << widen_ascii(time_yy_ms_text(t)); }

// ---- user patterns -----------------------------------------------------------------------

bool format_date_time(std::string& date, std::string& time_text, const time& t, const std::string& dp,
                      const std::string& tp)
{
    date.clear();
    time_text.clear();
    if (!t.valid) return false;
    const size_t npos = std::string::npos;
    // Date pattern steps: take the separator, pick the month (a name when "mmm" appears, else two
    // digits) and shorten the year when the pattern has "yy" but not "yyyy". Day and month are
    // then ordered by their positions, and the year goes first only when "yy" opens the pattern.
    if (!dp.empty()) {
        const std::string sep(1, pattern_separator(dp));
        const bool comma_rule = sep == " ";
        std::string month = dp.find("mmm") != npos ? month_name(t.utc.wMonth)
                                                   : fmt("%02u", t.utc.wMonth);
        std::string day = fmt("%02u", t.utc.wDay);
        std::string year = fmt("%04u", t.utc.wYear);
        // "dd/mm/yy" turns 2024 into "24".
        if (dp.find("yyyy") == npos && dp.find("yy") != npos) year = year.substr(2);
        size_t y = dp.find("yy"), m = dp.find("mm"), d = dp.find("dd");
        if (y != npos && m != npos && d != npos) {
            std::string part;
            // "dd/mm/yyyy": dd at 0 and mm at 3 put the day first, and yy at 6 puts the year last,
            // giving "05/03/2024".
            if (m >= d) {
                part = day + sep + month;
            } else {
                part = month + sep + day;
                // "mmm dd, yyyy" with a blank separator: "Mar 05", then the comma after dd gives
                // "Mar 05,", and the year is appended: "Mar 05, 2024".
                if (comma_rule && dp.find(',', d) != npos) part += ",";
            }
            // "yyyy-mm-dd": y is 0, so "03-05" follows the year, giving "2024-03-05".
            date = y == 0 ? year + sep + part : part + sep + year;
        } else {
            // Without all of yy, mm and dd the layout falls back to month/day/year with slashes,
            // whatever the pattern's separator.
            date = month + "/" + day + "/" + year;
        }
    }
    if (!tp.empty()) {
        if (tp.find("hh:mm") != npos) time_text = fmt("%02u:%02u", t.utc.wHour, t.utc.wMinute);
        // Seconds are appended even without "hh:mm", in which case the text starts with the colon.
        if (tp.find("ss") != npos) time_text += fmt(":%02u", t.utc.wSecond);
        size_t x = tp.find("xxx");
        // The digit count runs from the first "xxx" to the last 'x': "hh:mm:ss.xxxxxx" gives 6.
        // More than 9 digits prints no fraction.
        if (x != npos) time_text += fraction_text(t, static_cast<u32>(tp.rfind('x') - x + 1));
    }
    return true;
}

bool format_date_time_or_default(std::string& date, std::string& time_text, const time& t, const char* dp,
                                 const char* tp)
{
    // Both patterns are needed. Otherwise the fixed four-digit layout with a millisecond fraction
    // is used.
    if (dp && tp) return format_date_time(date, time_text, t, dp, tp);
    get_date_time_text(date, time_text, t, true, false, false, false);
    return true;
}

bool format_date_time_no_fraction(std::string& date, std::string& time_text, const time& t, const std::string& dp,
                                  const std::string& tp)
{
    bool ok = format_date_time(date, time_text, t, dp, tp);
    // Only the time text is cut, at its first dot: "12:34:56.789" becomes "12:34:56".
    size_t dot = time_text.find('.');
    if (dot != std::string::npos) time_text.erase(dot);
    return ok;
}

bool format_date_time_combined(std::string& date, std::string& time_text, const time& t, const std::string& pattern,
                               bool fraction, bool two_digit, bool use_locale, bool nanoseconds)
{
    if (pattern.empty()) {
        if (!t.valid) {
            date.clear();
            time_text.clear();
            return false;
        }
        // An empty pattern selects the fixed layouts, driven by the flags.
        get_date_time_text(date, time_text, t, fraction, two_digit, use_locale, nanoseconds);
        return true;
    }
    std::string dp, tp;
    // The first blank splits the date pattern from the time pattern: "yyyy-mm-dd hh:mm:ss" gives
    // "yyyy-mm-dd" and "hh:mm:ss". With no blank, '/' or '-' marks a date-only pattern and ':' a
    // time-only one. Anything else leaves both empty, and the texts come back empty.
    size_t blank = pattern.find(' ');
    if (blank != std::string::npos) {
        dp = pattern.substr(0, blank);
        tp = pattern.substr(blank + 1);
    } else if (pattern.find_first_of("/-") != std::string::npos) {
        dp = pattern;
    } else if (pattern.find(':') != std::string::npos) {
        tp = pattern;
    }
    return format_date_time(date, time_text, t, dp, tp);
}

bool filetime_to_text(std::string& out, u64 filetime)
{
    out.clear();
    // A zero tick count is rejected before conversion.
    if (filetime == 0) return false;
    std::string d, tt;
    // Gives a four-digit date and a nine-digit fraction from the nanoseconds field, for example
    // "2024-03-05 12:34:56.123456789".
    if (!format_date_time(d, tt, time(filetime, static_cast<u32>(TK_FILETIME)), "yyyy-mm-dd", "hh:mm:ss.xxxxxxxxx"))
        return false;
    out = d + " " + tt;
    return true;
}

std::string& filetime_to_formatted_string(std::string& out, u64 filetime, const std::string& dp,
                                          const std::string& tp)
{
    out.clear();
    std::string d, tt;
    // out stays empty for an invalid time; it is returned by reference so calls can be chained.
    if (format_date_time(d, tt, time(filetime, static_cast<u32>(TK_FILETIME)), dp, tp)) out = d + " " + tt;
    return out;
}

// ---- compiled formats ----------------------------------------------------------------------

bool compile_datetime_format(datetime_format_spec& spec, const std::string& dp, const std::string& tp, bool pair)
{
    const size_t npos = std::string::npos;
    // Built in a local copy, so spec changes only when the whole pattern compiles.
    datetime_format_spec s;
    s.flags = pair ? DTF_PAIR : 0;
    if (!dp.empty()) {
        // The separator character itself is stored in the low byte of the flags.
        s.flags |= static_cast<u8>(pattern_separator(dp));
        size_t m = dp.find("mmm");
        if (m != npos) {
            s.flags |= DTF_MONTH_NAME;
        } else if ((m = dp.find("mm")) != npos) {
            s.flags |= DTF_MONTH_DIGITS;
        } else {
            return false;
        }
        size_t y = dp.find("yyyy");
        if (y != npos) {
            s.flags |= DTF_YEAR4;
        } else if ((y = dp.find("yy")) != npos) {
            s.flags |= DTF_YEAR2;
        } else {
            return false;
        }
        if (dp.find(',') != npos) s.flags |= DTF_COMMA;
        size_t d = dp.find("dd");
        if (d == npos) return false;
        // Only the orders day-month-year, month-day-year and year-month-day compile. "dd/mm/yyyy"
        // has dd at 0, mm at 3 and yyyy at 6, so it takes DMY.
        if (d < m && m < y)
            s.flags |= DTF_ORDER_DMY;
        else if (m < d && d < y)
            s.flags |= DTF_ORDER_MDY;
        else if (y < m && m < d)
            s.flags |= DTF_ORDER_YMD;
        else
            return false;
    }
    size_t x = tp.find("xxx");
    if (x != npos) {
        // "hh:mm:ss.xxx" gives 3, stored as 3 << 17; longer runs are held to 9.
        size_t n = tp.rfind('x') - x + 1;
        if (n > 9) n = 9;
        s.flags |= static_cast<u32>(n) << DTF_FRACTION_SHIFT;
    }
    // With an empty date pattern, no "xxx" and pair false, the flags stay 0, the value meaning not
    // compiled.
    spec = s;
    return true;
}

namespace {
std::string spec_date_text(const time& t, u32 flags)
{
    // The separator comes back from the low byte. A spec compiled without a date pattern holds no
    // order bit, so its date text is empty.
    const std::string sep(1, static_cast<char>(flags & DTF_SEPARATOR_MASK));
    const std::string month =
        flags & DTF_MONTH_DIGITS ? fmt("%02u", t.utc.wMonth) : month_name(t.utc.wMonth);
    const std::string day = fmt("%02u", t.utc.wDay);
    std::string year = fmt("%04u", t.utc.wYear);
    // Keeps the last two digits, "2024" giving "24".
    if (!(flags & DTF_YEAR4)) year = year.substr(year.size() - 2);
    if (flags & DTF_ORDER_MDY) return month + sep + day + sep + year;
    if (flags & DTF_ORDER_DMY) return day + sep + month + sep + year;
    // Year-first dates only print with digit months; a month name in that order gives an empty
    // date.
    if ((flags & DTF_ORDER_YMD) && (flags & DTF_MONTH_DIGITS)) return year + sep + month + sep + day;
    return std::string();
}
}  // namespace

bool format_date_time_spec(std::string& date, std::string& time_text, const time& t, const datetime_format_spec& spec)
{
    date.clear();
    time_text.clear();
    if (!t.valid) return false;
    // An uncompiled spec still fills the default layout but returns false.
    if (spec.flags == 0) {
        format_date_time_or_default(date, time_text, t, "yyyy-mm-dd", "hh:mm:ss.xxx");
        return false;
    }
    date = spec_date_text(t, spec.flags);
    // The clock part is always hh:mm:ss; a digit count of 0 adds no fraction.
    time_text = hms(t) + fraction_text(t, spec.fraction_digits());
    return true;
}

bool write_date_time_spec(std::ostream& os, const time& t, datetime_format_spec& spec)
{
    // The spec is compiled in place on first use and reused afterwards. The default compiles to
    // '-', digit month, four-digit year, year-month-day order and 3 fraction digits, giving
    // "2024-03-05 12:34:56.789".
    if (spec.flags == 0) compile_datetime_format(spec, "yyyy-mm-dd", "hh:mm:ss.xxx", true);
    std::string d, tt;
    if (!format_date_time_spec(d, tt, t, spec)) return false;
    os << d << " " << tt;
    return true;
}

bool filetime_to_spec_text(std::string& date, std::string& time_text, u64 filetime, const datetime_format_spec& spec)
{
    return format_date_time_spec(date, time_text, time(filetime, static_cast<u32>(TK_FILETIME)), spec);
}

std::string& write_filetime_spec_text(std::string& out, u64 filetime, datetime_format_spec& spec)
{
    std::ostringstream os;
    out.clear();
    if (write_date_time_spec(os, time(filetime, static_cast<u32>(TK_FILETIME)), spec)) out = os.str();
    return out;
}

bool check_date_format(u32* length, const std::string& pattern)
{
    if (length) *length = 0;
    // Only the length is checked, 8 (as "yy-mm-dd") or 10 (as "yyyy-mm-dd"). The characters are
    // not inspected, and a failure stores 0 in length.
    if (pattern.size() != 8 && pattern.size() != 10) return false;
    if (length) *length = static_cast<u32>(pattern.size());
    return true;
}

bool check_time_format(u32* length, const std::string& pattern)
{
    if (length) *length = 0;
    const size_t n = pattern.size();
    if (n < 8 || n > 18 || pattern.find(':') == std::string::npos) return false;
    // Accepts exactly 8 ("hh:mm:ss"), or 12 to 18 with ".xxx" ("hh:mm:ss.xxx" is 12, a nine-digit
    // fraction is 18). Lengths 9 to 11 fail.
    if (n != 8 && (n < 12 || pattern.find(".xxx") == std::string::npos)) return false;
    if (length) *length = static_cast<u32>(n);
    return true;
}

bool is_date_format(const std::string& pattern) { return check_date_format(nullptr, pattern); }
bool is_time_format(const std::string& pattern) { return check_time_format(nullptr, pattern); }

// ---- fixed time texts and stamps -------------------------------------------------------

std::ostream& output_date_ymd(std::ostream& os, const time& t)
{
    stream_state_guard<std::ostream> g(os);
    os << fmt("%04u-%02u-%02u", t.utc.wYear, t.utc.wMonth, t.utc.wDay);
    return os;
}

namespace {
std::string mdy_time_ms_text(const time& t, bool date_only)
{
    std::string s = fmt("%02u/%02u/%04u", t.utc.wMonth, t.utc.wDay, t.utc.wYear);
    // Gives "03/05/2024 : 12:34:56 [ 789 ms ]"; date_only keeps only the first part.
    if (!date_only) s += " : " + hms(t) + fmt(" [ %03u ms ]", t.utc.wMilliseconds);
    return s;
}
}  // namespace

std::ostream& output_date_mdy_time_ms(std::ostream& os, const time& t, bool date_only)
{
    stream_state_guard<std::ostream> g(os);
    os << mdy_time_ms_text(t, date_only);
    return os;
}

std::wostream& output_date_mdy_time_ms_w(std::wostream& os, const time& t, bool date_only)
{
    stream_state_guard<std::wostream> g(os);
    os << widen_ascii(mdy_time_ms_text(t, date_only));
    return os;
}

bool systemtime_to_text_mdy(std::string& out, const SYSTEMTIME* st)
{
    out.clear();
    // A null record gives false and an empty out.
    if (!st) return false;
    out = fmt("%02u/%02u/%04u : %02u:%02u:%02u.%03u", st->wMonth, st->wDay, st->wYear, st->wHour, st->wMinute,
              st->wSecond, st->wMilliseconds);
    return true;
}

bool unix_to_rfc822_text(std::string& out, i64 unix_seconds, i32 zone_minutes)
{
    // Zero means the current time. ::time names the C library function, since time alone would
    // mean the nv class here.
    if (unix_seconds == 0) unix_seconds = static_cast<i64>(::time(nullptr));
    struct tm bt;
    // zone_minutes only labels the offset: the clock fields come from unix_seconds unchanged, as
    // in "Tue; 05 Mar 2024 12:34:56 +0530" for 330.
    if (!unix_to_utc_tm(unix_seconds, &bt)) return false;
    // The minutes part carries no sign of its own: -330 is -0530.
    out = fmt("%s; %02d %s %d %02d:%02d:%02d %+.2d%.2d", day_abbrev(static_cast<u32>(bt.tm_wday)), bt.tm_mday,
              month_name(bt.tm_mon + 1).c_str(), bt.tm_year + 1900, bt.tm_hour, bt.tm_min, bt.tm_sec,
              zone_minutes / 60, std::abs(zone_minutes % 60));
    // Offsets between -59 and -1 lose their sign in the hours part: -30 prints "+0030", and the
    // replace turns it into "-0030".
    if (zone_minutes < 0 && zone_minutes > -60) out.replace(out.size() - 5, 3, "-00");
    return true;
}

bool unix_to_iso8601_text(i64 unix_seconds, std::string& out, float zone_hours)
{
    i64 shift, s;
    // The zone is converted to whole seconds (5.5 hours gives 19800) and added with overflow
    // checks. A negative input or a negative sum fails: 0 seconds with zone -1 gives -3600 and
    // returns false.
    if (unix_seconds < 0 || !checked::trunc_i64(static_cast<double>(zone_hours * 3600.0f), shift) ||
        !checked::add(unix_seconds, shift, s) || s < 0)
        return false;
    i64 year;
    u32 month, day;
    // Days and seconds of day come from the shifted count: 0 gives "1970-01-01T00:00:00Z".
    civil_from_days(s / 86400, &year, &month, &day);
    i64 sod = s % 86400;
    out = fmt("%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(year), month, day,
              static_cast<int>(sod / 3600), static_cast<int>(sod / 60 % 60), static_cast<int>(sod % 60));
    return true;
}

bool now_rfc1123_text(std::string& out)
{
    out.clear();
    time t;
    t.now();
    // The day of the month is not padded: "Tue, 5 Mar 2024 12:34:56 GMT".
    out = fmt("%s, %u %s %u %02u:%02u:%02u GMT", day_abbrev(t.utc.wDayOfWeek), t.utc.wDay, month_name(t.utc.wMonth).c_str(),
              t.utc.wYear, t.utc.wHour, t.utc.wMinute, t.utc.wSecond);
    return true;
}

namespace {
std::string name_stamp_text(u64 filetime, bool hour_minute, bool seconds, bool milliseconds)
{
    time t(filetime, static_cast<u32>(TK_FILETIME));
    // Each flag appends its own part on its own, as in "2024_03_05_1234_56_789" with all three
    // set.
    std::string s = fmt("%04u_%02u_%02u", t.utc.wYear, t.utc.wMonth, t.utc.wDay);
    if (hour_minute) s += fmt("_%02u%02u", t.utc.wHour, t.utc.wMinute);
    if (seconds) s += fmt("_%02u", t.utc.wSecond);
    if (milliseconds) s += fmt("_%03u", t.utc.wMilliseconds);
    return s;
}
}  // namespace

std::ostream& output_name_stamp(std::ostream& os, u64 filetime, bool hour_minute, bool seconds, bool milliseconds)
{
    return os << name_stamp_text(filetime, hour_minute, seconds, milliseconds);
}

std::ostream& output_name_stamp_all(std::ostream& os, u64 filetime, bool parts)
{
    // One flag switches every part: either the full stamp or the date alone.
    return output_name_stamp(os, filetime, parts, parts, parts);
}

std::wostream& output_name_stamp_w(std::wostream& os, u64 filetime, bool parts)
{
    return os << widen_ascii(name_stamp_text(filetime, parts, parts, parts));
}

std::ostream& output_hex_u64(std::ostream& os, u64 value)
{
    // The high half is printed first, each half as 8 lowercase hex digits: 0x1234 gives
    // "0x0000000000001234".
    return os << fmt("0x%08x%08x", static_cast<unsigned>(value >> 32), static_cast<unsigned>(value));
}

}  // namespace nv
