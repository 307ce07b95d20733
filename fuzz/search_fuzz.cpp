// Fuzzes the byte searches: the first bytes choose a pattern (plain or wildcard), the rest is searched.
#include "nv/nv_search.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    // The first byte gives a pattern length of 0 to 23; inputs too short to hold that pattern are
    // skipped, and a length of 0 reaches every search with an empty pattern.
    const size_t plen = data[0] % 24;
    if (size < 1 + plen) return 0;
    const u8* pat = data + 1;
    const u8* buf = data + 1 + plen;
    // The searched buffer is what follows the pattern and may be empty.
    const u32 len = static_cast<u32>(size - 1 - plen);

    std::vector<u64> offs;
    u64 at = 0;
    search_pattern(buf, len, pat, static_cast<u32>(plen), offs, 0, true, false);
    search_pattern(buf, len, pat, static_cast<u32>(plen), offs, 0, false, false);
    find_pattern_horspool(&at, buf, len, pat, static_cast<u32>(plen));
    find_last_in_tail(buf, len, pat, static_cast<u32>(plen), 16, &at);

    // Pairs of pattern bytes become 16-bit wildcard entries, so skip triples and any-byte marks occur.
    std::vector<u16> wild;
    for (size_t i = 0; i + 1 < plen; i += 2) {
        u16 e = static_cast<u16>(pat[i] | pat[i + 1] << 8);
        // Entries from 0x100 to 0xFFFD are folded to their low byte, e.g. 0x1234 becomes 0x34, so
        // only byte values, 0xFFFE and 0xFFFF remain; an odd last pattern byte is dropped.
        if (e >= 0x100 && e < 0xFFFE) e &= 0xFF;
        wild.push_back(e);
    }
    wildcard_pattern_span(wild);
    find_all_wildcard(buf, len, wild, offs, 0);
    find_first_wildcard(buf, len, wild, &at, 0);
    find_all_anybyte(buf, len, wild, offs, 0, false);

    const std::vector<u8> pv(pat, pat + plen);
    std::istringstream in(std::string(reinterpret_cast<const char*>(buf), len));
    find_all_anybyte_in_stream(in, wild, offs, 0, false);
    u32 last = 0;
    // This second stream search runs on the same stream the one before it read.
    find_last_bytes_in_stream(in, pv, &last, len);
    find_last_bytes(buf, len, pv, &last, len, 0);

    u8* out = nullptr;
    u32 out_len = 0;
    const std::vector<u8> repl(pat, pat + plen / 2);
    // The output buffer is freed only when the replacement reports success.
    if (replace_all_bytes(buf, len, &out, &out_len, pv, repl)) delete[] out;
    std::vector<u8> copy(buf, buf + len);
    u32 clen = len;
    if (!copy.empty()) replace_bytes_in_place(copy.data(), &clen, pv, repl);

    std::vector<std::string> strs;
    extract_ascii_strings(buf, static_cast<i32>(len), plen % 6, strs, offs, plen & 1, plen & 2);
    extract_unicode_strings(buf, len, plen % 6, strs, offs, plen & 1, plen & 2);
    // Counted in pieces cut where the pattern's bytes say, the strings are those of one scan.
    if (len) {
        // The one-scan list is rebuilt with both flags false, as the counter is constructed with
        // only a minimum length.
        extract_unicode_strings(buf, len, plen % 6, strs, offs, false, false);
        utf16_string_counter counter(static_cast<i32>(plen % 6));
        for (u32 at = 0, k = 0; at < len; ++k) {
            // A piece is 1 to 97 bytes long by the pattern byte k modulo the pattern length,
            // cycling; pattern byte 200 gives 200 % 97 + 1 = 7 bytes, and with no pattern the
            // whole buffer is one piece.
            const u32 piece = std::min<u32>(len - at, plen ? 1 + pat[k % plen] % 97 : len);
            counter.add(buf + at, piece);
            at += piece;
        }
        if (counter.finish() != strs.size()) __builtin_trap();
    }
    std::string tabs;
    // The tab width runs from 0 to 8.
    expand_tabs(buf, len, plen % 9, tabs, true);
    return 0;
}
