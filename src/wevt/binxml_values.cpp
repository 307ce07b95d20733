// Substitution value records, value type names, the text of each value type and substitution array reading.
#include "wevt/binxml.h"
#include "wevt/binxml_internal.h"

#include "common/cmd_params.h"
#include "nv/nv_hex_view.h"
#include "nv/nv_ident.h"
#include "nv/nv_search.h"
#include "nv/nv_time.h"
#include "nv/nv_utf16.h"
#include "nv/nv_string_lines.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <sstream>

using bin::le_reader;
using namespace binxml_detail;

// ---- Records ------------------------------------------------------------------------------------------

TEMPLATE_SLOT_TYPE::TEMPLATE_SLOT_TYPE(u16 value_size, u16 value_type, const u8* bytes, const std::string& value_text,
                                       u32 value_offset, u16 slot_index)
{
    clear();
    offset = value_offset;
    size = value_size;
    type = value_type;
    // The buffer always has value_size bytes and starts filled with 0xAA, so when bytes is null
    // the slot keeps that fill rather than zeros.
    data.assign(value_size, 0xAA);
    // Copies exactly value_size bytes, so a non-null bytes pointer must have that many readable
    // bytes behind it.
    if (bytes && value_size) std::memcpy(data.data(), bytes, value_size);
    text = value_text;
    index = slot_index;
}

void TEMPLATE_SLOT_TYPE::clear()
{
    offset = 0;
    size = 0;
    type = 0;
    data.clear();
    text.clear();
    reserved = 0;
    values.clear();
    name.clear();
    flags = 0;
    index = 0;
}

void namestring_record::clear()
{
    unused = 0;
    prev_offset = 0;
    hash = 0;
    count = 0;
    name.clear();
}

// Lays the record out little-endian: a 4-byte prev_offset, a 2-byte hash, a 2-byte count, then the
// name as UTF-16 code units with no terminator. The stored count and hash are written as they are,
// not recomputed from name, and out is cleared first.
void namestring_record::to_bytes(std::vector<u8>& out) const
{
    out.clear();
    // Writes the low n bytes of v, lowest first; put(0x1234, 2) pushes 0x34 and then 0x12.
    auto put = [&out](u64 v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
    };
    put(prev_offset, 4);
    put(hash, 2);
    put(count, 2);
    for (wchar_t c : name) {
        u32 cp = static_cast<u32>(c);
        // A code point above the 16-bit range becomes a surrogate pair. For example, U+1F600
        // leaves 0xF600 after the subtraction and gives 0xD83D and 0xDE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10), 2);
            put(0xDC00 + (cp & 0x3FF), 2);
        } else {
            // Any other value keeps only its low 16 bits.
            put(cp, 2);
        }
    }
}

void namestring_record::output_hex(std::ostream& out) const
{
    std::vector<u8> bytes;
    to_bytes(bytes);
    // Addresses in the dump start at position, so they match the record's place in its source.
    hex_dump(bytes, out, 0, position);
}

void namestring_record::output(std::ostream& out) const
{
    // Offsets on each line follow the to_bytes layout: prev_offset at +0, hash at +4, count at +6
    // and name at +8.
    trace_line(out, position, " : offset to prev: 0x", prev_offset, 8);
    trace_head(out, position + 4, " : hash:           0x");
    put_hex(out, hash, 4);
    out << " [";
    // The bracketed value is the hash recomputed from name, so a stored hash that differs from its
    // name shows up side by side.
    put_hex(out, binxml_name_hash(name), 4);
    out << "]\n";
    trace_head(out, position + 6, " : num symbols:    ");
    put_hex(out, count, 4);
    // The count is printed in hex and then in decimal, and the stream is put back into hex mode
    // for the lines that follow.
    out << " [" << std::dec << count << "]\n" << std::hex;
    trace_head(out, position + 8, " : namestring:     ");
    out << to_utf8(name) << '\n';
}

// ---- Value types ---------------------------------------------------------------------------------------

const char* evt_var_type_name(u32 code)
{
    // Index equals type code for 0 to 21. Higher codes go through the switch, and gaps such as 22
    // to 31 or 34 give "unknown type".
    static const char* const low[] = {
        "EvtVarTypeNull",     "EvtVarTypeUTF16",    "EvtVarTypeAnsiString", "EvtVarTypeSByte",
        "EvtVarTypeByte",     "EvtVarTypeInt16",    "EvtVarTypeUInt16",     "EvtVarTypeInt32",
        "EvtVarTypeUInt32",   "EvtVarTypeInt64",    "EvtVarTypeUInt64",     "EvtVarTypeSingle",
        "EvtVarTypeDouble",   "EvtVarTypeBoolean",  "EvtVarTypeBinary",     "EvtVarTypeGuid",
        "EvtVarTypeSizeT",    "EvtVarTypeFileTime", "EvtVarTypeSysTime",    "EvtVarTypeSid",
        "EvtVarTypeHexInt32", "EvtVarTypeHexInt64",
    };
    if (code < sizeof low / sizeof low[0]) return low[code];
    switch (code) {
    case 32: return "EvtVarTypeEvtHandle";
    case 33: return "EvtVarTypeEvtBXml";
    case 35: return "EvtVarTypeEvtXml";
    case 129: return "EvtVarTypeMultiUTF16";
    case 148: return "EvtVarTypeArrayHexInt32";
    case 149: return "EvtVarTypeArrayHexInt64";
    default: return "unknown type";
    }
}

namespace {

// Values shorter than their type are read as if zero bytes followed them.
u64 value_bits(const u8* value, u16 size, u32 width)
{
    // Assembled byte by byte so the result does not depend on the host's byte order.
    u64 v = 0;
    // At most min(size, width) bytes are read. For example, bytes {0x34, 0x12} at width 4 give
    // 0x1234, and a null value gives 0.
    const u32 n = size < width ? size : width;
    if (value)
        for (u32 i = n; i-- > 0;) v = (v << 8) | value[i];
    return v;
}

// The printf attribute lets GCC-style compilers check each call's arguments against its format.
std::string format_text(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

std::string format_text(const char* format, ...)
{
    // vsnprintf cuts any longer text to 36 characters plus the terminator.
    char buf[37];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// "%f" into a 37-byte buffer: a text of more than 37 characters gives "0".
std::string float_text(double v)
{
    // Measures the "%f" length before formatting. A value such as 1e40 prints far more than 37
    // characters and so gives "0".
    int n = std::snprintf(nullptr, 0, "%f", v);
    if (n < 0 || n > 37) return "0";
    return format_text("%f", v);
}

}  // namespace

// Picks the rendering by type code. Numeric cases read through value_bits, so a short value is
// zero-padded and a long one is cut to its type's width. Codes with no case give an empty string.
std::string evt_value_to_string(u16 type, u16 size, const u8* value, const cmd_params* opts)
{
    // A null value is treated as size 0, so the cases below never read through it.
    if (!value) size = 0;
    switch (type) {
    case 0:
        return "0";
    case 1:
    case 35: {
        std::string out;
        // Type 35 is rendered the same way as UTF-16. Fewer than 2 bytes, meaning no whole code
        // unit, give an empty string.
        if (size >= 2) utf16_to_utf8(value, out, size, false);
        return escape_control_chars(out);
    }
    case 2: {
        // The ANSI text ends at the first NUL byte, or at size when there is none; "ab\0cd" gives
        // "ab".
        const void* z = size ? std::memchr(value, 0, size) : nullptr;
        size_t n = z ? static_cast<size_t>(static_cast<const u8*>(z) - value) : size;
        std::string out(reinterpret_cast<const char*>(value), n);
        return escape_control_chars(out);
    }
    case 3:
    case 4:
        return format_text("%d", static_cast<int>(value_bits(value, size, 1)));
    case 5:
        // The cast through i16 sign-extends the value, so bytes FF FF print -1.
        return format_text("%d", static_cast<int>(static_cast<i16>(value_bits(value, size, 2))));
    case 6:
        // No sign extension here, so bytes FF FF print 65535.
        return format_text("%d", static_cast<int>(value_bits(value, size, 2)));
    case 7:
        // Only a value of exactly 4 bytes is printed as a signed 32-bit number. Any other size
        // reads up to 8 bytes, so a 2-byte value 0x1234 prints 4660.
        if (size == 4) return format_text("%d", static_cast<i32>(value_bits(value, size, 4)));
        return format_text("%lld", static_cast<long long>(value_bits(value, size, 8)));
    case 8:
    case 16:
        // A 4-byte value is printed unsigned. Any other size reads up to 8 bytes and prints it
        // through long long.
        if (size == 4) return format_text("%u", static_cast<u32>(value_bits(value, size, 4)));
        return format_text("%lld", static_cast<long long>(value_bits(value, size, 8)));
    case 9:
    case 10:
        return format_text("%lld", static_cast<long long>(value_bits(value, size, 8)));
    case 11: {
        // The four bytes are reinterpreted in the host's float format; bytes 00 00 80 3F give
        // 1.000000.
        u32 bits = static_cast<u32>(value_bits(value, size, 4));
        float f;
        std::memcpy(&f, &bits, 4);
        return float_text(static_cast<double>(f));
    }
    case 12: {
        u64 bits = value_bits(value, size, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return float_text(d);
    }
    case 13:
        // Only the first byte is tested, and any nonzero byte gives "true".
        return value_bits(value, size, 1) ? "true" : "false";
    case 14: {
        std::vector<std::string> strings;
        std::vector<u64> offsets;
        // When extract_unicode_strings finds any strings, each is printed followed by " ;" and the
        // raw bytes are not shown.
        if (size) extract_unicode_strings(value, size, 4, strings, offsets, false, false);
        std::string out;
        if (!strings.empty()) {
            for (const std::string& s : strings) out += s + " ;";
            return out;
        }
        // Otherwise the bytes are printed as two-digit hex separated by spaces, e.g. {0x0a, 0xff}
        // gives "0a ff". Four chars hold two digits and the terminator.
        char hex[4];
        for (u16 i = 0; i < size; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", value[i]);
            if (i) out += ' ';
            out += hex;
        }
        return out;
    }
    case 15: {
        GUID g{};
        // The GUID starts zeroed and takes up to 16 bytes, so a short value leaves the remaining
        // bytes zero. With a null value size is 0 and nothing is copied.
        std::memcpy(&g, value ? value : reinterpret_cast<const u8*>(&g), size < 16 ? size : 16);
        return guid_to_string(&g);
    }
    case 17: {
        u64 ft = value_bits(value, size, 8);
        // A zero FILETIME gives an empty string instead of a date.
        if (ft == 0) return std::string();
        std::string out;
        // Without options the default text is used. With options, the date and clock parts follow
        // opts->datetime_spec and are joined by a space, and the result is empty if that
        // formatting fails.
        if (!opts) {
            nv::filetime_to_text(out, ft);
            return out;
        }
        std::string date, clock;
        nv::time t(ft, static_cast<u32>(nv::TK_FILETIME));
        if (nv::format_date_time_spec(date, clock, t, opts->datetime_spec)) out = date + " " + clock;
        return out;
    }
    case 18: {
        nv::SYSTEMTIME st;
        // Staging through a zeroed 16-byte buffer leaves st fully set even when the value is
        // shorter than 16 bytes.
        u8 raw[16] = {};
        if (size) std::memcpy(raw, value, size < 16 ? size : 16);
        std::memcpy(&st, raw, 16);
        std::string out;
        nv::systemtime_to_text_mdy(out, &st);
        return out;
    }
    case 19:
        return sid_text(value, size);
    case 20:
    case 32:
        // EvtHandle shares the HexInt32 form: eight hex digits after 0x, e.g. 0x0000002a.
        return format_text("0x%08x", static_cast<u32>(value_bits(value, size, 4)));
    case 21:
        return format_text("0x%016llx", static_cast<unsigned long long>(value_bits(value, size, 8)));
    case 129: {
        std::vector<std::wstring> list;
        std::string out;
        // The multi-string is split into its parts, which are joined with "; ".
        if (size) utf16_multistring_to_vector(list, value, size);
        for (size_t i = 0; i < list.size(); ++i) {
            if (i) out += "; ";
            out += to_utf8(list[i]);
        }
        return out;
    }
    default:
        // Codes without a case, among them 33, 148 and 149, give an empty string.
        return std::string();
    }
}

// At pos the array holds a u32 count, then count descriptors of 4 bytes each (u16 size, u16 type),
// then the values back to back. The result is false when the array is refused, and true when it
// ends early at the end of the data.
bool parse_substitution_values(const u8* data, i32 size_in, i32 pos, std::vector<TEMPLATE_SLOT_TYPE>& out,
                               const cmd_params* opts)
{
    out.clear();
    // nesting_guard bounds the depth of the recursion through nested BXml values; when it refuses,
    // parsing stops with false.
    nesting_guard guard;
    if (!guard.ok() || !data || pos < 0 || size_in < 0) return false;
    const i64 size = size_in;
    const le_reader r(data, static_cast<u64>(size));
    // At least 8 bytes must follow pos: the count and one descriptor.
    if (size - pos < 8) return false;
    u32 count = r.u32_or(static_cast<u32>(pos));
    // Counts above 96 are refused, and a count of zero is accepted as an empty array.
    if (count > 96) return false;
    if (count == 0) return true;
    // At least one value byte must follow the descriptors. With size 20, pos 0 and count 4, 20 - 0
    // - 4 - 16 = 0, so the array is refused.
    if (size - pos - 4 - 4ll * count < 1) return false;
    i64 v = pos + 4 + 4ll * count;
    for (u32 i = 0; i < count; ++i) {
        const i64 remaining = size - v;
        // When the data runs out part-way, the values read so far are kept and the result is true.
        if (remaining < 1) return true;
        // Each value charges one unit of work, and a refused charge aborts the whole parse with
        // false.
        if (!charge_work(1)) return false;
        u16 vsize = r.u16_or(static_cast<u64>(pos) + 4 + 4ull * i);
        const u16 vtype = r.u16_or(static_cast<u64>(pos) + 6 + 4ull * i);
        const u16 index = static_cast<u16>(i);
        // A BXml value is either a template instance, with or without a 4-byte header, whose own
        // array follows it, or else a general fragment rendered to XML.
        if (vtype == 33) {
            const bool with_header = fragment_instance_at(r, static_cast<u64>(v));
            if (with_header || bare_instance_at(r, static_cast<u64>(v))) {
                const u64 inst = static_cast<u64>(v) + (with_header ? 4 : 0);
                // With no inline definition, the instance's array starts 10 bytes past inst.
                u64 nested = inst + 10;
                const u32 def = r.u32_or(inst + 6);
                u32 def_size = 0;
                // A definition offset equal to inst + 10 means the definition is inline. Its data
                // size sits at def + 20, and the array follows the 24-byte header and the data:
                // with inst 100, def 110 and size 200, nested is 334.
                if (def == nested && r.u32_at(static_cast<u64>(def) + 20, def_size)) nested = def + 24ull + def_size;
                // The start of the nested array must fit in an i32 for the recursive call.
                if (nested <= 0x7FFFFFFF) {
                    const u64 span = nested - static_cast<u64>(v);
                    // The slot spans from v to the start of the nested array, capped at 0xFFFF
                    // bytes.
                    TEMPLATE_SLOT_TYPE rec = make_slot(r, static_cast<u64>(v), static_cast<u16>(span > 0xFFFF ? 0xFFFF : span),
                                                       vtype, std::string(), static_cast<u32>(v), index);
                    // The slot is kept only when its nested array is accepted, and that array's
                    // values become rec.values.
                    if (parse_substitution_values(data, size_in, static_cast<i32>(nested), rec.values, opts))
                        out.push_back(std::move(rec));
                }
            } else {
                binxml_parse_record_params np;
                np.data = data;
                np.size = size;
                np.offset = static_cast<i32>(v);
                np.readable = 1;
                std::vector<TEMPLATE_SLOT_TYPE> nested_values;
                np.slot_values = &nested_values;
                std::ostringstream xml;
                std::map<std::string, _binxml_frag_data> results;
                i32 n = binxml_parse(xml, results, np, static_cast<u64>(pos), vsize);
                // The slot is kept when the parser returned nonzero or produced any fragment
                // results.
                if (n != 0 || !results.empty()) {
                    TEMPLATE_SLOT_TYPE rec;
                    // The slot keeps the raw bytes, but its text is the XML rendering and it
                    // carries the values found inside the fragment.
                    buffer_value(r, static_cast<u64>(v), vsize, 33, index, false, rec);
                    rec.text = xml.str();
                    rec.values = std::move(nested_values);
                    rec.name = L"UserData";
                    out.push_back(std::move(rec));
                }
            }
            // A BXml value always advances by its descriptor size, whether or not a slot was kept.
            v += vsize;
            continue;
        }
        TEMPLATE_SLOT_TYPE rec;
        // Other types advance by the size buffer_value returns, which need not equal the
        // descriptor's size.
        vsize = buffer_value(r, static_cast<u64>(v), vsize, vtype, index, true, rec);
        out.push_back(std::move(rec));
        v += vsize;
    }
    return true;
}
