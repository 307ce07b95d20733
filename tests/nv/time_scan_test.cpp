// Timestamp scanner: known encodings of one instant at odd offsets in both byte orders, kind guessing and time lists.
#include "nv/nv_time_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

using namespace nv;

namespace {

// DAY is one day in FILETIME ticks: 86400 s * 10000000 = 864000000000. The scans below search T1
// plus or minus DAY.
const u64 T1 = 133563204000000000ULL;  // 2024-03-31 01:00:00 UTC
const u64 DAY = 864000000000ULL;

// 2024-03-31 01:00:00 UTC in each encoding, computed with Python (struct, uuid, datetime).
struct stamp_case {
    // Padded to the width the scanner prints, so hit_line can splice it in unchanged.
    const char* kind_text;  // as the hit line shows it, padded
    u32 kind;
    std::vector<u8> bytes;  // least significant byte first where the kind has an order
    // False means the kind is only tried in the stored order, so the big-endian pass is skipped.
    bool has_order;
    // clock is the expected time of day with nine fraction digits, and zone is the word printed
    // after it.
    const char* clock;
    const char* zone;
};

const stamp_case stamps[] = {
    {"filetime  ", TK_FILETIME, {0x00, 0xa8, 0x7b, 0xc1, 0x06, 0x83, 0xda, 0x01}, true, "01:00:00.000000000", "UTC"},
    {"chrome    ", TK_CHROME, {0x00, 0xc4, 0xf2, 0xac, 0x80, 0x73, 0x2f, 0x00}, true, "01:00:00.000000000", "UTC"},
    {"firefox3  ", TK_FIREFOX, {0x00, 0x84, 0x6c, 0x64, 0xea, 0x14, 0x06, 0x00}, true, "01:00:00.000000000", "UTC"},
    {"unix time ", TK_UNIX, {0x90, 0xb5, 0x08, 0x66}, true, "01:00:00.000000000", "UTC"},
    // FAT fields are wall-clock readings: shown as local.
    {"dos time  ", TK_DOS, {0x00, 0x08, 0x7f, 0x58}, true, "01:00:00.000000000", "LOC"},
    {"hfs+ time ", TK_HFS, {0x10, 0x66, 0x2e, 0xe2}, true, "01:00:00.000000000", "UTC"},
    {"safari time", TK_SAFARI, {0x10, 0xed, 0xb8, 0x2b}, true, "01:00:00.000000000", "UTC"},
    {"safari time", TK_SAFARI, {0x00, 0xa0, 0xae, 0x36, 0x61, 0x0e, 0x2e, 0x0a}, true, "01:00:00.000000000", "UTC"},
    // NTP as it stands on the wire (big-endian seconds, then a fraction of 2^-32 s; here half a
    // second) is read least significant byte first.
    {"ntp       ", TK_NTP, {0xe9, 0xb3, 0x34, 0x10, 0x80, 0x00, 0x00, 0x00}, true, "01:00:00.500000000", "UTC"},
    {"c# time   ", TK_DOTNET, {0x00, 0xa8, 0xf2, 0xe3, 0x1d, 0x51, 0xdc, 0x08}, true, "01:00:00.000000000", "UTC"},
    {"snowflake time", TK_SNOWFLAKE, {0x00, 0x00, 0x00, 0xa0, 0xa2, 0xce, 0xfb, 0x10}, false, "01:00:00.000000000",
     "UTC"},
    // 45382.041666666664 days since 1899-12-30.
    {"ole       ", TK_OLE, {0x55, 0x55, 0x55, 0x55, 0xc1, 0x28, 0xe6, 0x40}, false, "01:00:00.000000000", "UTC"},
    {"system time", TK_SYSTEMTIME_UTC,
     {0xe8, 0x07, 0x03, 0x00, 0x00, 0x00, 0x1f, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false,
     "01:00:00.000000000", "UTC"},
    // Version-1 UUID ffbe6800-eef9-11ee-8000-0123456789ab in its stored (GUID) layout.
    {"guid      ", TK_GUID,
     {0x00, 0x68, 0xbe, 0xff, 0xf9, 0xee, 0xee, 0x11, 0x80, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab}, false,
     "01:00:00.000000000", "UTC"},
};

// Each byte becomes two lowercase hex digits and a space, so 3 bytes give 9 characters ending in a
// space. The 4-byte buffer holds "xx " plus the terminator.
std::string hex_bytes(const u8* p, size_t n)
{
    std::string out;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x ", p[i]);
        out += b;
    }
    return out;
}

// Builds the exact line the scanner should print: a six-digit hex offset, LE or BE, the padded
// kind, the date, clock and zone, then the raw bytes as they lie in the buffer.
std::string hit_line(u64 offset, bool le, const stamp_case& c, const std::vector<u8>& raw)
{
    char head[32];
    std::snprintf(head, sizeof head, "%06llx, %s, ", static_cast<unsigned long long>(offset), le ? "LE" : "BE");
    return std::string(head) + c.kind_text + ", 2024-03-31 " + c.clock + " " + c.zone + ", " +
           hex_bytes(raw.data(), raw.size()) + "\n";
}

TEST(TimeScan, EachEncodingAtOddOffsetsInBothOrders)
{
    // Each stamp is placed after 1, 3 or 6 zero bytes and followed by 5 zero bytes. It is scanned
    // with base offset 0x1000 and only its own kind, and must give exactly one hit at 0x1000 + at,
    // e.g. "001003" for at = 3. The upper time bound is passed before the lower one.
    for (const stamp_case& c : stamps) {
        for (bool big_endian : {false, true}) {
            if (big_endian && !c.has_order) continue;
            for (u64 at : {1, 3, 6}) {
                SCOPED_TRACE(std::string(c.kind_text) + (big_endian ? " BE " : " LE ") + std::to_string(at));
                std::vector<u8> placed = c.bytes;
                // Reversing the bytes makes the big-endian form; the expected line then shows the
                // reversed bytes and "BE".
                if (big_endian) std::reverse(placed.begin(), placed.end());
                std::vector<u8> buffer(at, 0);
                buffer.insert(buffer.end(), placed.begin(), placed.end());
                buffer.insert(buffer.end(), 5, 0);
                std::ostringstream os;
                const i32 n = scan_buffer_for_times(os, buffer.data(), static_cast<i32>(buffer.size()), T1 + DAY,
                                                    T1 - DAY, 0x1000, c.kind);
                EXPECT_EQ(n, 1);
                EXPECT_EQ(os.str(), hit_line(0x1000 + at, !big_endian, c, placed));
            }
        }
    }
}

TEST(TimeScan, AllKindsTogether)
{
    // Every stamp is laid out in one buffer, after 3 bytes of 0x5a and each followed by 17 zero
    // bytes. Each is recorded at its own offset with the stored bytes, and every such line must
    // appear when all kinds are scanned at once.
    std::vector<u8> buffer(3, 0x5a);
    std::vector<std::string> want;
    for (const stamp_case& c : stamps) {
        want.push_back(hit_line(buffer.size(), true, c, c.bytes));
        buffer.insert(buffer.end(), c.bytes.begin(), c.bytes.end());
        buffer.insert(buffer.end(), 17, 0);
    }
    std::ostringstream os;
    const i32 n = scan_buffer_for_times(os, buffer.data(), static_cast<i32>(buffer.size()), T1 + DAY, T1 - DAY, 0,
                                        0xFFFFF);
    const std::string out = os.str();
    for (const std::string& line : want) EXPECT_NE(out.find(line), std::string::npos) << line;
    const size_t lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
    // The count must cover one hit per stamp, yet not exceed the printed lines, because hits
    // sharing an offset are counted once.
    EXPECT_GE(static_cast<size_t>(n), want.size());
    EXPECT_LE(static_cast<size_t>(n), lines);
    EXPECT_LE(lines, want.size() + 4) << out;  // a FILETIME 8 bytes into a 16-byte window also reads as a record
}

TEST(TimeScan, WindowsThatDoNotFit)
{
    const std::vector<u8> unix_le = {0x90, 0xb5, 0x08, 0x66};
    std::vector<u8> seven = {0, 0, 0};
    seven.insert(seven.end(), unix_le.begin(), unix_le.end());
    std::ostringstream os;
    // A 4-byte stamp ending exactly at the end of a 7-byte buffer is still read. A length of 3 is
    // too short for any window, and zero length, a null buffer or an empty vector each give 0 with
    // nothing written.
    EXPECT_EQ(scan_buffer_for_times(os, seven.data(), 7, T1 + DAY, T1 - DAY, 0, 0xFFFFF), 1);
    EXPECT_NE(os.str().find("000003, LE, unix time "), std::string::npos);
    std::ostringstream none;
    EXPECT_EQ(scan_buffer_for_times(none, unix_le.data(), 3, T1 + DAY, T1 - DAY, 0, 0xFFFFF), 0);
    EXPECT_EQ(scan_buffer_for_times(none, unix_le.data(), 0, T1 + DAY, T1 - DAY, 0, 0xFFFFF), 0);
    EXPECT_EQ(scan_buffer_for_times(none, nullptr, 8, T1 + DAY, T1 - DAY, 0, 0xFFFFF), 0);
    EXPECT_EQ(scan_bytes_for_times(none, {}, T1 + DAY, T1 - DAY, 0, 0xFFFFF), 0);
    EXPECT_EQ(none.str(), "");

    // Every window lies inside the buffer even when the buffer is the exact heap block.
    for (size_t n = 0; n < 20; ++n) {
        // Each size from 0 to 19 gets a block of exactly that size (1 byte for size 0, so new[]
        // gets a nonzero count). The widest time range is used, and the result is not checked: the
        // loop only needs the scan to finish on the exact block.
        std::unique_ptr<u8[]> exact(new u8[n ? n : 1]);
        std::fill(exact.get(), exact.get() + n, 0x11);
        std::ostringstream sink;
        scan_buffer_and_varints_for_times(sink, exact.get(), static_cast<u32>(n), ~0ULL >> 1, 1, 0, 0xFFFFF);
    }
}

TEST(TimeScan, OneValueSeveralKinds)
{
    // The FILETIME of 2024-03-31 is also a count of nanoseconds since 2001 (2005-03-26 20:53:24):
    // two hits at one offset, in test order, counted once.
    const std::vector<u8> ft = stamps[0].bytes;
    const u64 from_2005_03_26 = 127562688000000000ULL;
    std::ostringstream os;
    // The lower bound is lowered to 2005-03-26 so the same 8 bytes also fall in range as a SAFARI
    // value. Both hits are printed, FILETIME first, but the count is 1.
    EXPECT_EQ(scan_buffer_for_times(os, ft.data(), 8, T1 + DAY, from_2005_03_26, 0, TK_FILETIME | TK_SAFARI), 1);
    const std::string out = os.str();
    // The prefix lengths differ by one: "000000, LE, " is 12 characters, plus the 10-character
    // padded "filetime  " and ", " gives 24, while "safari time" has 11 characters, giving 25.
    EXPECT_EQ(out.substr(0, 24), "000000, LE, filetime  , ");
    const size_t second = out.find('\n') + 1;
    EXPECT_EQ(out.substr(second, 25), "000000, LE, safari time, ");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);

    // The bounds are both included.
    std::ostringstream edge;
    // With the upper and lower bounds both T1 the stamp is still found. A range ending at T1 - 1
    // excludes it.
    EXPECT_EQ(scan_buffer_for_times(edge, ft.data(), 8, T1, T1, 0, TK_FILETIME), 1);
    EXPECT_EQ(scan_buffer_for_times(edge, ft.data(), 8, T1 - 1, T1 - 2, 0, TK_FILETIME), 0);
}

TEST(TimeScan, ValueTestKinds)
{
    time_hits hits;
    // A value that fits 32 bits is tried only as the 4-byte kinds, with size 4.
    EXPECT_TRUE(scan_value_for_times(hits, 1711846800, ~0ULL >> 1, 1, 7, true, true, 0xFFFFF));
    for (const auto& e : hits) {
        EXPECT_EQ(e.second.size, 4u);
        EXPECT_TRUE(e.second.kind == TK_UNIX || e.second.kind == TK_UNIX_MS || e.second.kind == TK_DOS ||
                    e.second.kind == TK_HFS || e.second.kind == TK_SAFARI)
            << e.second.kind;
    }
    EXPECT_EQ(hits.begin()->second.kind, static_cast<u32>(TK_UNIX));
    // hits was filled by the previous call, yet it is empty after this one, so a failed call
    // leaves nothing behind. The FILETIME T1 matches neither OLE nor UNIX_MS in this range.
    EXPECT_FALSE(scan_value_for_times(hits, T1, T1 + DAY, T1 - DAY, 0, true, true, TK_OLE | TK_UNIX_MS));
    EXPECT_TRUE(hits.empty());

    u64 ft;
    u32 first, second;
    // The record is two little-endian u32 values, 1 and 2, followed by the 8-byte FILETIME;
    // parse_filetime_record16 splits it into those three parts. The same 16 bytes also give a GUID
    // hit over the one-tick range T1..T1.
    std::vector<u8> record = {1, 0, 0, 0, 2, 0, 0, 0};
    record.insert(record.end(), stamps[0].bytes.begin(), stamps[0].bytes.end());
    EXPECT_TRUE(parse_filetime_record16(ft, first, second, record.data()));
    EXPECT_EQ(ft, T1);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_TRUE(scan_guid_for_time(hits, record.data(), T1, T1, 4, true));
    EXPECT_EQ(hits.begin()->second.kind, static_cast<u32>(TK_GUID));
    record[15] = 0x90;  // a FILETIME with bit 63 set is no time
    EXPECT_FALSE(parse_filetime_record16(ft, first, second, record.data()));
    EXPECT_EQ(ft, 0u);
}

TEST(TimeScan, Varints)
{
    // 1711846800 as a base-128 number, least significant group first, then other bytes.
    const std::vector<u8> buffer = {0x90, 0xeb, 0xa2, 0xb0, 0x06, 0xff, 0xff, 0xff, 0xff};
    std::ostringstream os;
    const i32 n = scan_bytes_and_varints_for_times(os, buffer, T1 + DAY, T1 - DAY, 0x40, TK_UNIX);
    EXPECT_EQ(n, 1);
    // A "Variable int LE" header comes first. The hit is printed at the varint's own offset 0x40
    // but with the value's 4-byte little-endian form, not the varint bytes.
    EXPECT_EQ(os.str(), "Variable int LE\n000040, LE, unix time , 2024-03-31 01:00:00.000000000 UTC, 90 b5 08 66 \n");
    std::ostringstream empty;
    EXPECT_EQ(scan_bytes_and_varints_for_times(empty, {}, T1 + DAY, T1 - DAY, 0, TK_UNIX), 0);
}

TEST(TimeScan, OutputBoundedByInput)
{
    // One stamp repeated across several batches: one hit per copy, never more lines than positions.
    std::vector<u8> buffer;
    // 2000 copies of 8 bytes make 16000 bytes. Each copy must give exactly one LE filetime line,
    // and the last copy sits at 1999*8 = 15992 = 0x3e78. Finding that line shows offsets stay
    // right across every batch the scanner splits the buffer into.
    for (int i = 0; i < 2000; ++i) buffer.insert(buffer.end(), stamps[0].bytes.begin(), stamps[0].bytes.end());
    std::ostringstream os;
    const i32 n = scan_buffer_for_times(os, buffer.data(), static_cast<i32>(buffer.size()), T1 + DAY, T1 - DAY, 0,
                                        0xFFFFF);
    const std::string out = os.str();
    const size_t lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
    EXPECT_LE(lines, buffer.size());
    EXPECT_LE(static_cast<size_t>(n), lines);
    size_t filetimes = 0;
    for (size_t at = out.find(", LE, filetime"); at != std::string::npos; at = out.find(", LE, filetime", at + 1))
        ++filetimes;
    EXPECT_EQ(filetimes, 2000u);
    // Offsets come out in order across batches.
    EXPECT_EQ(out.substr(0, 6), "000000");
    EXPECT_NE(out.find("\n003e78, LE, filetime"), std::string::npos);
}

TEST(TimeGuess, Kinds)
{
    nv::time t;
    u32 kind = 0;
    // The arguments are the year limits 2100 and 1990, then the value, then the kind mask. T1 is
    // taken as a FILETIME and 1711846800 as Unix seconds.
    EXPECT_TRUE(guess_time_kind(t, kind, 2100, 1990, T1, TK_FILETIME | TK_UNIX));
    EXPECT_EQ(kind, static_cast<u32>(TK_FILETIME));
    EXPECT_EQ(t.filetime, T1);
    EXPECT_TRUE(guess_time_kind(t, kind, 2100, 1990, 1711846800, TK_FILETIME | TK_UNIX));
    EXPECT_EQ(kind, static_cast<u32>(TK_UNIX));
    // Raising the lower year to 2030 rejects the 2024 value. kind is left at the last kind tried
    // and t is marked invalid. An empty mask never matches.
    EXPECT_FALSE(guess_time_kind(t, kind, 2100, 2030, 1711846800, TK_FILETIME | TK_UNIX));
    EXPECT_EQ(kind, static_cast<u32>(TK_UNIX));  // the last kind tried
    EXPECT_FALSE(t.valid);
    EXPECT_FALSE(guess_time_kind(t, kind, 2100, 1990, T1, 0));
    EXPECT_TRUE(guess_time_kind_of_double(t, kind, 2100, 1990, TK_UNIX | TK_OLE, 45382.041666666664));
    EXPECT_EQ(kind, static_cast<u32>(TK_OLE));

    u64 ft = 1;
    // No kind in either byte order puts 0xFFFFFF within the years, so the call returns false and
    // clears ft to 0.
    EXPECT_FALSE(guess_time_kind_and_order(ft, kind, 0xFFFFFF, 2100, 1990));
    EXPECT_EQ(ft, 0u);
    EXPECT_TRUE(guess_time_kind_and_order(ft, kind, T1, 2100, 1990));
    EXPECT_EQ(ft, T1);
    EXPECT_EQ(kind, static_cast<u32>(TK_FILETIME));
    // Stored the other way round: found on the second reading (read as it stands, the value is
    // a 2002 count of nanoseconds since 2001, outside these years).
    EXPECT_TRUE(guess_filetime(ft, __builtin_bswap64(T1), 2100, 2020));
    EXPECT_EQ(ft, T1);
}

TEST(TimeLists, RangesAndLists)
{
    // 40 bytes hold u64 values 150, 160, 999 and 170 at offsets 0, 8, 16 and 24, with zero at 32.
    // With step 8 and range 100..200 the hits are base 0x100 plus 0, 8 and 0x18; 999 and 0 fall
    // outside.
    std::vector<u8> buffer(40, 0);
    auto put = [&](size_t at, u64 v) { std::memcpy(buffer.data() + at, &v, 8); };
    put(0, 150);
    put(8, 160);
    put(16, 999);
    put(24, 170);
    std::vector<u64> offsets;
    EXPECT_TRUE(find_u64_in_range(offsets, buffer.data(), 40, 0x100, 100, 200, 8));
    EXPECT_EQ(offsets, (std::vector<u64>{0x100, 0x108, 0x118}));
    EXPECT_TRUE(find_u64_in_range(offsets, buffer.data(), 39, 0, 100, 200, 16));  // a hit skips the next slot
    EXPECT_EQ(offsets, (std::vector<u64>{0, 24}));
    // A step of 12 finds nothing, returns false and leaves offsets empty. A length below 8 or a
    // zero step also returns false.
    EXPECT_FALSE(find_u64_in_range(offsets, buffer.data(), 40, 0, 100, 200, 12));
    EXPECT_TRUE(offsets.empty());
    EXPECT_FALSE(find_u64_in_range(offsets, buffer.data(), 7, 0, 100, 200, 8));
    EXPECT_FALSE(find_u64_in_range(offsets, buffer.data(), 40, 0, 100, 200, 0));

    std::vector<nv::time> times;
    const std::vector<u8> ft = stamps[0].bytes;
    // The lone FILETIME is listed at offset 0. Seven bytes are too few, and a null buffer is
    // refused.
    EXPECT_TRUE(list_unix64_and_filetimes(ft.data(), 8, times, offsets));
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0].filetime, T1);
    EXPECT_EQ(offsets, std::vector<u64>{0});
    EXPECT_FALSE(list_unix64_and_filetimes(ft.data(), 7, times, offsets));
    EXPECT_FALSE(list_unix32_times(nullptr, 8, times, offsets));

    std::vector<u8> unix = {0, 0, 0, 0, 0x90, 0xb5, 0x08, 0x66};
    EXPECT_TRUE(list_unix32_times(unix.data(), 8, times, offsets));
    ASSERT_FALSE(offsets.empty());
    // The 32-bit Unix value after four zero bytes is listed at offset 4, keeping its seconds
    // count.
    EXPECT_EQ(offsets.back(), 4u);
    EXPECT_EQ(times.back().unix_seconds, 1711846800);
}

}  // namespace
