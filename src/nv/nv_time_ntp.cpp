// NTP timestamps: conversions, signed arithmetic, fraction-byte helpers, printers and the run timer.
#include "nv/nv_time.h"

#include "nv/nv_base64.h"
#include "nv/nv_time_checked.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <sys/time.h>

namespace nv {

namespace {

// Multiplying a host-order fraction word by this gives seconds: 0x80000000 × 2^-32 = 0.5.
const double TWO_POW_M32 = 1.0 / 4294967296.0;

// Reverses the four bytes, so 0x11223344 becomes 0x44332211.
u32 bswap32(u32 v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
// Wire order is big-endian; the host is little-endian (see le_reader.h).
u32 to_wire(u32 v) { return bswap32(v); }
// The same swap serves both directions because reversing the bytes twice restores the value.
u32 to_host(u32 v) { return bswap32(v); }

// The two words of an NTP value held in memory in wire order.
void words_of(u64 ntp, u32 w[2]) { std::memcpy(w, &ntp, 8); }
// Reverses words_of: the u64 holds the two words' wire bytes in memory order, not a numeric
// seconds.fraction value.
u64 u64_of(const u32 w[2])
{
    u64 v;
    std::memcpy(&v, w, 8);
    return v;
}

// Seconds.fraction as one 64-bit fixed-point number.
u64 magnitude(const u32 wire[2]) { return static_cast<u64>(to_host(wire[0])) << 32 | to_host(wire[1]); }
// The high half goes to the seconds word and the low half to the fraction word, each in wire
// order; 0x0000000180000000 stores 1 second and fraction 0x80000000, i.e. 1.5 s.
void set_magnitude(u32 wire[2], u64 v)
{
    wire[0] = to_wire(static_cast<u32>(v >> 32));
    wire[1] = to_wire(static_cast<u32>(v));
}

// The magnitude is stored in wire order like every other ntp_signed value here, with the sign kept
// in a separate flag.
ntp_signed make_signed(u64 mag, u8 negative)
{
    ntp_signed r;
    set_magnitude(r.value, mag);
    r.negative = negative;
    return r;
}

// Byte counts outside 1..4 take the fallback, so n = 0 with fallback 4 means the whole fraction
// word.
u32 clamp_count(u32 n, u32 fallback) { return n >= 1 && n <= 4 ? n : fallback; }

// Bytes 4..7 are read as stored, with no swap, so the result is in wire order.
u32 fraction_word(const u8 ntp[8])
{
    u32 w;
    std::memcpy(&w, ntp + 4, 4);
    return w;
}
void set_fraction_word(u8 ntp[8], u32 w) { std::memcpy(ntp + 4, &w, 4); }

}  // namespace

// ---- conversions -------------------------------------------------------------------------

bool filetime_to_ntp(i64 filetime, u64* out)
{
    // A null out fails without writing; otherwise out is zeroed first so every later failure
    // leaves 0.
    if (!out) return false;
    *out = 0;
    if (filetime < 0) return false;
    // d counts ticks since the NTP epoch expressed as a FILETIME.
    u64 d = static_cast<u64>(filetime) - FT_EPOCH_NTP;
    u32 w[2];
    // The seconds word is the whole-second count of d, truncated to 32 bits.
    w[0] = to_wire(static_cast<u32>(d / TICKS_PER_SECOND));
    // This is the remainder scaled to 2^-32 units; shifting by 28 and multiplying by 16 leaves the
    // low four bits zero. With ten million ticks per second, a remainder of 5,000,000 gives 2^27 ×
    // 16 = 0x80000000, i.e. half a second.
    w[1] = to_wire(static_cast<u32>((d % TICKS_PER_SECOND << 28) / TICKS_PER_SECOND * 16));
    *out = u64_of(w);
    return true;
}

// A null parts pointer zeroes out when out is present and then reports failure.
bool filetime_parts_to_ntp(const FILETIME* parts, u64* out)
{
    if (!parts) {
        if (out) *out = 0;
        return false;
    }
    return filetime_to_ntp(static_cast<i64>(filetime_from_parts(*parts)), out);
}

// A failed conversion and a true zero both come back as 0.
u64 filetime_to_ntp_or_zero(i64 filetime)
{
    u64 v = 0;
    return filetime_to_ntp(filetime, &v) ? v : 0;
}

u64 filetime_to_ntp_or_zero(i64 filetime, u64* out)
{
    u64 v = filetime_to_ntp_or_zero(filetime);
    if (out) *out = v;
    return v;
}

// out is cleared before the SYSTEMTIME step so that a failure there also leaves 0.
bool systemtime_to_ntp_ok(const SYSTEMTIME* st, u64* out)
{
    u64 ft = 0;
    if (out) *out = 0;
    if (!systemtime_to_filetime(&ft, st)) return false;
    return filetime_to_ntp(static_cast<i64>(ft), out);
}

u64 systemtime_to_ntp(const SYSTEMTIME* st)
{
    u64 v = 0;
    return systemtime_to_ntp_ok(st, &v) ? v : 0;
}

u64 systemtime_to_ntp(const SYSTEMTIME* st, u64* out)
{
    u64 v = systemtime_to_ntp(st);
    if (out) *out = v;
    return v;
}

// time() has whole-second resolution, so the fraction word is always zero.
u64 ntp_now_from_time()
{
    u64 ft;
    if (!unix_to_filetime(static_cast<i64>(::time(nullptr)), &ft)) return 0;
    return filetime_to_ntp_or_zero(static_cast<i64>(ft));
}

// The input is in wire order, as filetime_to_ntp builds it. The seconds become whole ticks and the
// fraction becomes ticks as a double: 0x80000000 × 1e7 × 2^-32 = 5,000,000. filetime truncates
// that fractional part, and there is no range check, so the result is always true.
bool ntp_to_filetime_ex(u64 ntp, u64* filetime, u64* whole, double* fraction_ticks)
{
    u32 w[2];
    words_of(ntp, w);
    u64 wh = FT_EPOCH_NTP + static_cast<u64>(to_host(w[0])) * TICKS_PER_SECOND;
    double frac = static_cast<double>(to_host(w[1])) * 1e7 * TWO_POW_M32;
    if (whole) *whole = wh;
    if (fraction_ticks) *fraction_ticks = frac;
    if (filetime) *filetime = wh + static_cast<u64>(frac);  // frac < 10^7
    return true;
}

bool ntp_to_filetime(u64 ntp, u64* filetime) { return ntp_to_filetime_ex(ntp, filetime, nullptr, nullptr); }

// Fails on a null pointer or when the calendar conversion fails.
bool ntp_to_systemtime(const u64* ntp, SYSTEMTIME_EX* out)
{
    u64 ft;
    if (!ntp || !out || !ntp_to_filetime(*ntp, &ft)) return false;
    return filetime_to_systemtime_ex(out, ft);
}

// Each word is swapped to host order, but the two words keep their order: seconds first, then
// fraction.
u64 ntp_to_host(const u32 ntp[2])
{
    u32 w[2] = {to_host(ntp[0]), to_host(ntp[1])};
    return u64_of(w);
}

// A null input yields a default-constructed value.
ntp_signed ntp_signed_to_host(const ntp_signed* v)
{
    ntp_signed r;
    if (!v) return r;
    r.value[0] = to_host(v->value[0]);
    r.value[1] = to_host(v->value[1]);
    r.negative = v->negative;
    return r;
}

// out is reset to the default and then takes the wire words of ntp when it is given; the sign
// stays as the default sets it.
void ntp_signed_from_ntp(ntp_signed* out, const u64* ntp)
{
    if (!out) return;
    *out = ntp_signed();
    if (ntp) words_of(*ntp, out->value);
}

// ---- comparison and arithmetic -------------------------------------------------------------

bool ntp_less(const u32 a[2], const u32 b[2]) { return magnitude(a) < magnitude(b); }

// Sign decides first. Between two negatives, the larger magnitude is the smaller value.
bool ntp_signed_less(const ntp_signed* a, const ntp_signed* b)
{
    if (a->negative && !b->negative) return true;
    if (!a->negative && b->negative) return false;
    if (!a->negative) return magnitude(a->value) < magnitude(b->value);
    return magnitude(a->value) > magnitude(b->value);
}

// Both values become double seconds, and the absolute difference makes the argument order
// irrelevant.
double ntp_diff_seconds(const u32 a[2], const u32 b[2])
{
    double va = to_host(a[0]) + to_host(a[1]) * TWO_POW_M32;
    double vb = to_host(b[0]) + to_host(b[1]) * TWO_POW_M32;
    return std::fabs(va - vb);
}

double ntp_diff_seconds(u64 a, u64 b)
{
    u32 wa[2], wb[2];
    words_of(a, wa);
    words_of(b, wb);
    return ntp_diff_seconds(wa, wb);
}

// Only the seconds word changes, and it clamps at zero (5 − 7 gives 0). The fraction is untouched
// and the array is changed in place.
u32* ntp_subtract_seconds(u32 ntp[2], u32 n)
{
    u32 s = to_host(ntp[0]);
    ntp[0] = to_wire(n > s ? 0 : s - n);
    return ntp;
}

u64 ntp_divide(const u64* ntp, u32 n)
{
    if (!ntp) return 0;
    if (n == 0) return *ntp;  // refused: the value comes back as it was
    u32 w[2];
    words_of(*ntp, w);
    set_magnitude(w, magnitude(w) / n);
    return u64_of(w);
}

// The sign is kept; n = 0 returns an unchanged copy.
ntp_signed ntp_signed_divide(const ntp_signed* v, u32 n)
{
    if (!v) return ntp_signed();
    if (n == 0) return *v;
    return make_signed(magnitude(v->value) / n, v->negative);
}

// With mixed signs the call becomes positive minus |negative|. The mutual call lands in
// ntp_signed_sub's same-sign branch, so the recursion stops after one step.
ntp_signed ntp_signed_add(const ntp_signed* a, const ntp_signed* b)
{
    if (a->negative == b->negative) return make_signed(magnitude(a->value) + magnitude(b->value), a->negative);
    if (!a->negative) {
        ntp_signed mb = make_signed(magnitude(b->value), 0);
        return ntp_signed_sub(a, &mb);
    }
    ntp_signed ma = make_signed(magnitude(a->value), 0);
    return ntp_signed_sub(b, &ma);
}

// For differing signs, b's sign is flipped and the values are added, which always reaches
// ntp_signed_add's same-sign branch.
ntp_signed ntp_signed_sub(const ntp_signed* a, const ntp_signed* b)
{
    if (a->negative != b->negative) {
        ntp_signed nb = *b;
        nb.negative = b->negative ? 0 : 1;
        return ntp_signed_add(a, &nb);
    }
    u64 ma = magnitude(a->value), mb = magnitude(b->value);
    // The larger magnitude minus the smaller; when b is larger the sign flips, so +2 − +5 gives
    // magnitude 3, negative.
    if (ma >= mb) return make_signed(ma - mb, a->negative);
    return make_signed(mb - ma, a->negative ? 0 : 1);
}

namespace {
// The wire words are copied into a default-constructed ntp_signed.
ntp_signed positive_of(u64 ntp)
{
    ntp_signed r;
    words_of(ntp, r.value);
    return r;
}
}  // namespace

// systemtime_to_ntp yields 0 on failure, so a bad SYSTEMTIME subtracts a zero magnitude.
ntp_signed ntp_signed_sub_systemtime(const ntp_signed* a, const SYSTEMTIME* st)
{
    ntp_signed b = positive_of(systemtime_to_ntp(st));
    return ntp_signed_sub(a, &b);
}

// Unlike the SYSTEMTIME variant, a failed conversion returns a default value instead of working
// from a.
ntp_signed ntp_signed_sub_filetime(const ntp_signed* a, const u64* filetime)
{
    u64 v;
    if (!filetime || !filetime_to_ntp(static_cast<i64>(*filetime), &v)) return ntp_signed();
    ntp_signed b = positive_of(v);
    return ntp_signed_sub(a, &b);
}

// The operands are swapped, which is harmless because addition does not depend on order.
ntp_signed ntp_signed_add_systemtime(const ntp_signed* a, const SYSTEMTIME* st)
{
    ntp_signed b = positive_of(systemtime_to_ntp(st));
    return ntp_signed_add(&b, a);
}

ntp_signed ntp_signed_add_filetime(const ntp_signed* a, const u64* filetime)
{
    u64 v;
    if (!filetime || !filetime_to_ntp(static_cast<i64>(*filetime), &v)) return ntp_signed();
    ntp_signed b = positive_of(v);
    return ntp_signed_add(&b, a);
}

// ---- fraction bytes ------------------------------------------------------------------------

void ntp_set(u32 ntp[2], u32 seconds, u32 fraction)
{
    // The words are stored exactly as given, so the caller supplies wire order.
    ntp[0] = seconds;
    ntp[1] = fraction;
}

// host_order says v is already numeric; otherwise v is swapped first. The sum wraps modulo 2^32
// with no carry into seconds.
void ntp_add_fraction(u32 ntp[2], u32 v, bool host_order)
{
    ntp[1] = to_wire(to_host(ntp[1]) + (host_order ? v : to_host(v)));
}

void ntp_set_fraction_bytes(u8 ntp[8], u32 value, u32 n, bool swap)
{
    switch (clamp_count(n, 1)) {
    case 1: ntp[7] = static_cast<u8>(value); break;
    case 2:
        ntp[6] = static_cast<u8>(value);
        ntp[7] = static_cast<u8>(value >> 8);
        break;
    case 3:
        ntp[5] = static_cast<u8>(value);
        ntp[6] = static_cast<u8>(value >> 8);
        ntp[7] = static_cast<u8>(value >> 16);
        break;
    default: set_fraction_word(ntp, swap ? bswap32(value) : value); break;
    }
}

// The whole fraction word comes from value, and then its last 4 − n bytes are overwritten with
// fill; for n = 3, byte 7 becomes fill's low byte.
void ntp_set_fraction_fill(u8 ntp[8], u32 value, u32 fill, u32 n, bool swap)
{
    n = clamp_count(n, 4);
    set_fraction_word(ntp, swap ? bswap32(value) : value);
    if (n < 4) ntp_set_fraction_bytes(ntp, fill, 4 - n, true);
}

namespace {
// scale is 2^32 divided by units per second: 500,000,000 ns × 4.294967296 = 0x80000000, half a
// second. Afterwards fill_bytes trailing bytes are replaced by fill.
void set_scaled_fraction(u8 ntp[8], u32 v, double scale, u32 fill, u32 fill_bytes)
{
    // v × scale stays below 2^54, so the product converts exactly and only its low 32 bits are kept.
    u32 f = static_cast<u32>(static_cast<u64>(static_cast<double>(v) * scale));
    set_fraction_word(ntp, to_wire(f));
    ntp_set_fraction_bytes(ntp, fill, fill_bytes, true);
}
}  // namespace

// For nanoseconds three fraction bytes are kept and one is filled; microseconds fill two and
// milliseconds fill three.
void ntp_set_fraction_ns(u8 ntp[8], u32 v, u32 fill) { set_scaled_fraction(ntp, v, 4.294967296, fill, 1); }
void ntp_set_fraction_us(u8 ntp[8], u32 v, u32 fill) { set_scaled_fraction(ntp, v, 4294.967296, fill, 2); }
void ntp_set_fraction_ms(u8 ntp[8], u32 v, u32 fill) { set_scaled_fraction(ntp, v, 4294967.296, fill, 3); }

// The n bytes land in the last n positions of the group and the leading bytes are left alone; a
// bad n becomes 1.
void copy_bytes_right_aligned(u8 dst[4], const u8* src, u32 n)
{
    if (!dst || !src) return;
    n = clamp_count(n, 1);
    std::memcpy(dst + 4 - n, src, n);
}

// The fraction is bytes 4..7 of the eight.
void ntp_set_fraction_from_bytes(u8 ntp[8], const u8* src, u32 n)
{
    if (ntp) copy_bytes_right_aligned(ntp + 4, src, n);
}

// Returns the number of bytes copied, and 0 for a null dst, empty data or a bad index. When the
// data ends early, the copied bytes start at the slot's left edge and the rest keep their old
// contents: n = 3 with two bytes left fills dst[1] and dst[2] and returns 2.
i32 bytes_from_vector_right_aligned(u8 dst[4], const std::vector<u8>& data, i32 index, u32 n)
{
    n = clamp_count(n, 1);
    if (!dst || data.empty() || index < 0 || static_cast<u64>(index) >= data.size()) return 0;
    i32 copied = 0;
    for (u32 k = 0; k < n && static_cast<u64>(index) + k < data.size(); ++k, ++copied)
        dst[4 - n + k] = data[static_cast<size_t>(index) + k];
    return copied;
}

i32 ntp_fraction_from_vector(u8 ntp[8], const std::vector<u8>& data, i32 index, u32 n)
{
    return ntp ? bytes_from_vector_right_aligned(ntp + 4, data, index, n) : 0;
}

// The high part holds the first n fraction bytes aligned to the top, except n = 1, which gives the
// bare byte. The low part holds the rest with the last byte most significant: n = 2 over AA BB CC
// DD gives 0xAABB0000 and 0xDDCC. n = 4 gives the raw word and 0.
void ntp_split_fraction(const u8 ntp[8], u32* high, u32* low, u32 n)
{
    const u32 f4 = ntp[4], f5 = ntp[5], f6 = ntp[6], f7 = ntp[7];
    u32 h = 0, l = 0;
    switch (clamp_count(n, 4)) {
    case 1: h = f4; l = f7 << 16 | f6 << 8 | f5; break;
    case 2: h = f4 << 24 | f5 << 16; l = f7 << 8 | f6; break;
    case 3: h = f4 << 24 | f5 << 16 | f6 << 8; l = f7; break;
    default: h = fraction_word(ntp); l = 0; break;
    }
    if (high) *high = h;
    if (low) *low = l;
}

// The last n bytes, read big-endian and shifted to the top of the word: n = 2 over .. .. CC DD
// gives 0xCCDD0000. swap then reverses the whole word.
u32 ntp_fraction_low_bytes(const u8 ntp[8], u32 n, bool swap)
{
    const u32 f4 = ntp[4], f5 = ntp[5], f6 = ntp[6], f7 = ntp[7];
    u32 v;
    switch (clamp_count(n, 4)) {
    case 1: v = f7 << 24; break;
    case 2: v = (f6 << 8 | f7) << 16; break;
    case 3: v = (f5 << 16 | f6 << 8 | f7) << 8; break;
    default: v = f4 << 24 | f5 << 16 | f6 << 8 | f7; break;
    }
    return swap ? bswap32(v) : v;
}

// One draw goes into the low byte and a second into the next byte; the fraction wraps without
// carrying into seconds.
void ntp_jitter_fraction(u32 ntp[2])
{
    u32 add = random_number(1, 255) + (static_cast<u32>(random_number(1, 15)) << 8);
    ntp[1] = to_wire(to_host(ntp[1]) + add);
}

// A draw below 128 moves the seconds forward by it, any other draw moves them back by it, and the
// fraction is replaced outright.
void ntp_jitter(u32 ntp[2])
{
    u32 r = random_number(2, 255);
    u32 s = to_host(ntp[0]);
    ntp[0] = to_wire(r < 128 ? s + r : s - r);
    ntp[1] = to_wire(random_uint32());
}

// ---- printers ------------------------------------------------------------------------------

std::ostream& output_ntp_timestamp_s(std::ostream& os, const u8 ntp[8])
{
    // The fill character and hex mode stay set on the stream after return. The output reads like
    // "00000001.80000000", and the bracketed date appears only when date text was produced.
    u32 w[2];
    std::memcpy(w, ntp, 8);
    const u32 secs = to_host(w[0]), frac = to_host(w[1]);
    os.fill('0');
    os << std::right << std::hex << std::setw(8) << secs << "." << std::setw(8) << frac;
    time t;
    t.set_filetime_with_fraction(FT_EPOCH_NTP + static_cast<u64>(secs) * TICKS_PER_SECOND,
                                 static_cast<double>(frac) * 1e7 * TWO_POW_M32);
    std::string date, tt;
    get_date_time_text(date, tt, t, true, false, false, true);
    if (!date.empty()) os << " : [" << date << " " << tt << " UTC]";
    return os;
}

void output_ntp_timestamp(std::ostream& os, const u8 ntp[8]) { output_ntp_timestamp_s(os, ntp); }

// Both halves print in decimal via std::to_string, which ignores the stream's format flags.
void output_ntp_short_raw(std::ostream& os, const u16 v[2])
{
    os << std::to_string(v[0]) << " : " << std::to_string(v[1]);
}

// NTP short format is 16-bit seconds plus a 16-bit fraction, used without byte swaps: {1, 32768}
// prints 1.5 secs.
std::ostream& output_ntp_short_s(std::ostream& os, const u16 v[2])
{
    return os << (static_cast<double>(v[0]) + static_cast<double>(v[1]) / 65536.0) << " secs";
}

void output_ntp_short(std::ostream& os, const u16 v[2]) { output_ntp_short_s(os, v); }

// ---- run timer -----------------------------------------------------------------------------

u64 get_ntp_now()
{
    // Only tv_sec is used, so the result has whole-second resolution. A failure gives 0, which the
    // timer functions treat as "not started".
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) return 0;
    time t(static_cast<i64>(tv.tv_sec), static_cast<u32>(TK_UNIX));
    u64 v;
    return t.valid && filetime_to_ntp(static_cast<i64>(t.filetime), &v) ? v : 0;
}

void store_ntp_now(u64* out)
{
    if (out) *out = get_ntp_now();
}

// A zero start prints nothing; elapsed time is counted in whole seconds.
void write_elapsed_seconds(u64 start_ntp, std::ostream& os)
{
    if (start_ntp == 0) return;
    os << ntp_diff_seconds(start_ntp, get_ntp_now()) << " secs " << "\n";
}

// text is cleared first, so false leaves it empty. A label produces output like "[load] Profile: 3
// secs".
bool profile_time_text(std::string& text, u64 start_ntp, const std::string& label)
{
    text.clear();
    if (start_ntp == 0) return false;
    std::ostringstream os;
    if (!label.empty()) os << "[" << label << "] ";
    os << "Profile: " << ntp_diff_seconds(start_ntp, get_ntp_now()) << " secs";
    text = os.str();
    return true;
}

}  // namespace nv
