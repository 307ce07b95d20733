// nv::binary_data (owned or viewed bytes with format flags) and the hex and character dump writers.
#include "nv/nv_hex_view.h"

#include "nv/nv_number.h"

#include <cassert>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <new>
#include <sstream>

namespace {

const u32 k_max_string_dump = 0x1000000;  // 16 MiB: larger dumps are refused, not built in memory

// Only 32 to 126 print as themselves; every other byte, including 127 and above, prints as a dot.
char printable_or_dot(u8 b) { return (b >= 32 && b <= 126) ? static_cast<char>(b) : '.'; }

// Bytes [start, start + count) that really exist, at most `cap` of them.
u32 clip(const nv::binary_data& bd, u32 start, u32 count, u32 cap)
{
    // Example: with 100 bytes held, start 90, count 16 and cap 16 give 10. A start at or past the
    // end gives 0.
    if (start >= bd.size()) return 0;
    u64 n = count;
    if (n > static_cast<u64>(bd.size()) - start) n = bd.size() - start;
    return static_cast<u32>(n > cap ? cap : n);
}

void write_group(std::ostream& os, u64 v, int width)
{
    // Writes only the low 16 bits, padded to width with the stream's fill. Callers pass whole
    // addresses and let this cut out one group.
    os << std::setw(width) << (v & 0xFFFF);
}

// The address column; `fitted` prints bits 32-47 in the narrowest of 1, 2 or 4 digits when bits 48-63 are 0.
void write_address(std::ostream& os, u64 a, bool fitted)
{
    // Example: 0x123456789 prints "1 2345 6789:  " when fitted and "0001 2345 6789:  " otherwise.
    // An address below 2^32 prints two groups, as in "0000 0010:  ".
    os.fill('0');
    os << std::right << std::hex;
    if (a >> 32) {
        const u64 mid = (a >> 32) & 0xFFFF;
        if (a >> 48) {
            write_group(os, a >> 48, 4);
            os << ' ';
            write_group(os, mid, 4);
        } else if (fitted) {
            write_group(os, mid, mid <= 0xF ? 1 : mid <= 0xFF ? 2 : 4);
        } else {
            write_group(os, mid, 4);
        }
        os << ' ';
    }
    write_group(os, a >> 16, 4);
    os << ' ';
    write_group(os, a, 4);
    os << ":  ";
}

// Byte column (always 49 characters wide), one blank, and the character column.
void write_bytes_and_chars(std::ostream& os, const nv::binary_data& bd, u32 start, u32 n)
{
    // Bytes print in the stream's current base and fill, so callers set hex and a '0' fill first.
    // An extra blank goes before the ninth byte.
    for (u32 i = 0; i < n; ++i) {
        if (i > 0 && i % 8 == 0) os << ' ';
        os << std::setw(2) << static_cast<unsigned>(bd(start + i)) << ' ';
    }
    if (n < 16) {
        // Short lines are padded to the full width, counting the missing middle gap. Five bytes
        // take 15 characters plus 34 blanks; twelve bytes take 37 plus 12; both come to 49.
        const u32 pad = 3 * (16 - n) + (n <= 8 ? 1 : 0);
        os << std::string(pad, ' ');
    }
    os << ' ';
    std::string chars(n, '.');
    for (u32 i = 0; i < n; ++i) chars[i] = printable_or_dot(bd(start + i));
    os << chars;
}

// Restores the caller's format flags on exit; a fill character set on the way stays.
class flags_guard {
public:
    explicit flags_guard(std::ostream& os) : os_(os), flags_(os.flags()) {}
    ~flags_guard() { os_.flags(flags_); }

private:
    std::ostream& os_;
    std::ios::fmtflags flags_;
};

// Leaves the stream in hex with a '0' fill, which hex_dump_line and write_bytes_and_chars rely on.
void set_hex_state(std::ostream& os)
{
    os << std::hex << std::right;
    os.fill('0');
}

// Hands out step-sized pieces of [start, end), the last one shorter. The address label starts at
// base whatever start is and rises by 16 each line. Example: start 0 and end 40 give (0,16),
// (16,16) and (32,8) at base, base+16 and base+32.
template <typename Line>
void for_each_line(u32 start, u64 end, u32 step, u64 base, Line line)
{
    u64 address = base;
    for (u64 p = start; p < end; p += step, address += 16) {
        const u64 n = end - p < step ? end - p : step;
        line(static_cast<u32>(p), static_cast<u32>(n), address);
    }
}

}  // namespace

namespace nv {

binary_data::binary_data() = default;

// With copy, the bytes go into m_copy and m_view points into it. Without copy, m_view is the
// caller's buffer, which must outlive this object. Null, empty or unallocatable input leaves no
// bytes.
binary_data::binary_data(const u8* data, u32 size, bool copy)
{
    if (!data || size == 0) return;
    if (copy) {
        try {
            m_copy.assign(data, data + size);
        } catch (const std::bad_alloc&) {
            return;
        }
        m_view = m_copy.data();
    } else {
        m_view = data;
    }
    m_owns = copy;
    m_num_data = size;
}

// A vector too large for a 32-bit size gives no bytes at all.
binary_data::binary_data(const std::vector<u8>& bytes, bool copy)
    : binary_data(bytes.empty() ? nullptr : bytes.data(),
                  bytes.size() > 0xFFFFFFFFu ? 0 : static_cast<u32>(bytes.size()), copy)
{
}

binary_data::binary_data(u32 size, u8 fill)
{
    if (size == 0) return;
    try {
        m_copy.assign(size, fill);
    } catch (const std::bad_alloc&) {
        return;
    }
    m_num_data = size;
    m_view = m_copy.data();
}

binary_data::binary_data(u32 size) : binary_data(size, static_cast<u8>(0)) {}

// An owning copy points m_view at its own m_copy. Copying a view gives a second view of the same
// caller bytes.
binary_data::binary_data(const binary_data& rhs)
    : m_num_data(rhs.m_num_data), m_copy(rhs.m_copy), m_format(rhs.m_format), m_owns(rhs.m_owns),
      m_view(rhs.m_owns ? m_copy.data() : rhs.m_view)
{
}

binary_data& binary_data::operator=(const binary_data& rhs)
{
    if (this != &rhs) {
        m_copy = rhs.m_copy;
        m_num_data = rhs.m_num_data;
        m_format = rhs.m_format;
        m_owns = rhs.m_owns;
        m_view = rhs.m_owns ? m_copy.data() : rhs.m_view;
    }
    return *this;
}

binary_data::~binary_data()
{
    if (m_owns) {
        m_num_data = 0;
        m_copy.clear();
    }
}

u8 binary_data::operator()(u32 index) const
{
    assert(index < m_num_data && "index < m_num_data");
    return m_owns ? m_copy[index] : m_view[index];
}

// The copy is made on the first writable access. A view then becomes owning, and later edits go to
// that copy, leaving the caller's buffer unchanged.
u8& binary_data::operator()(u32 index)
{
    assert(index < m_num_data && "index < m_num_data");
    // A view is read-only data of the caller's; writes go to a private copy made on demand.
    if (!m_owns) {
        m_copy.assign(m_view, m_view + m_num_data);
        m_owns = true;
        m_view = m_copy.data();
    }
    return m_copy[index];
}

// Views are refused with false because their bytes belong to the caller.
bool binary_data::clear()
{
    if (!m_owns) return false;
    m_num_data = 0;
    m_copy.clear();
    m_view = nullptr;
    return true;
}

// m_view is refreshed each time because insert may move m_copy's storage. The total must stay
// within 32 bits.
bool binary_data::append(const u8* data, u32 count)
{
    if (!m_owns || !data) return false;
    if (static_cast<u64>(m_num_data) + count > 0xFFFFFFFFu) return false;
    m_copy.insert(m_copy.end(), data, data + count);
    m_num_data += count;
    m_view = m_copy.data();
    return true;
}

bool binary_data::push_back(u8 b)
{
    if (!m_owns || m_num_data == 0xFFFFFFFFu) return false;
    m_copy.push_back(b);
    ++m_num_data;
    m_view = m_copy.data();
    return true;
}

bool binary_data::erase(u32 pos, u32 count)
{
    if (!m_owns || pos >= m_num_data) return false;
    // The count is cut at the end: with 10 bytes, pos 8 and count 5 erase bytes 8 and 9.
    const u64 end = static_cast<u64>(pos) + count > m_num_data ? m_num_data : static_cast<u64>(pos) + count;
    m_copy.erase(m_copy.begin() + pos, m_copy.begin() + static_cast<std::ptrdiff_t>(end));
    m_num_data = static_cast<u32>(m_copy.size());
    m_view = m_copy.empty() ? nullptr : m_copy.data();
    return true;
}

// Replaces the whole content with up to count bytes read from offset; only owning objects accept
// this. Example: a 100-byte file with offset 90 and count 50 yields 10 bytes. An offset at or past
// the file end returns false.
bool binary_data::load_from_file(const char* path, u32 offset, u32 count)
{
    if (!m_owns || !path) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<u64>(size) <= offset) return false;
    const u64 avail = static_cast<u64>(size) - offset;
    const u64 n = count < avail ? count : avail;
    std::vector<u8> tmp;
    try {
        tmp.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The read goes into a separate buffer, which is swapped in only after the full count has
    // arrived.
    in.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    in.read(reinterpret_cast<char*>(tmp.data()), static_cast<std::streamsize>(n));
    if (static_cast<u64>(in.gcount()) != n) return false;  // a short read keeps the old content
    m_copy.swap(tmp);
    m_num_data = static_cast<u32>(n);
    m_view = m_copy.empty() ? nullptr : m_copy.data();
    return true;
}

// Writes through operator<<, so the format flags choose raw bytes, hex or a dump. Returns false
// when opening or writing fails.
bool binary_data::save_to_file(const char* path) const
{
    if (!path) return false;
    std::ofstream os(path, std::ios::binary | std::ios::trunc);
    if (!os) return false;
    os << *this;
    os.close();
    return !os.fail();
}

// Format bits: 0x2 selects hex, giving an addressed dump with 0x4, a dump without addresses with
// 0x1, and a plain byte list otherwise. Without 0x2 nothing is written unless 0x1 or 0x8 is set;
// then 0x4 gives a character dump (grouped when 0x1 is set), and otherwise raw bytes.
void binary_data::output_range(std::ostream& os, u32 start, u32 count, u64 base) const
{
    if (start >= m_num_data) return;
    const u32 n = clip(*this, start, count, 0xFFFFFFFFu);
    const u32 f = m_format & 0xF;
    if (f & 0x2) {
        if (f & 0x4)
            output_hex_dump(os, *this, start, start + n, base, true, nullptr, nullptr);
        else if (f & 0x1)
            output_hex_dump(os, *this, start, start + n, base, false, nullptr, nullptr);
        else
            output_hex_bytes(os, *this, start, n);
        return;
    }
    if (!(f & 0x1) && !(f & 0x8)) return;
    if (f & 0x4)
        output_ascii_dump(os, *this, start, n, base, (f & 0x1) != 0);
    else
        output_raw_bytes(os, *this, start, n);
}

// Reads only bits 0x2 and 0x4 and always covers the whole buffer. Both bits give an addressed hex
// dump, 0x2 alone a byte list, 0x4 alone a grouped character dump, and neither gives raw bytes.
std::ostream& operator<<(std::ostream& os, const binary_data& bd)
{
    const u32 f = bd.format();
    if ((f & 0x2) && (f & 0x4))
        output_hex_dump(os, bd, 0, bd.size(), 0, true, nullptr, nullptr);
    else if (f & 0x2)
        output_hex_bytes(os, bd, 0, bd.size());
    else if (f & 0x4)
        output_ascii_dump(os, bd, 0, bd.size(), 0, true);
    else
        output_raw_bytes(os, bd, 0, bd.size());
    return os;
}

}  // namespace nv

// ---------------------------------------------------------------- line writers

void hex_dump_line(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count, u64 base, bool with_address)
{
    // Relies on the stream already being in hex with a '0' fill. The text variant below sets that
    // state itself and prints fitted addresses.
    const u32 n = clip(bd, start, count, 16);
    if (with_address) write_address(os, base, false);
    write_bytes_and_chars(os, bd, start, n);
}

void hex_dump_text_line(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count, u64 base,
                        bool with_address)
{
    const u32 n = clip(bd, start, count, 16);
    set_hex_state(os);
    if (with_address) write_address(os, base, true);
    write_bytes_and_chars(os, bd, start, n);
}

void ascii_dump_line(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count, u64 base, bool grouped)
{
    const u32 n = clip(bd, start, count, 0xFFFFFFFFu);
    // Unlike the hex dumps, the label here is base plus the line's start. Bits 32-47 appear only
    // when nonzero, and bits above 47 are not shown.
    const u64 a = base + start;
    os.fill('0');
    os << std::right << std::hex;
    if ((a >> 32) & 0xFFFF) {
        write_group(os, a >> 32, 4);
        os << ' ';
    }
    write_group(os, a >> 16, 4);
    os << ' ';
    write_group(os, a, 4);
    os << ":  ";
    // The stream is left in decimal with a blank fill.
    os.fill(' ');
    os << std::left << std::dec;
    std::string text;
    for (u32 i = 0; i < n; ++i) {
        // Grouped text gets one blank every 4 characters and two more at each 16, so groups of 16
        // stand three blanks apart.
        if (grouped && i > 0 && i % 4 == 0) text += ' ';
        if (grouped && i > 0 && i % 16 == 0) text += "  ";
        text += printable_or_dot(bd(start + i));
    }
    os << text;
}

void hex_dump_line_crlf(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count, u64 base)
{
    // Single-byte text throughout; formatted into a buffer of this call's own.
    const u32 n = clip(bd, start, count, 16);
    char buf[260];
    std::string line;
    auto put = [&](const char* fmt, unsigned v) {
        std::snprintf(buf, sizeof buf, fmt, v);
        line += buf;
    };
    // Address groups are always four digits and no colon follows them. The top group appears only
    // when bits 48-63 are set, and the stream's own flags play no part.
    if (base >> 32) {
        if (base >> 48) put("%04x ", static_cast<unsigned>(base >> 48));
        put("%04x ", static_cast<unsigned>((base >> 32) & 0xFFFF));
    }
    put("%04x ", static_cast<unsigned>((base >> 16) & 0xFFFF));
    put("%04x ", static_cast<unsigned>(base & 0xFFFF));
    for (u32 i = 0; i < n; ++i) {
        if (i > 0 && i % 8 == 0) line += ' ';
        put("%02x ", bd(start + i));
    }
    // Uses the same 49-character padding as write_bytes_and_chars.
    if (n < 16) line.append(3 * (16 - n) + (n <= 8 ? 1 : 0), ' ');
    line += ' ';
    for (u32 i = 0; i < n; ++i) line += printable_or_dot(bd(start + i));
    os << line;
}

// ---------------------------------------------------------------- dump drivers

void hex_dump(const std::vector<u8>& bytes, std::ostream& os, u32 start, u64 base)
{
    if (bytes.empty()) return;
    // A view, so the vector's bytes are not copied.
    const nv::binary_data bd(bytes, false);
    flags_guard guard(os);
    set_hex_state(os);
    for_each_line(start, bd.size(), 16, base, [&](u32 p, u32 n, u64 a) {
        hex_dump_line(os, bd, p, n, a, true);
        os << "\n";
    });
}

void build_hex_dump_text(std::string& out, const nv::binary_data& bd, u32 start, u32 end, u64 base,
                         bool with_address, hex_dump_progress_fn progress, void* context)
{
    out.clear();
    if (end > bd.size()) end = bd.size();  // never read past the bytes held
    // Reserves about five characters of output per byte.
    out.reserve(static_cast<size_t>(end) * 5);
    std::ostringstream line;
    for_each_line(start, end, 16, base, [&](u32 p, u32 n, u64 a) {
        // The one stream is emptied and reused for every line.
        line.str(std::string());
        hex_dump_text_line(line, bd, p, n, a, with_address);
        out += line.str();
        out += '\n';
        // progress receives each line's first byte index and the end.
        if (progress) progress(context, p, end);
    });
}

namespace {

bool refuse_large(std::ostream& os, u32 size)
{
    // Sizes above 16 MiB write a one-line refusal to os and nothing else.
    if (size <= k_max_string_dump) return false;
    os << "size to big to output: size 0x" << std::hex << size << std::endl;
    return true;
}

}  // namespace

void hex_dump_to_string_progress(const u8* data, u32 size, std::ostream& os, u32 start, u64 base,
                                 hex_dump_progress_fn progress, void* context)
{
    if (refuse_large(os, size)) return;
    const nv::binary_data bd(data, size, false);
    std::string text;
    build_hex_dump_text(text, bd, start, bd.size(), base, true, progress, context);
    os << text;
}

void hex_dump_to_string(const u8* data, u32 size, std::ostream& os, u32 start, u64 base)
{
    hex_dump_to_string_progress(data, size, os, start, base, nullptr, nullptr);
}

void hex_dump_text_progress(const u8* data, u32 size, std::string& out, u32 start, u64 base,
                            hex_dump_progress_fn progress, void* context)
{
    const nv::binary_data bd(data, size, false);
    build_hex_dump_text(out, bd, start, bd.size(), base, true, progress, context);
}

void hex_dump_text(const u8* data, u32 size, std::string& out, u32 start, u64 base)
{
    hex_dump_text_progress(data, size, out, start, base, nullptr, nullptr);
}

void hex_dump_to_sink(const hex_dump_sink& sink, const u8* data, u32 size, u64 base)
{
    // Needs both a stream and the enabled flag; the dump starts at byte 0.
    if (!sink.stream || !sink.enabled) return;
    hex_dump_to_string(data, size, *sink.stream, 0, base);
}

void output_hex_dump(std::ostream& os, const nv::binary_data& bd, u32 start, u32 end, u64 base, bool with_address,
                     hex_dump_progress_fn progress, void* context)
{
    // end is clipped to the bytes held before any line is made.
    if (end > bd.size()) end = bd.size();
    flags_guard guard(os);
    set_hex_state(os);
    for_each_line(start, end, 16, base, [&](u32 p, u32 n, u64 a) {
        hex_dump_line(os, bd, p, n, a, with_address);
        os << "\n";
        if (progress) progress(context, p, end);
    });
}

void hex_dump_buffer(const u8* data, u32 size, std::ostream& os, u32 start, u64 base, bool with_address)
{
    const nv::binary_data bd(data, size, false);
    output_hex_dump(os, bd, start, bd.size(), base, with_address, nullptr, nullptr);
}

void hex_dump_compact(const std::vector<u8>& bytes, std::ostream& os, u32 start, u64 base)
{
    // A start past the end writes nothing.
    if (bytes.empty() || start >= bytes.size()) return;
    const u8 first = bytes[start];
    bool same = true;
    for (size_t i = start + 1u; i < bytes.size() && same; ++i) same = bytes[i] == first;
    // When every byte from start onward is the same, one summary line gives base, that value and
    // the count instead of a dump.
    if (same) {
        flags_guard guard(os);
        set_hex_state(os);
        os << uint64_to_string(base, true, 6) << " : value " << uint64_to_string(first, true, 2) << " : "
           << uint64_to_string(bytes.size() - start, true, 2) << " bytes" << std::endl;
        return;
    }
    const nv::binary_data bd(bytes, false);
    output_hex_dump(os, bd, start, bd.size(), base, true, nullptr, nullptr);
}

void output_hex_dump_crlf(std::ostream& os, const nv::binary_data& bd, u32 start, u32 end, u64 base)
{
    if (end > bd.size()) end = bd.size();
    // Lines end in "\r\n" and are built independently of the stream's flags, so no guard is
    // needed.
    for_each_line(start, end, 16, base, [&](u32 p, u32 n, u64 a) {
        hex_dump_line_crlf(os, bd, p, n, a);
        os << "\r\n";
    });
}

void hex_dump_crlf(const u8* data, u32 size, std::ostream& os, u32 start, u64 base)
{
    const nv::binary_data bd(data, size, false);
    output_hex_dump_crlf(os, bd, start, bd.size(), base);
}

void output_ascii_dump(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count, u64 base, bool grouped)
{
    const u32 n = clip(bd, start, count, 0xFFFFFFFFu);
    flags_guard guard(os);
    os << std::dec << std::right;
    os.fill('0');
    // A grouped line holds 48 characters, otherwise 64. Start 0 with 100 bytes grouped gives lines
    // of 48, 48 and 4.
    const u32 step = grouped ? 48 : 64;
    const u64 end = static_cast<u64>(start) + n;
    for (u64 p = start; p < end; p += step) {
        const u64 k = end - p < step ? end - p : step;
        ascii_dump_line(os, bd, static_cast<u32>(p), static_cast<u32>(k), base, grouped);
        os << "\n";
    }
}

void output_raw_bytes(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count)
{
    const u32 n = clip(bd, start, count, 0xFFFFFFFFu);
    flags_guard guard(os);
    os << std::dec << std::right;
    for (u32 i = 0; i < n; ++i) {
        // Each byte goes out unchanged, one write per byte.
        const char c = static_cast<char>(bd(start + i));
        os.write(&c, 1);
    }
}

void output_hex_bytes(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count)
{
    const u32 n = clip(bd, start, count, 0xFFFFFFFFu);
    flags_guard guard(os);
    set_hex_state(os);
    for (u32 i = 0; i < n; ++i) {
        const u64 index = static_cast<u64>(start) + i;
        os << std::setw(2) << static_cast<unsigned>(bd(static_cast<u32>(index))) << ' ';
        // Line breaks follow the buffer's 16-byte boundaries, not start: with start 10 the first
        // line holds 6 bytes. A final newline always closes the list.
        if ((index + 1) % 16 == 0) os << "\n";
    }
    os << "\n";
}
