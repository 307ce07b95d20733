// Readers of dates and times given as text: field-ordered dates, times of day, ISO 8601, RFC 1123 and hex forms.
#include "nv/nv_time.h"

#include "nv/nv_string_basic.h"
#include "nv/nv_string_case.h"
#include "nv/nv_time_checked.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace nv {

namespace {

const size_t npos = std::string::npos;

// Fills the map only while it is empty, so later calls find it ready and leave it alone; each
// lowercase three-letter key maps to its month number, jan to 1 through dec to 12.
void fill_month_name_map(std::map<std::string, u32>& m)
{
    if (!m.empty()) return;
    static const char* const keys[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    for (u32 i = 0; i < 12; ++i) m[keys[i]] = i + 1;
}

// The map is a function-local static, filled on the first call and shared by every later one.
const std::map<std::string, u32>& month_name_map()
{
    static std::map<std::string, u32> m;
    fill_month_name_map(m);
    return m;
}

// The field arrives by copy, so lowercasing it leaves the caller's text alone. Only an exact
// three-letter match counts: Mar and MAR both give 3, but March finds no key and the month is left
// untouched.
bool month_from_field(std::string field, u32* month)
{
    string_to_lower(field);
    const auto& m = month_name_map();
    auto it = m.find(field);
    if (it == m.end()) return false;
    *month = it->second;
    return true;
}

// The order letter picks which output gets the number: D the day, M the month, Y the year. Any
// other letter, a lowercase d included, gives no target and the field fails.
bool number_by_letter(char letter, const std::string& field, u32* day, u32* month, u32* year)
{
    u32* target = letter == 'D' ? day : letter == 'M' ? month : letter == 'Y' ? year : nullptr;
    return target && string_to_uint32(field.c_str(), target);
}

// A number field read with atof: finite, not negative, and small enough for any calendar field.
bool field_value(const std::string& field, double* out)
{
    double v = std::atof(field.c_str());
    // The bound is 2^32, so the later casts to u32 keep the whole part; NaN and infinity fail
    // isfinite.
    if (!std::isfinite(v) || v < 0.0 || v >= 4294967296.0) return false;
    *out = v;
    return true;
}

// The pieces of a time-of-day text: "h:m[:s]" with an optional am/pm marker.
struct time_pieces {
    std::string hour, minute, seconds;
    bool has_seconds = false;
    bool pm = false;
};

// Cuts a trimmed, lowercased time text at its first colon and an optional second one; an m after
// the first colon ends the time, and a p before it sets pm. For "10:30:15 pm" the first colon is
// at 2 and the m at 10, so end starts at 9 and drops to 8 past the blank, giving hour 10, minute
// 30 and seconds 15. No colon means false; the field texts are not checked here.
bool split_time_text(const char* text, time_pieces& p)
{
    if (!text) return false;
    std::string s(text);
    trim_string(s);
    string_to_lower(s);
    size_t c1 = s.find(':');
    if (c1 == npos) return false;
    size_t end = s.size();
    size_t m = s.find('m', c1 + 1);
    if (m != npos) {
        p.pm = s[m - 1] == 'p';
        // end never falls below c1 + 1, so the minute length computed below cannot wrap, even when
        // the marker follows the colon directly.
        end = m - 1 > c1 ? m - 1 : c1 + 1;  // the marker letter ends the time
        if (end > c1 + 1 && s[end - 1] == ' ') --end;
    }
    size_t c2 = s.find(':', c1 + 1);
    // A second colon at or past the marker lies outside the time and starts no seconds field.
    if (c2 != npos && c2 >= end) c2 = npos;
    p.hour = s.substr(0, c1);
    p.minute = s.substr(c1 + 1, (c2 != npos ? c2 : end) - c1 - 1);
    p.has_seconds = c2 != npos;
    if (p.has_seconds) p.seconds = s.substr(c2 + 1, end - c2 - 1);
    return true;
}

}  // namespace

// Compares only the first three characters, case-insensitively, with each entry of month_names, so
// a longer text matches by its start. Returns 1 to 12, or -1 for null text, text shorter than
// three characters, or no match.
i32 month_from_name(const char* text)
{
    if (!text || std::strlen(text) < 3) return -1;
    for (i32 i = 0; i < 12; ++i) {
        const char* n = month_names[i];
        bool same = true;
        for (int k = 0; k < 3; ++k)
            if (to_lower_char(static_cast<unsigned char>(text[k])) != to_lower_char(static_cast<unsigned char>(n[k])))
                same = false;
        if (same) return i + 1;
    }
    return -1;
}

// Reads three sep-separated fields in the order given by the letters of order. order is rewritten
// in place: upper-cased, with the first MON turned into M, so "DMonY" comes back as "DMY". Null
// outputs are redirected to locals, and every output starts at zero, so a failure leaves zeros
// behind.
bool parse_date_fields(const char* text, std::string& order, char sep, u32* day, u32* month, u32* year)
{
    u32 d0 = 0, m0 = 0, y0 = 0;
    if (!day) day = &d0;
    if (!month) month = &m0;
    if (!year) year = &y0;
    *day = *month = *year = 0;
    if (order.size() < 3 || !text) return false;
    std::istringstream in{std::string(text)};
    std::string field;
    if (!std::getline(in, field, sep)) return false;
    // Mon is searched for before upper-casing, so only that exact spelling selects a month name.
    // At position 0 the first field is the name; at 1 or more it is the second; the third field is
    // always a number.
    const size_t p = order.find("Mon");
    string_to_upper(order);
    size_t mon = order.find("MON");
    if (mon != npos) order.replace(mon, 3, "M");

    bool ok = p == 0 ? month_from_field(field, month) : number_by_letter(order[0], field, day, month, year);
    if (!ok) return false;
    field.clear();
    // Up to three reads skip the empty fields left by repeated separators before the second field;
    // the loop for the third field skips any number of them.
    for (int i = 0; i < 3 && field.empty(); ++i)
        if (!std::getline(in, field, sep)) return false;
    ok = p != npos && p >= 1 ? month_from_field(field, month) : number_by_letter(order[1], field, day, month, year);
    if (!ok) return false;
    field.clear();
    while (field.empty())
        if (!std::getline(in, field, sep)) return false;
    if (!number_by_letter(order[2], field, day, month, year)) return false;

    // Two-digit years pivot at 30: 85 becomes 1985 and 7 becomes 2007. A year of 0 also gives
    // 2000, and years from 100 up stay as read.
    if (*year >= 31 && *year <= 99)
        *year += 1900;
    else if (*year <= 30)
        *year += 2000;
    // Only upper bounds are tested, so a zero day or month still passes.
    return *month <= 12 && *day <= 31;
}

// Fills hour, minute and fractional seconds from an h:m[:s] text, adding 12 to the hour for pm.
// Null outputs are redirected to locals, and every output starts at zero. Unlike parse_time_ms, an
// empty hour text reads as 0 instead of failing. Hour and minute keep only their whole parts.
bool parse_time_fields(const char* text, u32* hour, u32* minute, double* seconds)
{
    u32 h0 = 0, m0 = 0;
    double s0 = 0;
    if (!hour) hour = &h0;
    if (!minute) minute = &m0;
    if (!seconds) seconds = &s0;
    *hour = *minute = 0;
    *seconds = 0;
    time_pieces p;
    if (!split_time_text(text, p)) return false;
    double h, m, s = 0;
    if (p.hour.size() > 31 || !field_value(p.hour, &h)) return false;
    if (p.minute.empty() || p.minute.size() >= 32 || !field_value(p.minute, &m)) return false;
    if (p.has_seconds && (p.seconds.size() > 31 || !field_value(p.seconds, &s))) return false;
    // The sum is taken in 64 bits because an hour near 2^32 plus the 12 for pm would wrap a u32;
    // the next test refuses such a value.
    u64 hh = (p.pm ? 12u : 0u) + static_cast<u64>(h);
    if (hh > 0xFFFFFFFFu) return false;
    *hour = static_cast<u32>(hh);
    *minute = static_cast<u32>(m);
    *seconds = s;
    return true;
}

// Keeps whole seconds only, so 12.75 becomes 12. The seconds output is written even when parsing
// fails, and then holds 0 because parse_time_fields reset it.
bool parse_time_seconds(const char* text, u32* hour, u32* minute, u32* seconds)
{
    double s = 0;
    bool ok = parse_time_fields(text, hour, minute, &s);
    if (seconds) *seconds = static_cast<u32>(s);
    return ok;
}

// Gives milliseconds since midnight, truncating each part on its own: "1:30 pm" is 43200000 +
// 3600000 + 1800000 = 48600000. Unlike parse_time_fields, an empty hour fails, and on failure the
// output is left as it was.
bool parse_time_ms(const char* text, i32* ms_of_day)
{
    if (!ms_of_day) return false;
    time_pieces p;
    if (!split_time_text(text, p)) return false;
    double h, m, s = 0;
    if (p.hour.empty() || p.hour.size() > 31 || !field_value(p.hour, &h)) return false;
    if (p.minute.empty() || p.minute.size() > 31 || !field_value(p.minute, &m)) return false;
    if (p.has_seconds && !field_value(p.seconds, &s)) return false;
    // A day has 86.4 million milliseconds; anything that cannot fit an i32 is no time of day.
    double total = (p.pm ? 43200000.0 : 0.0) + std::trunc(h * 3600000.0) + std::trunc(m * 60000.0) +
                   (p.has_seconds ? std::trunc(s * 1000.0) : 0.0);
    if (total > 2147483647.0) return false;
    *ms_of_day = static_cast<i32>(total);
    return true;
}

// Reads a date with two separators, using '-' if the text holds one and '/' otherwise. The first
// field has up to two characters and the second up to three, so a month name fits. A field that
// starts with a digit is read with atoi, any other with month_from_name. Outputs are written only
// on success.
bool parse_date_mdy(const char* text, i32* day, i32* month, u32* year)
{
    if (!text) return false;
    // strnlen caps the copy at 512 characters.
    std::string s(text, strnlen(text, 512));
    char sep = s.find('-') != npos ? '-' : s.find('/') != npos ? '/' : 0;
    if (!sep) return false;
    size_t a = s.find(sep);
    size_t b = s.find(sep, a + 1);
    if (b == npos) return false;
    std::string f1 = s.substr(0, a), f2 = s.substr(a + 1, b - a - 1);
    // b + 1 at or past the end means nothing follows the second separator, so there is no year.
    if (f1.size() > 2 || f2.size() > 3 || b + 1 >= s.size()) return false;
    auto read = [](const std::string& f) {
        return !f.empty() && f[0] >= '0' && f[0] <= '9' ? std::atoi(f.c_str()) : month_from_name(f.c_str());
    };
    i32 v1 = read(f1), v2 = read(f2);
    // A name in the second field makes it the month and the first field the day, as in 07-Mar. Two
    // numbers are read month first, so 03/07 gives month 3 and day 7.
    const bool second_is_name = f2.empty() || f2[0] < '0' || f2[0] > '9';
    i32 m = second_is_name ? v2 : v1;
    i32 d = second_is_name ? v1 : v2;
    std::string yf = s.substr(b + 1);
    // The year stops at the first blank, so a time that follows it is ignored, and keeps at most
    // four characters.
    size_t blank = yf.find(' ');
    if (blank != npos) yf.erase(blank);
    if (yf.size() > 4) yf.erase(4);
    if (yf.empty() || yf[0] < '0' || yf[0] > '9') return false;
    u32 y = static_cast<u32>(std::atoi(yf.c_str()));
    // Only a two-character year pivots here: 24 gives 2024 and 31 gives 1931. Years of one, three
    // or four characters stay as read.
    if (yf.size() == 2) y += y < 31 ? 2000 : 1900;
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    if (day) *day = d;
    if (month) *month = m;
    if (year) *year = y;
    return true;
}

namespace {
// Copies the fields into a cleared SYSTEMTIME. Month and day come from parsers that already bound
// them to 12 and 31.
bool fill_systemtime(SYSTEMTIME* out, u32 year, u32 month, u32 day, u32 hour, u32 minute, double seconds)
{
    // Fields that do not fit the record are refused rather than cut.
    if (year > 0xFFFF || hour > 0xFFFF || minute > 0xFFFF || !(seconds >= 0.0 && seconds < 65536.0)) return false;
    out->clear();
    out->wYear = static_cast<u16>(year);
    out->wMonth = static_cast<u16>(month);
    out->wDay = static_cast<u16>(day);
    out->wHour = static_cast<u16>(hour);
    out->wMinute = static_cast<u16>(minute);
    out->wSecond = static_cast<u16>(seconds);
    // The fraction of a second rounds to the nearest millisecond: 12.3456 seconds gives wSecond
    // 12, and 0.3456 * 1000 + 0.5 truncates to 346.
    out->wMilliseconds = static_cast<u16>((seconds - out->wSecond) * 1000 + 0.5);
    return true;
}
}  // namespace

// order is copied because parse_date_fields rewrites it. A null or empty time text leaves the time
// at midnight, but a time text that is given must parse.
bool parse_date_time(const char* date, const char* time_text, const std::string& order, char sep, SYSTEMTIME* out)
{
    if (!out || !date || !*date) return false;
    std::string ord = order;
    u32 d, m, y, hh = 0, mm = 0;
    double ss = 0;
    if (!parse_date_fields(date, ord, sep, &d, &m, &y)) return false;
    if (time_text && *time_text && !parse_time_fields(time_text, &hh, &mm, &ss)) return false;
    return fill_systemtime(out, y, m, d, hh, mm, ss);
}

bool parse_date_time_mdy(const char* date, const char* time_text, SYSTEMTIME* out)
{
    if (!out || !date || !*date) return false;
    i32 d, m;
    u32 y, hh = 0, mm = 0;
    double ss = 0;
    if (!parse_date_mdy(date, &d, &m, &y)) return false;
    if (time_text && *time_text && !parse_time_fields(time_text, &hh, &mm, &ss)) return false;
    return fill_systemtime(out, y, static_cast<u32>(m), static_cast<u32>(d), hh, mm, ss);
}

bool parse_date_time_mdy_w(const wchar_t* date, const wchar_t* time_text, SYSTEMTIME* out)
{
    // Only ASCII characters can be part of a date; anything else is kept as a character no field accepts.
    auto narrow = [](const wchar_t* w) {
        std::string s;
        for (; w && *w; ++w) s.push_back(*w >= 0 && *w < 0x80 ? static_cast<char>(*w) : '?');
        return s;
    };
    std::string d = narrow(date), t = narrow(time_text);
    // An empty narrowed text is passed as null, so an empty date fails and an empty time means
    // midnight.
    return parse_date_time_mdy(d.empty() ? nullptr : d.c_str(), t.empty() ? nullptr : t.c_str(), out);
}

// Either text may be null, but not both. A null date leaves year, month and day at zero, which
// come out as tm_year -1900 and tm_mon -1. The time is split from its millisecond count: 48600000
// gives hour 13, minute 810 - 780 = 30 and second 48600 - 1800 - 46800 = 0.
bool parse_date_time_tm(const char* date, const char* time_text, struct tm* out)
{
    if (!out || (!date && !time_text)) return false;
    i32 d = 0, m = 0, ms = 0;
    u32 y = 0;
    if (date && !parse_date_mdy(date, &d, &m, &y)) return false;
    if (time_text && !parse_time_ms(time_text, &ms)) return false;
    // memset clears every field not set below, tm_wday, tm_yday and tm_isdst among them.
    std::memset(out, 0, sizeof *out);
    out->tm_year = static_cast<int>(y) - 1900;
    out->tm_mon = m - 1;
    out->tm_mday = d;
    out->tm_hour = ms / 3600000;
    out->tm_min = ms / 60000 - out->tm_hour * 60;
    out->tm_sec = ms / 1000 - out->tm_min * 60 - out->tm_hour * 3600;
    return true;
}

namespace {
// "dateTtime" with a trailing Z removed from the time.
bool split_iso(const std::string& text, std::string& date, std::string& time_text)
{
    // Without a T, the whole text is the date, the time is empty and the result is false. A Z is
    // dropped only when it is the last character.
    size_t t = text.find('T');
    date = text.substr(0, t);
    time_text = t == npos ? std::string() : text.substr(t + 1);
    size_t z = time_text.find('Z');
    if (z != npos && z + 1 == time_text.size()) time_text.erase(z);
    return t != npos;
}
}  // namespace

// Returns 0 on any failure. A missing date or time leaves its fields at zero, and the date is read
// as year-month-day with '-'. Whole seconds go through tm_to_filetime, and the fraction is added
// afterwards in 100-nanosecond ticks: 0.5 seconds rounds to 500000000 nanoseconds, which adds
// 5000000 ticks.
u64 parse_iso8601_filetime(const std::string& text)
{
    std::string date, tt;
    split_iso(text, date, tt);
    std::string order = "YMD";
    u32 d = 0, m = 0, y = 0, hh = 0, mm = 0;
    double ss = 0;
    if (!date.empty() && !parse_date_fields(date.c_str(), order, '-', &d, &m, &y)) return 0;
    if (!tt.empty() && !parse_time_fields(tt.c_str(), &hh, &mm, &ss)) return 0;
    if (y > 0xFFFF || hh > 0xFFFF || mm > 0xFFFF) return 0;
    double whole = std::trunc(ss);
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_sec = static_cast<u16>(static_cast<u64>(whole));
    t.tm_min = static_cast<int>(mm);
    t.tm_hour = static_cast<int>(hh);
    t.tm_mday = static_cast<int>(d);
    t.tm_mon = static_cast<int>(m) - 1;
    t.tm_year = static_cast<int>(y) - 1900;
    u64 ft = tm_to_filetime(&t, 0);
    // A tm_to_filetime result of 0 counts as failure, so no fraction is ever added to a failed
    // result.
    if (ft == 0) return 0;
    return ft + static_cast<u64>(std::trunc((ss - whole) * 1e9 + 0.5)) / 100;
}

// Unlike parse_iso8601_filetime, this requires a T, and the caller supplies the field order and
// the separator for the date.
bool parse_iso8601_systemtime(const char* text, const std::string& order, char sep, SYSTEMTIME* out)
{
    if (!text) return false;
    std::string date, tt;
    if (!split_iso(text, date, tt)) return false;
    return parse_date_time(date.c_str(), tt.c_str(), order, sep, out);
}

// Expects a weekday, a comma, the day, a month name, the year, the time and a zone word. Text up
// to the first comma is dropped, and the last word, the zone, is removed without being applied.
// The new last word is the time; the rest is the date, whose blanks become '-' so it reads as day,
// month name, year. Fractional seconds are truncated, and any failure gives 0.
u64 parse_rfc1123_filetime(const std::string& text)
{
    if (text.size() < 20) return 0;
    size_t comma = text.find(',');
    std::string s = comma == npos ? text : text.substr(comma + 1);
    size_t last = s.rfind(' ');
    if (last != npos) s.erase(last);
    trim_string(s);
    last = s.rfind(' ');
    if (last == npos) return 0;
    std::string date = s.substr(0, last), tt = s.substr(last + 1);
    std::replace(date.begin(), date.end(), ' ', '-');
    std::string order = "DMonY";
    u32 d, m, y, hh, mm, ss;
    if (!parse_date_fields(date.c_str(), order, '-', &d, &m, &y) || !parse_time_seconds(tt.c_str(), &hh, &mm, &ss))
        return 0;
    // Each field must fit an int before it goes into struct tm.
    if (y > 0x7FFFFFFF || hh > 0x7FFFFFFF || mm > 0x7FFFFFFF || ss > 0x7FFFFFFF) return 0;
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_sec = static_cast<int>(ss);
    t.tm_min = static_cast<int>(mm);
    t.tm_hour = static_cast<int>(hh);
    t.tm_mday = static_cast<int>(d);
    t.tm_mon = static_cast<int>(m) - 1;
    t.tm_year = static_cast<int>(y - 1900);
    return tm_to_filetime(&t, 0);
}

// Reads the last eight characters as the low 32 bits and any earlier ones as the high part, each
// with strtoull in base 16, which stops at the first non-hex character. "123456789" splits into
// "1" and "23456789" for 0x123456789. A high part longer than eight digits loses its top bits in
// the shift.
u64 hex_text_to_u64(const std::string& text)
{
    std::string high, low = text;
    if (text.size() >= 9) {
        high = text.substr(0, text.size() - 8);
        low = text.substr(text.size() - 8);
    }
    u64 h = high.empty() ? 0 : std::strtoull(high.c_str(), nullptr, 16);
    u64 l = low.empty() ? 0 : std::strtoull(low.c_str(), nullptr, 16);
    return (h << 32) + (l & 0xFFFFFFFFULL);
}

// Reads -0xI.Fp±E text into a double; text is lowercased and loses its sign and 0x in place.
// Fraction digits fold from last to first, each step dividing by 16: "0x1.8p3" gives 1 + 8/16 =
// 1.5, then ldexp(1.5, 3) = 12. Any non-hex character in either part fails, an empty integer part
// counts as 0, and out is 0 on every failure.
bool parse_hex_float(std::string& text, double* out)
{
    if (!out) return false;
    *out = 0;
    if (text.size() < 3) return false;
    string_to_lower(text);
    bool negative = text[0] == '-';
    size_t start = negative ? 1 : 0;
    if (text.compare(start, 2, "0x") != 0) return false;
    text.erase(0, start + 2);
    std::string digits = text;
    int exponent = 0;
    size_t p = digits.find('p');
    if (p != npos) {
        // strtol saturates where atoi would overflow; beyond ±100000 the result is 0 or infinite anyway.
        long e = std::strtol(digits.c_str() + p + 1, nullptr, 10);
        exponent = static_cast<int>(e < -100000 ? -100000 : e > 100000 ? 100000 : e);
        digits.erase(p);
    }
    std::string ipart = digits, fpart;
    size_t dot = digits.find('.');
    if (dot != npos) {
        ipart = digits.substr(0, dot);
        fpart = digits.substr(dot + 1);
    }
    auto hexval = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    double integer = 0, fraction = 0;
    for (char c : ipart) {
        int v = hexval(c);
        if (v < 0) return false;
        integer = integer * 16 + v;
    }
    for (size_t i = fpart.size(); i-- > 0;) {
        int v = hexval(fpart[i]);
        if (v < 0) return false;
        fraction = (fraction + v) / 16;
    }
    double value = std::ldexp(integer + fraction, exponent);
    *out = negative ? -value : value;
    return true;
}

// ---- time values from text ---------------------------------------------------------------

time::time(const char* text, bool utc_fields) : time()
{
    if (!text) return;
    // Splits at the first blank into date and time, the time defaulting to midnight when there is
    // no blank. The date is read as month/day/year or day-Mon-year by parse_date_time_tm. On any
    // failure the object stays as default-constructed.
    std::string s(text), date = s, tt = "00:00:00";
    size_t blank = s.find(' ');
    if (blank != npos) {
        date = s.substr(0, blank);
        tt = s.substr(blank + 1);
    }
    struct tm t;
    if (parse_date_time_tm(date.c_str(), tt.c_str(), &t)) {
        local = t;
        set_tm(&t, 0, utc_fields);
    }
}

// order may be rewritten: parse_date_fields upper-cases it, and a month-name date leaves it as
// "YMD". Any failure leaves the object default-constructed; on success the SYSTEMTIME's
// milliseconds go to set_tm.
time::time(const char* text, std::string& order, char sep) : time()
{
    if (!text) return;
    std::string s(text), date = s, tt = "00:00:00";
    // With a separator other than a blank, the date ends at the first blank or, when there is
    // none, at a T.
    if (sep != ' ') {
        size_t at = s.find(' ');
        if (at == npos) at = s.find('T');
        if (at != npos) {
            date = s.substr(0, at);
            tt = s.substr(at + 1);
        }
    } else {
        // With a blank as the separator the date's own words contain blanks, so the time is found
        // from the end.
        size_t last = s.rfind(' ');
        if (last != npos) {
            std::string after = s.substr(last + 1);
            trim_string(after);
            if (!after.empty() && after[0] >= '0' && after[0] <= '9') {
                date = s.substr(0, last);
                tt = s.substr(last + 1);
            } else {
                // The last word is a zone name such as GMT: the time stands before it.
                size_t prev = last == 0 ? npos : s.rfind(' ', last - 1);
                date = prev == npos ? std::string() : s.substr(0, prev);
                tt = prev == npos ? s.substr(0, last) : s.substr(prev + 1, last - prev - 1);
            }
        }
    }
    // A month-name date is parsed once here and rebuilt as numeric year/month/day text, so
    // parse_date_time below reads only numbers.
    if (order.find("Mon") != npos) {
        u32 d, m, y;
        if (!parse_date_fields(date.c_str(), order, sep, &d, &m, &y)) return;
        date = std::to_string(y) + "/" + std::to_string(m) + "/" + std::to_string(d);
        order = "YMD";
        sep = '/';
    }
    SYSTEMTIME st;
    if (!parse_date_time(date.c_str(), tt.c_str(), order, sep, &st)) return;
    struct tm t = systemtime_to_tm(st);
    set_tm(&t, st.wMilliseconds, true);
}

// kind picks how the text is read: hex digits through hex_text_to_u64 for TK_FILETIME, TK_CHROME,
// TK_FIREFOX and TK_VHD, decimal for TK_UNIX. A TK_VHD value keeps only its low 32 bits, and a
// TK_UNIX value of zero or less is ignored. Any other kind leaves the object default-constructed.
time::time(const std::string& text, u32 kind) : time()
{
    switch (kind) {
    case TK_FILETIME:
        set_filetime(static_cast<i64>(hex_text_to_u64(text)));
        break;
    case TK_CHROME:
    case TK_FIREFOX:
        set_kind_value(hex_text_to_u64(text), kind == TK_FIREFOX, kind);
        break;
    case TK_UNIX: {
        long long v = std::strtoll(text.c_str(), nullptr, 10);
        if (v > 0) set_kind_value(static_cast<u64>(v), true, TK_UNIX);
        break;
    }
    case TK_VHD:
        set_kind_value(hex_text_to_u64(text) & 0xFFFFFFFFULL, false, TK_VHD);
        break;
    default:
        break;
    }
}

}  // namespace nv
