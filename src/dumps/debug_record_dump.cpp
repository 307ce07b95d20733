// CodeView (RSDS, NB10) and miscellaneous debug record dumps.
#include "dumps/debug_record_dump.h"
#include "base/le_reader.h"
#include "dumps/dump_lines.h"
#include "image/pe_structs.h"
#include "nv/nv_string_basic.h"
#include "nv/nv_time.h"
#include "nv/nv_utf16.h"

#include <iomanip>
#include <string>

namespace {

std::ostream& line_head(std::ostream& out, u64 position, const char* label)
{
    // The position is padded to at least two hex digits with the stream's fill, which callers set
    // to '0': position 4 gives "(0x04) ".
    return out << std::hex << "(0x" << std::setw(2) << position << ") " << label;
}

// Printable ASCII is shown as is; every other byte shows as a dot.
char shown(u8 b) { return (b >= 32 && b <= 126) ? static_cast<char>(b) : '.'; }

}  // namespace

std::ostream& output_debug_misc_record(const u8* data, u32 size, std::ostream& out, u32 offset)
{
    const bin::le_reader r(data, data ? size : 0);
    // The record needs its 12-byte header plus at least one name byte; shorter data writes
    // nothing.
    if (r.size() < 13) return out;
    out << std::setfill('0') << std::right;
    const u64 p = offset;
    const u32 kind = r.u32_or(8);
    line_head(out, p + 0, "data_type:    0x") << std::setw(8) << r.u32_or(0) << '\n';
    line_head(out, p + 4, "size:         0x") << std::setw(8) << r.u32_or(4) << '\n';
    line_head(out, p + 8, "type:         0x") << std::setw(8) << kind;
    if (kind == 0) out << "  [ multi-sz ]";
    if (kind == 1) out << "  [ unicode ]";
    out << '\n';
    line_head(out, p + 12, "path/file:    ");
    // Names are NUL-separated: a character outside the printable range followed by another
    // name starts a new line at its own offset; the trailing NULs write nothing.
    const u64 n = r.size() - 12;
    // Type 1 reads 16-bit units and any other type reads single bytes; a trailing odd byte of a
    // 16-bit record is not read.
    const u64 width = kind == 1 ? 2 : 1;
    const u64 count = n / width;
    for (u64 i = 0; i < count; ++i) {
        const u64 at = 12 + i * width;
        const u32 unit = kind == 1 ? r.u16_or(at) : r.u8_or(at);
        if (unit >= 32 && unit <= 126) {
            out << static_cast<char>(unit);
            continue;
        }
        // Example with the bytes 'a', 0, 'b', 0, 0 after the header: 'a' is written, then the NUL
        // at offset 13 sees 'b' next and opens a new line labelled p + 13. 'b' follows, and the
        // last two NULs add nothing.
        if (i + 1 < count) {
            const u32 next = kind == 1 ? r.u16_or(at + 2) : r.u8_or(at + 1);
            if (next != 0) {
                out << '\n';
                line_head(out, p + at, "path/file:    ");
            }
        }
    }
    return out << '\n';
}

std::ostream& output_debug_data(const u8* data, u32 size, std::ostream& out, u32 offset)
{
    const bin::le_reader r(data, data ? size : 0);
    if (r.size() == 0) return out;
    out << std::setfill('0') << std::right;
    const u64 p = offset;
    const u32 signature = r.u32_or(0);
    if (signature == CV_SIGNATURE_NB10) {
        // NB10 needs its 16-byte header plus one path byte. The first eight bytes are all shown as
        // characters.
        if (r.size() < 17) return out;
        line_head(out, p + 0, "signature:    ");
        for (u64 i = 0; i < 8; ++i) out << shown(r.u8_or(i));
        out << '\n';
        const u32 stamp = r.u32_or(8);
        line_head(out, p + 8, "timestamp:    0x") << std::setw(8) << stamp << " ( ";
        nv::output_time_ms(out, nv::time(stamp)) << " ) " << '\n';
        line_head(out, p + 12, "age:          0x") << std::setw(8) << r.u32_or(12) << '\n';
        line_head(out, p + 16, "path/file:    ");
        for (u64 i = 16; i < r.size(); ++i) out << shown(r.u8_or(i));
        return out << '\n';
    }
    if (signature == CV_SIGNATURE_RSDS) {
        // RSDS needs a 4-byte signature, a 16-byte GUID, a 4-byte age and at least one path byte.
        // The path runs from byte 24 to the end, with trailing NULs removed.
        if (r.size() < 25) return out;
        line_head(out, p + 0, "signature:    ");
        for (u64 i = 0; i < 4; ++i) out << shown(r.u8_or(i));
        out << '\n';
        GUID guid;
        r.object_at(4, guid);
        char text[64] = {};
        guid_to_cstr(text, sizeof(text), &guid);
        line_head(out, p + 4, "guid:         ") << text << '\n';
        line_head(out, p + 20, "age:          0x") << std::setw(8) << r.u32_or(20) << '\n';
        std::string path(reinterpret_cast<const char*>(r.data()) + 24, static_cast<size_t>(r.size() - 24));
        trim_trailing_nuls(path);
        line_head(out, p + 24, "path/file:    ") << escape_control_chars(path) << '\n';
        return out;
    }
    // Any other signature is dumped as a miscellaneous record.
    return output_debug_misc_record(data, size, out, offset);
}
