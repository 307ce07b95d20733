// byte_run (owned byte sequence with its map order), ngram (with offsets) and ngram_array (n-gram counts).
#include "nv/nv_byterun.h"

#include <cassert>
#include <cstring>
#include <iomanip>
#include <new>

namespace {

// Returns null for a count below 1 as well as on allocation failure, so callers test one result
// for both cases.
u8* new_buffer(i64 n) { return n > 0 ? new (std::nothrow) u8[static_cast<size_t>(n)] : nullptr; }

}  // namespace

// ---------------------------------------------------------------- byte_run

byte_run::byte_run(i32 size_run)
{
    // A run starts empty with room for size_run bytes. m_valid is set only when that buffer was
    // obtained, and the other members assert it.
    assert(size_run > 0 && "byte_run::byte_run");
    data = new_buffer(size_run);
    if (data) {
        capacity = size_run;
        m_valid = true;
    }
}

// Copies capacity and content. Copying an invalid run (capacity 0) leaves this one invalid too,
// because new_buffer gives null for 0.
byte_run::byte_run(const byte_run& rhs)
{
    data = new_buffer(rhs.capacity);
    if (data) {
        capacity = rhs.capacity;
        m_size_run = rhs.m_size_run;
        if (m_size_run) std::memcpy(data, rhs.data, static_cast<size_t>(m_size_run));
        m_valid = true;
    }
}

byte_run& byte_run::operator=(const byte_run& rhs)
{
    // Equal content is left alone, so the current capacity is kept.
    if (this == &rhs || (m_valid && rhs.m_valid && *this == rhs)) return *this;
    // The new buffer is sized to the content alone (1 byte for an empty run), so capacity shrinks
    // to match m_size_run.
    u8* fresh = new_buffer(rhs.m_size_run > 0 ? rhs.m_size_run : 1);
    if (!fresh) return *this;  // keeps the old content when the copy cannot be made
    if (rhs.m_size_run) std::memcpy(fresh, rhs.data, static_cast<size_t>(rhs.m_size_run));
    delete[] data;
    data = fresh;
    capacity = rhs.m_size_run > 0 ? rhs.m_size_run : 1;
    m_size_run = rhs.m_size_run;
    m_valid = true;
    return *this;
}

byte_run::~byte_run() { reset(); }

void byte_run::reset()
{
    delete[] data;
    data = nullptr;
    capacity = 0;
    m_size_run = 0;
    m_valid = false;
}

i32 byte_run::size() const
{
    assert(m_valid && "byte_run::size");
    return m_size_run;
}

const u8* byte_run::operator()() const
{
    assert(m_valid && "byte_run::operator()");
    return data;
}

// The const index may only read bytes inside the run.
const u8& byte_run::operator[](i32 index) const
{
    assert(m_valid && "byte_run::operator[]");
    assert(index >= 0 && index < m_size_run && "byte_run::operator[] index");
    return data[index];
}

// Writing past the end lengthens the run: capacity grows by index + 10, and every byte from the
// old end up to index reads 0. Example: capacity 4, size 2, index 6 gives grow_array(16), so
// capacity becomes 20; bytes 2 to 5 become 0, byte 6 is returned and the size becomes 7.
u8& byte_run::operator[](u32 index)
{
    assert(m_valid && "byte_run::operator[]");
    if (static_cast<u64>(index) + 1 > static_cast<u64>(capacity)) {
        const bool grown = static_cast<u64>(index) + 10 <= 0x7FFFFFFF && grow_array(static_cast<i32>(index + 10));
        assert(grown && "byte_run::operator[] grow");
        (void)grown;
    }
    if (index >= static_cast<u32>(m_size_run)) {
        // The bytes skipped over become 0 as well, so no stale memory joins the run.
        std::memset(data + m_size_run, 0, index + 1 - static_cast<u32>(m_size_run));
        m_size_run = static_cast<i32>(index + 1);
    }
    return data[index];
}

// Adds n bytes to the capacity (not to the size) and moves the content into the new buffer. A
// negative n, a total above 0x7FFFFFFF or a failed allocation leaves the run untouched and returns
// false.
bool byte_run::grow_array(i32 n)
{
    assert(m_valid && "byte_run::grow_array");
    const i64 want = static_cast<i64>(capacity) + n;
    if (n < 0 || want > 0x7FFFFFFF) return false;
    u8* fresh = new_buffer(want);
    if (!fresh) return false;
    if (m_size_run) std::memcpy(fresh, data, static_cast<size_t>(m_size_run));
    delete[] data;
    data = fresh;
    capacity = static_cast<i32>(want);
    return true;
}

// A count of 0 or below succeeds and changes nothing. Otherwise capacity grows by just the
// shortfall: size 6, capacity 8 and n 5 grow it by 3.
bool byte_run::append(const u8* bytes, i32 n)
{
    assert(m_valid && "byte_run::append");
    if (n <= 0) return true;
    if (!bytes) return false;
    const i64 need = static_cast<i64>(m_size_run) + n;
    if (need > 0x7FFFFFFF) return false;
    if (need > capacity && !grow_array(static_cast<i32>(need - capacity))) return false;
    std::memcpy(data + m_size_run, bytes, static_cast<size_t>(n));
    m_size_run += n;
    return true;
}

bool byte_run::append(const char* bytes, i32 n) { return append(reinterpret_cast<const u8*>(bytes), n); }

bool byte_run::append(const byte_run& run)
{
    assert(run.m_valid && "byte_run::append");
    // Appending a run to itself copies it first, because growing frees the buffer the source
    // pointer reads from.
    if (&run == this) {
        const byte_run copy(run);
        return append(copy.data, copy.m_size_run);
    }
    return append(run.data, run.m_size_run);
}

bool byte_run::is_zero() const
{
    assert(m_valid && "byte_run::is_zero");
    for (i32 i = 0; i < m_size_run; ++i)
        if (data[i] != 0) return false;
    return true;
}

bool byte_run::is_allones() const
{
    assert(m_valid && "byte_run::is_allones");
    for (i32 i = 0; i < m_size_run; ++i)
        if (data[i] != 0xFF) return false;
    return true;
}

bool byte_run::operator==(const byte_run& rhs) const
{
    assert(m_valid && "byte_run::operator==");
    // Two empty runs are equal without either buffer being touched.
    return m_size_run == rhs.m_size_run && (m_size_run == 0 || std::memcmp(data, rhs.data, static_cast<size_t>(m_size_run)) == 0);
}

bool byte_run::operator==(const char* text) const
{
    assert(m_valid && "byte_run::operator==");
    if (!text) return false;
    const size_t len = std::strlen(text);
    // A run matches the text at the text's length or one byte longer, which leaves room for a
    // stored terminator. Only the text's own bytes are compared, so "ab" matches both {61 62} and
    // {61 62 00}.
    if (static_cast<size_t>(m_size_run) != len && static_cast<size_t>(m_size_run) != len + 1) return false;
    return len == 0 || std::memcmp(data, text, len) == 0;
}

bool byte_run::operator<(const byte_run& rhs) const
{
    assert(m_valid && "byte_run::operator<");
    // Length decides first unless the longer run starts with 0.
    if (m_size_run < rhs.m_size_run && rhs.data[0] != 0) return true;
    if (m_size_run > rhs.m_size_run && data[0] != 0) return false;
    // Past the length checks, the first differing byte decides. {00 05} against {01} compares 00
    // with 01, so {00 05} sorts first although it is longer. With no differing byte the result is
    // false.
    const i32 n = m_size_run < rhs.m_size_run ? m_size_run : rhs.m_size_run;
    for (i32 i = 0; i < n; ++i)
        if (data[i] != rhs.data[i]) return data[i] < rhs.data[i];
    return false;
}

// This is what std::greater<byte_run> in ngram_map calls, so the map runs in the reverse of
// operator< order.
bool byte_run::operator>(const byte_run& rhs) const { return rhs < *this; }

bool byte_run::operator()(const byte_run& lhs, const byte_run& rhs) const { return lhs < rhs; }

bool byte_run::operator()(const byte_run* lhs, const byte_run* rhs) const { return *lhs < *rhs; }

bool less_byte_run(const byte_run& lhs, const byte_run& rhs) { return lhs < rhs; }

// ---------------------------------------------------------------- ngram

ngram::ngram(u32 offset, i32 n) : byte_run(n) { offsets.insert(offset); }

// Capacity becomes reserve when reserve exceeds n (n 3 and reserve 8 give 3 + 5), leaving room to
// lengthen the run without regrowth. The offset is recorded even if the buffer could not be
// obtained.
ngram::ngram(u32 offset, const u8* bytes, i32 n, i32 reserve) : byte_run(n)
{
    if (m_valid && reserve > n) grow_array(reserve - n);
    if (m_valid) append(bytes, n);
    offsets.insert(offset);
}

// Delegates for the bytes, then adds a second offset. Equal offsets collapse into one because
// offsets is a set.
ngram::ngram(u32 offset1, u32 offset2, const u8* bytes, i32 n, i32 reserve) : ngram(offset1, bytes, n, reserve)
{
    offsets.insert(offset2);
}

ngram::ngram(const ngram& rhs) : byte_run(rhs), offsets(rhs.offsets) {}

ngram::~ngram() = default;

// Always returns true; a duplicate offset is absorbed by the set.
bool ngram::insert_offset(u32 offset)
{
    offsets.insert(offset);
    return true;
}

bool ngram::remove_offset(u32 offset) { return offsets.erase(offset) > 0; }

bool ngram::find_offset(u32 offset) const { return offsets.count(offset) > 0; }

// Leaves the ngram invalid and with no offsets.
void ngram::clear()
{
    reset();
    offsets.clear();
}

// Prints the bytes as two-digit hex, then " :" and each offset in decimal padded to 4; the
// stream's flags and fill are restored afterwards. Example: bytes 0a ff at offsets 3 and 17 print
// "0aff :    3   17".
void ngram::write(std::ostream& os) const
{
    const std::ios::fmtflags saved = os.flags();
    const char fill = os.fill();
    os << std::hex << std::setfill('0');
    for (i32 i = 0; i < m_size_run; ++i) os << std::setw(2) << static_cast<unsigned>(data[i]);
    os << " :" << std::dec << std::setfill(' ');
    for (u32 off : offsets) os << ' ' << std::setw(4) << off;
    os.flags(saved);
    os.fill(fill);
}

// ---------------------------------------------------------------- ngram_array

ngram_array::ngram_array(const u8* bytes, i32 n_size, i32 n)
{
    // Null input, an empty buffer or an n below 1 leaves the array empty.
    if (!bytes || n_size <= 0 || n <= 0) return;
    data = new_buffer(n_size);
    if (!data) return;
    std::memcpy(data, bytes, static_cast<size_t>(n_size));
    size = n_size;
    try {
        // Every window of n bytes is added, so size 5 with n 3 gives offsets 0, 1 and 2; an n
        // above size gives none. Running out of memory midway discards all counts but keeps the
        // copied bytes.
        for (i32 off = 0; off + n <= size; ++off) add(static_cast<u32>(off), data + off, n);
    } catch (const std::bad_alloc&) {
        grams.clear();
    }
}

ngram_array::~ngram_array()
{
    delete[] data;
    data = nullptr;
}

// Lookup uses only the bytes. A repeated window raises the existing key's count and joins its
// offset set, while a first sighting enters with count 1. An ngram that could not allocate is
// dropped.
void ngram_array::add(u32 offset, const u8* bytes, i32 n)
{
    ngram g(offset, bytes, n, 8);
    if (!g.m_valid) return;
    auto it = grams.find(g);
    if (it == grams.end()) {
        grams.emplace(g, 1u);
        return;
    }
    it->second += 1;
    // The key's order depends only on its bytes, so its offset set may change in place.
    const_cast<ngram&>(it->first).insert_offset(offset);
}

// Only the first entry in map order that holds the offset loses it. That entry's count drops by
// one, but never below 0.
void ngram_array::remove_offset(u32 offset)
{
    for (auto& entry : grams) {
        ngram& g = const_cast<ngram&>(entry.first);
        if (g.remove_offset(offset)) {
            if (entry.second) entry.second -= 1;
            return;
        }
    }
}

// Replaces a gram seen at two or more offsets with the longest match starting at its first offset
// f and some later offset s. Example: data "abcabc" with n 2 has "ab" at {0, 3}. The match extends
// while data[f+k] == data[s+k] inside size, up to k 3, so "abc" at {0, 3} enters with count 2 and
// "ab" is erased.
void ngram_array::extend_matches()
{
    // Every step removes offsets or lengthens a sequence; the bound only guards hostile data against a cycle.
    u64 budget = static_cast<u64>(size) * 4 + 16;
    auto it = grams.begin();
    while (it != grams.end() && budget) {
        const ngram& e = it->first;
        bool taken = false;
        if (it->second >= 2 && e.offsets.size() >= 2) {
            const u32 f = *e.offsets.begin();
            const i64 n = e.m_size_run;
            for (auto s_it = std::next(e.offsets.begin()); s_it != e.offsets.end(); ++s_it) {
                const u32 s = *s_it;
                i64 k = n;
                while (static_cast<i64>(f) + k < size && static_cast<i64>(s) + k < size && data[f + k] == data[s + k]) ++k;
                // No byte past the gram matched, so the next later offset is tried.
                if (k <= n) continue;
                ngram longer(f, s, data + f, static_cast<i32>(k), 8);
                // With exactly these two offsets the whole entry is erased; with more, only f and
                // s are taken out through remove_offset.
                if (e.offsets.size() == 2) {
                    grams.erase(it);
                } else {
                    remove_offset(f);
                    remove_offset(s);
                }
                // The longer gram is not added when its bytes are already a key.
                if (longer.m_valid && grams.find(longer) == grams.end()) grams.emplace(longer, 2u);
                taken = true;
                break;
            }
        }
        if (taken) {
            --budget;
            // The scan goes on from the map's second entry.
            it = grams.begin();
            if (it != grams.end()) ++it;
        } else {
            ++it;
        }
    }
}

// Prints the entry count, then one line per gram followed by its count. With by_count the lines
// come in descending count order through a copy keyed on count; otherwise they follow map order.
void ngram_array::write(std::ostream& out, bool by_count) const
{
    out << "num values: " << std::dec << grams.size() << "\n";
    auto line = [&out](const ngram& g, u32 count) {
        g.write(out);
        out << " : " << std::dec << count << "\n";
    };
    if (!by_count) {
        for (const auto& entry : grams) line(entry.first, entry.second);
        return;
    }
    std::multimap<u32, ngram, std::greater<u32>> sorted;
    copy_maparray_reverse_key_and_data(grams, sorted);
    for (const auto& entry : sorted) line(entry.second, entry.first);
}

// Appends to out without clearing it; entries with equal counts are all kept because out is a
// multimap. Always returns true.
bool copy_maparray_reverse_key_and_data(const ngram_map& in, std::multimap<u32, ngram, std::greater<u32>>& out)
{
    for (const auto& entry : in) {
        assert(entry.first.m_valid && "copy_maparray_reverse_key_and_data");
        out.emplace(entry.second, entry.first);
    }
    return true;
}
