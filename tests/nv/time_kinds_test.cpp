// The free conversions between timestamp kinds, unit helpers and differences, against an independent calendar.
#include "nv/nv_time.h"
#include "nv/nv_time_convert.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nv;

namespace {

// 11644473600 seconds from 1601 to 1970, times 10^7 ticks of 100 ns per second.
const u64 k_1970 = 116444736000000000ULL;

// Expected FILETIMEs computed with Python's datetime (proleptic Gregorian), never with this library.
TEST(TimeKinds, RawCountsToFiletime)
{
    u64 ft = 0;
    // 2024-01-05 13:04:09.123456 as microseconds since 1601.
    ASSERT_TRUE(chrome_to_filetime(13348933449123456ULL, &ft));
    EXPECT_EQ(ft, 133488864000000000ULL + (13 * 3600 + 4 * 60 + 9) * 10000000ULL + 1234560ULL);
    // (2^64 − 1) / 5 times 10 exceeds 2^64, so the conversion is refused.
    EXPECT_FALSE(chrome_to_filetime(0xFFFFFFFFFFFFFFFFULL / 5, &ft));  // × 10 does not fit

    // Firefox values are signed microseconds since 1970. −1 µs is −10 ticks from `k_1970`, giving
    // ...999990. 1500000 µs is 1.5 s, or 15000000 ticks.
    ASSERT_TRUE(firefox_to_filetime(-1, &ft));  // one microsecond before 1970
    EXPECT_EQ(ft, 116444735999999990ULL);
    ASSERT_TRUE(firefox_to_filetime(1500000, &ft));
    EXPECT_EQ(ft, k_1970 + 15000000ULL);

    ASSERT_TRUE(vhd_to_filetime(0, &ft));
    EXPECT_EQ(ft, 125912196000000000ULL);  // 2000-01-01 17:00, not midnight
    // 86400 seconds adds 864000000000 ticks to the value for 0: 125912196000000000 + 864000000000
    // = 125913060000000000. `filetime_to_vhd` maps it back to 86400.
    ASSERT_TRUE(vhd_to_filetime(86400, &ft));
    EXPECT_EQ(ft, 125913060000000000ULL);
    u32 vhd = 0;
    ASSERT_TRUE(filetime_to_vhd(125913060000000000ULL, &vhd));
    EXPECT_EQ(vhd, 86400u);

    // Shifting right by 22 leaves 1000 ms. 1000 ms is 1000 × 10000 = 10^7 ticks past the base
    // FILETIME.
    ASSERT_TRUE(snowflake_to_filetime(1000ULL << 22 | 0x3FFFFF, &ft));  // the low 22 bits are no time
    EXPECT_EQ(ft, 130645440000000000ULL + 1000 * 10000ULL);
    u64 ms = 0;
    ASSERT_TRUE(filetime_to_snowflake_ms(130645440000000000ULL + 1000 * 10000ULL, &ms));
    EXPECT_EQ(ms, 1000u);

    // .NET ticks are also 100 ns, so only an offset separates the two counts. A value of 1 lies
    // before that offset.
    ASSERT_TRUE(dotnet_ticks_to_filetime(638400096000000000ULL, &ft));  // 2024-01-05 in .NET ticks
    EXPECT_EQ(ft, 133488864000000000ULL);
    EXPECT_FALSE(dotnet_ticks_to_filetime(1, &ft));  // before 1601: no FILETIME

    // 1.5 s adds 15000000 ticks to 126227808000000000.
    ASSERT_TRUE(seconds_2001_to_filetime(1.5, &ft));
    EXPECT_EQ(ft, 126227808015000000ULL);
    ASSERT_TRUE(seconds_2001_to_filetime(u64(0xFFFFFFFF), &ft));  // still seconds
    EXPECT_EQ(ft, 126227808000000000ULL + 0xFFFFFFFFULL * 10000000ULL);
    // 1500000000 << 3 is 12000000000 ns, which is 12 whole seconds.
    ASSERT_TRUE(seconds_2001_to_filetime(u64(1500000000ULL) << 3, &ft));  // nanoseconds from 2^32 on
    EXPECT_EQ(ft, 126227808000000000ULL + 12ULL * 10000000ULL);
    // A double that is too large to fit, and NaN, are both refused.
    EXPECT_FALSE(seconds_2001_to_filetime(1e300, &ft));
    EXPECT_FALSE(seconds_2001_to_filetime(std::nan(""), &ft));

    u64 unix = 0;
    // 0.9 s is cut to whole seconds, so the result is 978307200, the Unix time of the 2001 base.
    // 5000000000 is at least 2^32, so it is read as nanoseconds: 5 s.
    ASSERT_TRUE(seconds_2001_to_unix(0.9, &unix));
    EXPECT_EQ(unix, 978307200u);
    ASSERT_TRUE(seconds_2001_to_unix(u64(5000000000ULL), &unix));
    EXPECT_EQ(unix, 978307205u);
    // 11644473600000000 µs spans 1601 to 1970. The extra 2500000 µs, 2.5 s, is cut to 2.
    ASSERT_TRUE(chrome_to_unix(11644473600000000ULL + 2500000, &unix));
    EXPECT_EQ(unix, 2u);
    ASSERT_TRUE(firefox_to_unix(2500000, &unix));
    EXPECT_EQ(unix, 2u);
    EXPECT_FALSE(firefox_to_unix(-11644473600000001LL, &unix));  // before 1601
}

TEST(TimeKinds, PartsAndCopies)
{
    FILETIME parts;
    // `TK_UNIX` seconds become ticks since 1601. `TK_FILETIME` is stored as is, split into its low
    // and high 32-bit halves.
    ASSERT_TRUE(set_filetime_parts(&parts, 1, TK_UNIX));
    EXPECT_EQ(filetime_from_parts(parts), k_1970 + 10000000ULL);
    ASSERT_TRUE(set_filetime_parts(&parts, 0x0123456789ABCDEFULL, TK_FILETIME));
    EXPECT_EQ(parts.low, 0x89ABCDEFu);
    EXPECT_EQ(parts.high, 0x01234567u);
    EXPECT_FALSE(set_filetime_parts(&parts, 5, TK_CHROME));  // other kinds leave the parts alone
    EXPECT_EQ(parts.low, 0x89ABCDEFu);
    u64 copy = 0;
    ASSERT_TRUE(copy_filetime(&copy, 42));
    EXPECT_EQ(copy, 42u);
}

TEST(TimeKinds, UnitsAndDifferences)
{
    // Each case holds a function, an input and the expected output. There are 10^4 ticks per ms,
    // 10^7 per s and 6 × 10^8 per minute, and results are truncated: 123456789 ticks is 12345 ms
    // and 12 s.
    struct unit_case {
        u64 (*fn)(u64);
        u64 in, out;
    } cases[] = {
        {ticks_to_milliseconds, 123456789, 12345},  {milliseconds_to_ticks, 7, 70000},
        {ticks_to_seconds, 123456789, 12},          {seconds_to_ticks, 3, 30000000},
        {ticks_to_minutes, 1200000001, 2},          {minutes_to_ticks, 2, 1200000000},
        {next_power_of_two, 0, 1},                  {next_power_of_two, 5, 8},
        {next_power_of_two, 1ULL << 40, 1ULL << 40}, {seconds_to_ticks, 1ULL << 62, 0},  // no fit: 0
    };
    for (const unit_case& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
    // 2 ms is 20000 ticks, added to 5.
    EXPECT_EQ(add_milliseconds_to_ticks(5, 2), 20005u);

    // `b` − `a` is 12345678901 ticks. Dividing by 10, 10^4 and 10^7 gives 1234567890 µs, 1234567
    // ms and 1234 s.
    const u64 a = k_1970, b = k_1970 + 12345678901ULL;
    u64 d = 0;
    ASSERT_TRUE(filetime_difference(b, a, &d));
    EXPECT_EQ(d, 12345678901ULL);
    ASSERT_TRUE(filetime_difference_us(a, b, &d));
    EXPECT_EQ(d, 1234567890ULL);
    ASSERT_TRUE(filetime_difference_ms(a, b, &d));
    EXPECT_EQ(d, 1234567ULL);
    ASSERT_TRUE(filetime_difference_s(a, b, &d));
    EXPECT_EQ(d, 1234ULL);
    u32 pair[2] = {9, 9};
    // Both words of the pair receive the whole-second difference.
    ASSERT_TRUE(filetime_difference_seconds_pair(a, b, pair));
    EXPECT_EQ(pair[0], 1234u);
    EXPECT_EQ(pair[1], 1234u);
    EXPECT_FALSE(filetime_difference(1ULL << 63, a, &d));  // negative as signed
}

TEST(TimeKinds, SystemtimeForms)
{
    SYSTEMTIME st;
    // `wDayOfWeek` counts from Sunday as 0, so Friday is 5.
    ASSERT_TRUE(_windows_systemtime(&st, 1704459849, TK_UNIX));  // 2024-01-05 13:04:09, a Friday
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 5);
    EXPECT_EQ(st.wDayOfWeek, 5);
    EXPECT_EQ(st.wHour, 13);
    EXPECT_EQ(st.wSecond, 9);
    // A negative FILETIME is refused, and `wYear` reads 0 afterwards, so the structure is cleared
    // on failure. `TK_CHROME` is not accepted here.
    EXPECT_FALSE(_windows_systemtime(&st, -1, TK_FILETIME));
    EXPECT_EQ(st.wYear, 0);
    EXPECT_FALSE(_windows_systemtime(&st, 5, TK_CHROME));

    u64 unix = 0;
    SYSTEMTIME s2 = {};
    s2.wYear = 2024;
    s2.wMonth = 1;
    s2.wDay = 5;
    s2.wHour = 13;
    s2.wMinute = 4;
    s2.wSecond = 9;
    // `systemtime_to_unix` turns the same date back into 1704459849.
    ASSERT_TRUE(systemtime_to_unix(&s2, &unix));
    EXPECT_EQ(unix, 1704459849u);

    SYSTEMTIME_EX ex;
    // 1234567 ticks is 0.1234567 s, which splits into 123 ms, 123456 µs and 123456700 ns beside
    // the whole second.
    ASSERT_TRUE(filetime_to_systemtime_fraction(k_1970 + 10000000ULL, &ex, 1234567.0));
    EXPECT_EQ(ex.st.wSecond, 1);
    EXPECT_EQ(ex.st.wMilliseconds, 123);
    EXPECT_EQ(ex.microseconds, 123456u);
    EXPECT_EQ(ex.nanoseconds, 123456700u);
}

}  // namespace
