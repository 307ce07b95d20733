// Printable-string extraction, byte-pattern and wildcard searches, and byte replacement.
#include "nv/nv_search.h"

#include "nv/nv_base64.h"
#include "nv/nv_string_case.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <strings.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// ---------------------------------------------------------------- printable runs

enum : u8 {
    c_print = 1,    // 32..126
    c_ctl = 2,      // TAB, LF, CR
    c_punct = 4,    // may be skipped at the start of a run
    c_blank = 8,    // never starts a run
    c_content = 16  // counts as content (anything kept but LF, CR and blank)
};

// Built on first use through classes(). Space (32) is printable and punctuation but blank and not
// content. TAB is control and content, while LF and CR are control only.
struct char_classes {
    u8 cls[256];
    char_classes()
    {
        for (int b = 0; b < 256; ++b) {
            u8 c = 0;
            if (b >= 32 && b <= 126) c |= c_print | c_content;
            if (b == 9 || b == 10 || b == 13) c |= c_ctl;
            if (b == 9) c |= c_content;
            // These ranges cover space to '.', ':' to '@', '\' to '`', and '|' to '~'. The
            // printables '/', '[' and '{' fall outside them.
            if ((b >= 32 && b <= 46) || (b >= 58 && b <= 64) || (b >= 92 && b <= 96) || (b >= 124 && b <= 126))
                c |= c_punct;
            if (b == 32) {
                c |= c_blank;
                c &= static_cast<u8>(~c_content);
            }
            cls[b] = c;
        }
    }
};

// A function-local static, so the table is built once and, under C++11, its construction is
// thread-safe.
const char_classes& classes()
{
    static const char_classes table;
    return table;
}

// Settings for one extraction: which control bytes are accepted, which leading bytes are dropped,
// whether a kept run needs a content byte, the minimum kept length, and the offset added to every
// reported position.
struct run_rules {
    bool allow_ctl;
    bool skip_punct;
    bool need_content;
    i32 min;
    u64 base;
};

// Bit k set when byte k of the (up to 64-byte) block may belong to a run.
u64 accept_mask(const u8* p, u64 n, bool allow_ctl)
{
    // n must be at most 64 so that each byte maps to one bit; bits for positions at or past n stay
    // clear.
    u64 m = 0;
    u64 k = 0;
#if defined(__SSE2__)
    // The bounds are exclusive: -97 and -1 are the flipped images of 31 and 127, the first
    // rejected values on either side.
    const __m128i lo = _mm_set1_epi8(static_cast<char>(-97)), hi = _mm_set1_epi8(static_cast<char>(-1));
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    for (; k + 16 <= n; k += 16) {
        // Printable 32..126 is -96..-2 once the sign bit is flipped.
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m128i v = _mm_xor_si128(raw, flip);
        __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, lo), _mm_cmplt_epi8(v, hi));
        // Control bytes are compared on the raw values, not the flipped ones.
        if (allow_ctl)
            ok = _mm_or_si128(ok, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(raw, _mm_set1_epi8(9)),
                                                            _mm_cmpeq_epi8(raw, _mm_set1_epi8(10))),
                                               _mm_cmpeq_epi8(raw, _mm_set1_epi8(13))));
        // movemask gives one bit per lane, shifted to offset k; at most four 16-byte steps fit in
        // a 64-byte block.
        m |= static_cast<u64>(static_cast<u32>(_mm_movemask_epi8(ok))) << k;
    }
#endif
    const u8* cls = classes().cls;
    const u8 accept = static_cast<u8>(c_print | (allow_ctl ? c_ctl : 0));
    // Tail bytes, and every byte when SSE2 is absent, use the class table with the same accept
    // set, so both paths produce equal masks.
    for (; k < n; ++k) m |= static_cast<u64>((cls[p[k]] & accept) != 0) << k;
    return m;
}

// Judges one maximal run of accepted bytes [s, e): leading skippable bytes are dropped, then the
// rest is kept when long enough (and, where asked, holding a content character).
void take_run(const u8* buf, u64 s, u64 e, const run_rules& r, u8 skip, std::vector<std::string>& strings,
              std::vector<u64>& offsets)
{
    const u8* cls = classes().cls;
    while (s < e && (cls[buf[s]] & skip)) ++s;
    // Example: with skip_punct, the run "--abc" is trimmed to "abc" before the length test, so min
    // 4 rejects it.
    const u64 n = e - s;
    // min is compared as a signed value, so a zero or negative min keeps every nonempty trimmed
    // run.
    if (n == 0 || static_cast<i64>(n) < r.min) return;
    // Content is checked only over the trimmed run, starting from the new s.
    if (r.need_content) {
        bool content = false;
        for (u64 k = s; k < e && !content; ++k) content = (cls[buf[k]] & c_content) != 0;
        if (!content) return;
    }
    strings.emplace_back(reinterpret_cast<const char*>(buf + s), static_cast<size_t>(n));
    // The offset recorded is that of the trimmed start plus the caller's base.
    offsets.push_back(r.base + s);
}

// Runs are contiguous: once started every accepted byte is kept, so a kept string is a tail of a
// maximal run of accepted bytes. Runs are found 64 bytes at a time from bit masks; a filter mask (bit p
// set when bytes p .. p + w - 1 are all accepted, w up to 8, looking into the next block) lets the
// scan step over the many short runs of binary data without looking at them.
void scan_ascii(const u8* buf, u64 len, const run_rules& r, std::vector<std::string>& strings,
                std::vector<u64>& offsets)
{
    // A space is always skipped at a run's start; punctuation is skipped only when asked.
    const u8 skip = static_cast<u8>(c_blank | (r.skip_punct ? c_punct : 0));
    // shortest is min clamped to at least 1. Trimming only shortens a run, so a maximal run
    // shorter than this can never be kept and is not passed to take_run.
    const u64 shortest = r.min > 1 ? static_cast<u64>(r.min) : 1;
    // The filter width is capped at 8. For min above 8, the filter only finds candidates, and the
    // exact length test happens when the run closes.
    const u32 w = static_cast<u32>(shortest < 8 ? shortest : 8);
    bool open = false;
    u64 run_start = 0;
    // m is the current block's mask. Each pass computes the next block's mask once and reuses it
    // as m on the following pass.
    u64 m = len ? accept_mask(buf, len < 64 ? len : 64, r.allow_ctl) : 0;
    for (u64 b = 0; b < len; b += 64) {
        const u64 n = len - b < 64 ? len - b : 64;
        const u64 m_next = b + 64 < len ? accept_mask(buf + b + 64, len - b - 64 < 64 ? len - b - 64 : 64, r.allow_ctl) : 0;
        u64 f = m;
        // Bit p of f is set when bits p to p+w-1 of m, continued into m_next, are all set.
        // Example: with w 3 and accepted bytes 5 to 9, f has bits 5, 6 and 7.
        for (u32 j = 1; j < w; ++j) f &= (m >> j) | (m_next << (64 - j));
        u64 pos = 0;
        while (pos < n) {
            if (!open) {
                const u64 ff = f >> pos;
                // No candidate is left in this block, so short runs that begin and end here are
                // passed over without calling take_run.
                if (ff == 0) break;
                const u64 q = pos + static_cast<u64>(__builtin_ctzll(ff));
                // The run holding q starts after the last rejected byte below q; when there is none in
                // this block it began in an earlier one and was already open, so it starts at pos here.
                const u64 below = ~m & ((q ? (~0ull >> (64 - q)) : 0) & (~0ull << pos));
                // clzll finds the highest set bit h = 63 - clz of below, so the run starts at b +
                // h + 1.
                run_start = below ? b + 64 - static_cast<u64>(__builtin_clzll(below)) : b + pos;
                open = true;
                pos = q;
            }
            const u64 zeros = ~m >> pos;  // bits past a short last block count as rejected
            if (zeros == 0) break;        // the run goes on into the next block
            // pos moves to the first rejected byte, which becomes the run's exclusive end.
            pos += static_cast<u64>(__builtin_ctzll(zeros));
            open = false;
            // Runs shorter than shortest are dropped here, before take_run trims anything.
            if (b + pos - run_start >= shortest) take_run(buf, run_start, b + pos, r, skip, strings, offsets);
        }
        m = m_next;
    }
    // A run can still be open only when the final block is a full 64 bytes and its last byte is
    // accepted; the run then ends at len.
    if (open && len - run_start >= shortest) take_run(buf, run_start, len, r, skip, strings, offsets);
}

// Reads little-endian units whose high byte is zero and whose low byte is accepted. Each kept
// string holds only the low bytes, and its offset is the byte index of its first unit.
void scan_utf16(const u8* buf, u64 len, const run_rules& r, std::vector<std::string>& strings,
                std::vector<u64>& offsets)
{
    const u8* cls = classes().cls;
    const u8 accept = static_cast<u8>(c_print | (r.allow_ctl ? c_ctl : 0));
    const u8 skip = static_cast<u8>(c_blank | (r.skip_punct ? c_punct : 0));
    std::string run;
    u64 start = 0;
    auto keep = [&]() {
        // min counts units, since run holds one char per unit.
        if (!run.empty() && static_cast<i64>(run.size()) >= r.min) {
            strings.push_back(run);
            offsets.push_back(r.base + start);
        }
        run.clear();
    };
    u64 i = 0;
    // The len >= 2 check keeps len - 1 from wrapping around for a one-byte buffer.
    while (len >= 2 && i < len - 1) {
        const u8 b = buf[i];
        if (buf[i + 1] == 0 && (cls[b] & accept)) {
            if (run.empty()) {
                // Leading skippable units are stepped over two bytes at a time, so start marks the
                // first kept unit.
                if (cls[b] & skip) {
                    i += 2;
                    continue;
                }
                start = i;
            }
            run.push_back(static_cast<char>(b));
            i += 2;
        } else {
            if (!run.empty()) keep();
            ++i;  // resynchronise on the next byte: text at an odd offset is found too
            // No unit is accepted before the next zero byte, and every position up to it would only
            // advance by one: go straight to the position before that zero.
            if (i + 1 >= len) break;
            // Example: with bytes 41 41 41 00 and i at 0, the unit 41 41 fails and i becomes 1.
            // memchr then finds the zero at 3, so i jumps to 2, where 41 00 is tried.
            const void* z = std::memchr(buf + i + 1, 0, static_cast<size_t>(len - i - 1));
            if (!z) break;
            i = static_cast<u64>(static_cast<const u8*>(z) - buf) - 1;
        }
    }
    // Flushes a run that reaches the end of the buffer.
    keep();
}

}  // namespace

// Both outputs are cleared even when the input is rejected. Kept runs must hold a content byte, so
// a run made only of LF and CR is dropped.
bool extract_ascii_strings(const u8* buf, i32 len, i32 min, std::vector<std::string>& strings,
                           std::vector<u64>& offsets, bool allow_ctl, bool skip_punct)
{
    strings.clear();
    offsets.clear();
    if (!buf || len < 1) return false;
    scan_ascii(buf, static_cast<u64>(len), run_rules{allow_ctl, skip_punct, true, min, 0}, strings, offsets);
    return true;
}

// No content byte is required here, so with allow_ctl a run made only of TAB units is kept when
// long enough.
bool extract_unicode_strings(const u8* buf, u32 len, i32 min, std::vector<std::string>& strings,
                             std::vector<u64>& offsets, bool allow_ctl, bool skip_punct)
{
    strings.clear();
    offsets.clear();
    if (!buf || static_cast<i32>(len) < 1) return false;
    scan_utf16(buf, len, run_rules{allow_ctl, skip_punct, false, min, 0}, strings, offsets);
    return true;
}

// With append, new strings and offsets follow the existing ones. min below 1 is raised to 1, and
// punctuation is never skipped.
bool extract_ascii_strings_at(const u8* buf, u32 len, i32 min, std::vector<std::string>& strings,
                              std::vector<u64>& offsets, u64 base, bool append, bool allow_ctl)
{
    if (!buf || len == 0) return false;
    if (!append) {
        strings.clear();
        offsets.clear();
    }
    scan_ascii(buf, len, run_rules{allow_ctl, false, false, std::max(min, 1), base}, strings, offsets);
    return true;
}

// min is passed unclamped, but empty runs are never kept, so values below 1 behave like 1.
bool extract_unicode_strings_at(const u8* buf, u32 len, i32 min, std::vector<std::string>& strings,
                                std::vector<u64>& offsets, u64 base, bool append, bool allow_ctl)
{
    if (!buf || len == 0) return false;
    if (!append) {
        strings.clear();
        offsets.clear();
    }
    scan_utf16(buf, len, run_rules{allow_ctl, false, false, min, base}, strings, offsets);
    return true;
}

// ---------------------------------------------------------------- plain and Horspool search

namespace {

// Calls hit(pos) for every match; matches never overlap; hit returns false to stop.
template <typename Hit>
void scan_plain(const u8* buf, u64 len, const u8* pat, u64 m, Hit hit)
{
    // Checking m > len also keeps last from wrapping around.
    if (m == 0 || m > len) return;
    u64 i = 0;
    const u64 last = len - m;
    while (i <= last) {
        // memchr finds the next candidate first byte, searching only starts that leave room for m
        // bytes.
        const void* f = std::memchr(buf + i, pat[0], static_cast<size_t>(last - i + 1));
        if (!f) return;
        i = static_cast<u64>(static_cast<const u8*>(f) - buf);
        if (std::memcmp(buf + i, pat, static_cast<size_t>(m)) == 0) {
            if (!hit(i)) return;
            // The scan resumes past each match, so "aaaa" with pattern "aa" reports 0 and 2.
            i += m;
        } else {
            ++i;
        }
    }
}

template <typename Hit>
void scan_horspool(const u8* buf, u64 len, const u8* pat, u64 m, Hit hit)
{
    if (m == 0 || m > len) return;
    // Bad-character table: a byte absent from the first m - 1 pattern bytes shifts by m; otherwise
    // it shifts by the distance of its rightmost occurrence from the last position. Example:
    // pattern "abca" gives shift 3 for 'a', 2 for 'b' and 1 for 'c'.
    u64 shift[256];
    for (u64& s : shift) s = m;
    for (u64 k = 0; k + 1 < m; ++k) shift[pat[k]] = m - 1 - k;
    u64 i = 0;
    while (i + m <= len) {
        u64 j = m;
        while (j > 0 && buf[i + j - 1] == pat[j - 1]) --j;
        if (j == 0) {
            if (!hit(i)) return;
            i += m;
        } else {
            // The shift is keyed on the window's last byte, whether or not that byte caused the
            // mismatch.
            i += shift[buf[i + m - 1]];
        }
    }
}

template <typename Hit>
void scan_any(const u8* buf, u64 len, const u8* pat, u64 m, bool horspool, Hit hit)
{
    if (horspool)
        scan_horspool(buf, len, pat, m, hit);
    else
        scan_plain(buf, len, pat, m, hit);
}

// The callback stops the scan at the first hit, so pos receives the leftmost match with either
// method.
bool first_match(const u8* buf, u64 len, const u8* pat, u64 m, bool horspool, u64& pos)
{
    bool found = false;
    scan_any(buf, len, pat, m, horspool, [&](u64 p) {
        pos = p;
        found = true;
        return false;
    });
    return found;
}

}  // namespace

// Positions are pushed with base added, and first_only stops after one. out is cleared on every
// path, and false means either rejected input or no match.
bool search_pattern(const u8* buf, u32 len, const u8* pat, u32 m, std::vector<u64>& out, u64 base,
                    bool horspool, bool first_only)
{
    out.clear();
    if (!buf || !pat || len == 0 || m == 0 || m > len) return false;
    scan_any(buf, len, pat, m, horspool, [&](u64 p) {
        out.push_back(p + base);
        return !first_only;
    });
    return !out.empty();
}

bool search_pattern_i32(const u8* buf, i32 len, const u8* pat, i32 m, std::vector<i32>& out,
                        bool horspool, bool first_only)
{
    out.clear();
    if (!buf || !pat || len <= 0 || m <= 0 || m > len) return false;
    scan_any(buf, static_cast<u64>(len), pat, static_cast<u64>(m), horspool, [&](u64 p) {
        out.push_back(static_cast<i32>(p));
        return !first_only;
    });
    return !out.empty();
}

// *out is zeroed before the input checks, so it reads 0 after every failure except a null out.
bool find_pattern(const u8* buf, u32 len, const char* pat, u32 m, u64* out, bool horspool)
{
    if (!out) return false;
    *out = 0;
    if (!buf || !pat || len == 0 || m == 0 || m > len) return false;
    return first_match(buf, len, reinterpret_cast<const u8*>(pat), m, horspool, *out);
}

// Any nonzero method selects Horspool.
bool find_pattern(const u8* buf, u32 len, const u8* pat, u32 m, u64* out, u32 method)
{
    return find_pattern(buf, len, reinterpret_cast<const char*>(pat), m, out, method != 0);
}

// *out is written only on success, with base added.
bool find_pattern_vector(const u8* buf, u32 len, const std::vector<u8>& pat, u64* out, u64 base,
                         bool horspool)
{
    if (!buf || !out || len == 0 || pat.empty() || pat.size() > len) return false;
    u64 pos = 0;
    if (!first_match(buf, len, pat.data(), pat.size(), horspool, pos)) return false;
    *out = pos + base;
    return true;
}

bool find_pattern_all(const u8* buf, u32 len, const std::vector<u8>& pat, std::vector<u64>& out,
                      u64 base, bool horspool)
{
    out.clear();
    if (!buf || len == 0 || pat.empty() || pat.size() > len) return false;
    return search_pattern(buf, len, pat.data(), static_cast<u32>(pat.size()), out, base, horspool, false);
}

bool find_pattern_horspool(u64* out, const u8* buf, i64 len, const u8* pat, u32 m)
{
    if (!out) return false;
    *out = 0;
    if (!buf || !pat || len <= 0 || m == 0 || m > static_cast<u64>(len)) return false;
    return first_match(buf, static_cast<u64>(len), pat, m, true, *out);
}

// Scans backward from the last full window down to len - tail, so the latest match starting in the
// final tail bytes wins. Example: len 100, m 4 and tail 10 check starts 96 down to 90.
bool find_last_in_tail(const u8* buf, u32 len, const u8* pat, u32 m, i32 tail, u64* out)
{
    if (!out) return false;
    *out = 0;
    if (!buf || !pat || len == 0 || m == 0 || tail <= 0 || len < m) return false;
    const i64 lowest = std::max<i64>(0, static_cast<i64>(len) - tail);
    for (i64 p = static_cast<i64>(len) - m; p >= lowest; --p) {
        if (std::memcmp(buf + p, pat, m) == 0) {
            *out = static_cast<u64>(p);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- text inside printable runs

namespace {

// run is taken by value so it can be lowercased. Each hit is reported at run_start plus step times
// its index, with step 2 for UTF-16 runs, whose chars each came from two bytes. Hits within a run
// do not overlap.
void find_in_run(std::string run, const std::string& needle, u64 run_start, u64 step, i64 base,
                 std::vector<u64>& out)
{
    if (run.size() < needle.size()) return;
    string_to_lower(run);
    size_t k = run.find(needle);
    while (k != std::string::npos) {
        // base is signed and is added after scaling, so a negative base shifts positions down.
        out.push_back(static_cast<u64>(base + static_cast<i64>(run_start + step * k)));
        k = run.find(needle, k + needle.size());
    }
}

}  // namespace

// An empty needle returns whether out already holds positions. Both needle and runs go through
// string_to_lower, and only printable runs are searched, so a needle spanning a rejected byte is
// not found.
bool find_text_in_ascii_runs(const std::string& needle, const u8* buf, u64 len, std::vector<u64>& out,
                             i32 base, bool append)
{
    if (!buf || len == 0) return false;
    if (!append) out.clear();
    if (needle.empty()) return !out.empty();
    std::string lowered = needle;
    string_to_lower(lowered);
    std::vector<std::string> runs;
    std::vector<u64> starts;
    // min 1 and no content rule, so every printable run is searched.
    scan_ascii(buf, len, run_rules{false, false, false, 1, 0}, runs, starts);
    for (size_t r = 0; r < runs.size(); ++r) find_in_run(runs[r], lowered, starts[r], 1, base, out);
    return !out.empty();
}

// Unlike the ASCII form, this returns true whenever the input is accepted, whether or not anything
// matched.
bool find_text_in_utf16_runs(const std::string& needle, const u8* buf, u64 len, std::vector<u64>& out,
                             i32 base, bool append)
{
    if (!buf || len == 0) return false;
    if (!append) out.clear();
    if (needle.empty()) return true;
    std::string lowered = needle;
    string_to_lower(lowered);
    std::vector<std::string> runs;
    std::vector<u64> starts;
    scan_utf16(buf, len, run_rules{false, false, false, 1, 0}, runs, starts);
    for (size_t r = 0; r < runs.size(); ++r) find_in_run(runs[r], lowered, starts[r], 2, base, out);
    return true;
}

// ---------------------------------------------------------------- TAB expansion

namespace {

// Expands TABs in a sequence of units (bytes or UTF-16 units) to the next multiple of w columns.
template <typename Unit, typename EmitRange, typename EmitBlanks>
void expand_units(const std::vector<Unit>& text, u32 w, EmitRange emit_range, EmitBlanks emit_blanks)
{
    // Line ends are the CRLF pairs when any exist; otherwise every LF, or every CR only if there
    // is no LF. Columns restart after each line end.
    const Unit tab = 9, cr = 13, lf = 10;
    std::vector<u64> ends;
    u64 end_len = 2;
    for (u64 i = 0; i + 1 < text.size(); ++i)
        if (text[i] == cr && text[i + 1] == lf) ends.push_back(i++);
    if (ends.empty()) {
        end_len = 1;
        for (Unit which : {lf, cr}) {
            for (u64 i = 0; i < text.size(); ++i)
                if (text[i] == which) ends.push_back(i);
            if (!ends.empty()) break;
        }
    }
    // copied is the first unit not yet emitted, ls is the start of the current line, and shift
    // counts extra columns added by earlier TABs on that line.
    u64 copied = 0, ls = 0, shift = 0;
    size_t li = 0;
    for (u64 t = 0; t < text.size(); ++t) {
        if (text[t] != tab) continue;
        // ends is sorted, so li only moves forward; each end passed resets the line state.
        while (li < ends.size() && ends[li] < t) {
            ls = ends[li] + end_len;
            shift = 0;
            ++li;
        }
        emit_range(copied, t);
        const u64 col = t - ls + shift;
        // A TAB pads to the next multiple of w and always gives at least one blank. Example: w 4
        // at column 5 gives 3 blanks, so the next unit lands at column 8.
        const u64 blanks = w - col % w;
        emit_blanks(blanks);
        // The TAB itself occupied one column, so the line grows by blanks - 1.
        shift += blanks - 1;
        copied = t + 1;
    }
    emit_range(copied, text.size());
}

}  // namespace

bool expand_tabs(const u8* buf, u32 len, u32 tab_width, std::string& out, bool check_utf16)
{
    if (!buf || len == 0) return false;
    u64 at = 0;
    // A 09 00 pair anywhere hands the whole buffer to the UTF-16 expander; in 8-bit text that pair
    // is a TAB followed by a zero byte.
    if (check_utf16 && len >= 2 && find_pattern(buf, len, "\x09\x00", 2, &at, false))
        return expand_tabs_utf16(buf, len, tab_width, out);
    // With no TAB present, this returns false and leaves out as it was.
    if (!std::memchr(buf, 9, len)) return false;
    // A tab_width of 0 means 4.
    const u32 w = tab_width ? tab_width : 4;
    const std::vector<u8> text(buf, buf + len);
    out.clear();
    expand_units<u8>(
        text, w, [&](u64 a, u64 b) { out.append(reinterpret_cast<const char*>(buf + a), static_cast<size_t>(b - a)); },
        [&](u64 n) { out.append(static_cast<size_t>(n), ' '); });
    return true;
}

bool expand_tabs_utf16(const u8* buf, u32 len, u32 tab_width, std::string& out)
{
    if (!buf || len < 2) return false;
    // Units are read little-endian. A trailing odd byte is not a unit and is appended unchanged at
    // the end.
    std::vector<u16> units(len / 2);
    bool any_tab = false;
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<u16>(buf[2 * i] | buf[2 * i + 1] << 8);
        any_tab |= units[i] == 9;
    }
    if (!any_tab) return false;
    const u32 w = tab_width ? tab_width : 4;
    out.clear();
    expand_units<u16>(
        units, w,
        [&](u64 a, u64 b) { out.append(reinterpret_cast<const char*>(buf + 2 * a), static_cast<size_t>(2 * (b - a))); },
        [&](u64 n) {
            // Each blank is the two-byte unit 20 00, so out stays UTF-16LE.
            for (u64 k = 0; k < n; ++k) out.append(" \0", 2);
        });
    if (len & 1) out.push_back(static_cast<char>(buf[len - 1]));
    return true;
}

// ---------------------------------------------------------------- first / all occurrences

namespace {

// Overlapping matches: the next window starts one byte after the previous start.
template <typename Eq, typename Hit>
void scan_overlapping(u64 len, u64 m, Eq eq, Hit hit)
{
    // Every start from 0 to len - m is tested, so "aaa" with "aa" hits at 0 and 1.
    if (m == 0 || m > len) return;
    for (u64 i = 0; i + m <= len; ++i)
        if (eq(i) && !hit(i)) return;
}

bool text_eq(const u8* buf, u64 i, const char* text, u64 m, bool nocase)
{
    return nocase ? strncasecmp(reinterpret_cast<const char*>(buf + i), text, m) == 0
                  : std::memcmp(buf + i, text, m) == 0;
}

}  // namespace

// Uses the plain scan, which stops at its first hit, so the leftmost position plus base is
// returned.
bool find_first_bytes_ptr(const u8* buf, i32 len, const u8* pat, u32 m, u64* out, u64 base)
{
    if (!buf || !pat || !out || len <= 0 || m == 0 || m > static_cast<u32>(len)) return false;
    u64 pos = 0;
    if (!first_match(buf, static_cast<u64>(len), pat, m, false, pos)) return false;
    *out = pos + base;
    return true;
}

bool find_first_bytes(const u8* buf, i32 len, const std::vector<u8>& pat, u64* out, u64 base)
{
    // Patterns too long for a u32 length are refused before narrowing.
    if (pat.empty() || pat.size() > 0xFFFFFFFFu) return false;
    return find_first_bytes_ptr(buf, len, pat.data(), static_cast<u32>(pat.size()), out, base);
}

// text is NUL-terminated, and its strlen is the pattern length.
bool find_first_text(const u8* buf, u32 len, const char* text, u64* out, bool nocase, u64 base)
{
    if (!buf || !text || !out || len == 0) return false;
    const u64 m = std::strlen(text);
    if (m == 0 || m > len) return false;
    bool found = false;
    scan_overlapping(len, m, [&](u64 i) { return text_eq(buf, i, text, m, nocase); }, [&](u64 i) {
        *out = i + base;
        found = true;
        return false;
    });
    return found;
}

// Appends to out without clearing it, and reports whether this call added anything; matches may
// overlap.
bool find_all_bytes_ptr(const u8* buf, u32 len, const u8* pat, u32 m, std::vector<u64>& out, u64 base)
{
    if (!buf || !pat || len == 0 || m == 0 || m > len) return false;
    const size_t before = out.size();
    // The first-byte test only saves work before memcmp.
    scan_overlapping(len, m, [&](u64 i) { return buf[i] == pat[0] && std::memcmp(buf + i, pat, m) == 0; },
                     [&](u64 i) {
                         out.push_back(i + base);
                         return true;
                     });
    return out.size() > before;
}

// With first_only, at most one position is appended.
bool find_all_bytes(const u8* buf, u32 len, const std::vector<u8>& pat, std::vector<u64>& out, u64 base,
                    bool first_only)
{
    if (!buf || len == 0 || pat.empty() || pat.size() > len) return false;
    const size_t before = out.size();
    const u64 m = pat.size();
    scan_overlapping(len, m, [&](u64 i) { return std::memcmp(buf + i, pat.data(), m) == 0; }, [&](u64 i) {
        out.push_back(i + base);
        return !first_only;
    });
    return out.size() > before;
}

bool find_all_text(const u8* buf, u32 len, const char* text, std::vector<u64>& out, bool nocase, u64 base)
{
    if (!buf || !text || len == 0) return false;
    const u64 m = std::strlen(text);
    if (m == 0 || m > len) return false;
    const size_t before = out.size();
    scan_overlapping(len, m, [&](u64 i) { return text_eq(buf, i, text, m, nocase); }, [&](u64 i) {
        out.push_back(i + base);
        return true;
    });
    return out.size() > before;
}

namespace {

// Folds only ASCII capitals, as a quick filter before strncasecmp.
bool first_char_matches(char c, char first)
{
    const auto lo = [](char x) { return (x >= 'A' && x <= 'Z') ? static_cast<char>(x + 32) : x; };
    return lo(c) == lo(first);
}

}  // namespace

// Returns a pointer into buf at the leftmost case-insensitive match, or null.
const char* find_text_nocase(const char* buf, u32 len, const std::string& text)
{
    const u64 m = text.size();
    if (!buf || m == 0 || m > len) return nullptr;
    for (u64 i = 0; i + m <= len; ++i)
        if (first_char_matches(buf[i], text[0]) && strncasecmp(buf + i, text.c_str(), m) == 0) return buf + i;
    return nullptr;
}

// Searches [begin, end) backward from end - m, returning the rightmost match; the loop breaks at
// begin so p never moves before it.
const char* find_last_text_nocase(const char* begin, const char* end, const std::string& text)
{
    const u64 m = text.size();
    if (!begin || !end || end < begin || m == 0 || m > static_cast<u64>(end - begin)) return nullptr;
    for (const char* p = end - m;; --p) {
        if (first_char_matches(*p, text[0]) && strncasecmp(p, text.c_str(), m) == 0) return p;
        if (p == begin) break;
    }
    return nullptr;
}

// ---------------------------------------------------------------- wildcard patterns

namespace {

// In patterns, k_any matches any one byte, and k_skip starts a triple of marker, maximum count and
// stop byte.
const u16 k_any = wildcard_any;
const u16 k_skip = wildcard_skip;

// A pattern is usable when every skip triple is complete and neither its count nor its byte is a skip marker.
bool wildcard_pattern_ok(const std::vector<u16>& p)
{
    for (size_t e = 0; e < p.size(); ++e) {
        if (p[e] != k_skip) continue;
        // wildcard_match_at reads both elements after a marker, so a marker among the last two
        // elements is refused.
        if (e + 2 >= p.size() || p[e + 1] == k_skip || p[e + 2] == k_skip) return false;
        e += 2;
    }
    return true;
}

// Walks buffer bytes k and pattern elements e together. In a skip triple, each byte either equals
// the stop byte, ending the triple, or is skipped, and more than count skips fail. Example: a
// triple with count 2 and stop 0x90 accepts up to two bytes before 0x90, but not three.
bool wildcard_match_at(const u8* buf, u64 len, const std::vector<u16>& p, u64 span, u64 i)
{
    u64 k = 0, skipped = 0;
    size_t e = 0;
    for (;;) {
        if (k >= span || e >= p.size()) return true;
        // Running out of buffer before the pattern is finished counts as a mismatch.
        if (i + k >= len) return false;
        const u16 u = p[e];
        const u8 c = buf[i + k];
        if (u == k_any) {
            ++e;
        } else if (u == k_skip) {
            if (c == p[e + 2]) {
                e += 3;
                skipped = 0;
            } else if (++skipped > p[e + 1]) {
                return false;
            }
        } else {
            if (c != u) return false;
            ++e;
        }
        ++k;
    }
}

// Only k_any is special here; every other element, markers included, is compared as a literal.
bool anybyte_match_at(const u8* buf, const std::vector<u16>& p, u64 i)
{
    for (size_t e = 0; e < p.size(); ++e)
        if (p[e] != k_any && p[e] != buf[i + e]) return false;
    return true;
}

template <typename Hit>
void scan_wildcard(const u8* buf, u64 len, const std::vector<u16>& p, Hit hit)
{
    // Starts are tried up to len minus the element count rather than the span; wildcard_match_at
    // checks the buffer end itself.
    const u64 span = wildcard_pattern_span(p);
    for (u64 i = 0; i + p.size() <= len; ++i)
        if (wildcard_match_at(buf, len, p, span, i) && !hit(i)) return;
}

template <typename Hit>
void scan_anybyte(const u8* buf, u64 len, const std::vector<u16>& p, Hit hit)
{
    // The bound keeps i + e inside the buffer for every element read by anybyte_match_at.
    for (u64 i = 0; i + p.size() <= len; ++i)
        if (anybyte_match_at(buf, p, i) && !hit(i)) return;
}

}  // namespace

// span is the longest byte length a match can take. A triple's three elements stand for up to
// count + 1 bytes, so each triple adds count - 2. Example: {0x41, skip, 2, 0x90} gives 4.
u32 wildcard_pattern_span(const std::vector<u16>& pattern)
{
    if (pattern.empty() || !wildcard_pattern_ok(pattern)) return 0;
    i64 span = static_cast<i64>(pattern.size());
    for (size_t e = 0; e < pattern.size(); ++e)
        if (pattern[e] == k_skip) {
            span += static_cast<i64>(pattern[e + 1]) - 2;
            e += 2;
        }
    return static_cast<u32>(span);
}

bool find_first_wildcard(const u8* buf, u32 len, const std::vector<u16>& pattern, u64* out, u64 base)
{
    // Validation here keeps wildcard_match_at from reading a truncated triple.
    if (!buf || !out || len == 0 || pattern.empty() || pattern.size() > len || !wildcard_pattern_ok(pattern))
        return false;
    bool found = false;
    scan_wildcard(buf, len, pattern, [&](u64 i) {
        *out = i + base;
        found = true;
        return false;
    });
    return found;
}

bool find_all_wildcard(const u8* buf, u32 len, const std::vector<u16>& pattern, std::vector<u64>& out,
                       u64 base)
{
    if (!buf || len == 0 || pattern.empty() || pattern.size() > len || !wildcard_pattern_ok(pattern))
        return false;
    const size_t before = out.size();
    scan_wildcard(buf, len, pattern, [&](u64 i) {
        out.push_back(i + base);
        return true;
    });
    return out.size() > before;
}

bool find_first_anybyte(const u8* buf, i32 len, const std::vector<u16>& pattern, u64* out, u64 base)
{
    if (!buf || !out || len <= 0 || pattern.empty() || pattern.size() > static_cast<u64>(len)) return false;
    bool found = false;
    scan_anybyte(buf, static_cast<u64>(len), pattern, [&](u64 i) {
        *out = i + base;
        found = true;
        return false;
    });
    return found;
}

bool find_all_anybyte(const u8* buf, u32 len, const std::vector<u16>& pattern, std::vector<u64>& out,
                      u64 base, bool first_only)
{
    // Appends without clearing and runs no triple check, since any-byte matching treats every
    // element as a single byte.
    if (!buf || len == 0 || pattern.empty() || pattern.size() > len) return false;
    const size_t before = out.size();
    scan_anybyte(buf, len, pattern, [&](u64 i) {
        out.push_back(i + base);
        return !first_only;
    });
    return out.size() > before;
}

// ---------------------------------------------------------------- stream searches

namespace {

// The block must hold more than the m - 1 bytes carried over, or the walk would not advance.
u64 stream_block(u64 m) { return std::max<u64>(4096, 2 * m); }

// Error flags are cleared first so a stream left at EOF can still seek; a failed tellg gives size
// 0.
u64 stream_size(std::istream& in)
{
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    return end < 0 ? 0 : static_cast<u64>(end);
}

// Succeeds only when exactly n bytes arrive; a failed seek or a short read returns false.
bool read_block(std::istream& in, u64 pos, std::vector<u8>& block, u64 n)
{
    in.clear();
    in.seekg(static_cast<std::streamoff>(pos), std::ios::beg);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(n));
    return static_cast<u64>(in.gcount()) == n;
}

}  // namespace

// Blocks overlap by m - 1 bytes, too few to hold a whole match, so a match across an edge is found
// and none is reported twice. Positions include pos, so they are stream offsets.
bool find_all_anybyte_in_stream(std::istream& in, const std::vector<u16>& pattern, std::vector<u64>& out,
                                u32 start, bool first_only)
{
    if (pattern.empty()) return false;
    const u64 size = stream_size(in);
    if (size <= start) {
        in.clear();
        return false;
    }
    const u64 m = pattern.size();
    const u64 block_max = stream_block(m);
    std::vector<u8> block(block_max);
    bool result = false;
    u64 pos = start;
    while (pos < size) {
        const u64 n = std::min(block_max, size - pos);
        if (!read_block(in, pos, block, n)) break;
        // A final block shorter than the pattern is not searched.
        if (n >= m && find_all_anybyte(block.data(), static_cast<u32>(n), pattern, out, pos, first_only)) {
            result = true;
            if (first_only) break;
        }
        if (pos + n >= size) break;
        // Full blocks hold at least 2m bytes, so pos always advances by at least m + 1.
        pos += n - (m - 1);  // the next block repeats the last m - 1 bytes
    }
    // Error flags are cleared on each exit so the caller can keep using the stream.
    in.clear();
    return result;
}

// Tests starts from start down to end inclusive and returns the highest; start is lowered to len -
// m when a window there would pass len. Example: len 10, m 3, start 10 and end 0 check 7 down to
// 0.
bool find_last_bytes(const u8* buf, u32 len, const std::vector<u8>& pat, u32* out, u32 start, u32 end)
{
    const u64 m = pat.size();
    if (!buf || !out || m == 0 || start < end || static_cast<u64>(start - end) < m || m > len) return false;
    u64 first = start;
    if (static_cast<u64>(start) + m > len) first = len - m;
    if (first < end) return false;
    for (u64 p = first;; --p) {
        if (std::memcmp(buf + p, pat.data(), m) == 0) {
            *out = static_cast<u32>(p);
            return true;
        }
        if (p == end) break;
    }
    return false;
}

// Reads blocks backward from pos, so the first hit is the rightmost match ending at or before pos.
// On success the stream is left positioned at that match.
bool find_last_bytes_in_stream(std::istream& in, const std::vector<u8>& pat, u32* out, u32 pos)
{
    if (pat.empty() || !out) return false;
    const u64 size = stream_size(in);
    if (size == 0) {
        in.clear();
        return false;
    }
    const u64 m = pat.size();
    const u64 block_max = stream_block(m);
    std::vector<u8> block(block_max);
    u64 p = std::min<u64>(pos, size);
    bool result = false;
    while (p > 0) {
        const u64 bstart = p > block_max ? p - block_max : 0;
        const u64 n = p - bstart;
        if (!read_block(in, bstart, block, n)) break;
        u32 hit = 0;
        // start n and end 0 search the whole block; a block shorter than the pattern finds
        // nothing.
        if (find_last_bytes(block.data(), static_cast<u32>(n), pat, &hit, static_cast<u32>(n), 0)) {
            *out = static_cast<u32>(bstart + hit);
            in.clear();
            in.seekg(static_cast<std::streamoff>(*out), std::ios::beg);
            result = true;
            break;
        }
        if (bstart == 0) break;
        // p falls by block_max - m + 1 per round, at least m + 1, so the backward walk always
        // advances.
        p = bstart + m - 1;  // the next block ends inside this one, so a match across the edge is seen
    }
    if (!result) in.clear();
    return result;
}

// ---------------------------------------------------------------- overwrite and replace

bool overwrite_at_offsets(u8* buf, u32* len, const std::vector<u8>& bytes, const std::vector<u64>& offsets)
{
    if (offsets.empty() || bytes.empty()) return false;
    if (!buf || !len) return true;
    for (u64 off : offsets) {
        // Only the low 32 bits of each offset are used, and a copy is made only when o plus the
        // byte count is below *len; *len itself is not changed.
        const u64 o = off & 0xFFFFFFFFu;
        if (o + bytes.size() < *len) std::memcpy(buf + o, bytes.data(), bytes.size());
    }
    return true;
}

namespace {

// Left-to-right, non-overlapping matches.
std::vector<u64> collect_matches(const u8* buf, u64 len, const std::vector<u8>& pat)
{
    // Uses the non-overlapping plain scan, so in "aaa" the pattern "aa" matches once, at 0.
    std::vector<u64> at;
    scan_plain(buf, len, pat.data(), pat.size(), [&](u64 p) {
        at.push_back(p);
        return true;
    });
    return at;
}

}  // namespace

bool replace_all_bytes(const u8* buf, u32 len, u8** out, u32* out_len, const std::vector<u8>& pat,
                       const std::vector<u8>& repl)
{
    if (!buf || !out || !out_len || len == 0 || pat.empty() || pat.size() > len) return false;
    const std::vector<u64> at = collect_matches(buf, len, pat);
    if (at.empty()) return false;
    *out = nullptr;
    // The new length is len + hits × (repl size − pat size). Example: len 10 with 2 hits, pat 3
    // and repl 5 gives 14.
    const i64 grown = static_cast<i64>(len) + static_cast<i64>(at.size()) *
                                                 (static_cast<i64>(repl.size()) - static_cast<i64>(pat.size()));
    if (grown < 0 || grown > 0xFFFFFFFFll - 4) return false;  // the result must fit its 32-bit length
    // Four zeroed bytes follow the result; the buffer passes to the caller, who releases it with
    // delete[].
    u8* dst = new (std::nothrow) u8[static_cast<size_t>(grown) + 4];
    if (!dst) return false;
    u64 w = 0, r = 0;
    // For each match, the gap before it is copied, then repl; r tracks the read position just past
    // the last match.
    for (u64 p : at) {
        std::memcpy(dst + w, buf + r, static_cast<size_t>(p - r));
        w += p - r;
        if (!repl.empty()) std::memcpy(dst + w, repl.data(), repl.size());
        w += repl.size();
        r = p + pat.size();
    }
    std::memcpy(dst + w, buf + r, static_cast<size_t>(len - r));
    std::memset(dst + grown, 0, 4);  // spare room for the caller's terminator, never stale
    *out = dst;
    *out_len = static_cast<u32>(grown);
    return true;
}

bool replace_bytes_in_place(u8* buf, u32* len, const std::vector<u8>& pat, const std::vector<u8>& repl)
{
    // Only equal-size or shrinking replacements are accepted, so the result fits in buf.
    if (repl.size() > pat.size()) {
        std::cerr << "In replace, trying to replace a smaller string with a larger string" << std::endl;
        return false;
    }
    if (!buf || !len || *len == 0 || pat.empty() || pat.size() > *len) return false;
    const std::vector<u64> at = collect_matches(buf, *len, pat);
    if (at.empty()) return false;
    // The result is assembled in tmp from the original bytes, then copied over the front of buf.
    std::vector<u8> tmp;
    tmp.reserve(*len);
    u64 r = 0;
    for (u64 p : at) {
        tmp.insert(tmp.end(), buf + r, buf + p);
        tmp.insert(tmp.end(), repl.begin(), repl.end());
        r = p + pat.size();
    }
    tmp.insert(tmp.end(), buf + r, buf + *len);
    std::memcpy(buf, tmp.data(), tmp.size());
    return true;
}

bool replace_all_bytes_in_file(const std::string& path, const std::vector<u8>& pat, const std::vector<u8>& repl)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff sz = in.tellg();
    // Empty files, unreadable sizes and files over 0x10000000 bytes (256 MiB) are refused.
    if (sz <= 0 || sz > 0x10000000) return false;
    const u64 size = static_cast<u64>(sz);
    std::vector<u8> data;
    try {
        // Leaves one zero byte past the data; an allocation failure returns false instead of
        // throwing.
        data.resize(size + 1, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size));
    if (static_cast<u64>(in.gcount()) != size) return false;  // a short read must not become a short file
    in.close();

    u8* fresh = nullptr;
    u32 fresh_len = 0;
    // No match counts as success: the result is true and the file is untouched.
    if (!replace_all_bytes(data.data(), static_cast<u32>(size), &fresh, &fresh_len, pat, repl)) return true;

    // Written beside the original and renamed over it, so a failed write never loses the file.
    const std::string tmp = path + ".tmp" + random_alnum_string(8);
    bool ok = false;
    {
        // Scoped so the stream is closed before the rename.
        std::ofstream os(tmp, std::ios::binary | std::ios::trunc);
        if (os) {
            os.write(reinterpret_cast<const char*>(fresh), fresh_len);
            os.close();
            ok = !os.fail();
        }
    }
    delete[] fresh;
    if (ok) {
        struct stat st;
        // The original's permission bits are copied to the temporary file; if stat fails, the
        // temporary file keeps its default mode.
        if (::stat(path.c_str(), &st) == 0) ::chmod(tmp.c_str(), st.st_mode & 07777);
        ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    }
    // On any failure the temporary file is removed and the original stays as it was.
    if (!ok) std::remove(tmp.c_str());
    return ok;
}
