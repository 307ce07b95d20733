// Signature matching: the per-pattern search, the batch search of a signature set, builders and file-type lines.
#include "driver/signature_match.h"

#include "base/le_reader.h"
#include "driver/signatures.h"
#include "host/host.h"
#include "nv/nv_string_case.h"
#include "nv/nv_string_lines.h"
#include "uni/file_utils.h"
#include "uni/fileio.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <memory>
#include <new>

namespace {

constexpr u16 loose_skip = 0xFFFF;
constexpr u32 not_found = 0xFFFFFFFFu;
// A pattern whose layings in one buffer used up their allowance: searched no further there.
constexpr u32 given_up = 0xFFFFFFFEu;
constexpr u64 unbounded = ~0ull;

// What a pattern's layings may cost in one buffer of a set search: real signatures fail within a
// few pieces almost everywhere, while a crafted one (thousands of pieces that match almost
// everywhere) would make a whole-file pass quadratic.
u64 laying_allowance(u64 length) { return 8 * length + 0x10000; }

// The cost of testing one piece: a step, and its bytes in words.
inline bool pay(u64& budget, size_t piece_size)
{
    const u64 cost = 1 + piece_size / 8;
    if (cost > budget) {
        budget = 0;
        return false;
    }
    budget -= cost;
    return true;
}
// The packer search of the file-type lines reads at most this much of a file.
constexpr u32 max_type_scan_bytes = 0x10000000;

bool has_loose_piece(const extended_pattern& p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p.has_bytes[i] && p.skips[i] == loose_skip) return true;
    return false;
}

// Lays the pieces from start s when no piece is loose: each piece sits at a fixed distance from s.
// Each piece tested is paid from `budget`; an empty budget ends the laying as failed.
bool lay_fixed(const u8* buffer, u64 length, const extended_pattern& p, size_t n, u64 s, u64& budget)
{
    u64 pos = s;
    for (size_t i = 0; i < n; ++i) {
        if (pos >= length) return false;
        if (!p.has_bytes[i]) {
            pos += p.skips[i];
            continue;
        }
        const std::string& piece = p.chunks[i];
        if (!pay(budget, piece.size())) return false;
        if (piece.size() > length - pos) return false;
        // Most layings fail at a piece's first byte, which is cheaper to test than to pass to memcmp.
        if (!piece.empty() && (buffer[pos] != static_cast<u8>(piece[0]) ||
                               std::memcmp(buffer + pos + 1, piece.data() + 1, piece.size() - 1) != 0))
            return false;
        pos += piece.size() + p.skips[i];
    }
    return true;
}

// The search start by start. A piece with skip 0xFFFF puts the laying into loose mode: a later
// piece that does not match where it is laid is looked for again one byte further on. A laying that
// runs off the end of the buffer ends the search.
bool scan_plain(const u8* buffer, u32 length, const extended_pattern& p, size_t n, u32& offset, u64& budget)
{
    u64 s = 0;
    while (s < length) {
        u64 pos = s;
        u64 next = s + 1;
        bool loose = false;
        bool laid = true;
        size_t i = 0;
        while (i < n) {
            if (pos >= length) {
                next = pos + 1;
                laid = false;
                break;
            }
            if (!p.has_bytes[i]) {
                pos += p.skips[i];
                ++i;
                continue;
            }
            const std::string& piece = p.chunks[i];
            if (piece.size() > length - pos) {
                next = pos + 1;
                laid = false;
                break;
            }
            if (!pay(budget, piece.size())) return false;
            if (piece.empty() || std::memcmp(buffer + pos, piece.data(), piece.size()) == 0) {
                if (p.skips[i] == loose_skip) {
                    pos += piece.size();
                    loose = true;
                } else {
                    pos += piece.size() + p.skips[i];
                }
                ++i;
            } else if (loose && i != 0) {
                ++pos;
            } else {
                laid = false;
                break;
            }
        }
        if (laid) {
            offset = static_cast<u32>(s);
            return true;
        }
        s = next;
    }
    return false;
}

// Where the first non-empty literal piece sits from the start; false when there is none.
bool first_literal(const extended_pattern& p, size_t n, u64& distance, u8& first_byte)
{
    u64 at = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p.has_bytes[i] && !p.chunks[i].empty()) {
            distance = at;
            first_byte = static_cast<u8>(p.chunks[i][0]);
            return true;
        }
        at += (p.has_bytes[i] ? p.chunks[i].size() : 0) + p.skips[i];
    }
    return false;
}

// Without loose pieces the lowest start whose laying succeeds is the answer, so only starts whose
// first literal byte is in place need laying.
bool scan_fixed(const u8* buffer, u32 length, const extended_pattern& p, size_t n, u32& offset, u64& budget)
{
    u64 distance = 0;
    u8 first = 0;
    if (!first_literal(p, n, distance, first)) return scan_plain(buffer, length, p, n, offset, budget);
    for (u64 q = distance; q < length;) {
        const void* hit = std::memchr(buffer + q, first, static_cast<size_t>(length - q));
        if (!hit) break;
        q = static_cast<u64>(static_cast<const u8*>(hit) - buffer);
        if (lay_fixed(buffer, length, p, n, q - distance, budget)) {
            offset = static_cast<u32>(q - distance);
            return true;
        }
        if (budget == 0) return false;
        ++q;
    }
    return false;
}

// How common a byte is in executable code and data (opcodes, small numbers, text); anchors
// avoid common bytes.
u32 byte_cost(u8 b)
{
    switch (b) {
    case 0x00:
        return 8;
    case 0xFF:
    case 0xCC:
    case 0x90:
        return 4;
    case 0x8B: case 0x89: case 0x48: case 0x45: case 0x4C: case 0x24: case 0x44: case 0x0F:
    case 0xE8: case 0x85: case 0x74: case 0x75: case 0xC3: case 0x83: case 0x55: case 0xEC:
    case 0x50: case 0x51: case 0x53: case 0x56: case 0x57: case 0x5D: case 0x5E: case 0x5F:
    case 0x6A: case 0x68: case 0x8D: case 0xC7: case 0x01: case 0x02: case 0x03: case 0x04:
    case 0x08: case 0x10: case 0x20: case 0x40: case 0x80: case 0xC0: case 0xE5: case 0x33:
    case 0xC9: case 0x41: case 0x49: case 0x4D: case 0x84: case 0xB8: case 0xE9: case 0xEB:
        return 2;
    default:
        // Letters and digits fill the text of the data sections.
        return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.' || b == '_' ? 1 : 0;
    }
}

// The two adjacent literal bytes of one pattern that its index entry is filed under, at a fixed
// distance from the start: the pair of the least common bytes. Up to two literal bytes that follow
// the pair in its piece are kept as a quick test before the pattern is laid.
struct anchor {
    u64 distance = 0;
    u32 key = 0;
    u32 piece = 0;
    u64 at = 0;         // within the piece
    u32 next = 0;       // the bytes after the pair, as the upper bytes of a 32-bit load at the pair
    u32 next_mask = 0;
    // The pattern's least common literal byte and where it sits from the start: tested before the
    // pattern is laid, so a pattern of many common pieces is not laid in full wherever they match.
    u32 check_distance = 0;
    u8 check_byte = 0;
    u32 check_piece = 0;
    u64 check_at = 0;   // within its piece
};

bool choose_anchor(const extended_pattern& p, size_t n, anchor& out)
{
    bool found = false;
    u32 best = 0xFFFFFFFFu;
    u64 at = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::string& piece = p.chunks[i];
        if (p.has_bytes[i]) {
            for (size_t j = 0; j + 1 < piece.size(); ++j) {
                const u8 b0 = static_cast<u8>(piece[j]);
                const u8 b1 = static_cast<u8>(piece[j + 1]);
                const u32 cost = byte_cost(b0) + byte_cost(b1);
                if (cost >= best) continue;
                best = cost;
                out.distance = at + j;
                out.key = b0 | static_cast<u32>(b1) << 8;
                out.piece = static_cast<u32>(i);
                out.at = j;
                out.next = out.next_mask = 0;
                for (size_t k = 2; k < 4 && j + k < piece.size(); ++k) {
                    out.next |= static_cast<u32>(static_cast<u8>(piece[j + k])) << (8 * k);
                    out.next_mask |= 0xFFu << (8 * k);
                }
                found = true;
            }
        }
        at += (p.has_bytes[i] ? piece.size() : 0) + p.skips[i];
    }
    if (!found) return false;
    u32 rarest = 0xFFFFFFFFu;
    at = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::string& piece = p.chunks[i];
        if (p.has_bytes[i])
            for (size_t j = 0; j < piece.size(); ++j) {
                const u32 cost = byte_cost(static_cast<u8>(piece[j]));
                if (cost >= rarest) continue;
                rarest = cost;
                out.check_distance = static_cast<u32>(at + j);
                out.check_byte = static_cast<u8>(piece[j]);
                out.check_piece = static_cast<u32>(i);
                out.check_at = j;
            }
        at += (p.has_bytes[i] ? piece.size() : 0) + p.skips[i];
    }
    return true;
}

// What a visit tests before it touches the pattern itself, in one place.
struct index_entry {
    u64 distance;
    u32 next;
    u32 next_mask;
    u32 pattern;
    u32 span;
    u32 check_distance;
    u8 check_byte;
};

bool is_restricted_kind(u32 kind)
{
    return kind == extended_pattern::kind_buffer_start || kind == extended_pattern::kind_entry_point;
}

inline u32 load_u16(const u8* at) { return at[0] | static_cast<u32>(at[1]) << 8; }
inline u32 load_u32(const u8* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<u32>(at[3]) << 24; }
inline void prefetch(const void* at)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(at);
#else
    (void)at;
#endif
}

constexpr u32 key_count = 0x10000;
constexpr u32 block = 64;

// Which of the 64 starts from `at` begin a key still looked at (bit i for start at + i); the
// buffer holds at least 65 bytes from `at`. The table has one byte (0 or 1) per key, not one bit:
// a test is then a load and no shifts, and only the few keys common in code and data need to stay
// cached. No test depends on another, so the 64 run without branches.
inline u64 block_candidates(const u8* at, const u8* live)
{
    u64 mask = 0;
    for (u32 i = 0; i < block; i += 8) {
        const u8* p = at + i;
        const u64 eight = static_cast<u64>(live[load_u16(p)]) | static_cast<u64>(live[load_u16(p + 1)]) << 1 |
                          static_cast<u64>(live[load_u16(p + 2)]) << 2 | static_cast<u64>(live[load_u16(p + 3)]) << 3 |
                          static_cast<u64>(live[load_u16(p + 4)]) << 4 | static_cast<u64>(live[load_u16(p + 5)]) << 5 |
                          static_cast<u64>(live[load_u16(p + 6)]) << 6 | static_cast<u64>(live[load_u16(p + 7)]) << 7;
        mask |= eight << i;
    }
    return mask;
}

inline u32 lowest_bit(u64 mask)
{
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<u32>(__builtin_ctzll(mask));
#else
    u32 i = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++i;
    }
    return i;
#endif
}

// What one search changes, kept apart from the prepared set so that a prepared set is never
// written once made: per key the patterns found so far (all zero between searches, so the state
// suits any prepared set), the keys still looked at, and the keys whose counts must be put back.
// The keys still looked at are the prepared table until the first key is dropped, then a copy:
// most searches drop none and copy nothing.
struct search_state {
    std::vector<u32> done;
    std::vector<u8> own_live;
    const u8* live = nullptr;
    std::vector<u32> touched;
    size_t remaining = 0;
    // Per pattern: what its layings have cost in this buffer (all zero between searches), the
    // patterns to put back, and what each may spend.
    std::vector<u64> spent;
    std::vector<u32> spent_by;
    u64 allowance = 0;

    void begin(const std::vector<u8>& prepared_live)
    {
        if (done.empty()) done.assign(key_count, 0);
        live = prepared_live.data();
    }
    void drop(u32 key, const std::vector<u8>& prepared_live)
    {
        if (live == prepared_live.data()) {
            own_live = prepared_live;
            live = own_live.data();
        }
        own_live[key] = 0;
    }
    void end()
    {
        for (u32 k : touched) done[k] = 0;
        touched.clear();
        for (u32 p : spent_by) spent[p] = 0;
        spent_by.clear();
        live = nullptr;
    }
};

search_state& thread_search_state()
{
    static thread_local search_state state;
    return state;
}

}  // namespace

// A signature set made ready for searching many buffers: how each pattern is searched, and the
// index of the patterns searched anywhere. Each of those is filed under its anchor bytes, and a
// start is laid only where a pattern's anchor is in place; starts are visited in increasing order
// for every pattern, so the first laying that succeeds is its lowest offset. Made once, then
// only read.
class prepared_signature_set {
public:
    enum : u8 { never, restricted, alone, indexed };

    std::vector<u8> how;
    std::vector<u32> spans;
    std::vector<u32> others;  // the patterns searched outside the index, in set order

    void prepare(const std::vector<extended_pattern>& set)
    {
        how.assign(set.size(), never);
        spans.assign(set.size(), 0);
        others.clear();
        kinds_.assign(set.size(), 0);
        anchors_.assign(set.size(), anchor());
        shape_start_.assign(1, 0);
        sizes_.clear();
        skips_.clear();
        has_bytes_.clear();
        indexed_spans_.clear();
        std::vector<std::pair<anchor, u32>> items;
        for (size_t i = 0; i < set.size(); ++i) {
            const extended_pattern& p = set[i];
            const size_t n = p.piece_count();
            spans[i] = p.get_size();
            kinds_[i] = p.kind;
            for (size_t k = 0; k < n; ++k) sizes_.push_back(p.chunks[k].size());
            skips_.insert(skips_.end(), p.skips.begin(), p.skips.begin() + static_cast<std::ptrdiff_t>(n));
            has_bytes_.insert(has_bytes_.end(), p.has_bytes.begin(), p.has_bytes.begin() + static_cast<std::ptrdiff_t>(n));
            shape_start_.push_back(sizes_.size());
            anchor& a = anchors_[i];
            if (is_restricted_kind(p.kind)) how[i] = restricted;
            else if (n == 0) how[i] = never;
            // Patterns without two adjacent literal bytes are rare; each is searched on its own.
            else if (has_loose_piece(p, n) || !choose_anchor(p, n, a)) how[i] = alone;
            else {
                how[i] = indexed;
                items.push_back({a, static_cast<u32>(i)});
                indexed_spans_.push_back(spans[i]);
            }
            if (how[i] == restricted || how[i] == alone) others.push_back(static_cast<u32>(i));
        }
        std::sort(indexed_spans_.begin(), indexed_spans_.end());
        build_table(items);
    }

    // Whether this was prepared from a set that the given one equals in everything the
    // preparation used: kinds, the length, skip and form of every piece, and the anchor bytes.
    // The searches read the bytes of the given set itself.
    bool prepared_from(const std::vector<extended_pattern>& set) const
    {
        if (set.size() != how.size()) return false;
        for (size_t i = 0; i < set.size(); ++i) {
            // The pieces of each pattern are in blocks of their own; asking for later ones early
            // lets their loads overlap.
            if (i + 8 < set.size()) {
                const extended_pattern& later = set[i + 8];
                prefetch(later.chunks.data());
                prefetch(later.skips.data());
                prefetch(later.has_bytes.data());
            }
            const extended_pattern& p = set[i];
            const size_t n = p.piece_count();
            if (p.kind != kinds_[i] || n != shape_start_[i + 1] - shape_start_[i]) return false;
            const size_t first = shape_start_[i];
            if (n && (std::memcmp(p.skips.data(), &skips_[first], n * sizeof(u16)) != 0 ||
                      std::memcmp(p.has_bytes.data(), &has_bytes_[first], n) != 0))
                return false;
            for (size_t k = 0; k < n; ++k)
                if (p.chunks[k].size() != sizes_[first + k]) return false;
            if (how[i] != indexed) continue;
            const anchor& a = anchors_[i];
            const std::string& piece = p.chunks[a.piece];
            const u8* bytes = reinterpret_cast<const u8*>(piece.data()) + a.at;
            u32 next = 0;
            for (size_t k = 2; k < 4 && a.at + k < piece.size(); ++k) next |= static_cast<u32>(bytes[k]) << (8 * k);
            if (load_u16(bytes) != a.key || next != a.next) return false;
            const std::string& check_piece = p.chunks[a.check_piece];
            if (a.check_at >= check_piece.size() || static_cast<u8>(check_piece[a.check_at]) != a.check_byte)
                return false;
        }
        return true;
    }

    void search(const u8* buffer, u32 length, const std::vector<extended_pattern>& set, std::vector<u32>& found) const
    {
        // Patterns longer than the buffer cannot match; they count as done.
        const size_t fitting = static_cast<size_t>(
            std::upper_bound(indexed_spans_.begin(), indexed_spans_.end(), length) - indexed_spans_.begin());
        if (fitting == 0 || length < 2) return;
        search_state& state = thread_search_state();
        state.begin(live_);
        state.remaining = fitting;
        if (state.spent.size() < set.size()) state.spent.resize(set.size(), 0);
        state.allowance = laying_allowance(length);
        // Starts in increasing order, so the first laying of a pattern is its lowest offset.
        u64 q = 0;
        for (; q + block < length && state.remaining != 0; q += block)
            for (u64 m = block_candidates(buffer + q, state.live); m != 0 && state.remaining != 0; m &= m - 1)
                visit(buffer, length, set, q + lowest_bit(m), state, found);
        for (; q + 1 < length && state.remaining != 0; ++q)
            if (state.live[load_u16(buffer + q)]) visit(buffer, length, set, q, state, found);
        state.end();
    }

private:
    // Index entries under their two-byte keys; entries of key k are [head_[k], head_[k + 1]), and
    // each key with entries is marked live.
    void build_table(const std::vector<std::pair<anchor, u32>>& items)
    {
        std::vector<u32> count(key_count, 0);
        head_.assign(key_count + 1, 0);
        live_.assign(key_count, 0);
        third_.assign(key_count, 0);
        for (const auto& it : items) {
            ++count[it.first.key];
            // An entry that knows no third byte lets any through.
            third_[it.first.key] |= it.first.next_mask & 0xFF0000u ? 1u << ((it.first.next >> 16) & 7) : 0xFFu;
        }
        u32 sum = 0;
        for (u32 k = 0; k < key_count; ++k) {
            head_[k] = sum;
            sum += count[k];
            live_[k] = count[k] ? 1 : 0;
        }
        head_[key_count] = sum;
        entries_.resize(items.size());
        std::vector<u32> fill(head_.begin(), head_.end() - 1);
        // Items arrive in set order, so each bucket lists its patterns in set order too.
        for (const auto& it : items)
            entries_[fill[it.first.key]++] = {it.first.distance, it.first.next,           it.first.next_mask,
                                               it.second,         spans[it.second],        it.first.check_distance,
                                               it.first.check_byte};
    }

    // Lays the patterns filed under the two bytes at q.
    void visit(const u8* buffer, u32 length, const std::vector<extended_pattern>& set, u64 q, search_state& state,
               std::vector<u32>& found) const
    {
        const u32 key = load_u16(buffer + q);
        if (q + 2 < length && !((third_[key] >> (buffer[q + 2] & 7)) & 1)) return;
        // Where the buffer holds the two bytes after the pair, they are tested first.
        const bool whole_word = q + 4 <= length;
        const u32 word = whole_word ? load_u32(buffer + q) : 0;
        for (u32 e = head_[key]; e < head_[key + 1]; ++e) {
            const index_entry& entry = entries_[e];
            // Most visits end at the bytes after the pair, which need nothing outside the entry.
            if (whole_word && (word & entry.next_mask) != entry.next) continue;
            if (q < entry.distance || entry.span > length || found[entry.pattern] != not_found) continue;
            const u64 s = q - entry.distance;
            // The laying would fail at this byte; a byte past the buffer fails it too.
            if (s + entry.check_distance >= length || buffer[s + entry.check_distance] != entry.check_byte) continue;
            const extended_pattern& p = set[entry.pattern];
            u64& spent = state.spent[entry.pattern];
            u64 budget = state.allowance - spent;
            const bool laid = lay_fixed(buffer, length, p, p.piece_count(), s, budget);
            if (spent == 0 && budget != state.allowance) state.spent_by.push_back(entry.pattern);
            spent = state.allowance - budget;
            if (laid)
                found[entry.pattern] = static_cast<u32>(s);
            else if (budget == 0)
                found[entry.pattern] = given_up;  // laid no more here, and not reported
            else
                continue;
            --state.remaining;
            if (state.done[key] == 0) state.touched.push_back(key);
            // A key whose patterns have all been found is no longer looked at.
            if (++state.done[key] == head_[key + 1] - head_[key]) state.drop(key, live_);
        }
    }

    std::vector<u32> kinds_;
    std::vector<anchor> anchors_;
    // The pieces of every pattern as they were: lengths, skips and literal flags.
    std::vector<size_t> shape_start_;
    std::vector<u64> sizes_;
    std::vector<u16> skips_;
    std::vector<u8> has_bytes_;
    std::vector<u32> indexed_spans_;  // ascending
    std::vector<u32> head_;
    std::vector<u8> live_;  // per key: 1 when it has entries
    // Per key: bit b set when an entry's third byte, if it has one, is b in its low three bits.
    // Most pairs met in the data are followed by a byte no entry of theirs wants, and this test,
    // cheaper than a visit's look at the entries, ends them.
    std::vector<u8> third_;
    std::vector<index_entry> entries_;
};

namespace {

// Sets searched without an index of their own are searched again for every file and every
// window, so the last few prepared sets are kept; one is used only while the set it was made
// from is unchanged.
const prepared_signature_set& prepared_for(const std::vector<extended_pattern>& set)
{
    static thread_local std::vector<std::unique_ptr<prepared_signature_set>> cache;
    static thread_local size_t next_slot = 0;
    constexpr size_t slots = 3;
    for (auto& slot : cache)
        if (slot->prepared_from(set)) return *slot;
    if (cache.size() < slots) {
        cache.push_back(std::make_unique<prepared_signature_set>());
        cache.back()->prepare(set);
        return *cache.back();
    }
    prepared_signature_set& slot = *cache[next_slot];
    next_slot = (next_slot + 1) % slots;
    slot.prepare(set);
    return slot;
}

// The region a buffer-start or entry-point pattern is tried over; false when it does not fit.
bool restricted_region(const extended_pattern& p, u32 length, bool have_entry, u64 entry_in_buffer, u64& from,
                       u32& size)
{
    const u32 span = p.get_size();
    if (p.kind == extended_pattern::kind_buffer_start) {
        if (span > length) return false;
        from = 0;
        size = span;
        return true;
    }
    if (!have_entry || entry_in_buffer > length || span > length - entry_in_buffer) return false;
    from = entry_in_buffer;
    size = span;
    return true;
}

bool finish_pattern(extended_pattern& pattern)
{
    if (pattern.get_size() == 0) return false;
    pattern.valid = 1;
    return true;
}

std::string path_extension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The packer found in the whole file (at most the first 256 MiB); "" when none matched.
std::string find_packer(const std::string& path, const std::vector<extended_pattern>& packers)
{
    std::vector<u8> bytes;
    u32 offset = 0;
    u32 index = 0;
    if (!read_file(bytes, path, max_type_scan_bytes) || bytes.empty()) return std::string();
    if (!match_first_pattern(bytes.data(), static_cast<u32>(bytes.size()), packers, offset, index)) return std::string();
    return packers[index].name;
}

std::string type_name_of(const extended_pattern& type)
{
    std::string name = type.name;
    replace_char(name, ',', ';', false);
    return name;
}

}  // namespace

namespace {

bool match_pattern_within(const u8* buffer, u32 length, const extended_pattern& pattern, u32& offset, u64 budget)
{
    offset = 0;
    const size_t n = pattern.piece_count();
    if (!buffer || n == 0 || pattern.get_size() > length) return false;
    if (has_loose_piece(pattern, n)) return scan_plain(buffer, length, pattern, n, offset, budget);
    return scan_fixed(buffer, length, pattern, n, offset, budget);
}

}  // namespace

bool match_pattern(const u8* buffer, u32 length, const extended_pattern& pattern, u32& offset)
{
    return match_pattern_within(buffer, length, pattern, offset, unbounded);
}

signature_index::signature_index() = default;
signature_index::~signature_index() = default;
signature_index::signature_index(signature_index&&) noexcept = default;
signature_index& signature_index::operator=(signature_index&&) noexcept = default;

bool signature_index::prepare(const std::vector<extended_pattern>& set)
{
    clear();
    try {
        auto prepared = std::make_unique<prepared_signature_set>();
        prepared->prepare(set);
        prepared_ = std::move(prepared);
    } catch (const std::bad_alloc&) {
        return false;
    }
    source_ = &set;
    storage_ = set.data();
    size_ = set.size();
    return true;
}

void signature_index::clear()
{
    prepared_.reset();
    source_ = nullptr;
    storage_ = nullptr;
    size_ = 0;
}

bool signature_index::stands_for(const std::vector<extended_pattern>& set) const
{
    return prepared_ && source_ == &set && storage_ == set.data() && size_ == set.size();
}

bool match_patterns(const u8* buffer, u32 length, u64 base, u64 entry, const std::vector<extended_pattern>& set,
                    std::vector<u32>& offsets, std::vector<u32>& indices)
{
    return match_patterns(buffer, length, base, entry, set, nullptr, offsets, indices);
}

bool match_patterns(const u8* buffer, u32 length, u64 base, u64 entry, const std::vector<extended_pattern>& set,
                    const signature_index* index, std::vector<u32>& offsets, std::vector<u32>& indices)
{
    offsets.clear();
    indices.clear();
    if (set.empty() || !buffer || length == 0) return false;
    const bool have_entry = entry != 0 && base <= entry;
    const u64 entry_in_buffer = have_entry ? entry - base : 0;

    const prepared_signature_set& prepared =
        index && index->stands_for(set) ? *index->prepared() : prepared_for(set);
    std::vector<u32> found(set.size(), not_found);
    for (u32 i : prepared.others) {
        const extended_pattern& p = set[i];
        u32 o = 0;
        u64 from = 0;
        u32 size = length;
        if (prepared.how[i] == prepared_signature_set::restricted &&
            !restricted_region(p, length, have_entry, entry_in_buffer, from, size))
            continue;
        if (match_pattern_within(buffer + from, size, p, o, laying_allowance(size))) found[i] = static_cast<u32>(from + o);
    }
    prepared.search(buffer, length, set, found);
    for (size_t i = 0; i < set.size(); ++i) {
        if (found[i] == not_found || found[i] == given_up) continue;
        offsets.push_back(found[i]);
        indices.push_back(static_cast<u32>(i));
    }
    return !offsets.empty();
}

bool match_first_pattern(const u8* buffer, u32 length, const std::vector<extended_pattern>& set, u32& offset,
                         u32& index)
{
    if (set.empty() || !buffer || length == 0) return false;
    bool entry_looked_up = false;
    bool have_entry = false;
    u32 entry = 0;
    for (size_t i = 0; i < set.size(); ++i) {
        const extended_pattern& p = set[i];
        u32 o = 0;
        u64 from = 0;
        u32 size = length;
        if (p.kind == extended_pattern::kind_entry_point && !entry_looked_up) {
            entry_looked_up = true;
            have_entry = pe::get_pe_entrypoint(buffer, length, entry);
        }
        if (is_restricted_kind(p.kind) && !restricted_region(p, length, have_entry, entry, from, size)) continue;
        if (!match_pattern(buffer + from, size, p, o)) continue;
        offset = static_cast<u32>(from + o);
        index = static_cast<u32>(i);
        return true;
    }
    return false;
}

bool match_all_offsets(const u8* buffer, u32 length, const extended_pattern& pattern, std::vector<u64>& offsets,
                       u64 base)
{
    const u32 span = pattern.get_size();
    if (!buffer || span == 0 || length == 0 || span > length) return false;
    offsets.clear();
    u64 position = 0;
    u64 remaining = length;
    u32 o = 0;
    while (remaining >= span && match_pattern(buffer + position, static_cast<u32>(remaining), pattern, o)) {
        offsets.push_back(base + o);
        const u64 advance = static_cast<u64>(o) + span;
        // A match whose trailing skip runs past the end leaves nothing further to search.
        if (advance >= remaining) break;
        position += advance;
        base += advance;
        remaining -= advance;
    }
    return !offsets.empty();
}

u32 longest_pattern_size(const std::vector<extended_pattern>& set)
{
    u32 longest = 0;
    for (const extended_pattern& p : set) longest = std::max(longest, p.get_size());
    return longest;
}

namespace pe {

bool get_pe_entrypoint(const u8* buffer, u32 length, u32& entry)
{
    const bin::le_reader in(buffer, buffer ? length : 0);
    u32 header = 0;
    if (!in.u32_at(0x3C, header)) return false;
    const u64 optional = static_cast<u64>(header) + 24;
    if (!in.has(optional, 224)) return false;
    const u64 optional_size = in.u16_or(optional) == 0x20B ? 240 : 224;
    // The first section header must lie inside the buffer.
    if (static_cast<u64>(header) + optional_size + 64 >= length) return false;
    const u32 rva = in.u32_or(optional + 16);
    const u16 sections = in.u16_or(static_cast<u64>(header) + 6);
    const u64 table = optional + optional_size;
    for (u32 i = 0; i < sections && in.has(table + static_cast<u64>(i) * 40, 40); ++i) {
        const u64 at = table + static_cast<u64>(i) * 40;
        const u32 virtual_size = in.u32_or(at + 8);
        const u32 virtual_address = in.u32_or(at + 12);
        const u32 raw_pointer = in.u32_or(at + 20);
        const bool text = std::memcmp(in.ptr(at, 5), ".text", 5) == 0;
        const bool holds = virtual_address <= rva && rva <= static_cast<u64>(virtual_address) + virtual_size;
        if (!text && !holds) continue;
        // An entry RVA below a section chosen by its name has no offset in the file.
        if (static_cast<u64>(raw_pointer) + rva < virtual_address) return false;
        const u64 offset = static_cast<u64>(raw_pointer) + rva - virtual_address;
        if (offset > length) return false;
        entry = static_cast<u32>(offset);
        return true;
    }
    return false;
}

}  // namespace pe

bool pattern_from_string(const std::string& text, extended_pattern& pattern)
{
    pattern.clear();
    pattern_piece_builder builder;
    for (char c : text) {
        if (c == '?') builder.add_wildcards(1);
        else builder.add_byte(pattern, static_cast<u8>(c));
    }
    builder.finish(pattern);
    return finish_pattern(pattern);
}

bool pattern_from_wstring(const std::wstring& text, extended_pattern& pattern)
{
    pattern.clear();
    pattern_piece_builder builder;
    for (wchar_t c : text) {
        if (c == L'?') {
            builder.add_wildcards(2);
            continue;
        }
        const u32 code = static_cast<u32>(c);
        builder.add_byte(pattern, static_cast<u8>(code & 0xFF));
        builder.add_byte(pattern, static_cast<u8>((code >> 8) & 0xFF));
    }
    builder.finish(pattern);
    return finish_pattern(pattern);
}

bool pattern_from_hex_text(const std::string& text, bool hex, extended_pattern& pattern)
{
    pattern.clear();
    std::vector<std::string> words;
    if (!split_words(text, words)) return false;
    pattern_piece_builder builder;
    for (const std::string& word : words) {
        if (!word.empty() && word[0] == '?') {
            builder.add_wildcards(1);
            continue;
        }
        u32 value = 0;
        if (hex) value = peid_token_byte(word);
        else string_to_uint32_str(word, &value);
        builder.add_byte(pattern, static_cast<u8>(value & 0xFF));
    }
    builder.finish(pattern);
    return finish_pattern(pattern);
}

bool read_file_head(const char* path, u8* buffer, u32& length)
{
    if (!path || !buffer) return false;
    uni::fileio file(std::string(path), false, false);
    if (!file.is_valid()) return false;
    const u64 size = file.size();
    if (size == 0) return false;
    if (size < length) length = static_cast<u32>(size);
    return file.read_at(buffer, &length, 0);
}

bool write_file_type_line(const std::string& path, u8* buffer, u32 buffer_length,
                          const std::vector<extended_pattern>& types, const std::vector<extended_pattern>& packers,
                          std::ostream& out, const std::string& separator)
{
    u32 length = buffer_length;
    if (!read_file_head(path.c_str(), buffer, length)) return false;
    const std::string extension = path_extension(path);
    u32 offset = 0;
    u32 index = 0;
    if (length == 0 || !match_first_pattern(buffer, length, types, offset, index)) return false;
    const std::string type = type_name_of(types[index]);
    std::string packer;
    if (!packers.empty() && (contains(type, "PE") || contains(type, "MZ") || contains(type, "ELF")))
        packer = find_packer(path, packers);
    out << std::left << std::setw(15) << type << separator;
    out << std::setw(10) << (extension.size() > 10 ? extension.substr(0, 6) + "..." : extension) << separator;
    if (packer.empty()) out << std::setw(30) << " ";
    else out << std::setw(30) << (packer.size() > 30 ? packer.substr(0, 25) + "..." : packer);
    out << separator << path << "\n";
    return true;
}

bool write_file_type_line_basic(const std::string& path, u8* buffer, u32 buffer_length,
                                const std::vector<extended_pattern>& types,
                                const std::vector<extended_pattern>& packers, std::ostream& out,
                                const std::string& separator)
{
    u32 length = buffer_length;
    if (!read_file_head(path.c_str(), buffer, length)) return false;
    const std::string extension = path_extension(path);
    std::string packer;
    out << std::left;
    if (length == 0) {
        if (!extension.empty()) out << std::setw(30) << extension << separator << std::setw(10) << extension;
        else out << std::setw(10) << " ";
        out << separator;
    } else {
        u32 offset = 0;
        u32 index = 0;
        if (!match_first_pattern(buffer, length, types, offset, index)) {
            out << std::setw(30) << "unk" << separator;
        } else {
            const std::string type = type_name_of(types[index]);
            out << std::setw(15) << type;
            if (!packers.empty() && (contains(type, "PE") || contains(type, "MZ"))) packer = find_packer(path, packers);
            out << separator;
        }
        out << std::setw(10) << (extension.empty() ? std::string(" ") : extension) << separator;
    }
    out << std::setw(45) << path << separator << packer << "\n";
    return true;
}
