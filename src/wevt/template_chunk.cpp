// Template definitions inside event-log chunks: entry dumps, renderings, per-template logs and record values.
#include "wevt/template_chunk.h"
#include "wevt/binxml_internal.h"
#include "wevt/template_register.h"

#include "common/cmd_params.h"
#include "nv/nv_hex_view.h"

#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>

using bin::le_reader;
using namespace binxml_detail;

void chunk_template_entry::clear()
{
    elf_address = 0;
    chnk_address = 0;
    chnk_offset = 0;
    index = 0;
    num_template_entries = 0;
    guid_id = GUID{};
    size_record = 0;
}

void chunk_template_entry::output(std::ostream& out) const
{
    // The stream's flags and fill are saved here and restored at the end, so this hex output does
    // not change the caller's formatting.
    const auto flags = out.flags();
    const char fill = out.fill();
    out << std::right;
    out << "elf_address:           0x";
    put_hex(out, elf_address, 8);
    out << "\nchnk_address:          0x";
    put_hex(out, chnk_address, 8);
    out << "\nchnk_offset:           0x";
    put_hex(out, chnk_offset, 8);
    out << "\nindex:                 0x";
    put_hex(out, static_cast<u64>(index), 8);
    out << "\nnum_template_entries:  0x";
    put_hex(out, num_template_entries, 8);
    out << "\nguid_id:               " << guid_to_string(&guid_id);
    out << "\nsize_record:           0x";
    put_hex(out, size_record, 8);
    out << '\n';
    out.flags(flags);
    out.fill(fill);
}

namespace {

// absent means there is no chunk or the definition is not wholly readable. mismatch means the
// definition's size field differs from size_record, and match means both checks pass.
enum class definition_state { absent, mismatch, match };

// Whether the definition the entry lists lies whole inside the chunk with the size it lists.
definition_state check_definition(const chunk_template_entry& e, const u8* chunk, u64 size, std::ostream* out)
{
    if (!chunk) return definition_state::absent;
    const le_reader r(chunk, size);
    u32 stored = 0;
    // The definition's stored data size is the u32 at chnk_offset + 20; if it cannot be read, the
    // result is absent.
    if (!r.u32_at(static_cast<u64>(e.chnk_offset) + 20, stored)) return definition_state::absent;
    if (stored != e.size_record) {
        // Only the mismatch case is reported to out, and the stream is left in hex mode
        // afterwards.
        if (out) {
            *out << std::hex << "mismatch of offsets: elf: 0x" << e.elf_address << ", chnk: 0x" << e.chnk_address
                 << ", offset: 0x" << e.chnk_offset << '\n'
                 << "sizeof record: 0x" << stored << ", vs: 0x" << e.size_record << '\n';
        }
        return definition_state::mismatch;
    }
    // The definition covers a 24-byte header plus size_record bytes. With chnk_offset 0x200 and
    // size_record 0x100, bytes 0x200 to 0x323 must lie inside the chunk.
    if (!r.has(e.chnk_offset, static_cast<u64>(e.size_record) + 24)) return definition_state::absent;
    return definition_state::match;
}

void render(const chunk_template_entry& e, const u8* chunk, u64 size, std::vector<TEMPLATE_SLOT_TYPE>* values,
            std::map<std::string, _binxml_frag_data>& results, std::ostream& out, cmd_params* opts)
{
    binxml_parse_record_params p;
    p.opts = opts;
    p.data = chunk;
    // The size and the start offset are both capped at the i32 maximum, which the parser fields
    // need.
    p.size = static_cast<i64>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
    // Parsing starts past the 24-byte header, at the definition's data.
    p.offset = static_cast<i32>(e.chnk_offset + 24ull > 0x7FFFFFFF ? 0x7FFFFFFF : e.chnk_offset + 24ull);
    p.readable = 1;
    p.slot_values = values;
    p.skip_values = 1;
    p.wevt_names = 0;
    // A diagnostics file is made only when a diags path is set and the level is at least 1. Each
    // render takes the next numbered path.
    if (opts && !opts->diags_path.empty() && opts->diags_level >= 1)
        p.create_diags(next_template_diags_path(opts->diags_path));
    // The parser gets the uncapped size here, while p.size holds the capped one.
    binxml_parse(out, results, p, e.chnk_address, size);
}

}  // namespace

void chunk_template_entry::output_hex(const u8* chunk, std::ostream& out) const
{
    // The chunk is the 64 KiB buffer the definitions are read from.
    if (check_definition(*this, chunk, chunk_buffer_size, &out) != definition_state::match) return;
    // The dump covers the header and the data, and its addresses start at elf_address cut to 32
    // bits.
    hex_dump_to_string(chunk + chnk_offset, size_record + 24, out, 0, static_cast<u32>(elf_address));
}

void chunk_template_entry::definition_bytes(const u8* chunk, std::vector<u8>& out) const
{
    out.clear();
    if (check_definition(*this, chunk, chunk_buffer_size, nullptr) != definition_state::match) return;
    // out stays empty unless the definition matched; otherwise it holds the header and the data.
    out.assign(chunk + chnk_offset, chunk + chnk_offset + size_record + 24);
}

void output_chunk_template(const chunk_template_entry& e, const u8* chunk, u64 size,
                           std::vector<TEMPLATE_SLOT_TYPE>* values, std::ostream& out)
{
    // render is called without options here, so no diagnostics file is ever made on this path.
    if (check_definition(e, chunk, size, &out) != definition_state::match) return;
    std::map<std::string, _binxml_frag_data> results;
    render(e, chunk, size, values, results, out, nullptr);
}

void output_chunk_template_plain(const chunk_template_entry& e, const u8* chunk, u64 size, std::ostream& out)
{
    output_chunk_template(e, chunk, size, nullptr, out);
}

std::string next_template_diags_path(const std::string& diags_path)
{
    // Both statics live for the whole program. The base comes from the first call's path only, and
    // numbering runs on across all calls: base_0001.txt, base_0002.txt and so on.
    static const std::string base = diags_path;
    static u32 number = 0;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%04u.txt", ++number);
    return base + suffix;
}

i32 output_chunk_template_diags(const chunk_template_entry& e, const u8* chunk, u64 size,
                                std::vector<TEMPLATE_SLOT_TYPE>* values,
                                std::map<std::string, _binxml_frag_data>& results, std::ostream& out, cmd_params* opts)
{
    // Returns 1 when the template was rendered and 0 when the definition check failed.
    if (check_definition(e, chunk, size, &out) != definition_state::match) return 0;
    render(e, chunk, size, values, results, out, opts);
    return 1;
}

void output_chunk_template_trace(const chunk_template_entry& e, const u8* chunk, u64 size, std::ostream& out)
{
    if (check_definition(e, chunk, size, &out) != definition_state::match) return;
    // The definition header is printed first, and the raw trace then starts right after it. If the
    // header call returns 0 or less, the trace starts at chnk_offset.
    const u32 csize = clamp_size(static_cast<i64>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
    i32 header = output_template_definition_header(chunk, csize, static_cast<i32>(e.chnk_offset), e.chnk_address,
                                                   false, &out);
    out << '\n';
    binxml_parse_record_params p;
    p.data = chunk;
    p.size = csize;
    p.offset = static_cast<i32>(e.chnk_offset + static_cast<u32>(header > 0 ? header : 0));
    p.readable = 0;
    p.skip_values = 1;
    p.wevt_names = 0;
    std::map<std::string, _binxml_frag_data> results;
    binxml_parse(out, results, p, e.chnk_address, size);
}

namespace {

// Appends the values of the array at `pos` to `out`, with their texts; false when the array is refused.
bool append_array_values(const le_reader& r, u64 pos, std::vector<TEMPLATE_SLOT_TYPE>& out)
{
    u32 count = 0;
    // Unlike parse_substitution_values, an empty array is refused here too, as is a count above 96
    // or descriptors that cannot be read in full.
    if (!r.u32_at(pos, count) || count == 0 || count > 96 || !r.has(pos + 4, 4ull * count)) return false;
    u64 v = pos + 4 + 4ull * count;
    // The loop stops at the end of the data with the values read so far, and still returns true.
    for (u32 i = 0; i < count && v < r.size(); ++i) {
        u16 vsize = r.u16_or(pos + 4 + 4ull * i);
        const u16 vtype = r.u16_or(pos + 6 + 4ull * i);
        TEMPLATE_SLOT_TYPE value;
        vsize = buffer_value(r, v, vsize, vtype, static_cast<u16>(i), true, value);
        out.push_back(std::move(value));
        v += vsize;
    }
    return true;
}

}  // namespace

// The record starts with a template instance: the template id at 6 and the definition offset at
// 10. When the u32 at 18 repeats the id, the definition is inline, with its data size at 34 and
// the array at 38 + size; otherwise the array is at 14.
bool extract_record_values(u32* template_id, u32* nested_template_id, wevt_template_data& tmpl,
                           wevt_template_data& nested_tmpl, std::vector<TEMPLATE_SLOT_TYPE>& values,
                           const u8* record, u32 size)
{
    // All outputs are reset first, so a refused record leaves them zero or empty.
    if (template_id) *template_id = 0;
    if (nested_template_id) *nested_template_id = 0;
    tmpl.clear();
    nested_tmpl.clear();
    values.clear();
    const le_reader r(record, size);
    // Records of 45 bytes or fewer are refused.
    if (!record || size <= 45 || !fragment_instance_at(r, 0)) return false;
    const u32 id = r.u32_or(6);
    if (template_id) *template_id = id;
    u64 array = 14;
    if (id == r.u32_or(18)) {
        const u32 data_size = r.u32_or(34);
        // tmpl's offset and size are set only when the template could be built; the size is the
        // data plus the 24-byte header.
        if (make_template_from_record(tmpl, record, size, 0)) {
            tmpl.offset = r.u32_or(10);
            tmpl.size = data_size + 24;
        }
        // For example, a data size of 0x100 puts the array at 0x138.
        array = 38ull + data_size;
    }
    u32 count = 0;
    // The array needs at least 32 bytes before the end of the record, a count from 1 to 96, and
    // descriptors that can be read in full.
    if (array + 32 > size || !r.u32_at(array, count) || count < 1 || count > 96 || !r.has(array + 4, 4ull * count))
        return false;
    u64 v = array + 4 + 4ull * count;
    for (u32 i = 0; i < count && v < size; ++i) {
        u16 vsize = r.u16_or(array + 4 + 4ull * i);
        const u16 vtype = r.u16_or(array + 6 + 4ull * i);
        const u64 remaining = size - v;
        if (vtype == 33) {
            // A BXml value that is not a template instance gets no slot and is only stepped over.
            if (fragment_instance_at(r, v)) {
                const u32 nested_id = r.u32_or(v + 6);
                if (nested_template_id) *nested_template_id = nested_id;
                u64 nested = v + 14;
                // The nested instance uses the same layout as the outer one, measured from v.
                if (nested_id == r.u32_or(v + 18)) {
                    const u32 data_size = r.u32_or(v + 34);
                    if (make_template_from_record(nested_tmpl, record + v, static_cast<u32>(remaining), 0)) {
                        nested_tmpl.offset = r.u32_or(v + 10);
                        nested_tmpl.size = data_size + 24;
                    }
                    nested = v + 38 + data_size;
                }
                const u64 span = nested - v;
                TEMPLATE_SLOT_TYPE rec = make_slot(r, v, static_cast<u16>(span > 0xFFFF ? 0xFFFF : span), 33,
                                                   "UserData", static_cast<u32>(v), static_cast<u16>(i));
                // A refused nested array ends the whole loop, but the values already collected
                // stay.
                if (!append_array_values(r, nested, rec.values)) break;
                values.push_back(std::move(rec));
            }
            v += vsize;
            continue;
        }
        TEMPLATE_SLOT_TYPE value;
        vsize = buffer_value(r, v, vsize, vtype, static_cast<u16>(i), true, value);
        values.push_back(std::move(value));
        v += vsize;
    }
    // Success needs at least two values, counting a nested instance as one.
    return values.size() >= 2;
}

i32 check_slot_values(u32* out, const void* record, u64 flag, const std::vector<TEMPLATE_SLOT_TYPE>* values)
{
    (void)record;
    (void)flag;
    (void)values;
    if (out) *out = 0;
    return 0;
}
