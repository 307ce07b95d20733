// Timestamp scanner: value tests per kind, buffer sweeps in both byte orders, varints, kind guessing and time lists.
#include "nv/nv_time_scan.h"

#include "base/le_reader.h"
#include "nv/nv_bytes.h"
#include "nv/nv_number.h"
#include "nv/nv_time_checked.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <sstream>

namespace nv {

namespace {

// Window starts handled per batch: the hits of one batch are written and dropped before the next,
// so a long buffer full of plausible values never holds more than a batch's hits.
const u64 BATCH = 4096;

// Both ends count. upper comes before lower in the arguments.
bool in_window(i64 ticks, i64 upper, i64 lower) { return lower <= ticks && ticks <= upper; }

// Files a hit under its offset, keeping the raw bytes, the decoded FILETIME, the kind, the byte
// order and the width.
void add_hit(time_hits& hits, const u8* raw, u64 filetime, u64 offset, u32 kind, bool little_endian, u32 size)
{
    hits.emplace(offset, time_stats(raw, filetime, offset, kind, little_endian, size));
}

// A hit when the ticks lie in the window and make a valid time. The window is tested first: it is
// cheap, and a time value is built only for the few candidates inside it.
bool try_ticks(time_hits& hits, i64 ticks, i64 upper, i64 lower, const u8* raw, u64 offset, u32 kind, bool little,
               u32 size)
{
    if (!in_window(ticks, upper, lower)) return false;
    // The ticks are read as a FILETIME, so every kind, once converted, faces the same validity
    // test.
    const time t(ticks, static_cast<u32>(TK_FILETIME));
    if (!t.valid) return false;
    add_hit(hits, raw, t.filetime, offset, kind, little, size);
    return true;
}

// Most significant byte first, the order of a big-endian value.
u32 read_be32(const u8* p) { return static_cast<u32>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

u64 read_be64(const u8* p) { return static_cast<u64>(read_be32(p)) << 32 | read_be32(p + 4); }

// memcpy copies the eight bytes in host order without an unaligned load.
u64 read_le64(const u8* p)
{
    u64 v;
    std::memcpy(&v, p, 8);
    return v;
}

// A null stream prints nothing; callers still count the hits.
void write_hits(std::ostream* os, const time_hits& hits)
{
    if (!os) return;
    for (const auto& e : hits) print_time_hit(e.second, *os);
}

}  // namespace

// Keeps a copy of size bytes from raw_value, reversed when little is false. Callers that pass a
// value's in-memory image therefore get back, on a little-endian host, the bytes in the order a
// big-endian read found them. A null pointer or a zero size keeps no bytes, and an allocation
// failure resets the whole record through clear.
time_stats::time_stats(const u8* raw_value, u64 filetime_value, u64 offset_value, u32 kind_value, bool little,
                       u32 size_value)
    : filetime(filetime_value), offset(offset_value), kind(kind_value), little_endian(little), size(size_value)
{
    if (!raw_value || size_value == 0) return;
    try {
        raw.assign(raw_value, raw_value + size_value);
        if (!little) std::reverse(raw.begin(), raw.end());
    } catch (const std::bad_alloc&) {
        clear();
    }
}

void time_stats::clear()
{
    raw.clear();
    filetime = offset = 0;
    kind = 0;
    little_endian = true;
    size = 0;
}

// Tests one value against every kind in kinds and files a hit for each kind whose time lies in
// [lower, upper]. Values above 32 bits have width 8 and also try the 64-bit kinds. Every value
// tries TK_UNIX and TK_UNIX_MS. Values of 32 bits or less have width 4 and also try TK_DOS, TK_HFS
// and TK_SAFARI. Returns true when any kind hit.
bool scan_value_for_times(time_hits& hits, u64 value, i64 upper, i64 lower, u64 offset, bool little_endian,
                          bool clear_first, u32 kinds)
{
    if (clear_first) hits.clear();
    u8 raw[8];
    // raw is the value's in-memory image; time_stats keeps its first size bytes.
    std::memcpy(raw, &value, sizeof raw);
    const bool wide = value > 0xFFFFFFFFULL;
    const u32 size = wide ? 8 : 4;
    bool hit = false;
    auto test_kind = [&](u32 kind) {
        if (!(kinds & kind)) return;
        i64 ticks;
        // TK_NTP goes through its own conversion instead of kind_value_to_ticks.
        if (kind == TK_NTP) {
            u64 ft;
            ntp_to_filetime(value, &ft);
            ticks = static_cast<i64>(ft);
        } else if (!kind_value_to_ticks(value, false, kind, &ticks)) {
            return;
        }
        hit |= try_ticks(hits, ticks, upper, lower, raw, offset, kind, little_endian, size);
    };
    if (wide) {
        for (u32 kind : {TK_FILETIME, TK_CHROME, TK_FIREFOX, TK_NTP, TK_DOTNET, TK_SAFARI, TK_SNOWFLAKE})
            test_kind(kind);
    }
    test_kind(TK_UNIX);
    test_kind(TK_UNIX_MS);
    if (!wide) {
        struct tm fields;
        // The high 16 bits are the DOS date and the low 16 bits the time.
        if ((kinds & TK_DOS) && dos_fields_to_tm(static_cast<u16>(value >> 16), static_cast<u16>(value), &fields)) {
            // FAT fields as they stand, without zone conversion; the hit line marks them local.
            const u64 ticks = tm_to_filetime(&fields, 0);
            hit |= ticks != 0 && try_ticks(hits, static_cast<i64>(ticks), upper, lower, raw, offset, TK_DOS,
                                           little_endian, size);
        }
        test_kind(TK_HFS);
        test_kind(TK_SAFARI);
    }
    return hit;
}

// Takes bytes 8 to 15 as a little-endian FILETIME. Only when that time is valid does it read bytes
// 0 to 3 into first and bytes 4 to 7 into second. Every output is zeroed first, so a false result
// leaves zeros.
bool parse_filetime_record16(u64& filetime, u32& first, u32& second, const u8 record[16])
{
    filetime = 0;
    first = second = 0;
    if (!record) return false;
    const bin::le_reader r(record, 16);
    const u64 ft = r.u64_or(8);
    if (!time(ft, static_cast<u32>(TK_FILETIME)).valid) return false;
    filetime = ft;
    first = r.u32_or(0);
    second = r.u32_or(4);
    return true;
}

// A version-1 UUID gives its time through uuid_v1_fields; any other 16 bytes are tried as the
// record parse_filetime_record16 reads. Either way the hit is filed as TK_GUID, little-endian and
// 16 bytes wide.
bool scan_guid_for_time(time_hits& hits, const u8 bytes[16], i64 upper, i64 lower, u64 offset, bool clear_first)
{
    if (clear_first) hits.clear();
    if (!bytes) return false;
    u64 ft = 0;
    u16 sequence;
    std::vector<u8> node;
    if (!uuid_v1_fields(&ft, &sequence, node, bytes)) {
        // The record's own test builds a time: the cheap window test comes first.
        ft = bin::le_reader(bytes, 16).u64_or(8);
        u32 first, second;
        if (!in_window(static_cast<i64>(ft), upper, lower) || !parse_filetime_record16(ft, first, second, bytes))
            return false;
    }
    return try_ticks(hits, static_cast<i64>(ft), upper, lower, bytes, offset, TK_GUID, true, 16);
}

// Reads eight little-endian bytes as a signed id and shifts off its low 22 bits. The rest is
// combined with 10000 and FT_EPOCH_SNOWFLAKE through checked arithmetic, which fails on overflow
// instead of wrapping.
bool scan_snowflake_for_time(time_hits& hits, const u8 bytes[8], i64 upper, i64 lower, u64 offset, bool clear_first)
{
    if (clear_first) hits.clear();
    if (!bytes) return false;
    i64 ticks;
    const i64 id = static_cast<i64>(read_le64(bytes));
    if (!checked::mul_add(static_cast<i64>(FT_EPOCH_SNOWFLAKE), checked::shift_right(id, 22), 10000, ticks))
        return false;
    return try_ticks(hits, ticks, upper, lower, bytes, offset, TK_SNOWFLAKE, true, 8);
}

// The double's eight bytes serve as raw. A value that double_kind_to_ticks cannot convert gives no
// hit.
bool scan_ole_for_time(time_hits& hits, i64 upper, i64 lower, u64 offset, bool clear_first, double value)
{
    if (clear_first) hits.clear();
    u8 raw[8];
    std::memcpy(raw, &value, sizeof raw);
    i64 ticks;
    return double_kind_to_ticks(TK_OLE, value, &ticks) && try_ticks(hits, ticks, upper, lower, raw, offset, TK_OLE, true, 8);
}

// Tries the 16 bytes as a SYSTEMTIME, then tries all 16 reversed as one block. Both are filed as
// TK_SYSTEMTIME_UTC, little-endian, at the same offset, whichever of the two SYSTEMTIME bits
// selected the scan.
bool scan_systemtime_for_time(time_hits& hits, const u8 bytes[16], i64 upper, i64 lower, u64 offset,
                              bool clear_first)
{
    if (clear_first) hits.clear();
    if (!bytes) return false;
    u8 reversed[16];
    std::reverse_copy(bytes, bytes + 16, reversed);
    bool hit = false;
    for (const u8* fields : {bytes, static_cast<const u8*>(reversed)}) {
        // A UTC SYSTEMTIME as the time value reads it: its FILETIME, then the same validity.
        const bin::le_reader r(fields, 16);
        SYSTEMTIME st;
        r.object_at(0, st);
        u64 ticks = 0;
        if (systemtime_to_filetime(&ticks, &st))
            hit |= try_ticks(hits, static_cast<i64>(ticks), upper, lower, fields, offset, TK_SYSTEMTIME_UTC, true, 16);
    }
    return hit;
}

// Sweeps window starts from first up to limit, clipped to length, in steps of BATCH. Each start is
// tested as 4- and 8-byte values in both byte orders and as 16-byte records, as kinds asks, and
// each batch's hits are printed before the next batch. The count gains one for each call that hit,
// not one per kind, so a window matching two kinds adds 1. upper and lower are FILETIME bounds
// reinterpreted as signed.
u64 scan_buffer_range_for_times(std::ostream* os, const u8* buffer, u64 length, u64 first, u64 limit, u64 upper,
                                u64 lower, u64 base_offset, u32 kinds)
{
    if (!buffer || length == 0) return 0;
    limit = std::min(limit, length);
    const i64 up = static_cast<i64>(upper), low = static_cast<i64>(lower);
    const bool test32 = kinds & (TK_DOS | TK_UNIX | TK_HFS | TK_SAFARI);
    const bool test64 = kinds & (TK_FILETIME | TK_CHROME | TK_FIREFOX | TK_OLE | TK_NTP | TK_SAFARI | TK_HFS | TK_DOTNET);
    const u32 mask32 = kinds & 0xC0028u, mask64 = kinds & 0xC8047u;
    u64 count = 0;
    time_hits hits;
    for (u64 start = first; start < limit; start += BATCH) {
        const u64 end = std::min(limit, start + BATCH);
        // The windows of a width that start in [start, end) and fit the buffer.
        auto last_start = [&](u64 width) { return length < width ? 0 : std::min(end, length - width + 1); };
        const u64 end4 = last_start(4), end8 = last_start(8), end16 = last_start(16);
        if (test32) {
            for (u64 i = start; i < end4; ++i)
                count += scan_value_for_times(hits, bin::le_reader(buffer + i, 4).u32_or(0), up, low, base_offset + i,
                                              true, false, mask32);
            for (u64 i = start; i < end4; ++i)
                count += scan_value_for_times(hits, read_be32(buffer + i), up, low, base_offset + i, false, false,
                                              mask32);
        }
        if (test64) {
            // An 8-byte window whose upper half is zero holds a 4-byte value the 4-byte windows
            // already test at its own offset: testing it here would repeat the hit, or, read
            // most significant byte first, report it 4 bytes before where it stands.
            for (u64 i = start; i < end8; ++i) {
                const u64 v = read_le64(buffer + i);
                if (v > 0xFFFFFFFFULL)
                    count += scan_value_for_times(hits, v, up, low, base_offset + i, true, false, mask64);
                // OLE doubles are read only little-endian, and on every 8-byte window, the narrow
                // ones included.
                if (kinds & TK_OLE) {
                    double d;
                    std::memcpy(&d, buffer + i, sizeof d);
                    count += scan_ole_for_time(hits, up, low, base_offset + i, false, d);
                }
            }
            for (u64 i = start; i < end8; ++i) {
                const u64 v = read_be64(buffer + i);
                if (v > 0xFFFFFFFFULL)
                    count += scan_value_for_times(hits, v, up, low, base_offset + i, false, false, mask64);
            }
        }
        if (kinds & TK_GUID)
            for (u64 i = start; i < end16; ++i)
                count += scan_guid_for_time(hits, buffer + i, up, low, base_offset + i, false);
        if (kinds & (TK_SYSTEMTIME_UTC | TK_SYSTEMTIME_LOCAL))
            for (u64 i = start; i < end16; ++i)
                count += scan_systemtime_for_time(hits, buffer + i, up, low, base_offset + i, false);
        if (kinds & TK_SNOWFLAKE)
            for (u64 i = start; i < end8; ++i)
                count += scan_snowflake_for_time(hits, buffer + i, up, low, base_offset + i, false);
        write_hits(os, hits);
        hits.clear();
    }
    return count;
}

i32 scan_buffer_for_times(std::ostream& os, const u8* buffer, i32 length, u64 upper, u64 lower, u64 base_offset,
                          u32 kinds)
{
    // A non-positive length scans nothing; the count is clamped to the largest i32.
    if (length <= 0) return 0;
    const u64 n = static_cast<u64>(length);
    return static_cast<i32>(
        std::min<u64>(0x7FFFFFFF, scan_buffer_range_for_times(&os, buffer, n, 0, n, upper, lower, base_offset, kinds)));
}

// Scans the whole buffer, then decodes one varint from its start in each of the two forms, reading
// at most 16 bytes. Each decoded value is laid into eight bytes and scanned as a buffer of its own
// with the same base_offset. Its lines are printed under the form's label only when it hits.
i32 scan_buffer_and_varints_for_times(std::ostream& os, const u8* buffer, u32 length, u64 upper, u64 lower,
                                      u64 base_offset, u32 kinds)
{
    if (!buffer || length == 0) return 0;
    u64 count = scan_buffer_range_for_times(&os, buffer, length, 0, length, upper, lower, base_offset, kinds);
    // A varint has at most nine bytes; the decoders never read past the length given.
    const i32 n = static_cast<i32>(std::min<u32>(length, 16));
    struct {
        bool (*decode)(u64*, const u8*, i32);
        const char* label;
    } forms[] = {{decode_varint_be, "Variable int BE"}, {decode_varint_le, "Variable int LE"}};
    for (const auto& form : forms) {
        u64 v;
        if (!form.decode(&v, buffer, n)) continue;
        u8 bytes[8];
        std::memcpy(bytes, &v, sizeof bytes);
        std::ostringstream text;
        const u64 found = scan_buffer_range_for_times(&text, bytes, 8, 0, 8, upper, lower, base_offset, kinds);
        if (found == 0) continue;
        os << form.label << "\n" << text.str();
        count += found;
    }
    return static_cast<i32>(std::min<u64>(0x7FFFFFFF, count));
}

// The vector form of scan_buffer_for_times, with the count clamped to i32.
i32 scan_bytes_for_times(std::ostream& os, const std::vector<u8>& bytes, u64 upper, u64 lower, u64 base_offset,
                         u32 kinds)
{
    if (bytes.empty()) return 0;
    const u64 n = bytes.size();
    return static_cast<i32>(std::min<u64>(
        0x7FFFFFFF, scan_buffer_range_for_times(&os, bytes.data(), n, 0, n, upper, lower, base_offset, kinds)));
}

i32 scan_bytes_and_varints_for_times(std::ostream& os, const std::vector<u8>& bytes, u64 upper, u64 lower,
                                     u64 base_offset, u32 kinds)
{
    if (bytes.empty()) return 0;
    // A vector longer than a u32 can count is scanned only in its first 0xFFFFFFFF bytes.
    const u32 n = static_cast<u32>(std::min<u64>(bytes.size(), 0xFFFFFFFFULL));
    return scan_buffer_and_varints_for_times(os, bytes.data(), n, upper, lower, base_offset, kinds);
}

// Builds one line per hit: the offset in hex with at least six digits, so 0x1a prints as 00001a;
// LE or BE; the kind name padded to ten characters; and the date and time with LOC for TK_DOS and
// UTC for every other kind. The raw bytes follow in hex, separated by blanks; a hit whose bytes
// fail to render is printed without them.
void print_time_hit(const time_stats& hit, std::ostream& os)
{
    char offset_text[24];
    std::snprintf(offset_text, sizeof offset_text, "%06llx", static_cast<unsigned long long>(hit.offset));
    std::string line = offset_text;
    line += hit.little_endian ? ", LE, " : ", BE, ";
    std::string name = time_kind_name(hit.kind);
    if (!name.empty() && name.size() < 10) name.append(10 - name.size(), ' ');
    line += name + ", ";
    std::string date, clock;
    format_date_time_or_default(date, clock, time(hit.filetime, static_cast<u32>(TK_FILETIME)), "yyyy-mm-dd",
                                "hh:mm:ss.xxxxxxxxx");
    line += date + " " + clock + (hit.kind == TK_DOS ? " LOC" : " UTC") + ", ";
    std::string bytes;
    if (vector_to_hex_join(bytes, hit.raw, " ", false)) line += bytes + " ";
    line += '\n';
    os << line;
}

namespace {

// The first kind of the mask, lowest bit first, whose time (built by make) is valid with its UTC
// year in [min_year, max_year], the years compared as 16-bit numbers.
template <typename Make>
bool first_kind_in_years(time& out, u32& kind, u32 max_year, u32 min_year, u32 kinds, Make make)
{
    out.clear();
    // Stops after the 32nd bit. kind is set to each bit tried, so after a false result with a
    // nonzero mask it holds the highest bit of kinds.
    for (u32 bit = 0; bit < 32 && kinds; ++bit) {
        const u32 k = 1u << bit;
        if (!(kinds & k)) continue;
        kind = k;
        const time t = make(k);
        const u16 year = t.utc.wYear;
        if (t.valid && static_cast<u16>(min_year) <= year && year <= static_cast<u16>(max_year)) {
            out = t;
            return true;
        }
    }
    return false;
}

}  // namespace

bool guess_time_kind(time& out, u32& kind, u32 max_year, u32 min_year, u64 value, u32 kinds)
{
    // Each kind builds its time from the integer with time(value, k).
    return first_kind_in_years(out, kind, max_year, min_year, kinds, [value](u32 k) { return time(value, k); });
}

bool guess_time_kind_of_double(time& out, u32& kind, u32 max_year, u32 min_year, u32 kinds, double value)
{
    // The double overload, time(k, value), takes the kind first.
    return first_kind_in_years(out, kind, max_year, min_year, kinds, [value](u32 k) { return time(k, value); });
}

// Looks for a kind whose time for value falls between the start of min_year and the start of
// max_year, both bounds parsed from "01/01/year" text. value is tried as stored, then byte-swapped
// and marked big-endian. The outputs come from the first entry of hits.
bool guess_time_kind_and_order(u64& filetime, u32& kind, u64 value, u32 max_year, u32 min_year)
{
    filetime = 0;
    kind = 0;
    if (value < 0x1000000) return false;
    const std::string upper_text = "01/01/" + std::to_string(max_year);
    const std::string lower_text = "01/01/" + std::to_string(min_year);
    const i64 upper = static_cast<i64>(time(upper_text.c_str(), false).filetime);
    const i64 lower = static_cast<i64>(time(lower_text.c_str(), false).filetime);
    const u32 kinds = 0xC004F;
    time_hits hits;
    const bool first = scan_value_for_times(hits, value, upper, lower, 0, true, true, kinds);
    if (first) {
        filetime = hits.begin()->second.filetime;
        kind = hits.begin()->second.kind;
        if (filetime != 0) return true;
    }
    if (scan_value_for_times(hits, __builtin_bswap64(value), upper, lower, 0, false, true, kinds)) {
        filetime = hits.begin()->second.filetime;
        kind = hits.begin()->second.kind;
        return true;
    }
    return first;
}

// Keeps only the FILETIME and drops the kind.
bool guess_filetime(u64& filetime, u64 value, u32 max_year, u32 min_year)
{
    u32 kind;
    return guess_time_kind_and_order(filetime, kind, value, max_year, min_year);
}

// Tests aligned 8-byte little-endian slots from the buffer start against [lower, upper] and pushes
// the offset of each match. step is in bytes and must be a multiple of 8. After a match the next
// step/8 - 1 slots are skipped, so with step 16 a match at slot 2 makes slot 4 the next one
// tested. Bytes past the last whole slot are not read. Returns true when anything was found.
bool find_u64_in_range(std::vector<u64>& out, const u8* buffer, i32 length, u64 base_offset, u64 lower, u64 upper,
                       i32 step)
{
    out.clear();
    if (!buffer || length < 8 || step <= 0 || step % 8 != 0) return false;
    const u64 slots = static_cast<u64>(length) / 8;
    const u64 skip = static_cast<u64>(step) / 8;
    for (u64 s = 0; s < slots;) {
        const u64 v = read_le64(buffer + s * 8);
        if (lower <= v && v <= upper) {
            out.push_back(base_offset + s * 8);
            s += skip;
        } else {
            ++s;
        }
    }
    return !out.empty();
}

// Reads a 4-byte little-endian value at every byte offset through the one-argument time
// constructor and keeps the valid ones, with offsets relative to buffer. The result is false only
// for a null buffer or fewer than 8 bytes, so a scan that finds nothing still returns true.
bool list_unix32_times(const u8* buffer, u64 length, std::vector<time>& times, std::vector<u64>& offsets)
{
    times.clear();
    offsets.clear();
    if (!buffer || length < 8) return false;
    for (u64 i = 0; i + 4 <= length; ++i) {
        const time t(bin::le_reader(buffer + i, 4).u32_or(0));
        if (!t.valid) continue;
        times.push_back(t);
        offsets.push_back(i);
    }
    return true;
}

// Reads an 8-byte little-endian value at every byte offset as both TK_UNIX and TK_FILETIME, so an
// offset appears once for each kind that gives a valid time, up to twice. As with
// list_unix32_times, only a null or short buffer gives false.
bool list_unix64_and_filetimes(const u8* buffer, u64 length, std::vector<time>& times, std::vector<u64>& offsets)
{
    times.clear();
    offsets.clear();
    if (!buffer || length < 8) return false;
    for (u64 i = 0; i + 8 <= length; ++i) {
        const i64 v = static_cast<i64>(read_le64(buffer + i));
        for (u32 kind : {TK_UNIX, TK_FILETIME}) {
            const time t(v, kind);
            if (!t.valid) continue;
            times.push_back(t);
            offsets.push_back(i);
        }
    }
    return true;
}

}  // namespace nv
