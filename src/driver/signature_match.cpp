// Signature matching: the per-pattern search, the batch search of a signature set, builders and file-type lines.
#include "driver/signature_match.h"

#include "common/le_reader.h"
#include "driver/signatures.h"
#include "host/host.h"
#include "nv/nv_string_case.h"
#include "nv/nv_string_lines.h"
#include "uni/file_utils.h"
#include "uni/fileio.h"

#include <algorithm>
#include <cstring>
#include <iomanip>

namespace {

constexpr u16 loose_skip = 0xFFFF;
constexpr u32 not_found = 0xFFFFFFFFu;
// The packer search of the file-type lines reads at most this much of a file.
constexpr u32 max_type_scan_bytes = 0x10000000;

bool has_loose_piece(const extended_pattern& p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p.has_bytes[i] && p.skips[i] == loose_skip) return true;
    return false;
}

// Lays the pieces from start s when no piece is loose: each piece sits at a fixed distance from s.
bool lay_fixed(const u8* buffer, u64 length, const extended_pattern& p, size_t n, u64 s)
{
    u64 pos = s;
    for (size_t i = 0; i < n; ++i) {
        if (pos >= length) return false;
        if (!p.has_bytes[i]) {
            pos += p.skips[i];
            continue;
        }
        const std::string& piece = p.chunks[i];
        if (piece.size() > length - pos) return false;
        if (!piece.empty() && std::memcmp(buffer + pos, piece.data(), piece.size()) != 0) return false;
        pos += piece.size() + p.skips[i];
    }
    return true;
}

// The search start by start. A piece with skip 0xFFFF puts the laying into loose mode: a later
// piece that does not match where it is laid is looked for again one byte further on. A laying that
// runs off the end of the buffer ends the search.
bool scan_plain(const u8* buffer, u32 length, const extended_pattern& p, size_t n, u32& offset)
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
bool scan_fixed(const u8* buffer, u32 length, const extended_pattern& p, size_t n, u32& offset)
{
    u64 distance = 0;
    u8 first = 0;
    if (!first_literal(p, n, distance, first)) return scan_plain(buffer, length, p, n, offset);
    for (u64 q = distance; q < length;) {
        const void* hit = std::memchr(buffer + q, first, static_cast<size_t>(length - q));
        if (!hit) break;
        q = static_cast<u64>(static_cast<const u8*>(hit) - buffer);
        if (lay_fixed(buffer, length, p, n, q - distance)) {
            offset = static_cast<u32>(q - distance);
            return true;
        }
        ++q;
    }
    return false;
}

// How common a byte is in executable code and data; anchors avoid common bytes.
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
    case 0x6A: case 0x68: case 0x8D: case 0xC7: case 0x01: case 0x02: case 0x04: case 0x08:
    case 0x10: case 0x20: case 0x40: case 0x80: case 0xC0: case 0xE5: case 0x33: case 0xC9:
        return 1;
    default:
        return 0;
    }
}

// The bytes of one pattern that its index entry is filed under: two adjacent literal bytes when
// some piece has two, else one, at a fixed distance from the start.
struct anchor {
    u64 distance = 0;
    u32 key = 0;
    bool wide = false;
};

bool choose_anchor(const extended_pattern& p, size_t n, anchor& out)
{
    bool found = false;
    u32 best = 0xFFFFFFFFu;
    u64 at = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::string& piece = p.chunks[i];
        if (p.has_bytes[i]) {
            for (size_t j = 0; j < piece.size(); ++j) {
                const u8 b0 = static_cast<u8>(piece[j]);
                const bool wide = j + 1 < piece.size();
                // A pair always beats a single byte.
                const u32 cost = wide ? byte_cost(b0) + byte_cost(static_cast<u8>(piece[j + 1])) : 100 + byte_cost(b0);
                if (cost < best) {
                    best = cost;
                    out.distance = at + j;
                    out.wide = wide;
                    out.key = wide ? (b0 | static_cast<u32>(static_cast<u8>(piece[j + 1])) << 8) : b0;
                    found = true;
                }
            }
        }
        at += (p.has_bytes[i] ? piece.size() : 0) + p.skips[i];
    }
    return found;
}

struct index_entry {
    u64 distance;
    u32 pattern;
};

// One pass over the buffer for many patterns searched anywhere: each pattern is filed under its
// anchor bytes, and a start is laid only where a pattern's anchor is in place. Starts are visited in
// increasing order for every pattern, so the first laying that succeeds is its lowest offset.
class anywhere_index {
public:
    explicit anywhere_index(size_t patterns) : found_(patterns, not_found) {}

    void add(u32 pattern, const anchor& a) { (a.wide ? wide_ : narrow_).push_back({a, pattern}); }

    void search(const u8* buffer, u32 length, const std::vector<extended_pattern>& set)
    {
        if (wide_.empty() && narrow_.empty()) return;
        build(wide_, 0x10000, wide_head_, wide_live_, wide_bits_, wide_entries_);
        build(narrow_, 0x100, narrow_head_, narrow_live_, narrow_bits_, narrow_entries_);
        remaining_ = wide_.size() + narrow_.size();
        const u64* wb = wide_bits_.data();
        const u64* nb = narrow_bits_.data();
        const bool any_narrow = !narrow_.empty();
        u64 q = 0;
        for (; q + 1 < length; ++q) {
            const u32 key = buffer[q] | static_cast<u32>(buffer[q + 1]) << 8;
            if ((wb[key >> 6] >> (key & 63)) & 1) {
                visit(buffer, length, set, q, key, wide_head_, wide_live_, wide_bits_, wide_entries_);
                if (remaining_ == 0) return;
            }
            if (any_narrow && ((nb[buffer[q] >> 6] >> (buffer[q] & 63)) & 1)) {
                visit(buffer, length, set, q, buffer[q], narrow_head_, narrow_live_, narrow_bits_, narrow_entries_);
                if (remaining_ == 0) return;
            }
        }
        if (any_narrow && q < length && ((nb[buffer[q] >> 6] >> (buffer[q] & 63)) & 1))
            visit(buffer, length, set, q, buffer[q], narrow_head_, narrow_live_, narrow_bits_, narrow_entries_);
    }

    u32 found(u32 pattern) const { return found_[pattern]; }

private:
    struct pending {
        anchor a;
        u32 pattern;
    };

    static void build(const std::vector<pending>& items, u32 keys, std::vector<u32>& head, std::vector<u32>& live,
                      std::vector<u64>& bits, std::vector<index_entry>& entries)
    {
        if (items.empty()) return;
        head.assign(keys + 1, 0);
        live.assign(keys, 0);
        bits.assign(keys / 64, 0);
        for (const pending& it : items) ++live[it.a.key];
        u32 sum = 0;
        for (u32 k = 0; k < keys; ++k) {
            head[k] = sum;
            sum += live[k];
            if (live[k]) bits[k >> 6] |= u64(1) << (k & 63);
        }
        head[keys] = sum;
        entries.resize(items.size());
        std::vector<u32> fill(head.begin(), head.end() - 1);
        // Items arrive in set order, so each bucket lists its patterns in set order too.
        for (const pending& it : items) entries[fill[it.a.key]++] = {it.a.distance, it.pattern};
    }

    void visit(const u8* buffer, u32 length, const std::vector<extended_pattern>& set, u64 q, u32 key,
               const std::vector<u32>& head, std::vector<u32>& live, std::vector<u64>& bits,
               const std::vector<index_entry>& entries)
    {
        for (u32 e = head[key]; e < head[key + 1]; ++e) {
            const index_entry& entry = entries[e];
            if (found_[entry.pattern] != not_found || q < entry.distance) continue;
            const extended_pattern& p = set[entry.pattern];
            const u64 s = q - entry.distance;
            if (!lay_fixed(buffer, length, p, p.piece_count(), s)) continue;
            found_[entry.pattern] = static_cast<u32>(s);
            --remaining_;
            // A bucket whose patterns have all been found is no longer looked at.
            if (--live[key] == 0) bits[key >> 6] &= ~(u64(1) << (key & 63));
        }
    }

    std::vector<u32> found_;
    std::vector<pending> wide_, narrow_;
    std::vector<u32> wide_head_, wide_live_, narrow_head_, narrow_live_;
    std::vector<u64> wide_bits_, narrow_bits_;
    std::vector<index_entry> wide_entries_, narrow_entries_;
    size_t remaining_ = 0;
};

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

bool is_restricted_kind(u32 kind)
{
    return kind == extended_pattern::kind_buffer_start || kind == extended_pattern::kind_entry_point;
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

bool match_pattern(const u8* buffer, u32 length, const extended_pattern& pattern, u32& offset)
{
    offset = 0;
    const size_t n = pattern.piece_count();
    if (!buffer || n == 0 || pattern.get_size() > length) return false;
    if (has_loose_piece(pattern, n)) return scan_plain(buffer, length, pattern, n, offset);
    return scan_fixed(buffer, length, pattern, n, offset);
}

bool match_patterns(const u8* buffer, u32 length, u64 base, u64 entry, const std::vector<extended_pattern>& set,
                    std::vector<u32>& offsets, std::vector<u32>& indices)
{
    offsets.clear();
    indices.clear();
    if (set.empty() || !buffer || length == 0) return false;
    const bool have_entry = entry != 0 && base <= entry;
    const u64 entry_in_buffer = have_entry ? entry - base : 0;

    anywhere_index index(set.size());
    std::vector<u32> found(set.size(), not_found);
    for (size_t i = 0; i < set.size(); ++i) {
        const extended_pattern& p = set[i];
        u32 o = 0;
        if (is_restricted_kind(p.kind)) {
            u64 from = 0;
            u32 size = 0;
            if (restricted_region(p, length, have_entry, entry_in_buffer, from, size) &&
                match_pattern(buffer + from, size, p, o))
                found[i] = static_cast<u32>(from + o);
            continue;
        }
        const size_t n = p.piece_count();
        anchor a;
        if (n == 0 || p.get_size() > length) continue;
        if (has_loose_piece(p, n) || !choose_anchor(p, n, a)) {
            if (match_pattern(buffer, length, p, o)) found[i] = o;
            continue;
        }
        index.add(static_cast<u32>(i), a);
    }
    index.search(buffer, length, set);
    for (size_t i = 0; i < set.size(); ++i) {
        u32 o = found[i];
        if (o == not_found && !is_restricted_kind(set[i].kind)) o = index.found(static_cast<u32>(i));
        if (o == not_found) continue;
        offsets.push_back(o);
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
