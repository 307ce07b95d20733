// Template instances, definition headers, substitutions and substitution arrays of binary XML.
#include "wevt/binxml.h"
#include "wevt/binxml_internal.h"

#include "nv/nv_search.h"

#include <iomanip>
#include <ostream>
#include <sstream>

using bin::le_reader;
using namespace binxml_detail;

namespace binxml_detail {

// Decodes template instances, their definition headers, substitution tokens and the slot arrays
// that supply their values, writing either a byte-by-byte trace (readable false) or XML-like text
// (readable true). template_instance writes the instance and, when the definition is not stored
// right after it, passes the slot array that follows to output_slot_data. output_slot_data copies
// each value into a TEMPLATE_SLOT_TYPE through buffer_value and make_slot, and sends type 33
// values back into binxml_parse through nested_decode. Substitutions pick a slot by index from the
// vector they are given and print it with output_slot_value. The decoding functions open a
// nesting_guard, and output_slot_data and substitution draw on the thread-local work budget, so
// nested decodes share one limit.
TEMPLATE_SLOT_TYPE make_slot(const le_reader& r, u64 at, u16 size, u16 type, const std::string& text, u32 offset,
                             u16 index)
{
    // The slot is built with no source pointer, and its bytes are copied in from the reader
    // afterwards.
    TEMPLATE_SLOT_TYPE v(size, type, nullptr, text, offset, index);
    u64 n = size;
    // A value that runs past the end copies only the bytes that exist. For example, size 16 at
    // 0x3F8 in a 0x400-byte buffer copies 8 bytes. A start at or beyond the end copies nothing.
    if (!r.has(at, n)) n = at < r.size() ? r.size() - at : 0;
    if (n) r.bytes_at(at, v.data.data(), n);
    return v;
}

u16 buffer_value(const le_reader& r, u64 at, u16 size, u16 type, u16 index, bool with_text, TEMPLATE_SLOT_TYPE& out)
{
    // Bytes left from `at` to the end, or 0 when `at` is already past the end.
    const u64 remaining = at < r.size() ? r.size() - at : 0;
    u32 flags = 0;
    // The comparison is >=, so a value that exactly fills the rest of the buffer is also marked
    // slot_value_cut. With remaining 10, both size 10 and size 40 become 10 and are flagged. A
    // zero size is never flagged.
    if (size && size >= remaining) {
        size = static_cast<u16>(remaining);
        flags = slot_value_cut;
    }
    // Text is rendered only on request. A zero-size value gets a null data pointer.
    const std::string text =
        with_text ? evt_value_to_string(type, size, size ? r.data() + at : nullptr, nullptr) : std::string();
    // Zero-size values record offset 0. The clamped size is returned so callers advance by the
    // bytes actually taken.
    out = make_slot(r, at, size, type, text, size ? static_cast<u32>(at) : 0, index);
    out.flags |= flags;
    return size;
}

// Runs a full parse of the buffer from `offset`, with `base` for trace positions. Slot values
// found there are collected into `values`. Fragments are gathered into a local map that is dropped
// on return, and wevt names are turned off.
i32 nested_decode(const u8* data, u32 size, u32 offset, u64 base, bool readable, std::ostream& out,
                  std::vector<TEMPLATE_SLOT_TYPE>* values, bool skip_values)
{
    binxml_parse_record_params np;
    np.data = data;
    np.size = size;
    np.offset = static_cast<i32>(offset);
    np.readable = readable ? 1 : 0;
    np.slot_values = values;
    np.skip_values = skip_values ? 1 : 0;
    np.wevt_names = 0;
    std::map<std::string, _binxml_frag_data> discarded;
    return binxml_parse(out, discarded, np, base, size);
}

}  // namespace binxml_detail

// In readable mode nothing is written: the function only returns 24 when a full header fits and
// the id is outside 1..28, and 0 otherwise. In trace mode it always prints the id. An id from 1 to
// 28 consumes just those 4 bytes. Otherwise it prints the 16 GUID bytes at +4 and the u32 size at
// +20.
i32 output_template_definition_header(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream* out)
{
    le_reader r(data, size);
    u32 id = 0;
    if (pos < 0 || !r.u32_at(static_cast<u32>(pos), id)) return 0;
    const u32 p = static_cast<u32>(pos);
    const bool not_header = id >= 1 && id <= 28;
    if (readable) return not_header || !r.has(p, 24) ? 0 : 24;
    if (out) trace_line(*out, base + p, " : use templ ID:   ", id, 8);
    if (not_header) return 4;
    if (!r.has(p, 24)) return 0;
    u32 data_size = r.u32_or(p + 20u);
    if (out) {
        trace_head(*out, base + p + 4, " : guid id:        ");
        for (u32 i = 0; i < 16; ++i) {
            put_hex(*out, r.u8_or(p + 4u + i), 2);
            *out << ' ';
        }
        *out << '\n';
        trace_head(*out, base + p + 20, " : size_record:    0x");
        put_hex(*out, data_size, 8);
        if (id == 0) {
            *out << ", end of data : 0x";
            // Only for id 0 is the end of the data shown: base + p + 24 + data_size. For example,
            // p 0x100, data_size 0x50 and base 0 give 0x174.
            put_hex(*out, base + p + 24 + data_size, 8);
        }
        *out << '\n';
    }
    return 24;
}

namespace {

// The instance at `pos` (`frag` = 4 bytes of fragment header before the token).
i32 template_instance(const u8* data, u32 size, u32 pos, u32 frag, u64 base, u32* data_size_out, bool readable,
                      std::ostream& out, bool skip_values)
{
    // A guard that does not add depth, but it still resets the work budget when it is the
    // outermost guard open.
    nesting_guard scope(false);
    le_reader r(data, size);
    // The instance takes 10 bytes from the token onward, after `frag` bytes of fragment header.
    const u32 n = 10 + frag;
    u8 token = 0;
    // Both the whole instance and a token whose low five bits are 0x0C are required.
    if (!r.has(pos, n) || !r.u8_at(static_cast<u64>(pos) + frag, token) || (token & 0x1F) != 0x0C) return 0;
    const u64 t = static_cast<u64>(pos) + frag;
    const u32 def = r.u32_or(t + 6);
    // Only the bare form rejects a definition offset beyond the buffer.
    if (!frag && def > size) return 0;
    i32 header = 0;
    if (readable) {
        header = output_template_definition_header(data, size, static_cast<i32>(def), base, true, &out);
    } else {
        if (frag) {
            out << "\n ---- start of binary stream --- \n";
            trace_line(out, base + pos, " : ", r.u32_or(pos), 8);
        }
        trace_head(out, base + t, token < 0x20 ? " : --- bxml [tmpinst]: " : " : --- bxml [tmpinst+]:");
        put_hex(out, token, 2);
        out << " ----\n";
        trace_line(out, base + t + 1, " : use template:   ", r.u8_or(t + 1), 2);
        trace_line(out, base + t + 2, " : template id:    ", r.u32_or(t + 2), 8);
        trace_line(out, base + t + 6, " : chunk offset:   ", def, 8);
        u32 def_size = 0;
        // This is set only in trace mode and only when the definition's size field can be read.
        // For example, a stored size of 0x40 gives 0x66.
        if (data_size_out && r.u32_at(static_cast<u64>(def) + 20, def_size)) *data_size_out = def_size + 38;
        header = output_template_definition_header(data, size, static_cast<i32>(def), base, false, &out);
    }
    // When the definition sits directly after the instance, it is inline and its header is counted
    // in the bytes consumed. Otherwise the slot data at pos + n is decoded, but only n is
    // returned.
    if (static_cast<u64>(def) == static_cast<u64>(pos) + n) return static_cast<i32>(n) + (header > 0 ? header : 0);
    if (!readable) out << "--- processing internal template [after looking at offset]---\n";
    output_slot_data(data, size, static_cast<i32>(pos + n), base, readable, out, skip_values);
    return static_cast<i32>(n);
}

}  // namespace

i32 output_template_instance_fragment(const u8* data, u64 size, u32 pos, u64 base, u32* data_size_out, bool readable,
                                      std::ostream& out, bool skip_values)
{
    // Sizes above 0x7FFFFFFF are capped before clamp_size, and 4 fragment-header bytes are
    // expected before the token.
    return template_instance(data, clamp_size(static_cast<i64>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size)), pos, 4, base,
                             data_size_out, readable, out, skip_values);
}

i32 output_template_instance(const u8* data, i64 size, u32 pos, u64 base, u32* data_size_out, bool readable,
                             std::ostream& out, bool skip_values)
{
    return template_instance(data, clamp_size(size), pos, 0, base, data_size_out, readable, out, skip_values);
}

namespace {

i32 substitution(const u8* data, u64 size64, u64 pos, u64 base, bool readable, std::ostream& out,
                 std::vector<TEMPLATE_SLOT_TYPE>* slot_values, bool in_start_tag, bool skip_values, bool optional)
{
    nesting_guard scope(false);
    // The 64-bit size is capped to 0x7FFFFFFF before clamping, so the reader never sees a length
    // that does not fit.
    const u32 size = clamp_size(static_cast<i64>(size64 > 0x7FFFFFFF ? 0x7FFFFFFF : size64));
    le_reader r(data, size);
    OPTIONAL_SUBSTITUTION_TAG tag{};
    // The low nibble must be 0x0E for an optional substitution and 0x0D for a normal one, and a
    // short read rejects the token.
    if (!r.object_at(pos, tag) || (tag.token & 0x0F) != (optional ? 0x0E : 0x0D)) return 0;
    if (!readable) {
        trace_head(out, base + pos, optional ? " : bxml [optsub]:  " : " : bxml [normsub]: ");
        put_hex(out, tag.token, 2);
        out << (optional ? "\n" : " : ------------ \n");
        trace_head(out, base + pos + 1, " : slot_num/type:  [");
        put_hex(out, tag.index, 4);
        out << "/";
        put_hex(out, tag.value_type, 2);
        out << "] - " << evt_var_type_name(tag.value_type) << '\n';
        // Trace mode only describes the 4-byte token and never reads the slot vector.
        return 4;
    }
    if (!slot_values || tag.index >= slot_values->size()) {
        // A missing vector or an out-of-range index prints index/type in hex as a placeholder, and
        // leaves the stream in hex mode.
        out << "[" << std::hex << tag.index << "/" << static_cast<u32>(tag.value_type) << "]";
        return 4;
    }
    TEMPLATE_SLOT_TYPE& v = (*slot_values)[tag.index];
    // Text written for values counts against the work budget, so repeated large values cannot multiply output.
    if (!charge_work(1 + v.data.size() / 4)) return 0;
    // Type 33 values are decoded again as binary XML from their own offset in this buffer. Other
    // types are printed, and they are quoted when inside a start tag.
    if (v.type != 33) {
        if (in_start_tag) out << '"';
        output_slot_value(v, out, false, 1);
        if (in_start_tag) out << '"';
    } else if (!skip_values) {
        nested_decode(data, size, v.offset, base, true, out, &v.values, optional ? skip_values : false);
    } else if (optional && v.name == L"UserData") {
        nested_decode(data, size, v.offset, base, true, out, &v.values, skip_values);
    }
    return 4;
}

}  // namespace

i32 output_normal_substitution(const u8* data, u64 size, u64 pos, u64 base, bool readable, std::ostream& out,
                               std::vector<TEMPLATE_SLOT_TYPE>* slot_values, bool in_start_tag, bool skip_values)
{
    return substitution(data, size, pos, base, readable, out, slot_values, in_start_tag, skip_values, false);
}

i32 output_optional_substitution(const u8* data, u64 size, u64 pos, u64 base, bool readable, std::ostream& out,
                                 std::vector<TEMPLATE_SLOT_TYPE>* slot_values, bool in_start_tag, bool skip_values)
{
    return substitution(data, size, pos, base, readable, out, slot_values, in_start_tag, skip_values, true);
}

// The layout is a u32 count, then count 4-byte descriptors (u16 size, u16 type of which only the
// low byte is kept), then the values back to back.
i32 output_slot_data(const u8* data, i64 size64, i32 pos, u64 base, bool readable, std::ostream& out, bool skip_values)
{
    nesting_guard scope(false);
    const u32 size = clamp_size(size64);
    le_reader r(data, size);
    u32 count = 0;
    if (pos < 0 || !r.u32_at(static_cast<u32>(pos), count)) return 0;
    const u64 p = static_cast<u32>(pos);
    // Counts of 97 or more are refused.
    if (count >= 97) {
        out << "... aborting, since number of entries = " << count << '\n';
        return 0;
    }
    // The whole descriptor table must lie inside the buffer before any value is read.
    if (!r.has(p + 4, 4ull * count)) {
        if (!readable) out << "... aborting, since the entries run past the end of the data\n";
        return 0;
    }
    if (!readable) {
        out << "\n ------------- SLOT DATA --------------\n";
        trace_line(out, base + p, " : num entries: ", count, 1);
    }
    std::vector<TEMPLATE_SLOT_TYPE> values;
    u64 v = p + 4 + 4ull * count;
    u64 used = 4;  // the count
    for (u32 i = 0; i < count; ++i) {
        // Reading stops once the value cursor reaches the end, so later descriptors stay unread.
        if (v >= size) break;
        u16 vsize = r.u16_or(p + 4 + 4ull * i);
        if (!charge_work(1 + vsize / 4u)) break;
        u16 vtype = static_cast<u16>(r.u16_or(p + 6 + 4ull * i) & 0xFF);
        TEMPLATE_SLOT_TYPE value;
        // The final value may be cut short by buffer_value, and the cursor advances only by what
        // was taken.
        vsize = buffer_value(r, v, vsize, vtype, static_cast<u16>(i), false, value);
        values.push_back(std::move(value));
        // Each read value adds its 4-byte descriptor and its bytes. For example, values of 8 and 2
        // bytes give 4 + 12 + 6 = 22.
        used += 4 + vsize;
        v += vsize;
    }
    for (u32 i = 0; i < values.size(); ++i) {
        TEMPLATE_SLOT_TYPE& value = values[i];
        // Only non-empty type 33 values are decoded as nested binary XML, and only when values are
        // not being skipped.
        const bool nested = value.type == 33 && value.size && !skip_values;
        if (readable) {
            // Readable mode prints nothing for plain slots and only expands the nested ones.
            if (nested) nested_decode(data, size, value.offset, base, true, out, &value.values, false);
            continue;
        }
        trace_head(out, base + p + 4 + 4ull * i, " : slot#: ");
        put_hex(out, i, 2);
        out << " [";
        put_hex(out, value.size, 4);
        out << " : ";
        put_hex(out, value.type, 2);
        out << "] - " << evt_var_type_name(value.type) << '\n';
        if (value.size) {
            output_slot_hex(value.data.data(), value.size, base + value.offset, out);
            if (nested) {
                out << "--- translation of above binary xml [start]---\n";
                nested_decode(data, size, value.offset, base, false, out, &value.values, false);
                out << "--- translation of above binary xml [stop]---\n";
            }
        }
        out << '\n';
    }
    // The count is capped to fit the signed return type.
    return static_cast<i32>(used > 0x7FFFFFFF ? 0x7FFFFFFF : used);
}

// Writes a hex dump of 16 bytes per line, each line starting with its 8-digit position and ending
// with a printable-ASCII column. Non-printable bytes show as '.'.
u32 output_slot_hex(const u8* bytes, i32 count, u64 position, std::ostream& out)
{
    if (!bytes || count < 1) return 0;
    std::string chars;
    put_hex(out, position, 8);
    out << " : ";
    for (i32 i = 0; i < count; ++i) {
        put_hex(out, bytes[i], 2);
        out << ' ';
        chars += (bytes[i] >= 32 && bytes[i] <= 126) ? static_cast<char>(bytes[i]) : '.';
        if (chars.size() == 16) {
            out << "    " << chars;
            chars.clear();
            // A new line prefix is started only if more bytes follow, so a multiple of 16 bytes
            // leaves no empty trailing line.
            if (i + 1 < count) {
                out << '\n';
                put_hex(out, position + static_cast<u64>(i + 1), 8);
                out << " : ";
            }
        }
    }
    // Pads a short last line so its ASCII column lines up, using 3 columns per missing byte. With
    // 5 bytes left, that is 48 - 15 = 33 spaces.
    if (!chars.empty()) out << std::string(48 - 3 * chars.size(), ' ') << "    " << chars;
    out << '\n';
    return static_cast<u32>(count);
}

namespace {

void hex_bytes(const std::vector<u8>& bytes, std::ostream& out)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out << ' ';
        put_hex(out, bytes[i], 2);
    }
}

}  // namespace

// Types other than 14 print their text, or their bytes in hex when there is no text. For type 14,
// binary_mode selects: 3 lists extracted UTF-16 strings one per line, 2 gives hex, and 1 gives
// text or hex. Any other mode prints nothing.
void output_slot_value(const TEMPLATE_SLOT_TYPE& value, std::ostream& out, bool with_name, u32 binary_mode)
{
    if (with_name && !value.name.empty()) out << to_utf8(value.name) << " : ";
    if (value.type != 14) {
        if (!value.text.empty()) out << value.text;
        else hex_bytes(value.data, out);
        return;
    }
    if (binary_mode == 3) {
        std::vector<std::string> strings;
        std::vector<u64> offsets;
        if (!value.data.empty())
            extract_unicode_strings(value.data.data(), static_cast<u32>(value.data.size()), 4, strings, offsets,
                                    false, false);
        for (const std::string& s : strings) out << s << '\n';
    } else if (binary_mode == 2) {
        hex_bytes(value.data, out);
    } else if (binary_mode == 1) {
        if (!value.text.empty()) out << value.text;
        else hex_bytes(value.data, out);
    }
}

// Prints offset, size and type in hex with the slot's name, then the value in binary mode 1.
void output_slot_record(const TEMPLATE_SLOT_TYPE& value, std::ostream& out)
{
    out << "slot data offset: ";
    put_hex(out, value.offset, 8);
    out << "\nsize:             ";
    put_hex(out, value.size, 4);
    out << "\ntype:             ";
    put_hex(out, value.type, 4);
    out << "\nassociated namestring:  " << to_utf8(value.name) << '\n';
    output_slot_value(value, out, false, 1);
}
