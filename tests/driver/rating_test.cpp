// Anomaly rating: each finding's weight and line, the score's floor, and the early stop for DOS and NE files.
#include "driver/metadata.h"
#include "driver/rating.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

// A record of an ordinary executable: nothing to report.
metadata ordinary()
{
    // Every field set here keeps its check silent: an executable with version info, a Rich header,
    // an entry point inside .text at a non-zero offset and an import lookup table. The unicode
    // string count of 10 sits just above the point where 9 triggers a finding.
    metadata r;
    r.is_exe = true;
    r.has_version_info = true;
    r.rich_data = {1, 2, 3, 4};
    r.entry_file_offset = 0x400;
    r.entry_section = ".text";
    r.has_import_lookup_table = true;
    r.unicode_string_count = 10;
    // The stamp is later than both compile-time bounds tested below, so it is never suspect for
    // either width.
    r.file_header.TimeDateStamp = 1600000000;  // 2020
    return r;
}

// Pairs the score returned by rate_anomalies with every line it wrote, so one call can be checked
// on both.
struct rated {
    i32 score;
    std::string lines;
};

// Collects the output in a string stream; the prefix and suffix are passed through and wrapped
// around each finding line.
rated rate(metadata& r, const std::string& prefix = "", const std::string& suffix = "\n")
{
    std::ostringstream out;
    // rate_anomalies returns the score and writes the findings to the stream in the same call; it
    // may also edit the record, as the empty-section test shows.
    i32 score = rate_anomalies(r, out, prefix, suffix);
    return {score, out.str()};
}

}  // namespace

TEST(Rating, OrdinaryFileScoresZero)
{
    metadata r = ordinary();
    rated result = rate(r);
    EXPECT_EQ(result.score, 0);
    EXPECT_EQ(result.lines, "");
}

// Each row starts from ordinary(), applies one change and expects exactly one line (or none) and
// the score it adds.
TEST(Rating, EachFindingWeighsAndWrites)
{
    struct {
        const char* line;  // empty: a silent adjustment
        i32 score;
        std::function<void(metadata&)> change;
    } cases[] = {
        {"Filename mismatched w/ export name", 1, [](metadata& r) { r.no_exports = false; r.is_exe = false; r.native = true; }},
        {"DLL w/ no exported functions", 1, [](metadata& r) { r.is_exe = false; r.is_dll = true; }},
        {"", 1, [](metadata& r) { r.export_function_count = 2; r.export_name_count = 2; }},
        {"Version information not present", 1, [](metadata& r) { r.has_version_info = false; }},
        {"At least one section header has both write and execute flags set", 2,
         [](metadata& r) { r.section_write_exec = true; }},
        {"", 0, [](metadata& r) { r.section_write_exec = true; r.write_exec_exempt = true; }},
        {"No Rich signature available", 1, [](metadata& r) { r.rich_data.clear(); }},
        {"", 0, [](metadata& r) { r.rich_data.clear(); r.is_clr = true; }},
        {"Entrypoint in non-std location [.code]", 1, [](metadata& r) { r.entry_section = ".code"; }},
        {"", 0, [](metadata& r) { r.entry_section = ".textbss"; }},
        {"", 0, [](metadata& r) { r.entry_section = "init"; }},
        {"", 0, [](metadata& r) { r.entry_section = ".code"; r.entry_file_offset = 0; }},
        {"At least one resource contains compressed data", 1, [](metadata& r) { r.rsrc_compressed = true; }},
        {"TLS section exists", 2, [](metadata& r) { r.has_tls_section = true; }},
        {"At least one resource contains MZ signature (possible embedded PE file)", 2,
         [](metadata& r) { r.rsrc_has_mz = true; }},
        {"At least one resource contains high entropy", 3, [](metadata& r) { r.rsrc_high_entropy = true; }},
        {"Debug section not present (or erased)", 1, [](metadata& r) { r.debug_missing = true; }},
        {"Import address table not present", 2, [](metadata& r) { r.has_import_lookup_table = false; }},
        {"Only contains kernel32.dll as an import", 1, [](metadata& r) { r.kernel32_only = true; }},
        {"", 0, [](metadata& r) { r.kernel32_only = true; r.imports_ntoskrnl = true; }},
        {"DLL export name abnormal", 2, [](metadata& r) { r.export_name_short = true; }},
        {"Strings may be obfuscated", 2, [](metadata& r) { r.unicode_string_count = 9; }},
        {"Wants to run directly from swap file", 1, [](metadata& r) { r.run_from_swap = true; }},
        {"At least one section header is abnormal", 3, [](metadata& r) { r.section_flags_reserved = true; }},
        {"At least one section has high entropy", 6, [](metadata& r) { r.high_entropy_regions = 3; }},
        {"", 0, [](metadata& r) { r.gap_regions = 1; }},
        {"At least one section has abnormal packing", 2, [](metadata& r) { r.gap_regions = 2; }},
        {"Evidence of PE patching", 3, [](metadata& r) { r.pe_patched = true; }},
        {"At least one resource may have been modified after compilation", 2, [](metadata& r) { r.rsrc_filler = true; }},
        // Signed files lose 2, but never go below 0; a missing version resource weighs 2 in them.
        {"", 0, [](metadata& r) { r.has_certificate = true; }},
        {"Version information not present", 0, [](metadata& r) { r.has_certificate = true; r.has_version_info = false; }},
    };
    // Each row uses a fresh ordinary record, so changes never carry over between rows.
    for (const auto& c : cases) {
        metadata r = ordinary();
        c.change(r);
        rated result = rate(r);
        EXPECT_EQ(result.score, c.score) << c.line;
        // A row with an empty line expects no output at all; otherwise exactly that line plus the
        // default "\n" suffix is expected.
        EXPECT_EQ(result.lines, *c.line ? std::string(c.line) + "\n" : std::string()) << c.line;
    }
}

TEST(Rating, ExportsObfuscatedAndResourceOnlyDlls)
{
    metadata r = ordinary();
    r.is_exe = false;
    r.is_dll = true;
    r.no_exports = false;
    r.export_name_in_path = true;
    r.export_function_count = 5;
    EXPECT_EQ(rate(r).lines, "Exports are obfuscated\n");

    // A resource-only DLL: the silent minus 2 cancels later findings; no debug or import findings.
    metadata rsrc = ordinary();
    // The resource-only flag lowers the score by 2 silently, and its missing debug section and
    // import table report nothing.
    rsrc.is_exe = false;
    rsrc.is_dll = true;
    rsrc.resource_only_dll = true;
    rsrc.debug_missing = true;
    rsrc.has_import_lookup_table = false;
    EXPECT_EQ(rate(rsrc).score, 0);
    // TLS adds 2, which the silent minus 2 cancels, so the line is printed but the score stays 0.
    rsrc.has_tls_section = true;
    rated tls = rate(rsrc);
    EXPECT_EQ(tls.score, 0);
    EXPECT_EQ(tls.lines, "TLS section exists\n");
    // The certificate's minus 2 would take the score below zero, so the floor keeps it at 0.
    rsrc.has_certificate = true;
    EXPECT_EQ(rate(rsrc).score, 0);
}

// The rows show a stamp of 0 is never suspect. For 32-bit files a stamp is suspect below
// 631170000, and for 64-bit files below 1041397200. A suspect stamp adds 2 and writes one line.
TEST(Rating, CompileTimeSuspect)
{
    struct {
        u32 stamp;
        bool is64;
        bool suspect;
    } cases[] = {
        {0, false, false},
        {0, true, false},
        {600000000, false, true},   // 1989
        {600000000, true, true},
        {1041292800, true, true},   // 2002-12-31
        {1041292800, false, false},
        {631169999, false, true},   // the second before 1990-01-01 05:00:00
        {631170000, false, false},
        {1041397199, true, true},
        {1041397200, true, false},
    };
    // is64 picks which lower bound applies: 600000000 is suspect for both widths, while 1041292800
    // is suspect only when is64 is set.
    for (const auto& c : cases) {
        metadata r = ordinary();
        r.file_header.TimeDateStamp = c.stamp;
        r.is64 = c.is64;
        rated result = rate(r);
        EXPECT_EQ(result.lines == "Compile time suspect\n", c.suspect) << c.stamp << " " << c.is64;
        EXPECT_EQ(result.score, c.suspect ? 2 : 0);
    }
}

TEST(Rating, ChecksumLineAndDosOrNeStop)
{
    // A checksum mismatch adds 3 and prints both values as 8-digit hex between the given prefix
    // and suffix, for example 0x6842 as 0x00006842.
    metadata r = ordinary();
    r.checksum_mismatch = true;
    r.stored_checksum = 0x6842;
    r.computed_checksum = 0x5283;
    rated result = rate(r, "Note:  ", "\n");
    EXPECT_EQ(result.score, 3);
    EXPECT_EQ(result.lines, "Note:  Checksum mismatch: 0x00006842 vs 0x00005283\n");

    // A default record marked DOS or NE stops rating after the checksum check: with no mismatch it
    // gives score 0 and no lines, and with a mismatch it gives score 3 and only the checksum line.
    for (bool ne : {false, true}) {
        metadata old;
        (ne ? old.is_ne : old.is_dos) = true;
        EXPECT_EQ(rate(old).score, 0);
        EXPECT_EQ(rate(old).lines, "");
        old.checksum_mismatch = true;
        // The "; " suffix replaces the newline, so the caller decides how findings are joined.
        EXPECT_EQ(rate(old, "", "; ").lines, "Checksum mismatch: 0x00000000 vs 0x00000000; ");
        EXPECT_EQ(rate(old).score, 3);
    }
}

// An empty entry section name is shown as <noname> and written back into the record, and a name
// that is a single NUL is shown the same way.
TEST(Rating, EmptyEntrySectionNameIsShownAndKept)
{
    metadata r = ordinary();
    r.entry_section.clear();
    EXPECT_EQ(rate(r).lines, "Entrypoint in non-std location [<noname>]\n");
    EXPECT_EQ(r.entry_section, "<noname>");
    r.entry_section = std::string(1, '\0');
    EXPECT_EQ(rate(r).lines, "Entrypoint in non-std location [<noname>]\n");
}
