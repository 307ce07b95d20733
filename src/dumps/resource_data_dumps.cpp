// Dumps of string-table blocks, bitmap headers and the MUI configuration resource.
#include "dumps/resource_data_dumps.h"

#include "base/le_reader.h"
#include "dumps/dump_lines.h"
#include "image/pe_structs.h"
#include "nv/nv_utf16.h"

#include <iomanip>

i32 output_string_table(const u8* data, i32 size, std::ostream& out, u32 position, u32 block_id)
{
    if (!data || size < 3) return 0;
    dump_format_guard guard(out);
    const bin::le_reader r(data, static_cast<u64>(size));
    // Identifier of the block's first string: block n holds identifiers 16(n-1) to 16(n-1)+15, so
    // block 3 starts at 32. With block_id 0 this wraps, but it is then never printed.
    const u32 first = block_id * 16 - 16;
    u64 at = 0;
    // The walk runs to the end of the data rather than stopping after sixteen strings. Index
    // counts every slot, empty ones included, because the for step also runs on continue.
    for (u32 index = 0; at < r.size(); ++index) {
        u16 count = 0;
        if (!r.u16_at(at, count)) break;
        // An empty slot is only its zero count. Two bytes are skipped and the slot still takes an
        // index, so the strings after it keep their identifiers.
        if (count == 0) {
            at += 2;
            continue;
        }
        // The count and all its units must be present.
        if (!r.has(at + 2, 2ull * count)) break;
        out << std::dec << "string index: " << index;
        // Because first is a multiple of 16, the OR adds index & 15: block 3, index 5 prints -37.
        if (block_id != 0) out << " [ @<res>.dll," << "-" << ((index & 15) | first) << " ]";
        out << '\n' << std::hex;
        dump_position(out, position + at, 6) << "num chars:    0x";
        dump_hex(out, count, 2) << '\n';
        std::string text;
        // The count is in UTF-16 units, so the string spans 2 * count bytes after its count word.
        utf16_to_utf8(data + at + 2, text, static_cast<i32>(2 * count), false);
        dump_position(out, position + at + 2, 6) << "string:       " << escape_control_chars(text) << "\n\n";
        // The next count word follows the last unit directly, with no padding.
        at += 2 + 2ull * count;
    }
    // Bytes walked: the whole data, or up to the count word of a string that does not fit.
    return static_cast<i32>(at);
}

u32 output_bitmap_header(const u8* data, i32 size, std::ostream& out, u32 position)
{
    if (!data || size <= 0) return 0;
    const bin::le_reader r(data, static_cast<u64>(size));
    const bool file_header = r.u16_or(0) == 0x4D42;  // "BM"
    // With a file header the info header follows it, so both must fit; without one, only the info
    // header must.
    if (file_header && size < static_cast<i32>(BITMAPFILEHEADER_SIZE + sizeof(BITMAPINFOHEADER))) return 0;
    if (!file_header && size < static_cast<i32>(sizeof(BITMAPINFOHEADER))) {
        out << "size is less than sizeof(BITMAPINFOHEADER), aborting" << '\n';
        return 0;
    }
    const u32 info_at = file_header ? BITMAPFILEHEADER_SIZE : 0;
    BITMAPINFOHEADER info;
    if (!r.object_at(info_at, info)) return 0;
    // A biSize of 40 or more is required; a larger header is shown only through its first 40
    // bytes.
    if (info.biSize <= 39) {
        out << "size is less than sizeof(BITMAPINFOHEADER), unk format" << '\n';
        return 0;
    }
    dump_format_guard guard(out);
    if (file_header) {
        // File-header fields are read at their packed offsets 0, 2, 6, 8 and 10.
        const u16 type = r.u16_or(0), reserved1 = r.u16_or(6), reserved2 = r.u16_or(8);
        const u32 file_size = r.u32_or(2), bits = r.u32_or(10);
        dump_position(out, position, 2) << "bfType:        0x" << std::setw(0) << type << " [" << std::dec << type
                                        << "]" << std::hex << '\n';
        dump_position(out, position + 2ull, 2) << "bfSize:        0x" << std::setw(0) << file_size << " ["
                                               << std::dec << file_size << "]" << std::hex << '\n';
        dump_position(out, position + 6ull, 2) << "bfReserved1:   0x" << std::setw(0) << reserved1 << '\n';
        dump_position(out, position + 8ull, 2) << "bfReserved2:   0x" << std::setw(0) << reserved2 << '\n';
        dump_position(out, position + 10ull, 2) << "bfOffBits:     0x" << std::setw(0) << bits << " [" << std::dec
                                                << bits << "]" << std::hex << '\n';
    }
    // q is the file position of the info header; each line adds its field's offset within that
    // header.
    const u64 q = static_cast<u64>(position) + info_at;
    auto line = [&](u64 field, const char* label, u64 value, int digits) -> std::ostream& {
        dump_position(out, q + field, 2) << label;
        return dump_hex(out, value, digits);
    };
    line(0, "biSize:          0x", info.biSize, 8) << " [" << std::dec << info.biSize << "]" << std::hex << '\n';
    // Signed width and height show their 32-bit pattern in hex and the signed value in brackets,
    // so a height of -10 shows FFFFFFF6 and [-10].
    line(4, "biWidth:         0x", static_cast<u32>(info.biWidth), 8)
        << " [" << std::dec << info.biWidth << "]" << std::hex << '\n';
    line(8, "biHeight:        0x", static_cast<u32>(info.biHeight), 8)
        << " [" << std::dec << info.biHeight << "]" << std::hex << '\n';
    line(12, "biPlanes:        0x", info.biPlanes, 4) << '\n';
    line(14, "biBitCount:      0x", info.biBitCount, 4)
        << "     [" << std::dec << info.biBitCount << "]" << std::hex << '\n';
    line(16, "biCompression:   0x", info.biCompression, 8) << '\n';
    line(20, "biSizeImage:     0x", info.biSizeImage, 8)
        << " [" << std::dec << info.biSizeImage << "]" << std::hex << '\n';
    line(24, "biXPelsPerMeter: 0x", static_cast<u32>(info.biXPelsPerMeter), 8) << '\n';
    line(28, "biYPelsPerMeter: 0x", static_cast<u32>(info.biYPelsPerMeter), 8) << '\n';
    line(32, "biClrUsed:       0x", info.biClrUsed, 8) << '\n';
    line(36, "biClrImportant:  0x", info.biClrImportant, 8) << '\n';
    out << "start of bitmap data: " << " [0x" << std::setw(2) << q + 40 << "] " << '\n';
    // The bitmap data is taken to begin right after the 40-byte info header, so the return is
    // info_at + 40: 54 with a file header, 40 without.
    return static_cast<u32>(q + 40 - position);
}

u32 output_mui_config(const u8* data, i32 size, std::ostream& out, u32 position)
{
    if (!data || size < static_cast<i32>(MUI_CONFIG_HEADER_SIZE)) return 0;
    const bin::le_reader r(data, static_cast<u64>(size));
    dump_format_guard guard(out);
    // The size check above keeps every header field, from 0 to 135, inside the data.
    auto u32_line = [&](u32 field, const char* label) {
        dump_position(out, static_cast<u64>(position) + field, 6) << label;
        dump_hex(out, r.u32_or(field), 8) << '\n';
    };
    auto bytes_line = [&](u32 field, const char* label) {
        dump_position(out, static_cast<u64>(position) + field, 6) << label;
        for (u32 i = 0; i < 16; ++i) dump_hex(out, r.u8_or(field + i), 2) << ' ';
        out << '\n';
    };
    // Fields lie back to back: two u32 values, one u64 to 16, three u32 values to 28, then two
    // 16-byte checksums up to 60.
    u32_line(0, "m_signature         0x");
    u32_line(4, "m_length            0x");
    dump_position(out, static_cast<u64>(position) + 8, 6) << "m_rc_config_version 0x";
    dump_hex(out, r.u64_or(8), 16) << '\n';
    u32_line(16, "m_filetype          0x");
    u32_line(20, "m_system_attributes 0x");
    u32_line(24, "m_fallback_location 0x");
    bytes_line(28, "m_service_chksum    ");
    bytes_line(44, "m_chksum            ");
    // Six unnamed u32 fields at 60 through 80.
    for (u32 field = 60; field <= 80; field += 4) u32_line(field, "unk                 0x");
    static const char* const labels[] = {"m_offset_main_name  0x", "m_size_main_name    0x", "m_offset_main_ids   0x",
                                         "m_size_main_ids     0x", "m_offset_mui_name   0x", "m_size_mui_name     0x",
                                         "m_offset_mui_ids    0x", "m_size_mui_ids      0x", "m_offset_lang_id    0x",
                                         "m_size_of_lang_id   0x", "m_offset_base_lang  0x", "m_size_base_lang    0x"};
    // Twelve offset/size pairs fill 84 to 131; the sections table below reads them in the same
    // order, offset at field and size at field + 4.
    for (u32 i = 0; i < 12; ++i) u32_line(84 + 4 * i, labels[i]);
    u32_line(132, "unk                 0x");

    // Section offsets are relative to the start of the data; ids sections hold u32 values, the
    // others UTF-16 text.
    struct section {
        u32 field;
        const char* label;
        bool ids;
    };
    static const section sections[] = {{84, "main name           ", false}, {92, "main ids            ", true},
                                       {100, "mui name            ", false}, {108, "mui ids             ", true},
                                       {116, "lang id             ", false}, {124, "base lang           ", false}};
    for (const section& s : sections) {
        const u64 at = r.u32_or(s.field), length = r.u32_or(s.field + 4);
        // A section is shown only when its offset and size are both non-zero and it ends before
        // the last byte of the data; otherwise it is skipped without a note.
        if (at == 0 || length == 0 || at + length >= r.size()) continue;
        dump_position(out, position + at, 6) << s.label;
        if (s.ids) {
            // Only whole 4-byte values are printed: a size of 10 prints two and leaves 2 bytes
            // out.
            for (u64 i = 0; i + 4 <= length; i += 4) out << "0x" << std::setw(4) << r.u32_or(at + i) << " ";
        } else {
            std::string text;
            // The byte count is capped to fit the converter's i32 length.
            const u64 limit = length > 0x7FFFFFFEull ? 0x7FFFFFFEull : length;
            utf16_to_utf8(data + at, text, static_cast<i32>(limit), false);
            out << escape_control_chars(text);
        }
        out << '\n';
    }
    // The return is the header's own m_length field, not the number of bytes dumped, so it can
    // exceed size.
    return r.u32_or(4);
}
