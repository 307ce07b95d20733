// Binary XML token handlers for names, elements, attributes, values and references, and the decoder's shared helpers.
#include "wevt/binxml.h"
#include "wevt/binxml_internal.h"

#include "nv/nv_string_lines.h"
#include "nv/unicode.h"

#include <iomanip>
#include <sstream>
#include <ostream>

using bin::le_reader;

namespace binxml_detail {

// Holds shared helpers and one handler per binary XML token. Each output_* handler checks the
// token at `pos`, writes either trace lines (hex position, label, hex value) or XML text, and
// returns the bytes consumed, with 0 when the token does not match or does not fit. Names come in
// two forms. A chunk name record (a 4-byte link, then hash, count and UTF-16 units) is reached
// through an offset. An inline name (hash, count, units) is read in place. When the offset points
// right after the token, the record is counted as consumed. The thread-local counters behind
// nesting_guard and charge_work limit depth and output across nested decodes in one thread.
// put_hex leaves the stream in hex with '0' fill, so later numbers print in hex unless std::dec is
// set, as output_char_reference does.
void put_hex(std::ostream& out, u64 value, int width)
{
    out << std::hex << std::setfill('0') << std::setw(width) << value;
}

void trace_head(std::ostream& out, u64 position, const char* label)
{
    put_hex(out, position, 8);
    out << label;
}

// Writes one trace row: position, label, and the value in hex at the given width.
void trace_line(std::ostream& out, u64 position, const char* label, u64 value, int width)
{
    trace_head(out, position, label);
    put_hex(out, value, width);
    out << '\n';
}

// Counts above 0x3FFFFFFF are refused so that 2 * count cannot overflow. On failure the output
// stays empty, and a zero count succeeds with empty text.
bool units_text(const le_reader& r, u64 at, u64 count, std::wstring& out)
{
    out.clear();
    if (count > 0x3FFFFFFF || !r.has(at, 2 * count)) return false;
    if (count) utf16_to_wide(r.data() + at, out, static_cast<i32>(2 * count));
    return true;
}

std::string to_utf8(const std::wstring& text)
{
    return wide_to_utf8(text);
}

// Names and character data written out come from the file: control characters are shown, never written raw.
std::string shown_utf8(const std::wstring& text)
{
    std::string out = wide_to_utf8(text);
    return escape_control_chars(out);
}

// Matches the fragment header, then a 0x0C-class token at +4, then a non-zero id at +6.
// bare_instance_at applies the same test to a token at +0 with its id at +2.
bool fragment_instance_at(const le_reader& r, u64 at)
{
    u32 header = 0, id = 0;
    u8 token = 0;
    return r.u32_at(at, header) && header == binxml_fragment_header && r.u8_at(at + 4, token) &&
           token_is(token, 0x0C) && r.u32_at(at + 6, id) && id != 0;
}

bool bare_instance_at(const le_reader& r, u64 at)
{
    u8 token = 0;
    u32 id = 0;
    return r.u8_at(at, token) && token_is(token, 0x0C) && r.u32_at(at + 2, id) && id != 0;
}

namespace {
// Depth is raised only by guards built with counts_level true.
thread_local u32 g_depth = 0;  // nested decodes
// When this count returns to zero, the next guard starts a fresh work budget.
thread_local u32 g_open = 0;   // guards of any kind
// Work units charged since the outermost guard opened.
thread_local u64 g_work = 0;
}  // namespace

nesting_guard::nesting_guard(bool counts_level) : counts_(counts_level)
{
    // Only the outermost guard resets the budget, so nested decodes share one total.
    if (g_open == 0) g_work = 0;
    ++g_open;
    if (counts_) ++g_depth;
    // ok_ records whether the depth and work limits held at the moment of construction. It is not
    // rechecked later.
    ok_ = g_depth <= binxml_max_depth && g_work < binxml_max_work;
}

nesting_guard::~nesting_guard()
{
    --g_open;
    if (counts_) --g_depth;
}

bool charge_work(u64 units)
{
    // Once the limit is reached, every further charge fails without adding anything.
    if (g_work >= binxml_max_work) return false;
    g_work += units;
    // A charge that crosses the limit is still added and reports failure. With a limit of 100 and
    // 98 used, charging 5 leaves 103 and returns false.
    return g_work <= binxml_max_work;
}

}  // namespace binxml_detail

using namespace binxml_detail;

u16 binxml_name_hash(const u16* units, u32 count)
{
    u32 hash = 0;
    // Computes hash * 65599 + unit over the units, keeping the low 16 bits. Null units or a zero
    // count give 0.
    for (u32 i = 0; units && i < count; ++i) hash = hash * 65599u + units[i];
    return static_cast<u16>(hash);
}

u16 binxml_name_hash(const std::wstring& name)
{
    u32 hash = 0;
    for (wchar_t c : name) {
        u32 cp = static_cast<u32>(c);
        // Each code point above 0xFFFF is split into a surrogate pair so the hash matches the
        // UTF-16 form. For U+1F600, cp becomes 0xF600, giving 0xD83D and then 0xDE00.
        if (cp >= 0x10000) {  // hashed as the two units it is stored as
            cp -= 0x10000;
            hash = hash * 65599u + (0xD800u + (cp >> 10));
            hash = hash * 65599u + (0xDC00u + (cp & 0x3FF));
        } else {
            hash = hash * 65599u + cp;
        }
    }
    return static_cast<u16>(hash);
}

namespace {

// The stored units of a name, for the display hash.
u16 hash_units_at(const le_reader& r, u64 at, u64 count)
{
    u32 hash = 0;
    // Units past the end are read through u16_or, so a short buffer still yields a hash.
    for (u64 i = 0; i < count; ++i) hash = hash * 65599u + r.u16_or(at + 2 * i);
    return static_cast<u16>(hash);
}

// Two zero bytes right after a text add a NUL unit to what the text occupies.
u32 nul_extra(const le_reader& r, u64 after_text)
{
    // v starts non-zero so that a failed read counts as no NUL.
    u16 v = 1;
    return r.u16_at(after_text, v) && v == 0 ? 2 : 0;
}

// A name or text passes when its count is within (size - pos) / 2 - reserve.
bool count_fits(u32 size, u64 pos, u32 count, i64 reserve, bool nonzero)
{
    if (nonzero && count == 0) return false;
    // For example, size 100, pos 40 and reserve 2 give 30 - 2 = 28 units of room, so a count of 28
    // passes and 29 fails.
    i64 room = (static_cast<i64>(size) - static_cast<i64>(pos)) / 2 - reserve;
    return static_cast<i64>(count) <= room;
}

void text_line(std::ostream& out, u64 position, const std::string& text)
{
    trace_head(out, position, " : namestring:     ");
    out << text << '\n';
}

void hash_line(std::ostream& out, u64 position, u16 stored, u16 computed)
{
    trace_head(out, position, " : hash:           ");
    put_hex(out, stored, 4);
    out << " [";
    put_hex(out, computed, 4);
    out << "]\n";
}

const char* open_label(u8 token)
{
    return (token & 0x40) ? " : bxml [open+]:   " : " : bxml [open]:    ";
}

// The attribute-list size that follows an element name when the token has 0x40.
u32 attrib_size(const le_reader& r, u32 at, u64 base, u8 token, bool readable, std::ostream& out)
{
    // The 4 bytes are consumed only when the token has 0x40, and they are printed only in trace
    // mode.
    if (!(token & 0x40)) return 0;
    if (!readable) trace_line(out, base + at, " : attrib size:    ", r.u32_or(at), 8);
    return 4;
}

}  // namespace

namespace {

// Hash, count and text at `at`: the inline name, and the chunk name record after its first 4 bytes.
u32 output_name_fields(const le_reader& r, u32 size, u32 at, u64 base, bool readable, std::ostream& out)
{
    // Reads the layout u16 hash, u16 count, then the units. A count that does not fit leaves the
    // name empty and the computed hash 0, and the trace shows both the stored and the computed
    // hash.
    u16 hash = r.u16_or(at);
    u16 count = r.u16_or(static_cast<u64>(at) + 2);
    std::wstring name;
    u16 computed = 0;
    if (count_fits(size, at, count, 2, true)) {
        units_text(r, at + 4ull, count, name);
        computed = hash_units_at(r, at + 4ull, count);
    }
    if (readable) {
        out << shown_utf8(name);
    } else {
        hash_line(out, base + at, hash, computed);
        trace_line(out, base + at + 2, " : num symbols:    ", count, 4);
        text_line(out, base + at + 4, shown_utf8(name));
    }
    // The length comes from the stored count, whether or not the text was read, plus a trailing
    // NUL when one is present. For example, count 5 followed by a NUL gives 4 + 10 + 2 = 16.
    return 4 + 2u * count + nul_extra(r, static_cast<u64>(at) + 4 + 2u * count);
}

}  // namespace

i32 output_namestring(const u8* data, u32 size, u32 pos, u64 base, bool readable, std::ostream& out)
{
    le_reader r(data, size);
    // Ten bytes are needed: the 4-byte link, hash, count, and at least one unit.
    if (!r.has(pos, 10)) return 0;
    if (!readable) trace_line(out, base + pos, " : offset to prev: ", r.u32_or(pos), 8);
    return static_cast<i32>(4 + output_name_fields(r, size, pos + 4, base, readable, out));
}

i32 output_namestring_wevt(const u8* data, u32 size, u32 pos, u64 base, bool readable, std::ostream& out)
{
    le_reader r(data, size);
    return static_cast<i32>(output_name_fields(r, size, pos, base, readable, out));
}

void read_namestring(const u8* data, u32 size, u32 pos, std::wstring& out)
{
    out.clear();
    // a chunk name record is an inline name after a 4-byte link
    if (le_reader(data, size).has(pos, 8)) read_namestring_wevt(data, size, pos + 4, out);
}

void read_namestring_wevt(const u8* data, u32 size, u32 pos, std::wstring& out)
{
    out.clear();
    le_reader r(data, size);
    u16 count = 0;
    // The count sits after the 2-byte hash. Text is read only when the count is non-zero and fits.
    if (!r.u16_at(static_cast<u64>(pos) + 2, count)) return;
    if (count_fits(size, pos, count, 2, true)) units_text(r, pos + 4u, count, out);
}

namespace {

// Size of the chunk name record at `at` as output_namestring counts it, without writing.
u32 namestring_size(const le_reader& r, u32 at)
{
    u16 count = 0;
    // The count is at +6, after the link and the hash, and the size adds 8 header bytes, the units
    // and an optional NUL.
    if (!r.has(at, 10) || !r.u16_at(at + 6u, count)) return 0;
    return 8 + 2u * count + nul_extra(r, static_cast<u64>(at) + 8 + 2u * count);
}

// The chunk-form open element with (`id_bytes` = 2) or without (0) a dependency id.
i32 open_element_chunk(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out,
                       std::wstring& element_name, u32 id_bytes)
{
    le_reader r(data, size);
    // The fixed part is the token, an optional u16 id, a u32 element size and a u32 name offset: 9
    // or 11 bytes.
    const u32 fixed = 9 + id_bytes;
    u8 token = 0;
    if (pos < 0 || !r.has(static_cast<u32>(pos), fixed) || !r.u8_at(pos, token) || (token & 0x1F) != 1) return 0;
    const u32 p = static_cast<u32>(pos);
    u16 dep = r.u16_or(p + 1u);
    u32 elem = r.u32_or(p + 1u + id_bytes);
    u32 ref = r.u32_or(p + 5u + id_bytes);
    u32 used = fixed;
    // When the name record directly follows the fixed part, its bytes belong to this token.
    const bool in_place = static_cast<u64>(ref) == static_cast<u64>(p) + fixed;
    if (readable) {
        out << "<";
        // With an id, readable output stops after "<" unless ref + 10 lies inside the buffer, and
        // only the fixed bytes are consumed.
        if (id_bytes && !(static_cast<u64>(ref) + 10 < size)) return static_cast<i32>(fixed);
        read_namestring(data, size, ref, element_name);
        out << shown_utf8(element_name);
    } else {
        read_namestring(data, size, ref, element_name);
        trace_line(out, base + p, open_label(token), token, 2);
        if (id_bytes) trace_line(out, base + p + 1, " : id:             ", dep, 4);
        trace_line(out, base + p + 1 + id_bytes, " : element_size:   ", elem, 8);
        trace_line(out, base + p + 5 + id_bytes, " : data offset:    ", ref, 8);
        // With an id, the name record is traced only when the element size is below the buffer
        // size.
        if (!id_bytes || elem < size) output_namestring(data, size, ref, base, false, out);
    }
    if (in_place) used += namestring_size(r, ref);
    // The attribute size, when present, follows everything consumed so far, including any in-place
    // name record.
    used += attrib_size(r, p + used, base, token, readable, out);
    return static_cast<i32>(used);
}

}  // namespace

i32 output_open_element_id(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out,
                           std::wstring& element_name)
{
    return open_element_chunk(data, size, pos, base, readable, out, element_name, 2);
}

i32 output_open_element(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out,
                        std::wstring& element_name)
{
    return open_element_chunk(data, size, pos, base, readable, out, element_name, 0);
}

i32 output_open_element_inline(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out,
                               std::wstring& element_name)
{
    le_reader r(data, size);
    u8 token = 0;
    // The layout is the token, a u32 element size, then an inline name at +5.
    if (pos < 0 || !r.has(static_cast<u32>(pos), 5) || !r.u8_at(pos, token) || (token & 0x1F) != 1) return 0;
    const u32 p = static_cast<u32>(pos);
    u32 elem = r.u32_or(p + 1u);
    read_namestring_wevt(data, size, p + 5, element_name);
    u32 used = 5;
    if (readable) {
        out << "<";
        // At least one byte of name must follow, or only the 5 fixed bytes are consumed.
        if (!(static_cast<u64>(p) + 6 < size)) return 5;
        used += static_cast<u32>(output_namestring_wevt(data, size, p + 5, base, true, out));
    } else {
        trace_line(out, base + p, open_label(token), token, 2);
        trace_line(out, base + p + 1, " : element_size:   ", elem, 8);
        std::ostringstream skipped;
        // When the element size is not below the buffer size, the name trace goes to a discarded
        // stream so its length is still counted.
        used += static_cast<u32>(output_namestring_wevt(data, size, p + 5, base, false, elem < size ? out : skipped));
    }
    used += attrib_size(r, p + used, base, token, readable, out);
    return static_cast<i32>(used);
}

i32 output_open_element_wevt(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out,
                             std::wstring& element_name)
{
    le_reader r(data, size);
    u8 token = 0;
    // The layout is the token, a u16 id, a u32 element size, then an inline name at +7.
    if (pos < 0 || !r.has(static_cast<u32>(pos), 7) || !r.u8_at(pos, token) || (token & 0x1F) != 1) return 0;
    const u32 p = static_cast<u32>(pos);
    read_namestring_wevt(data, size, p + 7, element_name);
    if (readable) {
        out << "<";
    } else {
        trace_line(out, base + p, open_label(token), token, 2);
        trace_line(out, base + p + 1, " : id:             ", r.u16_or(p + 1u), 4);
        trace_line(out, base + p + 3, " : element_size:   ", r.u32_or(p + 3u), 8);
    }
    u32 used = 7 + static_cast<u32>(output_namestring_wevt(data, size, p + 7, base, readable, out));
    used += attrib_size(r, p + used, base, token, readable, out);
    return static_cast<i32>(used);
}

namespace {

i32 one_byte_token(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out, u8 kind,
                   const char* text, const char* label)
{
    le_reader r(data, size);
    u8 token = 0;
    // Only the low nibble is compared, so flag bits in the high nibble are accepted.
    if (pos < 0 || !r.u8_at(pos, token) || (token & 0x0F) != kind) return 0;
    if (readable) out << text;
    else trace_line(out, base + static_cast<u32>(pos), label, token, 2);
    return 1;
}

}  // namespace

i32 output_close_start_element(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out)
{
    return one_byte_token(data, size, pos, base, readable, out, 2, ">", " : bxml [close st]:");
}

i32 output_close_empty_element(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out)
{
    return one_byte_token(data, size, pos, base, readable, out, 3, "/>", " : bxml [close em]:");
}

i32 output_end_element(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out,
                       const std::wstring& element_name)
{
    // An unknown element name is shown as "...".
    std::string text = "</" + (element_name.empty() ? std::string("...") : shown_utf8(element_name)) + ">";
    return one_byte_token(data, size, pos, base, readable, out, 4, text.c_str(), " : bxml [end elem]:");
}

i32 output_value_string(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out)
{
    le_reader r(data, size);
    if (pos < 0) return 0;
    const u32 p = static_cast<u32>(pos);
    u16 count = r.u16_or(p);
    std::wstring text;
    // The text needs its 2-byte count and room for count units plus one in reserve. The consumed
    // length still follows the stored count.
    if (r.has(p, 2) && count_fits(size, p, count, 1, false)) units_text(r, p + 2u, count, text);
    u32 used = 2 + 2u * count + nul_extra(r, static_cast<u64>(p) + 2 + 2u * count);
    if (readable) {
        out << shown_utf8(text);
    } else {
        trace_line(out, base + p, " : num symbols:    ", count, 4);
        text_line(out, base + p + 2, shown_utf8(text));
    }
    return static_cast<i32>(used);
}

i32 output_value_text(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out)
{
    le_reader r(data, size);
    u8 token = 0;
    // The layout is the token, a type byte, then a length-prefixed string at +2.
    if (pos < 0 || !r.has(static_cast<u32>(pos), 4) || !r.u8_at(pos, token) || (token & 0x1F) != 5) return 0;
    const u32 p = static_cast<u32>(pos);
    if (readable) {
        out << '"';
    } else {
        trace_line(out, base + p, (token & 0x40) ? " : bxml [value+]:  " : " : bxml [value]:   ", token, 2);
        trace_line(out, base + p + 1, " : type:           ", r.u8_or(p + 1u), 2);
    }
    // Adds the 2 header bytes to the string's own length.
    i32 used = 2 + output_value_string(data, size, pos + 2, base, readable, out);
    if (readable) out << '"';
    return used;
}

namespace {

const char* attrib_label(u8 token)
{
    return (token & 0x40) ? " : bxml [attrib+]: " : " : bxml [attrib]:  ";
}

}  // namespace

i32 output_attribute(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out)
{
    le_reader r(data, size);
    u8 token = 0;
    if (pos < 0 || !r.has(static_cast<u32>(pos), 5) || !r.u8_at(pos, token) || (token & 0x1F) != 6) return 0;
    const u32 p = static_cast<u32>(pos);
    // The name is reached through the u32 offset after the token.
    u32 ref = r.u32_or(p + 1u);
    if (readable) {
        std::wstring name;
        read_namestring(data, size, ref, name);
        out << " " << shown_utf8(name) << "=";
    } else {
        trace_line(out, base + p, attrib_label(token), token, 2);
        trace_line(out, base + p + 1, " : data offset:    ", ref, 8);
        output_namestring(data, size, ref, base, false, out);
    }
    u32 used = 5;
    // The name record is counted only when it sits directly after the 5 fixed bytes.
    if (static_cast<u64>(ref) == static_cast<u64>(p) + 5) used += namestring_size(r, ref);
    return static_cast<i32>(used);
}

i32 output_attribute_wevt(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out)
{
    le_reader r(data, size);
    u8 token = 0;
    // Only the token byte is checked, and the inline name at +1 handles its own bounds.
    if (pos < 0 || !r.u8_at(pos, token) || (token & 0x1F) != 6) return 0;
    const u32 p = static_cast<u32>(pos);
    if (readable) out << " ";
    else trace_line(out, base + p, attrib_label(token), token, 2);
    i32 used = 1 + output_namestring_wevt(data, size, p + 1, base, readable, out);
    if (readable) out << "=";
    return used;
}

i32 output_char_reference(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out)
{
    le_reader r(data, size);
    u8 token = 0;
    if (pos < 0 || !r.has(static_cast<u32>(pos), 3) || !r.u8_at(pos, token) || !token_is(token, 8)) return 0;
    const u32 p = static_cast<u32>(pos);
    u16 code = r.u16_or(p + 1u);
    if (readable) {
        // The code is printed in decimal.
        out << "&#" << std::dec << code << ";";
    } else {
        trace_head(out, base + p, attrib_label(token));
        put_hex(out, token, 2);
        if (token & 0x40) out << "; [prepend &# to namestring] ";
        out << '\n';
        trace_head(out, base + p + 1, " : value:          ");
        // The stream is switched back to hex after the decimal value so later trace output stays
        // in hex.
        out << std::dec << code << '\n' << std::hex;
    }
    return 3;
}

i32 output_entity_reference(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out)
{
    le_reader r(data, size);
    u8 token = 0;
    if (pos < 0 || !r.has(static_cast<u32>(pos), 5) || !r.u8_at(pos, token) || !token_is(token, 9)) return 0;
    const u32 p = static_cast<u32>(pos);
    // A non-zero u16 at +3 is read as the count of an inline name starting at +1. Otherwise the
    // u32 at +1 is an offset to a chunk name record.
    const bool inline_name = r.u16_or(p + 3u) != 0;
    if (!readable) {
        trace_head(out, base + p, attrib_label(token));
        put_hex(out, token, 2);
        if (token & 0x40) out << "; [prepend & to namestring] ";
        out << '\n';
    }
    if (inline_name) {
        if (readable) out << "&";
        i32 used = 1 + output_namestring_wevt(data, size, p + 1, base, readable, out);
        if (readable) out << ";";
        return used;
    }
    u32 ref = r.u32_or(p + 1u);
    if (readable) {
        std::wstring name;
        read_namestring(data, size, ref, name);
        out << "&" << shown_utf8(name) << ";";
    } else {
        trace_line(out, base + p + 1, " : data offset:    ", ref, 8);
        output_namestring(data, size, ref, base, false, out);
    }
    u32 used = 5;
    // As with attributes, a name record placed right after the 5 fixed bytes is counted as
    // consumed.
    if (static_cast<u64>(ref) == static_cast<u64>(p) + 5) used += namestring_size(r, ref);
    return static_cast<i32>(used);
}
