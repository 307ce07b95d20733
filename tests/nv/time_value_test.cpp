// Calendar conversions against an independent calendar, and the time value built from every timestamp kind.
#include "nv/nv_time.h"
#include "time_test_zone.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

using namespace nv;

namespace {

// One row of the calendar table: a FILETIME tick count in 100-nanosecond units (10,000,000 per
// second, 10,000 per millisecond) and the SYSTEMTIME fields it must yield. dow counts from Sunday
// as 0, so 1601-01-01 has 1 and 1970-01-01 has 4.
struct calendar_case {
    u64 ticks;
    u16 year, month, day, dow, hour, minute, second, ms;
};

// Expected fields computed with Python's datetime (proleptic Gregorian); years past 9999 were
// reached by the 400-year period of the calendar (146097 days).
const calendar_case calendar_cases[] = {
    {0ULL, 1601, 1, 1, 1, 0, 0, 0, 0},
    {1ULL, 1601, 1, 1, 1, 0, 0, 0, 0},
    {315359990000000ULL, 1601, 12, 31, 1, 23, 59, 59, 0},
    {31291488000000000ULL, 1700, 2, 28, 0, 0, 0, 0, 0},
    {31292352000000000ULL, 1700, 3, 1, 1, 0, 0, 0, 0},  // 1700 is no leap year
    {94354847999999999ULL, 1899, 12, 31, 0, 23, 59, 59, 999},
    {94354848000000000ULL, 1900, 1, 1, 1, 0, 0, 0, 0},
    {94405392000000000ULL, 1900, 2, 28, 3, 12, 0, 0, 0},
    {94405824000000000ULL, 1900, 3, 1, 4, 0, 0, 0, 0},  // nor is 1900
    {116444735999999999ULL, 1969, 12, 31, 3, 23, 59, 59, 999},
    {116444736000000000ULL, 1970, 1, 1, 4, 0, 0, 0, 0},
    {116444736009999999ULL, 1970, 1, 1, 4, 0, 0, 0, 999},
    {116444736010000000ULL, 1970, 1, 1, 4, 0, 0, 1, 0},
    {125963423999990000ULL, 2000, 2, 29, 2, 23, 59, 59, 999},  // 2000 is
    {125963424000000000ULL, 2000, 3, 1, 3, 0, 0, 0, 0},
    {126226944000000000ULL, 2000, 12, 31, 0, 0, 0, 0, 0},  // day 366
    {127224864000000000ULL, 2004, 2, 29, 0, 0, 0, 0, 0},
    {137919572470000000ULL, 2038, 1, 19, 2, 3, 14, 7, 0},
    {137919572480000000ULL, 2038, 1, 19, 2, 3, 14, 8, 0},
    {157520124000000000ULL, 2100, 2, 28, 0, 23, 0, 0, 0},
    {157520160000000000ULL, 2100, 3, 1, 1, 0, 0, 0, 0},
    {252190368000000000ULL, 2400, 2, 29, 2, 0, 0, 0, 0},
    {441796895990000000ULL, 3000, 12, 31, 3, 23, 59, 59, 0},
    {441796896000000000ULL, 3001, 1, 1, 4, 0, 0, 0, 0},
    {2650467743999999999ULL, 9999, 12, 31, 5, 23, 59, 59, 999},
    {9223372036854775807ULL, 30828, 9, 14, 4, 2, 48, 5, 477},
    {5620744613142671766ULL, 19412, 6, 7, 0, 10, 48, 34, 267},
    {1333330885790368706ULL, 5826, 2, 28, 2, 1, 2, 59, 36},
    {700600283199795014ULL, 3821, 2, 11, 0, 22, 58, 39, 979},
    {3043771498961746804ULL, 11246, 4, 30, 1, 16, 18, 16, 174},
    {1501574578838944575ULL, 6359, 4, 21, 2, 12, 58, 3, 894},
    {1125591899939822504ULL, 5167, 11, 11, 6, 9, 39, 53, 982},
    {2103623043046653627ULL, 8267, 2, 12, 2, 21, 25, 4, 665},
    {613500806123643672ULL, 3545, 2, 9, 5, 9, 3, 32, 364},
    {7505563851446806348ULL, 25385, 3, 9, 3, 4, 45, 44, 680},
    {3140547402141093519ULL, 11552, 12, 31, 3, 19, 50, 14, 109},
    {3449133934876515629ULL, 12530, 11, 15, 3, 3, 58, 7, 651},
    {2035622949788238437ULL, 8051, 8, 20, 0, 1, 56, 18, 823},
    {8357098772645726550ULL, 28083, 8, 5, 4, 0, 34, 24, 572},
    {5415776587046162860ULL, 18762, 11, 30, 5, 22, 31, 44, 616},
    {6977660763946853300ULL, 23712, 4, 30, 6, 6, 6, 34, 685},
    {3196909472449844051ULL, 11731, 8, 9, 4, 16, 54, 4, 984},
    {6455316558734966156ULL, 22057, 1, 31, 3, 4, 51, 13, 496},
    {1067738411606763721ULL, 4984, 7, 12, 1, 8, 19, 20, 676},
    {3806171291415298528ULL, 13662, 4, 11, 2, 20, 19, 1, 529},
    {3214943134599357774ULL, 11788, 9, 30, 2, 23, 57, 39, 935},
    {3385303977694425595ULL, 12328, 8, 8, 3, 21, 36, 9, 442},
    {6721652802072415298ULL, 22901, 1, 26, 3, 17, 50, 7, 241},
    {4866082667964751519ULL, 17021, 1, 2, 2, 2, 59, 56, 475},
    {7369694123307156171ULL, 24954, 8, 19, 1, 13, 38, 50, 715},
};

}  // namespace

TEST(TimeCalendar, FiletimeFieldsMatchIndependentCalendarAndRoundTrip)
{
    // Each row is checked three ways: the broken-down fields, a round trip that keeps whole
    // milliseconds, and the validity flag of the time value.
    for (const calendar_case& c : calendar_cases) {
        SCOPED_TRACE(c.ticks);
        SYSTEMTIME_EX ex;
        ASSERT_TRUE(filetime_to_systemtime_ex(&ex, c.ticks));
        const SYSTEMTIME& st = ex.st;
        EXPECT_EQ(st.wYear, c.year);
        EXPECT_EQ(st.wMonth, c.month);
        EXPECT_EQ(st.wDay, c.day);
        EXPECT_EQ(st.wDayOfWeek, c.dow);
        EXPECT_EQ(st.wHour, c.hour);
        EXPECT_EQ(st.wMinute, c.minute);
        EXPECT_EQ(st.wSecond, c.second);
        EXPECT_EQ(st.wMilliseconds, c.ms);
        // The sub-second part also comes back in nanoseconds. For 116444736009999999 the remainder
        // of 9999999 ticks gives 999999900 ns, while wMilliseconds shows only 999.
        EXPECT_EQ(ex.nanoseconds, c.ticks % 10000000 * 100);

        // Back through the broken-down form: the whole milliseconds survive.
        u64 back = 0;
        // The assertion tolerates a failed conversion only for the first millisecond of 1601
        // (ticks below 10000). back then stays 0, which the next check still expects, since 0 and
        // 1 both truncate to 0.
        ASSERT_TRUE(systemtime_to_filetime(&back, &st) || c.ticks < 10000);
        // The sub-millisecond remainder is dropped, so 116444736009999999 comes back as
        // 116444736009990000.
        EXPECT_EQ(back, c.ticks - c.ticks % 10000);

        // The time value is valid from 1900 to the end of 3000, except the first second of 1970.
        scoped_zone utc("UTC0");
        nv::time t(c.ticks, static_cast<u32>(TK_FILETIME));
        // The first second of 1970 is the 10,000,000 ticks from FT_EPOCH_1970. The rows
        // 116444736000000000 and 116444736009999999 fall inside it and must be invalid, while
        // 116444736010000000, one tick later, is valid.
        bool first_second_1970 = c.ticks >= FT_EPOCH_1970 && c.ticks < FT_EPOCH_1970 + 10000000;
        // Years outside 1900 through 3000 make the time invalid. So 1899-12-31 23:59:59.999 fails
        // and 1900-01-01 00:00 passes, while 3001-01-01 and every far-future row fail.
        EXPECT_EQ(t.valid != 0, c.year >= 1900 && c.year <= 3000 && !first_second_1970 && c.ticks != 0);
    }
}

// A tick count with bit 63 set is negative when read as signed. Both 1<<63 and all ones are
// refused by the calendar, Unix and difference conversions.
TEST(TimeCalendar, NegativeTicksAreRefused)
{
    SYSTEMTIME_EX ex;
    EXPECT_FALSE(filetime_to_systemtime_ex(&ex, 1ULL << 63));
    EXPECT_FALSE(filetime_to_systemtime_ex(&ex, ~0ULL));
    u64 out;
    EXPECT_FALSE(filetime_to_unix(1ULL << 63, &out));
    EXPECT_FALSE(filetime_difference(1ULL << 63, 5, &out));
}

TEST(TimeCalendar, TmToFiletimeRollsFieldsLinearly)
{
    struct tm t;
    std::memset(&t, 0, sizeof t);
    // tm_year counts from 1900 and tm_mon from 0, so these fields name 2000-03-01 at midnight,
    // which is Unix second 951868800.
    t.tm_year = 100;
    t.tm_mon = 2;
    t.tm_mday = 1;
    // Unix seconds are scaled by 10,000,000 ticks and shifted by FT_EPOCH_1970 to become a
    // FILETIME.
    EXPECT_EQ(tm_to_filetime(&t, 0), 951868800ULL * 10000000 + FT_EPOCH_1970);

    // tm_to_filetime normalises the fields in place: month 12 of year 123 becomes month 0 of year
    // 124, as the two checks below confirm.
    t.tm_year = 123;  // month 12 of 2023 is January 2024, written back
    t.tm_mon = 12;
    t.tm_mday = 1;
    EXPECT_EQ(tm_to_filetime(&t, 0), 133485408000000000ULL);
    EXPECT_EQ(t.tm_year, 124);
    EXPECT_EQ(t.tm_mon, 0);

    // This result lies 864000000000 ticks, exactly one day, before the previous one, so day 0 of
    // January 2024 resolves to 2023-12-31.
    t.tm_mon = 0;  // day 0 is the last day of the previous month
    t.tm_mday = 0;
    EXPECT_EQ(tm_to_filetime(&t, 0), 133484544000000000ULL);
    // February 2024 has 29 days, so day 31 spills 2 days into March. The result is 61 days after
    // 2024-01-01.
    t.tm_mon = 1;  // 31 February 2024 is 2 March
    t.tm_mday = 31;
    EXPECT_EQ(tm_to_filetime(&t, 0), 133538112000000000ULL);

    // 1900 is divisible by 100 but not by 400, so it has no 29 February, and 28 February and 1
    // March lie one day apart.
    t.tm_year = 0;  // 1900-03-01 is one day after 1900-02-28
    t.tm_mon = 1;
    t.tm_mday = 28;
    u64 feb28 = tm_to_filetime(&t, 0);
    t.tm_mon = 2;
    t.tm_mday = 1;
    EXPECT_EQ(tm_to_filetime(&t, 0) - feb28, TICKS_PER_DAY);

    // Outside the FILETIME range there is no answer rather than a wrapped one.
    t.tm_year = -400;
    // tm_year -400 is the year 1500, before the tick count starts in 1601, so the result is 0. The
    // INT_MAX fields below overflow and also give 0.
    EXPECT_EQ(tm_to_filetime(&t, 0), 0u);
    t.tm_year = INT_MAX;
    t.tm_mon = INT_MAX;
    t.tm_mday = INT_MAX;
    EXPECT_EQ(tm_to_filetime(&t, 0), 0u);
}

// unix_to_tm accepts instants from 1970 through the end of 3000. Its third argument is an hour
// offset applied before the split, so a shift below zero fails.
TEST(TimeCalendar, UnixToTmLimitsAndZoneShift)
{
    struct tm t;
    // 32535215999 is 3000-12-31 23:59:59 UTC, the last second accepted.
    ASSERT_TRUE(unix_to_tm(32535215999LL, &t, 0));
    EXPECT_EQ(t.tm_year + 1900, 3000);
    EXPECT_EQ(t.tm_mon, 11);
    EXPECT_EQ(t.tm_mday, 31);
    EXPECT_EQ(t.tm_sec, 59);
    // tm_year is set to 7 first, so the check below can show that a refused call zeroes the
    // fields.
    t.tm_year = 7;
    EXPECT_FALSE(unix_to_tm(32535216000LL, &t, 0));
    EXPECT_EQ(t.tm_year, 0);  // zeroed
    EXPECT_FALSE(unix_to_tm(-1, &t, 0));
    EXPECT_FALSE(unix_to_tm(std::numeric_limits<i64>::max(), &t, 0));
    // A shift that takes the instant before 1970 fails instead of giving negative hours.
    EXPECT_FALSE(unix_to_tm(3600, &t, -5.0f));

    // Instant 0 with a +5.5 hour shift reads 05:30 on 1970-01-01, a Thursday (tm_wday 4).
    ASSERT_TRUE(unix_to_tm(0, &t, 5.5f));
    EXPECT_EQ(t.tm_hour, 5);
    EXPECT_EQ(t.tm_min, 30);
    EXPECT_EQ(t.tm_wday, 4);

    {
        // POSIX zone strings give hours west of UTC. IST-5:30 is therefore 5.5 hours east, and
        // get_zone_offset reports +19800 seconds.
        scoped_zone india("IST-5:30");
        EXPECT_EQ(get_zone_offset(), 19800);
        ASSERT_TRUE(unix_to_local_tm(0, &t));
        EXPECT_EQ(t.tm_hour * 3600 + t.tm_min * 60, 19800);
    }
    {
        // The offset in force at the instant, summer time included.
        scoped_zone cet("CET-1CEST,M3.5.0,M10.5.0/3");
        // 1704459849 is 2024-01-05 13:04:09 UTC, in winter, so the 3600 of CET applies. The July
        // instant falls in the CEST period with 7200.
        EXPECT_EQ(get_zone_offset_at(1704459849), 3600);  // January
        EXPECT_EQ(get_zone_offset_at(1720000000), 7200);  // July
    }

    // 253402300799 is 9999-12-31 23:59:59, a Friday. unix_to_tm_closed accepts it even though it
    // lies past the year-3000 limit of unix_to_tm. Note that the tm comes first in this call.
    ASSERT_TRUE(unix_to_tm_closed(&t, 253402300799LL));  // no year limit
    EXPECT_EQ(t.tm_year + 1900, 9999);
    EXPECT_EQ(t.tm_wday, 5);
    EXPECT_FALSE(unix_to_tm_closed(&t, std::numeric_limits<i64>::max()));
}

TEST(TimeCalendar, TmToUnixSecondsNormalises)
{
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 13;
    t.tm_min = 3;
    t.tm_sec = 69;  // carries into the minute
    u64 s = 0;
    ASSERT_TRUE(tm_to_unix_seconds(&t, &s));
    // With 69 seconds carried, 13:03:69 becomes 13:04:09 on 2024-01-05, which is Unix second
    // 1704459849.
    EXPECT_EQ(s, 1704459849u);
    // tm_year 69 is 1969, before the Unix epoch. The call fails and sets the output to all ones.
    t.tm_year = 69;
    t.tm_mday = 1;
    EXPECT_FALSE(tm_to_unix_seconds(&t, &s));
    EXPECT_EQ(s, ~0ULL);
}

TEST(TimeCalendar, DosWordsAndUuid)
{
    // w starts as {1, 2}, so a refused conversion can be seen to leave it untouched.
    u16 w[2] = {1, 2};
    SYSTEMTIME st;
    // Only the date fields are assigned here. 1979 lies before 1980, where year 0 of the DOS date
    // word begins.
    st.wYear = 1979, st.wMonth = 12, st.wDay = 31;
    u64 ft;
    ASSERT_TRUE(systemtime_to_filetime(&ft, &st));
    EXPECT_FALSE(filetime_to_dos(ft, w));
    EXPECT_EQ(w[0], 1);  // untouched
    st.wYear = 2038, st.wMonth = 1, st.wDay = 1;
    ASSERT_TRUE(systemtime_to_filetime(&ft, &st));
    EXPECT_FALSE(filetime_to_dos(ft, w));
    st.wYear = 2037, st.wMonth = 12, st.wDay = 31, st.wHour = 23, st.wMinute = 59, st.wSecond = 59;
    ASSERT_TRUE(systemtime_to_filetime(&ft, &st));
    ASSERT_TRUE(filetime_to_dos(ft, w));
    // The date word packs the year minus 1980 into bits 9 and up, the month into bits 5 to 8 and
    // the day into bits 0 to 4. Here 57 = 2037 − 1980.
    EXPECT_EQ(w[0], (57 << 9) | (12 << 5) | 31);
    // DOS time keeps seconds in 2-second units in the low 5 bits, so 59 / 2 = 29.5 becomes 30.
    EXPECT_EQ(w[1] & 31, 30);  // 59 seconds round up to the value 30

    // A version-1 UUID whose count is 2024-01-05 13:04:09.123456 (Windows GUID byte order).
    const u8 v1[16] = {0x00, 0x01, 0xea, 0xe9, 0xca, 0xab, 0xee, 0x11, 0x93, 0x45, 1, 2, 3, 4, 5, 6};
    u16 seq;
    std::vector<u8> node;
    // uuid_v1_fields turns the 60-bit UUID count into a FILETIME and splits off the clock sequence
    // and the 6-byte node.
    ASSERT_TRUE(uuid_v1_fields(&ft, &seq, node, v1));
    EXPECT_EQ(ft, 133489334491234560ULL);
    // Bytes 8 and 9 read 0x9345. Masking off the two variant bits (0x9345 & 0x3FFF) leaves 0x1345.
    EXPECT_EQ(seq, 0x1345);
    EXPECT_EQ(node, (std::vector<u8>{1, 2, 3, 4, 5, 6}));
    u8 v4[16];
    std::memcpy(v4, v1, 16);
    // In this byte order the version sits in the high nibble of byte 7, so 0x41 marks version 4,
    // which is refused.
    v4[7] = 0x41;  // version 4
    EXPECT_FALSE(uuid_v1_fields(&ft, &seq, node, v4));
    // A version-1 UUID with count 0 lies at the UUID epoch in 1582, before FILETIME starts, so it
    // is refused.
    u8 early[16] = {0, 0, 0, 0, 0, 0, 0, 0x10};  // count 0: before 1601
    EXPECT_FALSE(uuid_v1_fields(&ft, &seq, node, early));

    // The 17-byte buffer holds a '{' byte followed by the 16 UUID bytes.
    std::vector<u8> braced(17, '{');
    std::memcpy(braced.data() + 1, v1, 16);
    ASSERT_TRUE(uuid_v1_fields_at(&ft, &seq, node, braced, 0));
    EXPECT_EQ(ft, 133489334491234560ULL);
    // 0xFFFFFFFF lies wholly past the end of the buffer and is refused as well.
    EXPECT_FALSE(uuid_v1_fields_at(&ft, &seq, node, braced, 2));  // 15 bytes left
    EXPECT_FALSE(uuid_v1_fields_at(&ft, &seq, node, braced, 0xFFFFFFFFu));
}

TEST(TimeCalendar, SmallConversions)
{
    u64 u = 0;
    // 978307200 is the Unix second of 2001-01-01 00:00 UTC.
    EXPECT_TRUE(seconds_2001_to_unix(u64(0), &u));
    EXPECT_EQ(u, 978307200u);
    // next_power_of_two gives 1 for 0 and returns an argument that is already a power. It gives 0
    // when the next power would need bit 64, as for 2^63 + 1.
    EXPECT_EQ(next_power_of_two(0), 1u);
    EXPECT_EQ(next_power_of_two(5), 8u);
    EXPECT_EQ(next_power_of_two(8), 8u);
    EXPECT_EQ(next_power_of_two((1ULL << 63) + 1), 0u);
    // Overflow is reported as 0. ~0 / 1000 seconds times 10,000,000 exceeds 64 bits, and so does
    // adding 1 ms (10,000 ticks) to ~0 − 5.
    EXPECT_EQ(seconds_to_ticks(3), 30000000u);
    EXPECT_EQ(seconds_to_ticks(~0ULL / 1000), 0u);  // does not fit
    EXPECT_EQ(add_milliseconds_to_ticks(~0ULL - 5, 1), 0u);
    // Chrome counts are microseconds since 1601 and are multiplied by 10, so ~0 / 5 times 10
    // overflows.
    EXPECT_FALSE(chrome_to_filetime(~0ULL / 5, &u));  // × 10 does not fit
    EXPECT_FALSE(firefox_to_filetime(std::numeric_limits<i64>::max(), &u));
    EXPECT_FALSE(unix_to_filetime(std::numeric_limits<i64>::min(), &u));
    u32 pair[2];
    // The single extra tick does not change either word of the pair; each holds the whole 15
    // seconds.
    ASSERT_TRUE(filetime_difference_seconds_pair(FT_EPOCH_1970, FT_EPOCH_1970 + 15 * TICKS_PER_SECOND + 1, pair));
    EXPECT_EQ(pair[0], 15u);
    EXPECT_EQ(pair[1], 15u);
}

// ---- the time value --------------------------------------------------------------------------

namespace {

// One row of the kind table. raw goes to the i64 constructor when is_signed is set and to the u64
// one otherwise, and kind selects how the number is read.
struct kind_case {
    const char* what;
    u64 raw;
    bool is_signed;
    u32 kind;
    u64 expected;  // 0: not valid
};

// Raw values and their FILETIMEs computed with Python's datetime for 2024-01-05 13:04:09.123456 UTC
// (133489334491234560) and nearby whole units.
const kind_case kind_cases[] = {
    {"filetime", 133489334491234560ULL, false, TK_FILETIME, 133489334491234560ULL},
    {"chrome", 13348933449123456ULL, false, TK_CHROME, 133489334491234560ULL},
    {"firefox", 1704459849123456ULL, true, TK_FIREFOX, 133489334491234560ULL},
    {"unix", 1704459849ULL, false, TK_UNIX, 133489334490000000ULL},
    {"unix signed", 1704459849ULL, true, TK_UNIX, 133489334490000000ULL},
    {"unix ms", 1704459849123ULL, false, TK_UNIX_MS, 133489334491230000ULL},
    {"unix ms signed", 1704459849123ULL, true, TK_UNIX_MS, 133489334491230000ULL},
    {"ole days", 45296ULL, true, TK_OLE, 133488864000000000ULL},
    {"vhd", 757713849ULL, false, TK_VHD, 133489334490000000ULL},
    {"vhd high bits ignored", 0x100000000ULL + 757713849ULL, false, TK_VHD, 133489334490000000ULL},
    {"dotnet", 638400566491234560ULL, false, TK_DOTNET, 133489334491234560ULL},
    {"snowflake", 1192815804018589695ULL, false, TK_SNOWFLAKE, 133489334491230000ULL},
    {"safari seconds", 726152649ULL, false, TK_SAFARI, 133489334490000000ULL},
    {"safari nanoseconds", 726152649123456000ULL, false, TK_SAFARI, 133489334491234560ULL},
    {"safari signed", 726152649ULL, true, TK_SAFARI, 133489334490000000ULL},
    {"hfs", 3787304649ULL, false, TK_HFS, 133489334490000000ULL},
    {"hfs signed", 3787304649ULL, true, TK_HFS, 133489334490000000ULL},
    // refused
    {"unix 0", 0, false, TK_UNIX, 0},
    {"unix negative", static_cast<u64>(-5LL), true, TK_UNIX, 0},
    {"unix ms 999", 999, false, TK_UNIX_MS, 0},
    {"ole unsigned", 45296ULL, false, TK_OLE, 0},
    {"dotnet signed", 638400566491234560ULL, true, TK_DOTNET, 0},
    {"dotnet before 1601", 5, false, TK_DOTNET, 0},
    {"filetime bit 63", 1ULL << 63, false, TK_FILETIME, 0},
    {"text kind", 1, false, TK_TEXT, 0},
    {"dos kind", 1, false, TK_DOS, 0},
    // products that do not fit 64 bits give no time instead of a wrapped one
    {"chrome overflow", 0x7FFFFFFFFFFFFFFFULL, false, TK_CHROME, 0},
    {"unix overflow", 0x7FFFFFFFFFFFFFFFULL, true, TK_UNIX, 0},
    {"unix huge unsigned", ~0ULL - 5, false, TK_UNIX, 0},
    {"unix ms huge", ~0ULL, false, TK_UNIX_MS, 0},
    {"ole overflow", 0x7FFFFFFFFFFFFFFFULL, true, TK_OLE, 0},
    {"firefox overflow", 0x7FFFFFFFFFFFFFFFULL, true, TK_FIREFOX, 0},
    {"hfs overflow", 0x7FFFFFFFFFFFFFFFULL, false, TK_HFS, 0},
    {"safari signed overflow", static_cast<u64>(std::numeric_limits<i64>::min()), true, TK_SAFARI, 0},
};

}  // namespace

TEST(TimeValue, EveryKindGivesTheIndependentFiletime)
{
    scoped_zone utc("UTC0");
    for (const kind_case& c : kind_cases) {
        SCOPED_TRACE(c.what);
        // The cast picks the signed constructor. Judging by the refused rows, OLE days are read
        // only as signed and .NET ticks only as unsigned.
        nv::time t = c.is_signed ? nv::time(static_cast<i64>(c.raw), c.kind) : nv::time(c.raw, c.kind);
        // An expected value of zero marks a refused reading, so only validity is compared for
        // those rows.
        EXPECT_EQ(t.valid != 0, c.expected != 0);
        if (c.expected) {
            EXPECT_EQ(t.filetime, c.expected);
        }
    }

    // And the way back for the kinds that have one.
    const u64 f = 133489334491234560ULL;
    u64 v = 0;
    u32 v32 = 0;
    // The Chrome count is the FILETIME divided by 10.
    EXPECT_EQ(filetime_to_chrome(f), 13348933449123456ULL);
    // filetime_to_unix drops the fraction, giving 1704459849.
    ASSERT_TRUE(filetime_to_unix(f, &v));
    EXPECT_EQ(v, 1704459849u);
    // The VHD count here is Unix seconds minus 946746000 (1704459849 − 757713849). That base is
    // 2000-01-01 17:00 UTC, matching the hour 17 read from VHD 0 below.
    ASSERT_TRUE(filetime_to_vhd(f, &v32));
    EXPECT_EQ(v32, 757713849u);
    // A snowflake keeps milliseconds above its low 22 bits, so the way back gives only raw >> 22
    // and the 0.456 ms fraction is lost.
    ASSERT_TRUE(filetime_to_snowflake_ms(f, &v));
    EXPECT_EQ(v, 1192815804018589695ULL >> 22);
    // This count, far beyond any seconds value, is read as nanoseconds since 2001 and yields
    // 1704459849.
    ASSERT_TRUE(seconds_2001_to_unix(u64(726152649123456000ULL), &v));
    EXPECT_EQ(v, 1704459849u);
}

TEST(TimeValue, DoubleKindsQpcAndTimeval)
{
    scoped_zone utc("UTC0");
    // Double readings keep their fractions: the half second of Unix 1704459849.5 adds 5,000,000
    // ticks.
    EXPECT_EQ(nv::time(static_cast<u32>(TK_UNIX), 1704459849.5).filetime, 133489334495000000ULL);
    // An OLE day of 45296.5 is noon: 133488864000000000 + 432000000000 ticks.
    EXPECT_EQ(nv::time(static_cast<u32>(TK_OLE), 45296.5).filetime, 133489296000000000ULL);
    EXPECT_EQ(nv::time(static_cast<u32>(TK_SAFARI), 726152649.5).filetime, 133489334495000000ULL);
    // Infinite, NaN and out-of-range doubles give an invalid time.
    EXPECT_FALSE(nv::time(static_cast<u32>(TK_UNIX), std::numeric_limits<double>::infinity()).valid);
    EXPECT_FALSE(nv::time(static_cast<u32>(TK_UNIX), std::numeric_limits<double>::quiet_NaN()).valid);
    EXPECT_FALSE(nv::time(static_cast<u32>(TK_OLE), 1e300).valid);
    EXPECT_FALSE(nv::time(static_cast<u32>(TK_HFS), 5.0).valid);

    // 3 seconds of a 1 MHz counter after the base.
    nv::time q(133489334490000000ULL, 1000000ULL, 4000000ULL, 1000000ULL, static_cast<u32>(TK_QPC));
    // The counter advanced from 1000000 to 4000000 at 1000000 per second, so (4000000 − 1000000) /
    // 1000000 = 3 s are added to the base.
    EXPECT_EQ(q.filetime, 133489334490000000ULL + 3 * TICKS_PER_SECOND);
    // A frequency of 0 cannot scale the count, and the test expects the base unchanged.
    nv::time zero_freq(133489334490000000ULL, 1ULL, 4ULL, 0ULL, static_cast<u32>(TK_QPC));
    EXPECT_EQ(zero_freq.filetime, 133489334490000000ULL);  // scale 0: the base itself
    // ~0 counts at 1 per second far exceed the tick range, so the result is invalid.
    nv::time huge(133489334490000000ULL, 0ULL, ~0ULL, 1ULL, static_cast<u32>(TK_QPC));
    EXPECT_FALSE(huge.valid);

    // A timeval adds microseconds × 10 ticks to the seconds, so 123456 µs gives 1234560 ticks.
    timeval32 tv;
    tv.seconds = 1704459849;
    tv.microseconds = 123456;
    EXPECT_EQ(nv::time(tv, static_cast<u32>(TK_UNIX)).filetime, 133489334491234560ULL);
    // Seconds 0 falls in the first second of 1970, which stays invalid even with microseconds set.
    tv.seconds = 0;
    EXPECT_FALSE(nv::time(tv, static_cast<u32>(TK_UNIX)).valid);
}

TEST(TimeValue, ValidityEdges)
{
    scoped_zone utc("UTC0");
    // The boundary is the first whole second after FT_EPOCH_1970: one tick before it is invalid,
    // and the tick on it is valid.
    EXPECT_FALSE(nv::time(FT_EPOCH_1970 + 9999999, static_cast<u32>(TK_FILETIME)).valid);
    EXPECT_TRUE(nv::time(FT_EPOCH_1970 + 10000000, static_cast<u32>(TK_FILETIME)).valid);
    EXPECT_FALSE(nv::time(u64(0), static_cast<u32>(TK_FILETIME)).valid);
    // The u32 constructor takes Unix seconds (1704459849 below is 13:04:09 UTC). So 0 falls in the
    // invalid first second and 1 does not.
    EXPECT_FALSE(nv::time(u32(0)).valid);
    EXPECT_TRUE(nv::time(u32(1)).valid);

    // 1900-01-01 is a valid instant with no local form: local_failed is set and the local tm is
    // left zeroed.
    nv::time t1900(u64(94354848000000000ULL), static_cast<u32>(TK_FILETIME));
    EXPECT_TRUE(t1900.valid);
    EXPECT_EQ(t1900.local_failed, 1);  // no local time before 1970
    EXPECT_EQ(t1900.local.tm_year, 0);

    // 1000 ms is exactly 1970-01-01 00:00:01, the first valid instant.
    nv::time t(u64(1000), static_cast<u32>(TK_UNIX_MS));
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.get_second(), 1);
    // VHD 0 maps to FT_EPOCH_VHD, which reads 17 o'clock under UTC.
    EXPECT_EQ(nv::time(u64(0), static_cast<u32>(TK_VHD)).filetime, FT_EPOCH_VHD);
    nv::time vhd0(u64(0), static_cast<u32>(TK_VHD));
    EXPECT_EQ(vhd0.get_hour(), 17);

    // Safari counts up to 0xFFFFFFFF are seconds since 2001.
    nv::time s1(u64(0xFFFFFFFFULL), static_cast<u32>(TK_SAFARI));  // the largest count of seconds
    EXPECT_EQ(s1.filetime, FT_EPOCH_2001 + 0xFFFFFFFFULL * TICKS_PER_SECOND);
    // From 2^32 on the count is nanoseconds: 4294967296 ns is 42949672 ticks, with the remaining
    // 96 ns dropped.
    nv::time s2(u64(0x100000000ULL), static_cast<u32>(TK_SAFARI));  // nanoseconds from here on
    EXPECT_EQ(s2.filetime, FT_EPOCH_2001 + 42949672);

    // 999.6 ms into the second rounds to 1000 when asked.
    nv::time r(FT_EPOCH_1970 + 10 * TICKS_PER_SECOND + 9996000, static_cast<u32>(TK_FILETIME));
    // 9996000 ticks are 999.6 ms. They truncate to 999 without rounding and round to 1000 with it,
    // while microseconds stay 999600.
    EXPECT_EQ(r.get_milliseconds(false), 999u);
    EXPECT_EQ(r.get_milliseconds(true), 1000u);
    EXPECT_EQ(r.get_microseconds(false), 999600u);
}

TEST(TimeValue, LocalFieldsFollowTheZone)
{
    scoped_zone india("IST-5:30");
    // Under IST-5:30 the instant 13:04:09 UTC shows locally as 18:34:09.
    nv::time t(u32(1704459849));  // 13:04:09 UTC
    EXPECT_EQ(t.utc.wHour, 13);
    EXPECT_EQ(t.local.tm_hour, 18);
    EXPECT_EQ(t.local.tm_min, 34);
    EXPECT_EQ(t.local_failed, 0);

    // A wall-clock reading taken as local time is stored as that reading in UTC (no DST here, so
    // there is no DST difference to shift by).
    struct tm wall;
    std::memset(&wall, 0, sizeof wall);
    wall.tm_year = 124, wall.tm_mon = 0, wall.tm_mday = 5, wall.tm_hour = 18, wall.tm_min = 34, wall.tm_sec = 9;
    // The tm reading is stored as given, so the FILETIME equals 13:04:09 UTC plus 19800 s, and
    // utc.wHour reads 18.
    nv::time l(&wall, false);
    EXPECT_TRUE(l.valid);
    EXPECT_EQ(l.filetime, 133489334490000000ULL + 19800 * TICKS_PER_SECOND);
    EXPECT_EQ(l.utc.wHour, 18);
}

TEST(TimeValue, DosConstructor)
{
    scoped_zone utc("UTC0");
    // The date word is 2024-01-05 (1980 + 44). The time word packs the hour into bits 11 and up,
    // the minute into bits 5 to 10 and seconds / 2 into bits 0 to 4, so 4 means 8 seconds.
    const u16 date = (44 << 9) | (1 << 5) | 5, tod = (13 << 11) | (4 << 5) | 4;
    nv::time t(date, tod, true);
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.filetime, 133489334480000000ULL);  // 2024-01-05 13:04:08
    EXPECT_EQ(t.dos[0], date);
    EXPECT_EQ(t.dos[1], tod);

    // Day 0, month 0 and month 13 are refused rather than rolled over. Hour 24 and a seconds field
    // of 30 (60 s) are refused too.
    EXPECT_FALSE(nv::time(u16((44 << 9) | (1 << 5)), tod, true).valid);       // day 0
    EXPECT_FALSE(nv::time(u16((44 << 9) | (13 << 5) | 5), tod, true).valid);  // month 13
    EXPECT_FALSE(nv::time(u16((44 << 9) | 5), tod, true).valid);              // month 0
    EXPECT_FALSE(nv::time(date, u16(24 << 11), true).valid);
    EXPECT_FALSE(nv::time(date, u16(30), true).valid);  // 60 seconds
    // Day 31 of February, by contrast, rolls over. 2024 has 29 February days, so it lands on 2
    // March.
    nv::time feb31(u16((44 << 9) | (2 << 5) | 31), u16(0), true);
    EXPECT_EQ(feb31.utc.wMonth, 3);
    EXPECT_EQ(feb31.utc.wDay, 2);  // 2024 is a leap year
}

TEST(TimeValue, ArithmeticAndComparison)
{
    scoped_zone utc("UTC0");
    nv::time t(u32(1704459849));
    const u64 base = t.filetime;
    // add_months counts a month as 30 days here, so 2024-01-05 moves to 2024-02-04, not to 02-05.
    t.add_months(1);
    EXPECT_EQ(t.filetime, base + 30 * TICKS_PER_DAY);
    // Each adder returns the time, so calls chain. The pairs cancel: −30 days, +1 h −60 min, +2 s
    // −2000 ms.
    t.subtract_days(30).add_hours(1).add_minutes(-60).add_seconds(2).add_milliseconds(-2000).add_microseconds(0);
    EXPECT_EQ(t.filetime, base);

    // A default time is invalid with filetime 0, and arithmetic on it leaves it unchanged.
    nv::time invalid;
    invalid.add_days(5);
    EXPECT_EQ(invalid.filetime, 0u);
    EXPECT_FALSE(invalid.valid);

    // Past the FILETIME range the time stops being valid rather than wrapping.
    nv::time big(u64(0x7FFF000000000000ULL), static_cast<u32>(TK_FILETIME));
    // valid is forced on so that add_months runs. INT_MAX months of 30 days push the tick count
    // past 64 bits, and the time turns invalid.
    big.valid = 1;
    big.add_months(INT_MAX);
    EXPECT_FALSE(big.valid);

    // u32 Unix seconds 100 and 200 compare by instant.
    nv::time a(u32(100)), b(u32(200));
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b >= a);
    EXPECT_TRUE(a != b);
    nv::time sum = a;
    sum.subtract_time(a).add_time(b);  // subtracting to 0 leaves it not valid, so add does nothing
    EXPECT_FALSE(sum.valid);

    // A default spec accepts 1970, the year of a. Raising year_min to 1971 excludes it.
    datetime_format_spec spec;
    EXPECT_TRUE(a.in_year_range(spec));
    spec.year_min = 1971;
    EXPECT_FALSE(a.in_year_range(spec));
}

TEST(TimeValue, FromBytes)
{
    scoped_zone utc("UTC0");
    // The 20 zero bytes get an 8-byte FILETIME copied in at offset 4, and the offset argument
    // skips the first 4 bytes.
    std::vector<u8> b(4 + 16, 0);
    const u64 ft = 133489334491234560ULL;
    std::memcpy(b.data() + 4, &ft, 8);
    EXPECT_EQ(nv::time(b, 4, static_cast<u32>(TK_FILETIME)).filetime, ft);

    const u32 secs = 1704459849;
    // Four bytes are read as 32-bit Unix seconds.
    std::vector<u8> four(4);
    std::memcpy(four.data(), &secs, 4);
    EXPECT_EQ(nv::time(four, static_cast<u32>(TK_UNIX)).filetime, 133489334490000000ULL);
    EXPECT_FALSE(nv::time(four, static_cast<u32>(TK_FILETIME)).valid);  // no 4-byte form
    EXPECT_FALSE(nv::time(four, 1, static_cast<u32>(TK_UNIX)).valid);   // 3 bytes left
    // An offset of 0xFFFFFFFF lies past the end and is refused.
    EXPECT_FALSE(nv::time(four, 0xFFFFFFFFu, static_cast<u32>(TK_UNIX)).valid);

    // SYSTEMTIME 2024-01-05 13:04:09.123
    const u16 st[8] = {2024, 1, 5, 5, 13, 4, 9, 123};
    std::vector<u8> sb(16);
    std::memcpy(sb.data(), st, 16);
    // The 16 bytes are the eight u16 fields of SYSTEMTIME in the order year, month, weekday, day,
    // hour, minute, second, ms. The 123 ms add 1230000 ticks.
    EXPECT_EQ(nv::time(sb, static_cast<u32>(TK_SYSTEMTIME_UTC)).filetime, 133489334491230000ULL);

    // The record {u32, u32, FILETIME}.
    std::vector<u8> rec(16, 0xAA);
    // The FILETIME sits at bytes 8 to 15, behind two u32 words filled with 0xAA. So 16 bytes are
    // needed, and 15 fail.
    std::memcpy(rec.data() + 8, &ft, 8);
    EXPECT_EQ(nv::time(rec, static_cast<u32>(TK_FILETIME_RECORD16)).filetime, ft);
    rec.resize(15);
    EXPECT_FALSE(nv::time(rec, static_cast<u32>(TK_FILETIME_RECORD16)).valid);

    // The 8 bytes are read as an OLE double day count, where 45296.5 is noon.
    double ole = 45296.5;
    std::vector<u8> ob(8);
    std::memcpy(ob.data(), &ole, 8);
    EXPECT_EQ(nv::time(ob, static_cast<u32>(TK_OLE)).filetime, 133489296000000000ULL);

    const u8 v1[16] = {0x00, 0x01, 0xea, 0xe9, 0xca, 0xab, 0xee, 0x11, 0x93, 0x45, 1, 2, 3, 4, 5, 6};
    // TK_GUID reads the same version-1 bytes as uuid_v1_fields above and gives the same FILETIME.
    EXPECT_EQ(nv::time(std::vector<u8>(v1, v1 + 16), static_cast<u32>(TK_GUID)).filetime, 133489334491234560ULL);
}

TEST(TimeValue, TypedValueReadings)
{
    scoped_zone utc("UTC0");
    nv::time t;
    // The third argument gates the reading: 0 refuses, while 1 lets bit 0x10 read the value as
    // Unix seconds.
    EXPECT_FALSE(t.set_from_typed_value_flags(1704459849, 0x10, 0, false));  // not enabled
    EXPECT_TRUE(t.set_from_typed_value_flags(1704459849, 0x10, 1, false));
    EXPECT_EQ(t.filetime, 133489334490000000ULL);
    // With 0x2000 also set, the value is taken as a FILETIME rather than as seconds.
    EXPECT_TRUE(t.set_from_typed_value_flags(133489334491234560ULL, 0x2000 | 0x10, 1, false));
    EXPECT_EQ(t.filetime, 133489334491234560ULL);  // the FILETIME reading comes first
    EXPECT_FALSE(t.set_from_typed_value_flags(133489334491234560ULL, 0x100, 1, false));
    double d = 726152649.5;
    u64 bits;
    std::memcpy(&bits, &d, 8);
    // With bit 0x200 and the last argument true, the 64 bits are reinterpreted as a double, here
    // Safari seconds 726152649.5, giving 133489334495000000.
    EXPECT_TRUE(t.set_from_typed_value_flags(bits, 0x200, 1, true));
    EXPECT_EQ(t.filetime, 133489334495000000ULL);
}
