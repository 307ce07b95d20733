// Fuzzes the time readers and writers with raw timestamps and date texts taken from hostile files.
#include "base/le_reader.h"
#include "nv/nv_time.h"
#include "nv/nv_time_convert.h"

#include <cstring>
#include <sstream>

using namespace nv;

namespace {

// The table holds twenty single bits, 0x1 through 0x80000, and then the two-bit mask 0x3. The loop
// in the entry point builds and renders every kind of time once per entry.
const u32 k_kinds[] = {0x1,   0x2,   0x4,    0x8,    0x10,    0x20,    0x40,    0x80,    0x100,  0x200, 0x400,
                       0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000, 0x3};

// Every text form the library prints, so that any field an odd instant leaves behind is rendered.
void render(const nv::time& t, datetime_format_spec& spec)
{
    std::string date, clock;
    get_date_time_text(date, clock, t, true, true, false, true);
    get_date_time_text_ms(date, clock, t, false);
    format_date_time(date, clock, t, "mmm dd, yyyy", "hh:mm:ss.xxxxxxx");
    format_date_time_spec(date, clock, t, spec);
    std::ostringstream os;
    output_time(os, t);
    output_time_yy_ms(os, t);
    output_date_mdy_time_ms(os, t, false);
    // This writer takes the raw filetime field instead of the time object, so that field is
    // rendered on its own as well.
    output_name_stamp(os, t.filetime, true, true, true);
    write_date_time_spec(os, t, spec);
    // The results are thrown away; the calls exist only so that every millisecond and microsecond
    // read runs on odd instants.
    t.get_milliseconds(true);
    t.get_microseconds(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs are cut to 4096 bytes, which bounds both the byte vector and the text.
    const size_t n = size > 4096 ? 4096 : size;
    const std::vector<u8> bytes(data, data + n);
    const std::string text(reinterpret_cast<const char*>(data), n);
    bin::le_reader r(bytes);
    // The reads at offsets 0, 8 and 16 fall back to 0 when the bytes are not there. For example, a
    // 10-byte input gives `a` from bytes 0 to 7 and `b` = `c` = 0.
    const u64 a = r.u64_or(0), b = r.u64_or(8);
    const u32 c = r.u32_or(16);

    datetime_format_spec spec;
    compile_datetime_format(spec, "dd/mm/yy", "hh:mm:ss.xxxxxx", false);

    for (u32 kind : k_kinds) {
        // The offset `c % 64` stays in 0..63, and it can lie past the end of a short input.
        nv::time from_u(a, kind), from_i(static_cast<i64>(b), kind), from_bytes(bytes, c % 64, kind);
        double d;
        // The 8 bytes of `a` are taken as a double, so NaN, the infinities and subnormals all
        // reach the double constructor.
        std::memcpy(&d, &a, sizeof d);
        nv::time from_d(kind, d);
        nv::time from_text(text, kind);
        nv::time qpc(a, b, c, static_cast<u64>(c) >> 3, kind);
        render(from_u, spec);
        render(from_bytes, spec);
        render(from_d, spec);
        // Casting to i32 makes large values negative; for example, `c` = 0xFFFFFFFF adds -1 month.
        // `from_i` is then rendered with whatever the chain leaves in it.
        from_i.add_months(static_cast<i32>(c)).add_seconds(static_cast<i32>(b)).subtract_time(from_u);
        render(from_i, spec);
    }
    // The low 16 bits of `a` and the next 16 bits are passed as two separate DOS words.
    nv::time dos(static_cast<u16>(a), static_cast<u16>(a >> 16), true);
    // Dividing by 7 gives a non-whole fraction for most `b`; for example, `b` = 10 gives about
    // 1.4286.
    nv::time fraction(a, static_cast<double>(static_cast<i64>(b)) / 7.0);
    render(dos, spec);
    render(fraction, spec);

    // Texts: the same bytes as dates, times, ISO 8601, RFC 1123, hexadecimal and the constructors.
    const std::string first = text.substr(0, text.find('\0'));
    // Only the text before the first NUL is used. It is split at the middle: 9 characters give a
    // 4-character date part and a 5-character clock part.
    const size_t cut = first.size() / 2;
    const std::string date = first.substr(0, cut), clock = first.substr(cut);
    u32 day, month, year, hour, minute, sec;
    double seconds;
    i32 ms, iday, imonth;
    std::string order = "DMonY";
    parse_date_fields(first.c_str(), order, '-', &day, &month, &year);
    parse_time_fields(first.c_str(), &hour, &minute, &seconds);
    parse_time_seconds(first.c_str(), &hour, &minute, &sec);
    parse_time_ms(first.c_str(), &ms);
    parse_date_mdy(first.c_str(), &iday, &imonth, &year);
    SYSTEMTIME st;
    parse_date_time(date.c_str(), clock.c_str(), "YMD", '/', &st);
    parse_date_time_mdy(date.c_str(), clock.c_str(), &st);
    struct tm t;
    parse_date_time_tm(date.c_str(), clock.c_str(), &t);
    parse_iso8601_filetime(first);
    parse_iso8601_systemtime(first.c_str(), "YMD", '-', &st);
    parse_rfc1123_filetime(first);
    hex_text_to_u64(first);
    std::string hex = first;
    parse_hex_float(hex, &seconds);
    nv::time local_text(first.c_str(), false);
    std::string order_blank = "DMonY";
    nv::time named(first.c_str(), order_blank, ' ');
    std::string order_slash = "MDY";
    nv::time slashed(first.c_str(), order_slash, '/');
    render(local_text, spec);
    render(named, spec);
    render(slashed, spec);

    // Patterns from the input: compiling and formatting with them must stay in bounds.
    datetime_format_spec user;
    // Rendering with patterns taken from the input happens only when they compile;
    // format_date_time below gets the same patterns without that check.
    if (compile_datetime_format(user, date, clock, true)) render(named, user);
    std::string d2, t2;
    format_date_time(d2, t2, named, date, clock);
    format_date_time_combined(d2, t2, named, first, true, false, false, true);

    // The free conversions on raw values.
    SYSTEMTIME_EX ex;
    filetime_to_systemtime_ex(&ex, a);
    u16 words[2];
    filetime_to_dos(a, words);
    // The offset is the low byte of `c` taken as signed and divided by 4, so it ranges from -32.0
    // to 31.75 in steps of 0.25.
    unix_to_tm(static_cast<i64>(a), &t, static_cast<float>(static_cast<i8>(c)) / 4.0f);
    unix_to_tm_closed(&t, static_cast<i64>(b));
    u64 secs;
    tm_to_unix_seconds(&t, &secs);
    tm_to_filetime(&t, c);
    u64 ft;
    u16 seq;
    std::vector<u8> node;
    // The offset `c % 32` stays in 0..31.
    uuid_v1_fields_at(&ft, &seq, node, bytes, c % 32);
    std::string iso, mail;
    // Unlike the call above, this offset is not divided, so it ranges from -128 to 127.
    unix_to_iso8601_text(static_cast<i64>(a), iso, static_cast<float>(static_cast<i8>(c)));
    // OR-ing with 1 makes the value odd, so it is never 0.
    unix_to_rfc822_text(mail, static_cast<i64>(b) | 1, static_cast<i32>(c));
    u64 ntp = a;
    // `ntp` starts as the raw `a` and is then overwritten by filetime_to_ntp below.
    ntp_to_systemtime(&ntp, &ex);
    filetime_to_ntp(static_cast<i64>(b), &ntp);
    return 0;
}
