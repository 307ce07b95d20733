// Date and time texts: fixed layouts, user patterns, the compiled date format and fixed time texts.
#include "nv/nv_time.h"
#include "time_test_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace nv;

namespace {

// 2024-01-05 13:04:09.1234567 UTC
const u64 SAMPLE = 133489334491234567ULL;

// A fixed valid time built from SAMPLE as a FILETIME, so every formatting test starts from the
// same instant.
nv::time sample() { return nv::time(SAMPLE, static_cast<u32>(TK_FILETIME)); }

}  // namespace

TEST(TimeText, UserPatterns)
{
    // With the zone forced to UTC, the local date and time match SAMPLE's UTC digits.
    scoped_zone utc("UTC0");
    struct row {
        const char* date_pattern;
        const char* date;
        const char* time_pattern;
        const char* time;
    };
    // Fraction digits follow the count of x: SAMPLE has seven digits of 100 ns ticks, so nine x
    // give "123456700", padded with zeros. The rows also show that "dd.mm.yyyy" is written with
    // '/', and that an empty time pattern gives an empty time.
    const row rows[] = {
        {"yyyy-mm-dd", "2024-01-05", "hh:mm:ss.xxx", "13:04:09.123"},
        {"mm/dd/yyyy", "01/05/2024", "hh:mm", "13:04"},
        {"dd/mm/yy", "05/01/24", "hh:mm:ss.xxxxx", "13:04:09.12345"},
        {"mmm dd, yyyy", "Jan 05, 2024", "hh:mm:ss.xxxxxxxxx", "13:04:09.123456700"},
        {"dd mmm yyyy", "05 Jan 2024", "hh:mm:ss", "13:04:09"},
        {"dd.mm.yyyy", "05/01/2024", "", ""},
        {"yyyy-mm", "01/05/2024", "hh:mm:ss.xxxxxx", "13:04:09.123456"},      // no day: m/d/y
        {"yyyy mm dd", "2024 01 05", "hh:mm:ss.xxxxxxxx", "13:04:09.12345670"},
        {"", "", "hh:mm:ss.xxxxxxxxxxxx", "13:04:09"},  // ten or more digits: no fraction
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.date_pattern);
        std::string d, t;
        ASSERT_TRUE(format_date_time(d, t, sample(), r.date_pattern, r.time_pattern));
        EXPECT_EQ(d, r.date);
        EXPECT_EQ(t, r.time);
    }
    std::string d = "x", t = "y";
    // An invalid time returns false and clears both outputs, which held "x" and "y" before.
    EXPECT_FALSE(format_date_time(d, t, nv::time(), "yyyy-mm-dd", "hh:mm"));
    EXPECT_EQ(d + t, "");

    ASSERT_TRUE(format_date_time_no_fraction(d, t, sample(), "yyyy-mm-dd", "hh:mm:ss.xxx"));
    EXPECT_EQ(t, "13:04:09");
    // The combined form splits one pattern into its date and time parts. A time-only pattern
    // leaves the date empty, and the empty pattern with these flags gives a two-digit year and
    // nine fraction digits.
    ASSERT_TRUE(format_date_time_combined(d, t, sample(), "dd/mm/yyyy hh:mm", false, false, false, false));
    EXPECT_EQ(d + "|" + t, "05/01/2024|13:04");
    ASSERT_TRUE(format_date_time_combined(d, t, sample(), "hh:mm:ss", false, false, false, false));
    EXPECT_EQ(d + "|" + t, "|13:04:09");
    ASSERT_TRUE(format_date_time_combined(d, t, sample(), "", true, true, false, true));
    EXPECT_EQ(d + "|" + t, "24-01-05|13:04:09.123456700");
}

TEST(TimeText, FixedLayouts)
{
    scoped_zone utc("UTC0");
    std::string d, t;
    ASSERT_TRUE(get_date_time_text_ms(d, t, sample(), false));
    EXPECT_EQ(d + " " + t, "2024-01-05 13:04:09.123");

    // Two-digit years keep their leading zero: 1999 prints "99" and 2005 prints "05".
    nv::time y1999(u32(946684799));  // 1999-12-31 23:59:59
    ASSERT_TRUE(get_date_time_text(d, t, y1999, false, true, false, false));
    EXPECT_EQ(d, "99-12-31");
    nv::time y2005(u32(1104537600));
    ASSERT_TRUE(get_date_time_text(d, t, y2005, false, true, false, false));
    EXPECT_EQ(d, "05-01-01");

    struct row {
        std::ostream& (*writer)(std::ostream&, const nv::time&);
        const char* valid_text;
        const char* invalid_text;
    };
    // Each writer has its own text for an invalid (default) time, so this table pins the valid and
    // invalid output for every one of them.
    const row rows[] = {
        {output_time, "2024-01-05 13:04:09", "00/00/00 00:00:00"},
        {output_time_ms, "2024-01-05 13:04:09.123", " "},
        {output_time_yy, "24-01-05 13:04:09", "00/00/00 00:00:00"},
        {output_time_yy_ms, "24-01-05 13:04:09.123", "0000-00-00 00:00:00"},
    };
    for (const row& r : rows) {
        std::ostringstream a, b;
        r.writer(a, sample());
        r.writer(b, nv::time());
        EXPECT_EQ(a.str(), r.valid_text);
        EXPECT_EQ(b.str(), r.invalid_text);
    }
    // The locale's own date form; with LC_ALL=C that is the C library's %x.
    const char* old_lc = std::getenv("LC_ALL");
    std::string saved = old_lc ? old_lc : "";
    // LC_ALL=C makes the locale date form mm/dd/yy. The previous value, or its absence, is put
    // back afterwards.
    setenv("LC_ALL", "C", 1);
    ASSERT_TRUE(get_date_time_text(d, t, sample(), true, false, true, false));
    EXPECT_EQ(d + " " + t, "01/05/24 13:04:09.123");
    if (old_lc)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");

    std::wostringstream w;
    output_time_yy_ms_w(w, sample());
    EXPECT_EQ(w.str(), L"24-01-05 13:04:09.123");

    std::string out;
    // Zero and FT_EPOCH_1970 + 1 are both refused. Adding 10000000 ticks gives exactly one second
    // after 1970.
    EXPECT_FALSE(filetime_to_text(out, 0));
    EXPECT_FALSE(filetime_to_text(out, FT_EPOCH_1970 + 1));
    ASSERT_TRUE(filetime_to_text(out, FT_EPOCH_1970 + 10000000));
    EXPECT_EQ(out, "1970-01-01 00:00:01.000000000");
    // The formatted string is also left in out, which is why appending the invalid time adds only
    // a space after it.
    EXPECT_EQ(filetime_to_formatted_string(out, SAMPLE, "dd/mm/yyyy", "hh:mm"), "05/01/2024 13:04");
    append_date_time_text(out, nv::time());
    EXPECT_EQ(out, "05/01/2024 13:04 ");
}

TEST(TimeText, CompiledFormat)
{
    struct row {
        const char* date_pattern;
        const char* time_pattern;
        bool pair;
        bool ok;
        u32 flags;
    };
    // In these rows the separator character sits in the low byte of the flags and the fraction
    // digit count is shifted left by 17. Twelve x give 9, so the count stops at nine. With pair
    // set, the first row gains 0x10000 and nothing else.
    const row rows[] = {
        {"yyyy-mm-dd", "hh:mm:ss.xxx", false, true, '-' | 0x200 | 0x400 | 0x8000 | 3 << 17},
        {"yyyy-mm-dd", "hh:mm:ss.xxx", true, true, '-' | 0x200 | 0x400 | 0x8000 | 0x10000 | 3 << 17},
        {"mm/dd/yy", "hh:mm:ss", false, true, '/' | 0x200 | 0x800 | 0x4000},
        {"dd mmm, yyyy", "hh:mm:ss.xxxxxx", false, true, ' ' | 0x100 | 0x400 | 0x1000 | 0x2000 | 6 << 17},
        {"dd.mm.yyyy", "hh:mm:ss.xxxxxxxxxxxx", false, true, '/' | 0x200 | 0x400 | 0x2000 | 9 << 17},
        {"", "", false, true, 0},
        {"yyyy/dd/mm", "hh:mm:ss", false, false, 0},  // no accepted field order
        {"yyyy-dd", "hh:mm:ss", false, false, 0},     // no month
        {"mm-dd", "hh:mm:ss", false, false, 0},       // no year
        {"yyyy-mm", "hh:mm:ss", false, false, 0},     // no day
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.date_pattern);
        datetime_format_spec spec;
        // The sentinel values show that a refused pattern does not touch the spec, while an
        // accepted one resets the year range to 1900..2600.
        spec.flags = 0xDEAD;
        spec.year_min = 1234;
        EXPECT_EQ(compile_datetime_format(spec, r.date_pattern, r.time_pattern, r.pair), r.ok);
        if (r.ok) {
            EXPECT_EQ(spec.flags, r.flags);
            EXPECT_EQ(spec.year_min, 1900);
            EXPECT_EQ(spec.year_max, 2600);
        } else {  // a refused pattern leaves the caller's spec as it was
            EXPECT_EQ(spec.flags, 0xDEADu);
            EXPECT_EQ(spec.year_min, 1234);
        }
    }
}

TEST(TimeText, TextByCompiledFormat)
{
    scoped_zone utc("UTC0");
    struct row {
        const char* date_pattern;
        const char* time_pattern;
        const char* date;
        const char* time;
    };
    const row rows[] = {
        {"yyyy-mm-dd", "hh:mm:ss.xxx", "2024-01-05", "13:04:09.123"},
        {"mm/dd/yy", "hh:mm", "01/05/24", "13:04:09"},  // the time always has seconds
        {"dd mmm yyyy", "hh:mm:ss.xxxxxxx", "05 Jan 2024", "13:04:09.1234567"},
        {"yyyy mmm dd", "hh:mm:ss.xxxxxxxxx", "", "13:04:09.123456700"},  // year first needs a month number
        {"dd-mm-yyyy", "hh:mm:ss.xxxx", "05-01-2024", "13:04:09.1234"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.date_pattern);
        datetime_format_spec spec;
        ASSERT_TRUE(compile_datetime_format(spec, r.date_pattern, r.time_pattern, false));
        std::string d, t;
        ASSERT_TRUE(format_date_time_spec(d, t, sample(), spec));
        EXPECT_EQ(d, r.date);
        EXPECT_EQ(t, r.time);
    }

    datetime_format_spec fresh;
    std::string d, t;
    // An uncompiled spec still writes the default text but reports false. An invalid time returns
    // false and leaves both outputs empty.
    EXPECT_FALSE(format_date_time_spec(d, t, sample(), fresh));  // not compiled: defaults, reported false
    EXPECT_EQ(d + " " + t, "2024-01-05 13:04:09.123");
    EXPECT_FALSE(format_date_time_spec(d, t, nv::time(), fresh));
    EXPECT_EQ(d + t, "");

    std::ostringstream os;
    // The spec is compiled from the defaults in place, so its flags equal the pair row compiled
    // for "yyyy-mm-dd" and "hh:mm:ss.xxx".
    ASSERT_TRUE(write_date_time_spec(os, sample(), fresh));  // compiles the defaults in place
    EXPECT_EQ(os.str(), "2024-01-05 13:04:09.123");
    EXPECT_EQ(fresh.flags, '-' | 0x200 | 0x400 | 0x8000 | 0x10000 | 3 << 17);
    std::string out = "x";
    // A zero FILETIME replaces out, which held "x", with an empty text.
    EXPECT_EQ(write_filetime_spec_text(out, 0, fresh), "");
    EXPECT_EQ(write_filetime_spec_text(out, SAMPLE, fresh), "2024-01-05 13:04:09.123");

    u32 len = 9;
    // On success the pattern length, 10, is written through len.
    EXPECT_TRUE(check_date_format(&len, "yyyy-mm-dd"));
    EXPECT_EQ(len, 10u);
    EXPECT_FALSE(is_date_format("yyyy-mm-d"));
    EXPECT_TRUE(is_time_format("hh:mm:ss"));
    EXPECT_TRUE(is_time_format("hh:mm:ss.xxx"));
    EXPECT_FALSE(is_time_format("hh:mm:ss.x"));
    EXPECT_FALSE(is_time_format("hh-mm-ss"));
}

TEST(TimeText, FixedTimeTexts)
{
    scoped_zone utc("UTC0");
    // 133489334490070000 is 70000 ticks past 13:04:09, i.e. 7 ms. The stream is set to hex with
    // fill '*' before the writers run.
    nv::time t(u64(133489334490070000ULL), static_cast<u32>(TK_FILETIME));  // 13:04:09.007
    std::ostringstream os;
    os << std::hex;
    os.fill('*');
    output_date_mdy_time_ms(os, t, false);
    os << " ";
    output_date_mdy_time_ms(os, t, true);
    os << " ";
    output_date_ymd(os, t);
    os << " " << 255;  // the stream's own settings are back
    // The milliseconds print as decimal "007" despite the hex setting. The trailing 255 prints as
    // "ff" and the fill is still '*', so each writer restores the stream's settings it changed.
    EXPECT_EQ(os.str(), "01/05/2024 : 13:04:09 [ 007 ms ] 01/05/2024 2024-01-05 ff");
    EXPECT_EQ(os.fill(), '*');

    std::string s;
    // The last argument is an offset in minutes: 330 gives +0530, -300 gives -0500 and -30 gives
    // -0030. A time of 0 formats the current moment, in 31 characters.
    ASSERT_TRUE(unix_to_rfc822_text(s, 1704459849, 330));
    EXPECT_EQ(s, "Fri; 05 Jan 2024 13:04:09 +0530");
    ASSERT_TRUE(unix_to_rfc822_text(s, 1704459849, -300));
    EXPECT_EQ(s.substr(s.size() - 5), "-0500");
    ASSERT_TRUE(unix_to_rfc822_text(s, 1704459849, -330));
    EXPECT_EQ(s.substr(s.size() - 5), "-0530");
    ASSERT_TRUE(unix_to_rfc822_text(s, 1704459849, -30));
    EXPECT_EQ(s.substr(s.size() - 5), "-0030");
    ASSERT_TRUE(unix_to_rfc822_text(s, 0, 0));  // now
    EXPECT_EQ(s.size(), 31u);

    ASSERT_TRUE(unix_to_iso8601_text(0, s, 0));
    EXPECT_EQ(s, "1970-01-01T00:00:00Z");
    // The offset here is in hours: 5.5 h adds 19800 s, so 13:04:09 becomes 18:34:09. A negative
    // time, a negative offset, or INT64_MAX with an offset is refused.
    ASSERT_TRUE(unix_to_iso8601_text(1704459849, s, 5.5f));
    EXPECT_EQ(s, "2024-01-05T18:34:09Z");
    ASSERT_TRUE(unix_to_iso8601_text(253402300800LL, s, 0));  // no upper year limit
    EXPECT_EQ(s, "10000-01-01T00:00:00Z");
    EXPECT_FALSE(unix_to_iso8601_text(-1, s, 0));
    EXPECT_FALSE(unix_to_iso8601_text(100, s, -1.0f));
    EXPECT_FALSE(unix_to_iso8601_text(INT64_MAX, s, 1.0f));

    ASSERT_TRUE(now_rfc1123_text(s));
    // A comma at index 3 follows the three-letter day name, and the text ends in " GMT".
    EXPECT_EQ(s.substr(s.size() - 4), " GMT");
    EXPECT_EQ(s[3], ',');

    SYSTEMTIME st;
    st.wYear = 2024, st.wMonth = 1, st.wDay = 5, st.wHour = 13, st.wMinute = 4, st.wSecond = 9, st.wMilliseconds = 7;
    ASSERT_TRUE(systemtime_to_text_mdy(s, &st));
    EXPECT_EQ(s, "01/05/2024 : 13:04:09.007");

    std::ostringstream n;
    // Name stamps join fields with underscores. With every flag set a zero FILETIME gives all
    // zeros, and false keeps only the date. The hex writer pads to 16 digits after "0x".
    output_name_stamp_all(n, 133489334491230000ULL, true);
    n << " ";
    output_name_stamp(n, 0, true, true, true);
    n << " ";
    output_name_stamp_all(n, 133489334491230000ULL, false);
    n << " ";
    output_hex_u64(n, 1);
    EXPECT_EQ(n.str(), "2024_01_05_1304_09_123 0000_00_00_0000_00_000 2024_01_05 0x0000000000000001");
    std::wostringstream wn;
    output_name_stamp_w(wn, 133489334491230000ULL, false);
    EXPECT_EQ(wn.str(), L"2024_01_05");

    // Both name tables start at January and Sunday, and their last entries are December and
    // Saturday.
    EXPECT_EQ(std::string(month_names[0]) + month_names[11] + day_names[0] + day_names[6], "JanDecSunSat");
}
