// Time records shared by the time library: Windows calendar layouts, timestamp kinds, epochs and the compiled date format.
#pragma once
#include "base/types.h"

namespace nv {

// The Windows split FILETIME: low and high 32 bits of the tick count.
struct FILETIME {
    u32 low = 0;
    u32 high = 0;
    void clear() { low = high = 0; }
};

// The Windows SYSTEMTIME layout (16 bytes).
struct SYSTEMTIME {
    u16 wYear = 0;
    u16 wMonth = 0;      // 1..12
    u16 wDayOfWeek = 0;  // 0 = Sunday
    u16 wDay = 0;
    u16 wHour = 0;
    u16 wMinute = 0;
    u16 wSecond = 0;
    u16 wMilliseconds = 0;
    void clear() { *this = SYSTEMTIME(); }
};
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME is 16 bytes");

// A SYSTEMTIME with the finer parts of the second.
struct SYSTEMTIME_EX {
    SYSTEMTIME st;
    u64 microseconds = 0;  // within the second
    u64 nanoseconds = 0;
    u64 picoseconds = 0;
    void clear() { *this = SYSTEMTIME_EX(); }
};

// Source forms of a raw timestamp, one bit each.
enum time_kind : u32 {
    TK_FILETIME = 0x1,
    TK_CHROME = 0x2,            // microseconds since 1601
    TK_FIREFOX = 0x4,           // signed microseconds since 1970
    TK_UNIX = 0x8,              // seconds since 1970
    TK_UNIX_MS = 0x10,          // milliseconds since 1970
    TK_DOS = 0x20,              // FAT date and time words
    TK_NTP = 0x40,
    TK_GUID = 0x80,             // version-1 UUID
    TK_OLE = 0x100,             // days since 1899-12-30
    TK_SYSTEMTIME_UTC = 0x200,
    TK_SYSTEMTIME_LOCAL = 0x400,
    TK_VHD = 0x800,             // seconds since 2000-01-01 17:00 UTC
    TK_QPC = 0x1000,            // counter with frequency in counts per second
    TK_QPC_US = 0x2000,         // counter with frequency in counts per microsecond
    TK_FILETIME_RECORD16 = 0x4000,
    TK_DOTNET = 0x8000,         // 100 ns since 0001-01-01
    TK_TEXT = 0x10000,
    TK_SNOWFLAKE = 0x20000,
    TK_SAFARI = 0x40000,        // seconds (or nanoseconds) since 2001-01-01
    TK_HFS = 0x80000            // seconds since 1904-01-01
};

// Display name of one kind ("" for kinds without one).
const char* time_kind_name(u32 kind);

// Epochs as FILETIME ticks (UTC) and tick units.
constexpr u64 FT_EPOCH_1970 = 116444736000000000ULL;
constexpr u64 FT_EPOCH_OLE = 94353120000000000ULL;      // 1899-12-30
constexpr u64 FT_EPOCH_NTP = 94354848000000000ULL;      // 1900-01-01
constexpr u64 FT_EPOCH_HFS = 95616288000000000ULL;      // 1904-01-01
constexpr u64 FT_EPOCH_VHD = 125912196000000000ULL;     // 2000-01-01 17:00:00
constexpr u64 FT_EPOCH_2001 = 126227808000000000ULL;
constexpr u64 FT_EPOCH_SNOWFLAKE = 130645440000000000ULL;  // 2015-01-01
constexpr u64 FT_DOTNET_DISTANCE = 504911232000000000ULL;  // 0001-01-01 to 1601-01-01
constexpr u64 FT_UUID_DISTANCE = 5748192000000000ULL;      // 1582-10-15 to 1601-01-01
constexpr u64 SECONDS_1970_TO_2001 = 978307200ULL;

constexpr u64 TICKS_PER_MS = 10000ULL;
constexpr u64 TICKS_PER_SECOND = 10000000ULL;
constexpr u64 TICKS_PER_MINUTE = 600000000ULL;
constexpr u64 TICKS_PER_HOUR = 36000000000ULL;
constexpr u64 TICKS_PER_DAY = 864000000000ULL;
constexpr u64 TICKS_PER_WEEK = 6048000000000ULL;
constexpr u64 TICKS_PER_MONTH30 = 25920000000000ULL;

// Bits of datetime_format_spec::flags.
constexpr u32 DTF_SEPARATOR_MASK = 0xFF;
constexpr u32 DTF_MONTH_NAME = 0x100;
constexpr u32 DTF_MONTH_DIGITS = 0x200;
constexpr u32 DTF_YEAR4 = 0x400;
constexpr u32 DTF_YEAR2 = 0x800;
constexpr u32 DTF_COMMA = 0x1000;
constexpr u32 DTF_ORDER_DMY = 0x2000;
constexpr u32 DTF_ORDER_MDY = 0x4000;
constexpr u32 DTF_ORDER_YMD = 0x8000;
constexpr u32 DTF_PAIR = 0x10000;
constexpr u32 DTF_FRACTION_SHIFT = 17;
constexpr u32 DTF_FRACTION_MASK = 0x1E0000;  // number of fraction digits of the seconds

// The compiled -dateformat / -timeformat pair; flags 0 means not compiled.
struct datetime_format_spec {
    u32 flags = 0;
    u16 year_min = 1900;
    u16 year_max = 2600;
    u32 reserved = 0;
    void clear() { *this = datetime_format_spec(); }
    u32 fraction_digits() const { return (flags & DTF_FRACTION_MASK) >> DTF_FRACTION_SHIFT; }
};

}  // namespace nv
