// The per-file record: clearing, header views, and the string-resource lines of the text report.
#include "driver/metadata.h"

#include "common/cmd_params.h"
#include "base/le_reader.h"
#include "nv/nv_number.h"

#include <cstring>
#include <ostream>

#include "driver/record_fill.h"
#include "nv/nv_string_lines.h"

u64 _string_resource_adt::string_number() const
{
    // block_id 0 wraps to 0xFFFFFFFF, whose bit 27 is set, so the number becomes 0xFFFFFFFF or-ed
    // with index. Example: block_id 3 and index 5 give block 2, and (2 << 4) | 5 = 37.
    u32 block = block_id - 1;
    if (block & 0x8000000u) return static_cast<u64>(block) | index;
    return (static_cast<u64>(block) << 4) | index;
}

void _string_resource_adt::output_ascii(std::ostream& out, cmd_params& params, bool& first) const
{
    // The decimal, right-aligned and space-fill settings stay on out after the call.
    out << std::dec << std::right;
    out.fill(' ');
    if (first) {
        // The head is written once per block: the caller owns first, and this call clears it.
        std::string rule(56, '-');
        out << rule << "\n";
        out.width(5);
        out << "res#" << " : ";
        out.width(8);
        out << "offset" << " : " << "string name" << "\n" << rule << "\n";
        first = false;
    }
    out.width(5);
    out << string_number() << " : ";
    out.width(8);
    // hex_numbers chooses a hex or decimal offset. Control characters in the text are escaped so
    // one string stays on one line.
    out << uint64_to_string(offset, params.hex_numbers != 0, 0) << " : " << escaped_control_chars(text) << "\n";
}

metadata::metadata() { clear(); }

// The delegated constructor clears every field before the file fills the record.
metadata::metadata(const std::string& file) : metadata() { fill_metadata_from_path(*this, file); }

metadata::~metadata() = default;

void metadata::clear()
{
    path.clear();
    symbol_file.clear();
    valid = false;
    std::memset(&file_header, 0, sizeof(file_header));
    is64 = false;
    std::memset(optional_header, 0, sizeof(optional_header));
    debug_missing = false;
    std::memset(codeview, 0, sizeof(codeview));
    rsrc_has_mz = false;
    rsrc_high_entropy = false;
    rsrc_compressed = false;
    rsrc_filler = false;
    flagged_resources.clear();
    version_strings.clear();
    // An unknown company shows as "<unk>", not as an empty field.
    company_name = "<unk>";
    import_dlls.clear();
    rich_data.clear();
    kernel32_only = false;
    kernel32_function_count = 0;
    imports_ntoskrnl = false;
    has_certificate = false;
    section_flags_reserved = false;
    section_write_exec = false;
    has_import_lookup_table = false;
    has_version_info = false;
    stored_checksum = 0;
    computed_checksum = 0;
    checksum_mismatch = false;
    entry_rva = 0;
    entry_file_offset = 0;
    entry_section.clear();
    entry_section_offset = 0;
    entry_section_size = 0;
    entry_bytes.clear();
    has_tls_section = false;
    write_exec_exempt = false;
    export_name_short = false;
    export_name_in_path = false;
    // no_exports starts true, unlike the other flags, and stays true until a scan finds exports.
    no_exports = true;
    export_name_count = 0;
    export_function_count = 0;
    no_resources = false;
    high_entropy_regions = 0;
    gap_regions = 0;
    rating = 0;
    collect_string_resources = false;
    string_resources.clear();
    message_tables.clear();
    message_table_text.clear();
    event_templates.clear();
    event_template_text.clear();
    sha1.clear();
    md5.clear();
    appid_values.clear();
    appid_labels.clear();
    ascii_strings.clear();
    unicode_strings.clear();
    signature_matches.clear();
    few_kernel32_functions = false;
    pe_patched = false;
    run_from_swap = false;
    native = false;
    is_dll = false;
    resource_only_dll = false;
    is_clr = false;
    is_exe = false;
    is_dos = false;
    is_ne = false;
    create_time = 0;
    access_time = 0;
    modify_time = 0;
    file_size = 0;
    unicode_string_count = 0;
}

bool metadata::get_optional_header32(IMAGE_OPTIONAL_HEADER32& out) const
{
    if (is64) return false;
    // The header is read from offset 0 of the 240-byte buffer. The call is false when is64 names
    // the other layout or when the read fails.
    return bin::le_reader(optional_header, sizeof(optional_header)).object_at(0, out);
}

bool metadata::get_optional_header64(IMAGE_OPTIONAL_HEADER64& out) const
{
    if (!is64) return false;
    return bin::le_reader(optional_header, sizeof(optional_header)).object_at(0, out);
}

u64 metadata::image_base() const
{
    bin::le_reader r(optional_header, sizeof(optional_header));
    // ImageBase is an 8-byte field at offset 24 in PE32+ and a 4-byte field at offset 28 in PE32.
    // The 32-bit value is widened to u64.
    return is64 ? r.u64_or(24) : r.u32_or(28);
}

u16 metadata::optional_u16(u32 offset32, u32 offset64) const
{
    // The caller gives the field's offset in both layouts, and is64 picks one.
    return bin::le_reader(optional_header, sizeof(optional_header)).u16_or(is64 ? offset64 : offset32);
}

u32 metadata::optional_u32(u32 offset32, u32 offset64) const
{
    return bin::le_reader(optional_header, sizeof(optional_header)).u32_or(is64 ? offset64 : offset32);
}

cb_context::cb_context()
{
    // Both hash contexts are ready on construction, so the chunk callback can update them at once.
    // md5_on and sha1_on decide which are used.
    md5_init(&md5_ctx);
    sha1_init(&sha1_ctx);
}
