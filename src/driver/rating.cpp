// Anomaly rating: the weighted findings, in the order they are written.
#include "driver/rating.h"

#include "driver/metadata.h"
#include "nv/nv_time.h"
#include "nv/nv_string_lines.h"

#include <cstdio>
#include <ios>

namespace {

// Latest suspect compile times, as FILETIME: 1990-01-01 05:00:00 UTC for every image (inclusive),
// 2003-01-01 05:00:00 UTC for 64-bit images (exclusive).
constexpr u64 suspect_before_any = 0x1B41E5401AC47FFULL;
constexpr u64 suspect_before_64 = 0x1C2B152A3014800ULL;

// A zero stamp is never suspect. Otherwise the stamp is converted to FILETIME with nv::time and
// compared with both bounds, so a 64-bit image can be flagged by either bound.
bool compile_time_suspect(const metadata& r)
{
    const u32 stamp = r.file_header.TimeDateStamp;
    if (stamp == 0) return false;
    const u64 ft = nv::time(stamp).filetime;
    return ft <= suspect_before_any || (r.is64 && ft < suspect_before_64);
}

// When text is shorter than head, compare sees the shorter substring and returns nonzero, so the
// result is false.
bool starts_with(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

}  // namespace

// The score is the running sum of the weights passed to finding. Three adjustments change it
// without writing a line: a resource-only DLL takes away 2, one or two exported functions add 1,
// and a certificate takes away 2. The checksum finding comes before the DOS/NE return, so it is
// written for every kind of image.
i32 rate_anomalies(metadata& r, std::ostream& out, const std::string& prefix, const std::string& suffix)
{
    i32 score = 0;
    auto finding = [&](const std::string& message, i32 weight) {
        out << prefix << message << suffix;
        score += weight;
    };

    if (r.checksum_mismatch) {
        char text[64];
        std::snprintf(text, sizeof text, "Checksum mismatch: 0x%08x vs 0x%08x", r.stored_checksum,
                      r.computed_checksum);
        finding(text, 3);
    }
    // These stream flags stay set after the call, including on the DOS/NE early return.
    out << std::dec;
    out.setf(std::ios::left, std::ios::adjustfield);
    // DOS and NE images are rated only on the checksum.
    if (r.is_dos || r.is_ne) return score;

    if (!r.no_exports && !r.export_name_in_path && !r.is_exe) finding("Filename mismatched w/ export name", 1);
    if (r.is_dll && r.no_exports && !r.resource_only_dll && !r.is_clr) finding("DLL w/ no exported functions", 1);
    if (r.resource_only_dll) score -= 2;
    if (r.export_function_count == 1 || r.export_function_count == 2) score += 1;
    // The weight is 1 for an unsigned file and 2 for a signed one. The certificate deduction at
    // the end then makes the signed case net zero.
    if (!r.has_version_info) finding("Version information not present", r.has_certificate ? 2 : 1);
    if (r.section_write_exec && !r.write_exec_exempt)
        finding("At least one section header has both write and execute flags set", 2);
    if (r.rich_data.empty() && !r.is_clr) finding("No Rich signature available", 1);
    // An entry_file_offset of 0 skips this test. Prefix matching also accepts names such as
    // ".textbss" or "init1". The names are compared in lower case because the fill code lowercases
    // them.
    if (r.entry_file_offset != 0 && !starts_with(r.entry_section, ".text") && !starts_with(r.entry_section, "init")) {
        // The second test catches a name whose first character is NUL, which is not empty as a
        // string.
        if (r.entry_section.empty() || r.entry_section[0] == '\0') r.entry_section = "<noname>";
        finding("Entrypoint in non-std location [" + escaped_control_chars(r.entry_section) + "]", 1);
    }
    if (r.rsrc_compressed) finding("At least one resource contains compressed data", 1);
    if (r.has_tls_section) finding("TLS section exists", 2);
    if (r.rsrc_has_mz) finding("At least one resource contains MZ signature (possible embedded PE file)", 2);
    if (r.rsrc_high_entropy) finding("At least one resource contains high entropy", 3);
    if (r.debug_missing && !r.resource_only_dll) finding("Debug section not present (or erased)", 1);
    if (!r.has_import_lookup_table && !r.resource_only_dll) finding("Import address table not present", 2);
    if (r.kernel32_only && !r.imports_ntoskrnl) finding("Only contains kernel32.dll as an import", 1);
    if (r.export_name_short) finding("DLL export name abnormal", 2);
    // The count covers only UTF-16 strings found in the scanned sections.
    if (r.unicode_string_count < 10) finding("Strings may be obfuscated", 2);
    if (compile_time_suspect(r)) finding("Compile time suspect", 2);
    if (r.is_dll && r.export_function_count != 0 && r.export_name_count == 0) finding("Exports are obfuscated", 2);
    if (r.run_from_swap) finding("Wants to run directly from swap file", 1);
    if (r.section_flags_reserved) finding("At least one section header is abnormal", 3);
    if (r.high_entropy_regions >= 1) {
        // Each high-entropy region weighs 2; the line is written once. Summed in 64 bits and
        // capped so no count can overflow the score.
        out << prefix << "At least one section has high entropy" << suffix;
        const i64 total = static_cast<i64>(score) + 2 * static_cast<i64>(r.high_entropy_regions);
        // For example, a score of 5 with 3 regions gives 5 + 6 = 11.
        score = total > 0x7FFF0000 ? 0x7FFF0000 : static_cast<i32>(total);
    }
    // The cast makes any count above the signed range negative, so the finding needs more than one
    // region.
    if (static_cast<i32>(r.gap_regions) > 1) finding("At least one section has abnormal packing", 2);
    if (r.pe_patched) finding("Evidence of PE patching", 3);
    if (r.rsrc_filler) finding("At least one resource may have been modified after compilation", 2);
    if (r.has_certificate) score -= 2;
    // The score is clamped at zero. For example, a resource-only DLL with no findings is at -2 and
    // returns 0.
    return score < 0 ? 0 : score;
}
