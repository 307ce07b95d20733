// NTP timestamps: conversions, signed arithmetic, fraction bytes, printers and the run timer.
#include "nv/nv_time.h"
#include "common/nv_time_profile.h"
#include "time_test_zone.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace nv;

namespace {

// An NTP value from host-order seconds and fraction, in wire order.
u64 ntp_of(u32 seconds, u32 fraction)
{
    // The bytes are laid out big-endian and copied into the u64, so its memory holds wire order on
    // any host.
    const u8 b[8] = {u8(seconds >> 24), u8(seconds >> 16), u8(seconds >> 8), u8(seconds),
                     u8(fraction >> 24), u8(fraction >> 16), u8(fraction >> 8), u8(fraction)};
    u64 v;
    std::memcpy(&v, b, 8);
    return v;
}

// Reverses `ntp_of`, reading the wire-order bytes back into host-order words.
void host_words(u64 ntp, u32& seconds, u32& fraction)
{
    u8 b[8];
    std::memcpy(b, &ntp, 8);
    seconds = u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
    fraction = u32(b[4]) << 24 | u32(b[5]) << 16 | u32(b[6]) << 8 | b[7];
}

// Builds a value with seconds only and a fraction of 0. The sign is held apart from the magnitude
// in `negative`.
ntp_signed signed_of(u32 seconds, bool negative)
{
    ntp_signed s;
    u64 v = ntp_of(seconds, 0);
    std::memcpy(s.value, &v, 8);
    s.negative = negative;
    return s;
}

// Only the seconds word is returned, which is all that the signed rows compare.
u32 seconds_of(const ntp_signed& s)
{
    u64 v;
    std::memcpy(&v, s.value, 8);
    u32 sec, frac;
    host_words(v, sec, frac);
    return sec;
}

}  // namespace

TEST(TimeNtp, FiletimeConversions)
{
    struct row {
        u64 filetime;
        u32 seconds, fraction;
    };
    // 2208988800 is the number of seconds from 1900 to 1970. 5000000 ticks is 0.5 s, which is a
    // fraction of 2^31 (0x80000000). `FT_EPOCH_NTP` maps to zero.
    const row rows[] = {
        {FT_EPOCH_1970, 2208988800u, 0},
        {FT_EPOCH_1970 + 5000000, 2208988800u, 0x80000000u},
        {FT_EPOCH_1970 + 10000, 2208988800u, 0x00418930u},
        {FT_EPOCH_NTP, 0, 0},
    };
    for (const row& r : rows) {
        // `v` starts at 1 so that each conversion is seen to write its result.
        u64 v = 1;
        ASSERT_TRUE(filetime_to_ntp(static_cast<i64>(r.filetime), &v));
        u32 s, f;
        host_words(v, s, f);
        EXPECT_EQ(s, r.seconds);
        EXPECT_EQ(f, r.fraction);
    }
    u64 v = 1;
    // A negative FILETIME is refused and the output set to 0. The `_or_zero` form returns 0 for
    // it.
    EXPECT_FALSE(filetime_to_ntp(-1, &v));
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(filetime_to_ntp_or_zero(-1), 0u);

    u64 ft = 0;
    ASSERT_TRUE(ntp_to_filetime(ntp_of(2208988800u, 0x80000000u), &ft));
    EXPECT_EQ(ft, FT_EPOCH_1970 + 5000000);
    u64 whole;
    double frac;
    // The `_ex` form splits the time into a whole-second FILETIME and fractional ticks: 0.5 s is
    // 5000000.0 ticks.
    ASSERT_TRUE(ntp_to_filetime_ex(ntp_of(2208988800u, 0x80000000u), &ft, &whole, &frac));
    EXPECT_EQ(whole, FT_EPOCH_1970);
    EXPECT_DOUBLE_EQ(frac, 5000000.0);

    SYSTEMTIME st;
    // 500 ms becomes a fraction of 0x80000000.
    st.wYear = 1970, st.wMonth = 1, st.wDay = 1, st.wMilliseconds = 500;
    EXPECT_EQ(systemtime_to_ntp(&st), ntp_of(2208988800u, 0x80000000u));
    u64 n = ntp_of(2208988800u, 0);
    SYSTEMTIME_EX ex;
    ASSERT_TRUE(ntp_to_systemtime(&n, &ex));
    EXPECT_EQ(ex.st.wYear, 1970);
}

TEST(TimeNtp, ComparisonAndArithmetic)
{
    u32 a[2], b[2];
    u64 va = ntp_of(100, 0x80000000u), vb = ntp_of(102, 0);
    std::memcpy(a, &va, 8);
    std::memcpy(b, &vb, 8);
    // 102 − 100.5 is 1.5 in either order, so the result is the absolute difference.
    EXPECT_DOUBLE_EQ(ntp_diff_seconds(a, b), 1.5);
    EXPECT_DOUBLE_EQ(ntp_diff_seconds(b, a), 1.5);
    EXPECT_TRUE(ntp_less(a, b));
    EXPECT_FALSE(ntp_less(b, a));

    // Taking 500 s from 100.5 s stops the seconds at 0 and keeps the fraction.
    ntp_subtract_seconds(a, 500);
    u64 after;
    std::memcpy(&after, a, 8);
    EXPECT_EQ(after, ntp_of(0, 0x80000000u));

    u64 three = ntp_of(3, 0);
    // 3 / 2 gives seconds 1 with a fraction of 0x80000000.
    EXPECT_EQ(ntp_divide(&three, 2), ntp_of(1, 0x80000000u));
    EXPECT_EQ(ntp_divide(&three, 0), three);  // refused

    struct row {
        u32 a;
        bool a_neg;
        u32 b;
        bool b_neg;
        bool add;
        u32 result;
        bool result_neg;
    };
    // Each row holds two sign-and-magnitude operands, whether to add or subtract, and the expected
    // magnitude and sign.
    const row rows[] = {
        {5, true, 3, false, false, 8, true},  // -5 - 3
        {5, true, 7, true, false, 2, false},  // -5 - -7
        {3, false, 5, true, true, 2, true},   // 3 + -5
        {3, false, 5, false, false, 2, true}, // 3 - 5
        {5, true, 3, false, true, 2, true},   // -5 + 3
        {2, true, 2, true, true, 4, true},    // -2 + -2
    };
    for (const row& r : rows) {
        ntp_signed x = signed_of(r.a, r.a_neg), y = signed_of(r.b, r.b_neg);
        ntp_signed z = r.add ? ntp_signed_add(&x, &y) : ntp_signed_sub(&x, &y);
        EXPECT_EQ(seconds_of(z), r.result);
        EXPECT_EQ(z.negative != 0, r.result_neg);
    }
    ntp_signed m5 = signed_of(5, true), m7 = signed_of(7, true), p1 = signed_of(1, false);
    // The expected order is −7 < −5 < 1.
    EXPECT_TRUE(ntp_signed_less(&m5, &p1));
    EXPECT_TRUE(ntp_signed_less(&m7, &m5));
    EXPECT_FALSE(ntp_signed_less(&p1, &m5));

    // A FILETIME that cannot be converted gives the zero value without arithmetic.
    u64 bad = 1ULL << 63;
    ntp_signed z = ntp_signed_add_filetime(&p1, &bad);
    EXPECT_EQ(seconds_of(z), 0u);
    // Dividing by 0 still returns the negative flag of the value passed in.
    EXPECT_EQ(ntp_signed_divide(&m5, 0).negative, 1);
}

TEST(TimeNtp, FractionBytes)
{
    u8 n[8] = {0};
    // With the flag true, the three bytes go to `n[5]`..`n[7]` lowest byte first. A count of 9 is
    // out of range, so only one byte goes to `n[7]`.
    ntp_set_fraction_bytes(n, 0x112233, 3, true);
    EXPECT_EQ(n[5], 0x33);
    EXPECT_EQ(n[6], 0x22);
    EXPECT_EQ(n[7], 0x11);
    ntp_set_fraction_bytes(n, 0xAB, 9, true);  // out of range: one byte
    EXPECT_EQ(n[7], 0xAB);

    std::memset(n, 0, 8);
    // 500 ms sets `n[4]` to 0x80, and 0xEEEEEE fills the three bytes after it.
    ntp_set_fraction_ms(n, 500, 0xEEEEEE);
    EXPECT_EQ(n[4], 0x80);  // 0.5 s, then the three bytes below a millisecond filled
    EXPECT_EQ(n[5], 0xEE);
    u32 hi, lo;
    // With 1, `hi` takes the top fraction byte and `lo` the three bytes below it.
    ntp_split_fraction(n, &hi, &lo, 1);
    EXPECT_EQ(hi, 0x80u);
    EXPECT_EQ(lo, 0xEEEEEEu);
    // The flag chooses whether the two low bytes land in the upper or the lower half of the
    // result.
    EXPECT_EQ(ntp_fraction_low_bytes(n, 2, false), 0xEEEE0000u);
    EXPECT_EQ(ntp_fraction_low_bytes(n, 2, true), 0x0000EEEEu);

    std::memset(n, 0, 8);
    ntp_set_fraction_ns(n, 0xFFFFFFFFu, 0);  // the product passes 2^32: only its low bits are kept
    const std::vector<u8> data = {1, 2, 3};
    // Starting at index 1, only `data[1]` and `data[2]` exist, so 2 bytes are copied although 4
    // were asked for. A start of 3 or −1, or an empty vector, copies none.
    EXPECT_EQ(ntp_fraction_from_vector(n, data, 1, 4), 2);
    EXPECT_EQ(n[4], 2);
    EXPECT_EQ(n[5], 3);
    EXPECT_EQ(ntp_fraction_from_vector(n, data, 3, 4), 0);
    EXPECT_EQ(ntp_fraction_from_vector(n, data, -1, 4), 0);
    EXPECT_EQ(ntp_fraction_from_vector(n, std::vector<u8>(), 0, 4), 0);
}

TEST(TimeNtp, PrintersAndRunTimer)
{
    // Fixing the zone to UTC makes the printed date independent of the host. 2208988800 +
    // 1704459849 = 0xe9427cc9 seconds.
    scoped_zone utc("UTC0");
    const u64 v = ntp_of(2208988800u + 1704459849u, 0x80000000u);
    u8 b[8];
    std::memcpy(b, &v, 8);
    std::ostringstream os;
    output_ntp_timestamp(os, b);
    EXPECT_EQ(os.str(), "e9427cc9.80000000 : [2024-01-05 13:04:09.500000000 UTC]");

    std::ostringstream s;
    // The short form holds 16-bit seconds and a 16-bit fraction. 0x8000 is one half, so the value
    // prints as 3.5. The raw form prints both words in decimal.
    const u16 shortv[2] = {3, 0x8000};
    output_ntp_short(s, shortv);
    s << "|";
    output_ntp_short_raw(s, shortv);
    EXPECT_EQ(s.str(), "3.5 secs|3 : 32768");

    // The current NTP time carries a zero fraction. A value stored afterwards is no earlier than
    // it.
    const u64 now = get_ntp_now();
    ASSERT_NE(now, 0u);
    u32 sec, frac;
    host_words(now, sec, frac);
    EXPECT_EQ(frac, 0u);
    u64 stored = 0;
    store_ntp_now(&stored);
    EXPECT_GE(ntp_diff_seconds(now, stored), 0.0);

    std::ostringstream e;
    // A start of 0 prints nothing. Any other start writes a line that ends in " secs \n".
    write_elapsed_seconds(0, e);
    EXPECT_EQ(e.str(), "");
    write_elapsed_seconds(now, e);
    EXPECT_NE(e.str().find(" secs \n"), std::string::npos);

    // `mkstemp` creates a unique file. Its descriptor is closed so that `create_diags` can open
    // the file by path.
    char path[] = "/tmp/time_ntp_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        cmd_params params;
        log_profile_time(now, params, "scan");  // no log open: nothing
        ASSERT_TRUE(params.create_diags(path));
        // A start of 0 writes nothing, so only the next call adds a Profile line.
        log_profile_time(0, params, "scan");
        log_profile_time(now, params, "scan");
        params.close_diags();
    }
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    size_t at = all.find("->[scan] Profile: ");
    ASSERT_NE(at, std::string::npos) << all;
    EXPECT_EQ(all.find("Profile", at + 20), std::string::npos);  // one line only
    EXPECT_NE(all.find(" secs\n", at), std::string::npos);
}
