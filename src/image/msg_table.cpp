// Message-table decoding: every block header and entry is checked against the resource's bytes.
#include "image/msg_table.h"
#include "base/le_reader.h"
#include "host/host.h"
#include "nv/nv_string_basic.h"
#include "nv/nv_string_edit.h"
#include "nv/nv_utf16.h"
#include "nv/nv_string_lines.h"
#include "nv/unicode.h"

#include <iomanip>
#include <sstream>

namespace {

constexpr u32 entry_header = 4;
constexpr u16 unicode_flag = 1;
constexpr u32 max_single_text_chars = 500;

// One entry of a block: where it lies in the resource and what it holds.
struct msg_entry {
    u64 offset = 0;
    u16 length = 0;
    u16 flags = 0;
    u32 id = 0;
    bin::le_reader text;  // the Length - 4 bytes after the header
};

// Walks the table, handing each usable entry to `visit`. Every read is checked against the
// resource; a block whose header does not fit ends the table, a block with LowId above HighId
// or an unusable first entry is passed over, and a later entry that is too short or runs past
// the end ends its block. Entries of all blocks together may not consume more bytes than the
// resource holds, so overlapping blocks cannot make the output grow faster than the input.
template <typename BlockFn, typename EntryFn>
void walk_table(const bin::le_reader& r, BlockFn on_block, EntryFn visit)
{
    u32 blocks = 0;
    if (!r.u32_at(0, blocks)) return;
    u64 budget = r.size();
    for (u64 b = 0; b < blocks; ++b) {
        const u64 header = 4 + 12 * b;
        u32 low = 0, high = 0, first = 0;
        if (!r.u32_at(header, low) || !r.u32_at(header + 4, high) || !r.u32_at(header + 8, first)) return;
        if (low > high) continue;
        u16 first_length = 0;
        if (!r.u16_at(first, first_length) || first_length < entry_header || !r.has(first, first_length) ||
            first_length > budget)
            continue;
        on_block(b, header, low, high, first);
        u64 at = first;
        for (u64 id = low; id <= high; ++id) {
            msg_entry e;
            if (!r.u16_at(at, e.length) || !r.u16_at(at + 2, e.flags)) break;
            if (e.length < entry_header || !r.has(at, e.length) || e.length > budget) break;
            budget -= e.length;
            e.offset = at;
            e.id = static_cast<u32>(id);
            e.text = r.sub(at + entry_header, e.length - entry_header);
            visit(e);
            at += e.length;
        }
    }
}

// The text of a single-byte entry up to its first zero byte.
std::string single_byte_text(const bin::le_reader& text)
{
    return text.cstring_at(0, text.size());
}

// The text of a UTF-16 entry up to its first zero character.
std::wstring utf16_text(const bin::le_reader& text, u64 max_chars)
{
    std::wstring w;
    u64 bytes = text.size() & ~static_cast<u64>(1);
    if (bytes > 2 * max_chars) bytes = 2 * max_chars;
    if (bytes) utf16_to_wide(text.data(), w, static_cast<i32>(bytes));
    return w;
}

// Replaces each CR LF pair of a wide text (a pair, not two characters whose low bytes
// happen to read as one) and narrows the rest to the low byte of each character.
std::string narrow_with_crlf(const std::wstring& w, const char* crlf)
{
    std::string out;
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] == L'\r' && i + 1 < w.size() && w[i + 1] == L'\n') {
            out += crlf;
            ++i;
        } else {
            out += static_cast<char>(static_cast<u32>(w[i]) & 0xFF);
        }
    }
    return out;
}

// The text line of the table: CR LF pairs shown as "<CR>".
// Any other control character is shown escaped, so one message stays one line.
std::string table_text(const msg_entry& e)
{
    std::string s;
    if (e.flags == unicode_flag) {
        s = narrow_with_crlf(utf16_text(e.text, e.text.size()), "<CR>");
    } else {
        s = single_byte_text(e.text);
        replace_all_in_place(s, "\r\n", "<CR>");
    }
    return escape_control_chars(s);
}

std::ostream& hex_at(std::ostream& out, u64 value, int digits)
{
    return out << std::hex << std::setfill('0') << std::setw(digits) << value;
}

// "(0x" + offset in 6 digits + ") " + label.
std::ostream& offset_line(std::ostream& out, u64 offset, const char* label)
{
    out << "(0x";
    hex_at(out, offset, 6) << ") " << label;
    return out;
}

}  // namespace

i32 output_message_table(const u8* data, i32 size, std::ostream& out, u32 base_offset, bool verbose)
{
    if (!data || size <= 0) return 0;
    const bin::le_reader r(data, static_cast<u64>(size));
    std::ostringstream table, annotated;
    table << " event id                              msg\n"
          << "----------   --------------------------------------------------------------- \n";
    u32 blocks = r.u32_or(0);
    if (verbose) {
        annotated << "(0x";
        hex_at(annotated, base_offset, 2) << ") " << "num of blks: " << std::dec << std::setfill('0')
                                          << std::setw(8) << blocks << "\n\n";
    }
    const u64 base = base_offset;
    walk_table(
        r,
        [&](u64, u64 header, u32 low, u32 high, u32 first) {
            if (!verbose) return;
            annotated << std::string(60, '-') << "\n\n";
            offset_line(annotated, base + header, "low id      : 0x");
            hex_at(annotated, low, 8) << '\n';
            offset_line(annotated, base + header + 4, "high id     : 0x");
            hex_at(annotated, high, 8) << '\n';
            offset_line(annotated, base + header + 8, "data offset : 0x");
            hex_at(annotated, first, 8) << "\n\n";
        },
        [&](const msg_entry& e) {
            const std::string text = table_text(e);
            if (e.id < 0x10000)
                table << std::dec << std::setfill(' ') << std::setw(10) << e.id;
            else
                hex_at(table << "0x", e.id, 8);
            table << " : " << text << '\n';
            if (!verbose) return;
            const u64 at = base + e.offset;
            offset_line(annotated, at, "length      : 0x");
            hex_at(annotated, e.length, 4) << " [" << std::dec << e.length << " bytes]\n";
            offset_line(annotated, at + 2, "flags       : 0x");
            hex_at(annotated, e.flags, 4) << '\n';
            offset_line(annotated, at + 4, "msg ");
            hex_at(annotated, e.id, 8) << ": " << text << "\n\n";
        });
    out << table.str() << '\n';
    if (verbose)
        out << '\n'
            << " --------------------- [same data w/ metadata and offsets] --------------------- " << '\n'
            << '\n'
            << annotated.str() << '\n';
    return 4;
}

bool parse_message_table(std::map<u32, std::string>& messages, std::vector<_range>& ranges, const u8* data,
                         u32 size)
{
    messages.clear();
    ranges.clear();
    if (!data || size == 0) return false;
    walk_table(
        bin::le_reader(data, size),
        [&](u64, u64, u32 low, u32 high, u32) {
            _range range;
            range.low = low;
            range.high = high;
            ranges.push_back(range);
        },
        [&](const msg_entry& e) {
            std::string text;
            if (e.flags == unicode_flag) {
                const std::wstring w = utf16_text(e.text, e.text.size());
                if (!w.empty()) wide_to_utf8_into(text, w);
            } else {
                text = single_byte_text(e.text);
            }
            trim_string(text);
            replace_char(text, '\r', '%', false);
            replace_char(text, '\n', 'r', false);
            messages.emplace(e.id, text);
        });
    return !messages.empty();
}

u32 output_message_text(const u8* text, u32 length, std::ostream& out)
{
    if (!text || length == 0) return 0;
    const bin::le_reader r(text, length);
    if (length < 2 || r.u8_or(1) != 0) {
        std::string s = single_byte_text(r);
        replace_all_in_place(s, "\r\n", "\n");
        out << s;
    } else {
        out << narrow_with_crlf(utf16_text(r, max_single_text_chars), "\n");
    }
    out << '\n';
    return length;
}
