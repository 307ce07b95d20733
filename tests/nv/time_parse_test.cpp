// Date and time text parsing: field-ordered dates, times of day, ISO 8601, RFC 1123 and hex texts.
#include "nv/nv_time.h"
#include "time_test_zone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace nv;

TEST(TimeParse, DateFields)
{
    struct row {
        const char* text;
        const char* order;
        char sep;
        bool ok;
        u32 day, month, year;
    };
    // The two-digit year rows fix the pivot: "30" becomes 2030 and "31" becomes 1931. The table
    // also expects these to fail: a spelled-out month name under "Mon", an order with fewer
    // letters than fields ("YM"), and an unknown order letter ("Q").
    const row rows[] = {
        {"2024-01-05", "YMD", '-', true, 5, 1, 2024},
        {"2024--01-05", "YMD", '-', true, 5, 1, 2024},  // an empty field is skipped
        {"05-Jan-24", "DMonY", '-', true, 5, 1, 2024},
        {"Jan-05-2024", "MonDY", '-', true, 5, 1, 2024},
        {"05 JAN 2024", "DMonY", ' ', true, 5, 1, 2024},
        {"05-January-24", "DMonY", '-', false, 0, 0, 0},
        {"30-01-05", "YMD", '-', true, 5, 1, 2030},
        {"31-01-05", "YMD", '-', true, 5, 1, 1931},
        {"05/01/2024", "DMY", '/', true, 5, 1, 2024},
        {"2024-13-05", "YMD", '-', false, 5, 13, 2024},
        {"2024-01-32", "YMD", '-', false, 32, 1, 2024},
        {"2024-01", "YMD", '-', false, 0, 1, 2024},
        {"2024-jj-05", "YMD", '-', false, 0, 0, 2024},
        {"2024-01-05", "YM", '-', false, 0, 0, 0},
        {"2024-01-05", "QMD", '-', false, 0, 0, 0},
    };
    // Each row runs parse_date_fields with its own order and separator. The outputs start at 99,
    // so a passing row shows every field was written. Rows expected to fail are not checked for
    // their day, month or year, so those columns are ignored.
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        std::string order = r.order;
        u32 d = 99, m = 99, y = 99;
        EXPECT_EQ(parse_date_fields(r.text, order, r.sep, &d, &m, &y), r.ok);
        if (r.ok) {
            EXPECT_EQ(d, r.day);
            EXPECT_EQ(m, r.month);
            EXPECT_EQ(y, r.year);
        }
    }
    // After a successful parse the order string is rewritten in place, here from "DMonY" to "DMY",
    // so a caller that reuses the string gets the reduced form. A null text returns false.
    std::string order = "DMonY";
    u32 d, m, y;
    ASSERT_TRUE(parse_date_fields("05-Jan-24", order, '-', &d, &m, &y));
    EXPECT_EQ(order, "DMY");
    EXPECT_FALSE(parse_date_fields(nullptr, order, '-', &d, &m, &y));
}

TEST(TimeParse, TimeFields)
{
    struct row {
        const char* text;
        bool ok;
        u32 hour, minute;
        double seconds;
    };
    // Accepted forms include an am/pm suffix, fractional seconds, and surrounding spaces with CR
    // LF. A lone hour or a trailing colon is refused, as is a negative, overflowing (1e300), nan
    // or inf field.
    const row rows[] = {
        {"1:02:03.5 pm", true, 13, 2, 3.5},
        {"12:00 pm", true, 24, 0, 0},
        {"12:30 am", true, 12, 30, 0},
        {"  08:49:37\r\n", true, 8, 49, 37},
        {"23:59", true, 23, 59, 0},
        {"7", false, 0, 0, 0},
        {"7:", false, 0, 0, 0},
        {"-1:00", false, 0, 0, 0},
        {"1e300:00", false, 0, 0, 0},
        {"10:nan", false, 0, 0, 0},
        {"10:00:inf", false, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        u32 h = 99, m = 99;
        double s = 99;
        EXPECT_EQ(parse_time_fields(r.text, &h, &m, &s), r.ok);
        if (r.ok) {
            EXPECT_EQ(h, r.hour);
            EXPECT_EQ(m, r.minute);
            EXPECT_DOUBLE_EQ(s, r.seconds);
        }
    }
    // parse_time_ms folds the fields into one count. For example, 1 h is 3600000 ms, plus 250
    // gives 3600250, and "1:30 pm" gives 13*3600000 + 30*60000 = 48600000. 999999 h would be
    // 3599996400000 ms, which is beyond i32, so that text is refused.
    i32 ms = 0;
    ASSERT_TRUE(parse_time_ms("01:00:00.250", &ms));
    EXPECT_EQ(ms, 3600250);
    ASSERT_TRUE(parse_time_ms("1:30 pm", &ms));
    EXPECT_EQ(ms, 13 * 3600000 + 30 * 60000);
    EXPECT_FALSE(parse_time_ms(":30", &ms));
    EXPECT_FALSE(parse_time_ms("999999:00", &ms));  // does not fit a count of milliseconds
}

TEST(TimeParse, MonthDayYear)
{
    struct row {
        const char* text;
        bool ok;
        i32 day, month;
        u32 year;
    };
    // parse_date_mdy reads the month first, so "13/05/2024" fails as month 13. Two-digit years map
    // 24 to 2024 and 99 to 1999. A time after the date is allowed, but a missing year, a
    // three-digit first field or a non-digit in the year makes the parse fail.
    const row rows[] = {
        {"1/5/2024", true, 5, 1, 2024},
        {"05-Jan-2024", true, 5, 1, 2024},
        {"13/05/2024", false, 0, 0, 0},
        {"1/5/24", true, 5, 1, 2024},
        {"1/5/99", true, 5, 1, 1999},
        {"1/5/2024 10:00", true, 5, 1, 2024},
        {"1/5/", false, 0, 0, 0},
        {"1/5", false, 0, 0, 0},
        {"123/5/2024", false, 0, 0, 0},
        {"1/5/x024", false, 0, 0, 0},
        {"2024", false, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        i32 d = 0, m = 0;
        u32 y = 0;
        EXPECT_EQ(parse_date_mdy(r.text, &d, &m, &y), r.ok);
        if (r.ok) {
            EXPECT_EQ(d, r.day);
            EXPECT_EQ(m, r.month);
            EXPECT_EQ(y, r.year);
        }
    }
    // Month names match without regard to case, but a two-letter prefix such as "De" is not
    // enough: unmatched names give -1.
    EXPECT_EQ(month_from_name("dEcember"), 12);
    EXPECT_EQ(month_from_name("De"), -1);
    EXPECT_EQ(month_from_name("Foo"), -1);
}

TEST(TimeParse, DateTimeToSystemtime)
{
    SYSTEMTIME st;
    // The fraction .1236 s is 123.6 ms, which rounds to 124 in wMilliseconds rather than
    // truncating to 123.
    ASSERT_TRUE(parse_date_time("2024/01/05", "13:04:09.1236", "YMD", '/', &st));
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 5);
    EXPECT_EQ(st.wHour, 13);
    EXPECT_EQ(st.wMinute, 4);
    EXPECT_EQ(st.wSecond, 9);
    EXPECT_EQ(st.wMilliseconds, 124);  // rounded
    EXPECT_EQ(st.wDayOfWeek, 0);

    // Both an empty and a null time text give midnight. An empty date, or a time with no minutes,
    // makes the whole call fail.
    ASSERT_TRUE(parse_date_time("2024-01-05", "", "YMD", '-', &st));  // no time: midnight
    EXPECT_EQ(st.wHour + st.wMinute + st.wSecond + st.wMilliseconds, 0);
    ASSERT_TRUE(parse_date_time("2024-01-05", nullptr, "YMD", '-', &st));
    EXPECT_FALSE(parse_date_time("", "10:00", "YMD", '-', &st));
    EXPECT_FALSE(parse_date_time("2024-01-05", "10", "YMD", '-', &st));
    EXPECT_FALSE(parse_date_time("99999-01-05", "10:00", "YMD", '-', &st));  // year does not fit
    EXPECT_FALSE(parse_date_time("2024-01-05", "99999:00", "YMD", '-', &st));

    ASSERT_TRUE(parse_date_time_mdy("1/5/2024", "1:00 pm", &st));
    EXPECT_EQ(st.wHour, 13);
    // The wide-character variant refuses a month name containing a non-ASCII letter.
    ASSERT_TRUE(parse_date_time_mdy_w(L"05-Jan-2024", L"", &st));
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_FALSE(parse_date_time_mdy_w(L"05-J\u00e4n-2024", L"", &st));

    struct tm t;
    // struct tm counts years from 1900 (2024 gives 124) and months from zero (January gives 0).
    // 9.5 s lands in tm_sec as 9.
    ASSERT_TRUE(parse_date_time_tm("1/5/2024", "13:04:09.5", &t));
    EXPECT_EQ(t.tm_year, 124);
    EXPECT_EQ(t.tm_mon, 0);
    EXPECT_EQ(t.tm_hour, 13);
    EXPECT_EQ(t.tm_min, 4);
    EXPECT_EQ(t.tm_sec, 9);
    EXPECT_FALSE(parse_date_time_tm(nullptr, nullptr, &t));

    // The ISO 8601 reader needs the 'T' between date and time; a space separator is refused.
    ASSERT_TRUE(parse_iso8601_systemtime("2024-01-05T13:04:09Z", "YMD", '-', &st));
    EXPECT_EQ(st.wSecond, 9);
    EXPECT_FALSE(parse_iso8601_systemtime("2024-01-05 13:04:09", "YMD", '-', &st));
}

TEST(TimeParse, FiletimeTexts)
{
    // Expected FILETIMEs from Python's datetime.
    EXPECT_EQ(parse_iso8601_filetime("2024-01-05T13:04:09.25Z"), 133489334490000000ULL + 2500000);
    // FILETIME counts 100 ns ticks, so .25 s adds 2500000. A date alone gives midnight, and 0 is
    // the failure result for each of these readers.
    EXPECT_EQ(parse_iso8601_filetime("2024-01-05"), 133488864000000000ULL);
    EXPECT_EQ(parse_iso8601_filetime("2024-01-05Tnoon"), 0u);
    EXPECT_EQ(parse_iso8601_filetime("1500-01-05T00:00:00"), 0u);  // before 1601
    EXPECT_EQ(parse_rfc1123_filetime("Sun, 06 Nov 1994 08:49:37 GMT"), 124285853770000000ULL);
    EXPECT_EQ(parse_rfc1123_filetime("Sun, 06 Nov 1994 08:49"), 0u);  // 22 characters, no zone word left
    EXPECT_EQ(parse_rfc1123_filetime("06 Nov 1994 08:49:37"), 0u);    // 20 characters, but the time is cut
    // A bare run of digits is not accepted as an RFC 1123 date.
    EXPECT_EQ(parse_rfc1123_filetime("1234567890123456789"), 0u);

    // Hex digits are read in either case, and an empty text gives 0.
    EXPECT_EQ(hex_text_to_u64("1D02555E2B98000"), 130645440000000000ULL);
    EXPECT_EQ(hex_text_to_u64("ff"), 255u);
    EXPECT_EQ(hex_text_to_u64(""), 0u);

    struct row {
        const char* text;
        bool ok;
        double value;
    };
    // A hex float needs the 0x or 0X prefix and at least one digit. The fraction is in hex and the
    // p exponent is a power of two: -0x1.8p1 = -(1.5*2) = -3, and 0XA.8 = 10 + 8/16 = 10.5.
    // Exponent overflow returns true with HUGE_VAL, and a vast negative exponent returns true with
    // 0.0.
    const row rows[] = {
        {"-0x1.8p1", true, -3.0}, {"0x1p-2", true, 0.25}, {"0x1g", false, 0},
        {"0XA.8", true, 10.5},    {"1.5", false, 0},      {"0x", false, 0},
        {"0x1p99999", true, HUGE_VAL}, {"0x1p-99999999999999999999", true, 0.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        std::string s = r.text;
        double v = 7;
        EXPECT_EQ(parse_hex_float(s, &v), r.ok);
        if (r.ok) {
            EXPECT_EQ(v, r.value);
        }
    }
}

TEST(TimeParse, TimeFromText)
{
    // Forcing UTC makes any local-time conversion in the constructors give fixed FILETIME values.
    scoped_zone utc("UTC0");
    std::string order = "DMonY";
    nv::time a("05 Jan 2024 10:00:00 GMT", order, ' ');
    EXPECT_TRUE(a.valid);
    EXPECT_EQ(a.filetime, 133489224000000000ULL);
    // The constructor rewrites the order string after parsing; here "DMonY" comes back as "YMD".
    EXPECT_EQ(order, "YMD");

    order = "YMD";
    nv::time b("2024-01-05T13:04:09.5", order, '-');
    EXPECT_EQ(b.filetime, 133489334495000000ULL);
    nv::time c("2024-01-05", order, '-');
    EXPECT_EQ(c.filetime, 133488864000000000ULL);
    nv::time bad("2024-13-05", order, '-');
    EXPECT_FALSE(bad.valid);

    // The bool-taking constructor reads month/day/year text, with or without a trailing time.
    nv::time d("1/5/2024 13:04:09", true);
    EXPECT_EQ(d.filetime, 133489334490000000ULL);
    nv::time e("1/5/2024", true);
    EXPECT_EQ(e.filetime, 133488864000000000ULL);
    EXPECT_FALSE(nv::time("garbage", true).valid);

    struct row {
        const char* text;
        u32 kind;
        u64 expected;
    };
    const row rows[] = {
        {"1DA3FD7AB946A80", TK_FILETIME, 133489334490000000ULL},
        {"2F6CC8C45D8680", TK_CHROME, 133489334491234560ULL},
        {"1704459849", TK_UNIX, 133489334490000000ULL},
        {"2D29CBB9", TK_VHD, 133489334490000000ULL},
        {"0", TK_UNIX, 0},
        {"1704459849", TK_UNIX_MS, 0},
        {"1704459849", TK_TEXT, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        nv::time t(r.text, r.kind);
        // Rows expecting 0 must come out invalid; their filetime is not compared. A zero value and
        // a decimal text read under TK_UNIX_MS or TK_TEXT are both expected to be invalid.
        EXPECT_EQ(t.valid != 0, r.expected != 0);
        if (r.expected) {
            EXPECT_EQ(t.filetime, r.expected);
        }
    }
}
