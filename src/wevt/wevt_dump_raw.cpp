// Raw dumps of WEVT_TEMPLATE headers: every field with the position it was read from.
#include "nv/nv_hex_view.h"
#include "wevt/binxml.h"
#include "wevt/wevt_dump.h"
#include "wevt/wevt_reader.h"

#include <iomanip>
#include <ostream>

namespace {

void field(std::ostream& out, u64 position, const char* label, u64 value, int width)
{
    // The position is printed in 8 hex digits and the value zero-padded to `width`. For example,
    // position 0x40 with width 4 and value 1 prints "00000040" then the label then "0001".
    out << std::hex << std::setfill('0') << std::setw(8) << position << label << std::setw(width) << value << '\n';
}

void sig_field(std::ostream& out, u64 position, const char (&sig)[4])
{
    out << std::hex << std::setfill('0') << std::setw(8) << position << " : sig:            ";
    // The 4 signature bytes are written as they are, so no terminator is needed.
    out.write(sig, 4);
    out << '\n';
}

void list_header(std::ostream& out, u32 p, const char (&sig)[4], u32 size, const char* size_label, u32 count,
                 const char* count_label)
{
    // The signature, size and count sit at +0, +4 and +8, making up the 12-byte list header that
    // entry offsets start after.
    sig_field(out, p, sig);
    field(out, p + 4ull, size_label, size, 8);
    field(out, p + 8ull, count_label, count, 8);
}

// Offset of entry j of a list whose entries start `first` bytes in.
u64 entry_at(u32 list_offset, u32 first, u32 entry_size, u32 j)
{
    // For example, list 0x100 with 12-byte header and 28-byte entries puts entry 2 at 0x100+12+56
    // = 0x144.
    return static_cast<u64>(list_offset) + first + static_cast<u64>(entry_size) * j;
}

// The string at resource offset `at`, written at `position`; returns its size field (0 when it is not there).
u32 string_lines(const bin::le_reader& res, u32 at, std::ostream& out, u64 position)
{
    UNI_STRING_W_SIZE s;
    // 0 is returned for an unreadable string, so a running position does not move.
    if (!res.object_at(at, s)) return 0;
    s.output(res, at, out, static_cast<u32>(position));
    out << '\n';
    return s.size;
}

// Entries of a list, then their strings; `running` chooses the running string positions of task and keyword lists.
template <typename Entry>
void entries_and_strings(const bin::le_reader& res, std::ostream& out, u32 list_offset, u32 list_size, u32 count,
                         bool running)
{
    // Two passes are made: all entries with their positions first, then each entry's string.
    const u32 n = wevt_entry_count(res, list_offset, list_size, count, 12, sizeof(Entry));
    for (u32 j = 0; j < n; ++j) {
        Entry e;
        res.object_at(entry_at(list_offset, 12, sizeof(Entry), j), e);
        e.output(out, static_cast<u32>(entry_at(list_offset, 12, sizeof(Entry), j)));
        out << '\n';
    }
    // With `running`, string positions start right after the last entry and advance by each
    // string's size. For example, two 28-byte task entries at list 0x100 put the first string at
    // 0x144; a 0x10-byte string puts the next at 0x154. Without `running`, each string is shown at
    // its own offset.
    u64 position = entry_at(list_offset, 12, sizeof(Entry), n);
    for (u32 j = 0; j < n; ++j) {
        Entry e;
        res.object_at(entry_at(list_offset, 12, sizeof(Entry), j), e);
        const u32 size = string_lines(res, e.string_offset, out, running ? position : e.string_offset);
        position += size;
    }
}

} // namespace

u32 CRIM_HDR::output(const bin::le_reader& res, std::ostream& out, u32 position) const
{
    const u64 p = position;
    sig_field(out, p, signature);
    field(out, p + 4, " : size:           ", size, 8);
    field(out, p + 8, " : m_major_ver:    ", m_major_ver, 4);
    field(out, p + 10, " : m_minor_ver     ", m_minor_ver, 4);
    field(out, p + 12, " : m_num_providers:", m_num_providers, 8);
    CRIM_PROVIDER_ENTRY first;
    // 36 is returned whatever follows, even when no provider entry can be read.
    if (!wevt_provider_entry(res, 0, first)) return 36;
    // Entries that overlap the first provider block are not table entries.
    u64 n = m_num_providers;
    if (n == 0) return 36;
    // The table needs 16 + 20·n bytes before the first provider block. For example, n = 3 with the
    // first block at 60 fails, since 60 - 36 = 24 < 40, and only one entry is printed; at 76 all
    // three are printed.
    if (static_cast<u64>(first.offset) < 36 || first.offset - 36ull < 20ull * (n - 1)) n = 1;
    for (u32 i = 0; i < n; ++i) {
        CRIM_PROVIDER_ENTRY e;
        if (!wevt_provider_entry(res, i, e)) break;
        // Each 20-byte entry holds the provider GUID at +16 and the block offset at +32 from the
        // header.
        out << std::hex << std::setfill('0') << std::setw(8) << p + 16 + 20ull * i << " : provider guid:  "
            << guid_to_string(&e.provider) << '\n';
        field(out, p + 32 + 20ull * i, " : offset to data: ", e.offset, 8);
    }
    return 36;
}

void WEVT_HDR::output(const bin::le_reader& res, u32 block_offset, std::ostream& out, u32 position) const
{
    const u64 p = position;
    sig_field(out, p, signature);
    field(out, p + 4, " : size to end:    ", size, 8);
    field(out, p + 8, " : m_msg_table_id: ", m_msg_table_id, 8);
    field(out, p + 12, " : num types:      ", num_types, 8);
    // Descriptors are 8 bytes each, starting 16 bytes into the block. The loop stops at the first
    // one that cannot be read.
    const u32 n = wevt_descriptor_count(res, block_offset, *this);
    for (u32 j = 0; j < n; ++j) {
        WEVT_TYPE_HDR d;
        if (!res.object_at(static_cast<u64>(block_offset) + 16 + 8ull * j, d)) break;
        d.output(out, static_cast<u32>(p + 16 + 8ull * j));
        out << '\n';
    }
}

u32 WEVT_TYPE_HDR::output(std::ostream& out, u32 position) const
{
    // The type is printed in hex with its name from type_to_string.
    out << std::hex << std::setfill('0') << std::setw(8) << position << " : type:           " << std::setw(8) << type
        << " [" << type_to_string(type) << "]\n";
    field(out, position + 4ull, " : abs off type:   ", offset, 8);
    return 8;
}

u32 UNI_STRING_W_SIZE::output(const bin::le_reader& res, u32 at, std::ostream& out, u32 position) const
{
    // The size field is at `position` and the string text at `position` + 4.
    field(out, position, " : size:           ", size, 8);
    out << std::hex << std::setfill('0') << std::setw(8) << position + 4ull << " : string:         "
        << text_at(res, at) << '\n';
    return size;
}

u32 OPCO_LEVL_STRING_HDR::output(std::ostream& out, u32 position) const
{
    const u64 p = position;
    // This is a 12-byte entry: two 16-bit values, two 16-bit unknowns and the 32-bit string offset
    // at +8.
    field(out, p, " : value1 :        ", value1, 4);
    field(out, p + 2, " : value2 :        ", value2, 4);
    field(out, p + 4, " : unk3 :          ", unk3, 4);
    field(out, p + 6, " : unk4 :          ", unk4, 4);
    field(out, p + 8, " : offset string:  ", string_offset, 8);
    return 12;
}

u32 TASK_STRING_HDR::output(std::ostream& out, u32 position) const
{
    const u64 p = position;
    // This is a 28-byte entry with the string offset last, at +24.
    field(out, p, " : index :         ", index, 4);
    field(out, p + 4, " : unk1 :          ", unk1, 4);
    field(out, p + 8, " : unk2:           ", unk2, 8);
    field(out, p + 12, " : unk3:           ", unk3, 8);
    field(out, p + 16, " : unk4:           ", unk4, 8);
    field(out, p + 20, " : unk5:           ", unk5, 8);
    field(out, p + 24, " : str abs offset: ", string_offset, 8);
    return 28;
}

u32 KEYW_STRING_HDR::output(std::ostream& out, u32 position) const
{
    const u64 p = position;
    // This is a 16-byte entry with the string offset at +12.
    field(out, p, " : mask :          ", mask, 8);
    field(out, p + 4, " : unk2:           ", unk2, 8);
    field(out, p + 8, " : flags:          ", flags, 8);
    field(out, p + 12, " : str abs offset: ", string_offset, 8);
    return 16;
}

u32 CHAN_STRING_HDR::output(std::ostream& out, u32 position) const
{
    const u64 p = position;
    // This is a 16-byte entry with the string offset at +4, between the unknown fields.
    field(out, p, " : unk1 :          ", unk1, 8);
    field(out, p + 4, " : offset string : ", string_offset, 8);
    field(out, p + 8, " : unk2 :          ", unk2, 8);
    field(out, p + 12, " : unk3 :          ", unk3, 8);
    return 16;
}

u32 EVNT_HDR_ID::output(std::ostream& out, u32 position) const
{
    const u64 p = position;
    // This is a 48-byte entry. The 64-bit keyword value at +8 is printed in 16 digits, and the
    // offsets to the template and the other lists follow from +20.
    field(out, p, " : event id:       ", event_id, 4);
    field(out, p + 2, " : unk1 :          ", unk1, 4);
    field(out, p + 4, " : unk2 :          ", unk2, 4);
    field(out, p + 6, " : task value:     ", task_value, 4);
    field(out, p + 8, " : keyword value : ", keyword_value, 16);
    field(out, p + 16, " : unk6 :          ", unk6, 8);
    field(out, p + 20, " : abs off temp:   ", template_offset, 8);
    field(out, p + 24, " : abs_offset_opco:", opcode_offset, 8);
    field(out, p + 28, " : abs_offset_lev: ", level_offset, 8);
    field(out, p + 32, " : abs_offset_task:", task_offset, 8);
    field(out, p + 36, " : unk8:           ", unk8, 8);
    field(out, p + 40, " : abs off keyw:   ", keyword_offset, 8);
    field(out, p + 44, " : abs off chan:   ", channel_offset, 8);
    return 48;
}

u32 OPCO_LEVL_HDR::output(const bin::le_reader& res, std::ostream& out, u32 list_offset) const
{
    // Opcode and level strings are shown at their own offsets, not at running positions.
    list_header(out, list_offset, signature, size, " : size :          ", num_strings, " : num strings:    ");
    out << '\n';
    entries_and_strings<OPCO_LEVL_STRING_HDR>(res, out, list_offset, size, num_strings, false);
    return size;
}

u32 TASK_HDR::output(const bin::le_reader& res, std::ostream& out, u32 list_offset) const
{
    list_header(out, list_offset, signature, size, " : size :          ", num_entries, " : num entries:    ");
    out << '\n';
    // Task strings are shown at running positions after the entries.
    entries_and_strings<TASK_STRING_HDR>(res, out, list_offset, size, num_entries, true);
    return size;
}

u32 KEYW_HDR::output(const bin::le_reader& res, std::ostream& out, u32 list_offset) const
{
    list_header(out, list_offset, signature, size, " : size :          ", num_entries, " : num entries:    ");
    out << '\n';
    // Keyword strings are also shown at running positions.
    entries_and_strings<KEYW_STRING_HDR>(res, out, list_offset, size, num_entries, true);
    return size;
}

u32 CHAN_HDR::output(const bin::le_reader& res, std::ostream& out, u32 list_offset) const
{
    list_header(out, list_offset, signature, size, " : size:           ", num_names, " : num_names:      ");
    out << '\n';
    // Channel strings are shown at their own offsets.
    entries_and_strings<CHAN_STRING_HDR>(res, out, list_offset, size, num_names, false);
    return size;
}

u32 EVNT_HDR::output(const bin::le_reader& res, std::ostream& out, u32 list_offset) const
{
    list_header(out, list_offset, signature, size, " : size :          ", num_entries, " : num entries:    ");
    field(out, list_offset + 12ull, " : pad:            ", pad, 8);
    out << '\n';
    const u32 n = wevt_entry_count(res, list_offset, size, num_entries, sizeof(EVNT_HDR), sizeof(EVNT_HDR_ID));
    for (u32 j = 0; j < n; ++j) {
        EVNT_HDR_ID e;
        res.object_at(entry_at(list_offset, sizeof(EVNT_HDR), sizeof(e), j), e);
        // Each event is preceded by its index in two hex digits.
        out << std::hex << std::setfill('0') << std::setw(2) << j << '\n';
        e.output(out, static_cast<u32>(entry_at(list_offset, sizeof(EVNT_HDR), sizeof(e), j)));
        out << '\n';
    }
    const u64 rest = entry_at(list_offset, sizeof(EVNT_HDR), sizeof(EVNT_HDR_ID), n);
    const u64 end = static_cast<u64>(list_offset) + size;
    // Bytes between the last event and the list's declared end are hex dumped, but only when all
    // of them lie inside the resource.
    if (rest < end && bin::range_ok(res.size(), rest, end - rest))
        hex_dump_to_string(res.ptr(rest, end - rest), static_cast<u32>(end - rest), out, 0, rest);
    return size;
}

u32 VMAP_HDR::output(std::ostream& out, u32 position) const
{
    sig_field(out, position, signature);
    field(out, position + 4ull, " : size :          ", size, 8);
    field(out, position + 8ull, " : abs off string: ", string_offset, 8);
    out << '\n';
    return size;
}

u32 MAPS_HDR::output(const bin::le_reader& res, std::ostream& out, u32 list_offset) const
{
    sig_field(out, list_offset, signature);
    field(out, list_offset + 4ull, " : size :          ", size, 8);
    field(out, list_offset + 8ull, " : unk:            ", unk, 8);
    field(out, list_offset + 12ull, " : abs off vmap:   ", vmap_offset, 8);
    VMAP_HDR vmap;
    // A value map is printed only when its offset is non-zero and the header there can be read.
    if (vmap_offset != 0 && res.object_at(vmap_offset, vmap)) vmap.output(out, vmap_offset);
    return size;
}

u32 TTBL_HDR::output(std::ostream& out, u32 position) const
{
    sig_field(out, position, signature);
    field(out, position + 4ull, " : size_w_temps:   ", size, 8);
    field(out, position + 8ull, " : num_temps:      ", num_templates, 8);
    // 12 is returned, the size of the table header alone; templates follow it.
    return 12;
}

u32 TEMP_HDR::output(const bin::le_reader& res, u32 at, std::ostream& out, binxml_parse_record_params& params,
                     u32 position, u64 base) const
{
    std::string text;
    // Decoded text, when decoding succeeds, comes before the header fields and is closed off by a
    // dashed line.
    if (wevt_decode_template(res, at, *this, params, text, 80) != 0)
        out << text << '\n' << "------------------------------------" << '\n';
    // Printed positions are `position` shifted by `base`. The body after the header is hex dumped
    // with positions continuing from there.
    const u64 p = static_cast<u64>(position) + base;
    sig_field(out, p, signature);
    field(out, p + 4, " : size_avail:     ", size, 8);
    field(out, p + 8, " : unk1:           ", unk1, 8);
    field(out, p + 12, " : unk2:           ", unk2, 8);
    field(out, p + 16, " : endof valid:    ", end_of_valid, 8);
    field(out, p + 20, " : num_templates:  ", num_templates, 8);
    out << std::hex << std::setfill('0') << std::setw(8) << p + 24 << " : template guid:  "
        << guid_to_string(&template_guid) << '\n';
    const u64 body = static_cast<u64>(at) + wevt_template_header_size;
    hex_dump_to_string(res.ptr(body, size - wevt_template_header_size), size - wevt_template_header_size, out, 0,
                       p + wevt_template_header_size);
    return size;
}
