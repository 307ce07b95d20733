// A list of offset-tagged strings whose memory is bounded by spilling to an unnamed temporary file.
#include "uni/string_spool.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

constexpr size_t record_head = 12;  // offset and length
// Spilled records are read back in pieces of this many bytes, so reading costs bounded memory
// however many are spilled.
constexpr size_t read_piece = 0x40000;

void put_le(std::string& out, u64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

u64 get_le(const char* p, int bytes)
{
    u64 v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<u64>(static_cast<u8>(p[i])) << (8 * i);
    return v;
}

// Calls visit for each whole record of `data`; returns the bytes used, leaving a partial last record.
size_t visit_records(const char* data, size_t n, const std::function<void(u64, const std::string&)>& visit,
                     std::string& text)
{
    // Example: 20 bytes holding a record of length 5 use 12 + 5 = 17. The 3 bytes left are fewer
    // than a head, so 17 is returned.
    size_t at = 0;
    while (n - at >= record_head) {
        const u64 length = get_le(data + at + 8, 4);
        if (n - at - record_head < length) break;
        text.assign(data + at + record_head, static_cast<size_t>(length));
        visit(get_le(data + at, 8), text);
        at += record_head + static_cast<size_t>(length);
    }
    return at;
}

}  // namespace

string_spool::~string_spool() { clear(); }

string_spool::string_spool(string_spool&& other) noexcept { *this = std::move(other); }

string_spool::string_spool(const string_spool& other) { *this = other; }

string_spool& string_spool::operator=(const string_spool& other)
{
    if (this == &other) return *this;
    clear();
    // Replaying through add keeps the order and may spill into this spool's own temporary file.
    other.for_each([this](u64 offset, const std::string& text) { add(offset, text); });
    return *this;
}

string_spool& string_spool::operator=(string_spool&& other) noexcept
{
    if (this == &other) return *this;
    // clear runs first, so the swap leaves the other spool empty, and its file is now owned here.
    clear();
    held_.swap(other.held_);
    std::swap(spill_, other.spill_);
    std::swap(spilled_bytes_, other.spilled_bytes_);
    std::swap(count_, other.count_);
    std::swap(last_offset_, other.last_offset_);
    return *this;
}

void string_spool::clear()
{
    // A long list's memory is given back; a short one keeps its storage for the next file.
    if (held_.capacity() > memory_limit * 2) std::string().swap(held_);
    held_.clear();
    if (spill_) std::fclose(spill_);
    spill_ = nullptr;
    spilled_bytes_ = 0;
    count_ = 0;
    last_offset_ = 0;
}

bool string_spool::spill_held()
{
    if (!spill_) spill_ = std::tmpfile();
    if (!spill_) return false;
    // Seeking to the end first makes the write an append, whatever position for_each left.
    if (std::fseek(spill_, 0, SEEK_END) != 0 || std::fwrite(held_.data(), 1, held_.size(), spill_) != held_.size()) {
        // The file cannot take them: the records stay in memory.
        return false;
    }
    spilled_bytes_ += held_.size();
    held_.clear();
    return true;
}

bool string_spool::add(u64 offset, const std::string& text)
{
    // Offsets must strictly rise, so a repeated offset is refused and its first string stays. The
    // first record may have any offset, 0 included.
    if (count_ != 0 && offset <= last_offset_) return false;
    // The length must fit the 4-byte field of the record.
    if (text.size() > 0xFFFFFFFFull) return false;
    put_le(held_, offset, 8);
    put_le(held_, text.size(), 4);
    held_ += text;
    ++count_;
    last_offset_ = offset;
    // A failed spill is ignored: the records stay held and the next add tries again.
    if (held_.size() >= memory_limit) spill_held();
    return true;
}

bool string_spool::for_each(const std::function<void(u64, const std::string&)>& visit) const
{
    std::string text;
    bool ok = true;
    if (spill_ && spilled_bytes_) {
        // Spilled records are older than held ones, so they are visited first. The flush and seek
        // let these reads follow the writes on the same stream.
        if (std::fflush(spill_) != 0 || std::fseek(spill_, 0, SEEK_SET) != 0) return false;
        std::unique_ptr<char[]> piece(new (std::nothrow) char[read_piece]);
        if (!piece) return false;
        std::string carry;  // a record that runs past the end of one piece
        u64 left = spilled_bytes_;
        while (left) {
            const size_t want = static_cast<size_t>(std::min<u64>(left, read_piece));
            if (std::fread(piece.get(), 1, want, spill_) != want) {
                ok = false;
                break;
            }
            left -= want;
            carry.append(piece.get(), want);
            const size_t used = visit_records(carry.data(), carry.size(), visit, text);
            // Only whole records are consumed; a record cut by the end of a piece waits in carry
            // for the next piece.
            carry.erase(0, used);
        }
        // Bytes left over mean the file ended inside a record.
        if (ok && !carry.empty()) ok = false;
        // The position goes back to the end so the next spill appends.
        std::fseek(spill_, 0, SEEK_END);
    }
    // Held records are visited even when the spilled ones could not all be read.
    visit_records(held_.data(), held_.size(), visit, text);
    return ok;
}

bool string_spool::find(u64 offset, std::string& out) const
{
    bool found = false;
    // The whole list is read; since offsets are unique, at most one string matches.
    for_each([&](u64 at, const std::string& text) {
        if (at == offset && !found) {
            out = text;
            found = true;
        }
    });
    return found;
}
