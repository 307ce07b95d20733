// Tests of the record fill: the fixture executables against pefile's values, and built images for each finding.
#include "driver/metadata.h"
#include "driver/record_fill.h"
#include "image/pe_file_util.h"
#include "support/fixture_expected.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// Fixtures are located from the source tree, not from the working directory.
std::string fixture_path(const char* name) { return std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/" + name; }

// Fills a record from an image held in memory, as the scan would from its file.
int fill_from(const std::vector<u8>& image, metadata& record, const std::string& path = "/x/sample.exe")
{
    // PE_FILE_UTIL parses the bytes in memory, so the built images never touch the disk.
    PE_FILE_UTIL pe(image);
    // The two null arguments are left unset; the path matters for the export-name checks, which
    // compare it with the DLL's export name.
    return fill_metadata(record, &pe, nullptr, nullptr, path);
}

// The two sections give a minimal valid image with code and data that the rows below change one
// feature at a time.
testpe::pe_builder basic_builder()
{
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(0x300, 0xCC));
    b.add_section(".data", testpe::scn_data, std::vector<u8>(0x100, 0));
    return b;
}

TEST(RecordFill, FixturesAgreeWithPefile)
{
    for (const fixture_expected::image& want : fixture_expected::images()) {
        SCOPED_TRACE(want.file);
        metadata record;
        // fill_metadata_from_path returns 1 only when it has read and parsed the file.
        ASSERT_EQ(1, fill_metadata_from_path(record, fixture_path(want.file)));
        EXPECT_TRUE(record.valid);
        EXPECT_EQ(want.size, record.file_size);
        EXPECT_EQ(want.machine, record.file_header.Machine);
        EXPECT_EQ(want.timestamp, record.file_header.TimeDateStamp);
        // Magic 0x20b marks a PE32+ optional header, so is64 must follow it.
        EXPECT_EQ(want.magic == 0x20b, record.is64);
        // The first 16-bit field of the stored optional header is the magic itself.
        EXPECT_EQ(want.magic, record.optional_u16(0, 0));
        EXPECT_EQ(want.image_base, record.image_base());
        EXPECT_EQ(want.entry_rva, record.entry_rva);
        EXPECT_EQ(want.checksum_stored, record.stored_checksum);
        EXPECT_EQ(want.checksum_computed, record.computed_checksum);
        EXPECT_EQ(want.checksum_stored != want.checksum_computed, record.checksum_mismatch);
        // Bit 0x2000 of the file characteristics is the DLL flag, and is_dll must mirror it.
        EXPECT_EQ((want.characteristics & 0x2000) != 0, record.is_dll);
        // Subsystem 1 is native, which sets the native flag.
        EXPECT_EQ(want.subsystem == 1, record.native);
        EXPECT_FALSE(record.has_certificate);
        EXPECT_EQ(want.rich, !record.rich_data.empty());
        // A missing company name is stored as "<unk>", and a missing PDB path as an empty string.
        EXPECT_EQ(want.company_name ? want.company_name : "<unk>", record.company_name);
        EXPECT_EQ(want.pdb_path ? want.pdb_path : "", record.symbol_file);
        EXPECT_EQ(want.resources.empty(), record.no_resources);
        // The entry point lies in the first section whose virtual range holds it.
        for (const auto& s : want.sections)
            if (s.rva <= want.entry_rva && want.entry_rva < s.rva + s.virtual_size) {
                // The file offset is the entry's distance into the section plus the section's raw
                // offset; for example, entry 0x1234 in a section at RVA 0x1000 with raw offset
                // 0x400 gives 0x634.
                EXPECT_EQ(want.entry_rva - s.rva + s.raw_offset, record.entry_file_offset);
                EXPECT_EQ(s.raw_offset, record.entry_section_offset);
                EXPECT_EQ(s.virtual_size, record.entry_section_size);
                std::string lower = s.name;
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // The record keeps the section name in lower case, so the expected name is lowered
                // before comparing.
                EXPECT_EQ(lower, record.entry_section);
                break;
            }
        EXPECT_EQ(want.export_name == nullptr, record.no_exports);
        EXPECT_TRUE(record.has_tls_section);  // every fixture carries the runtime's .tls section
    }
}

// The export counts are checked separately because names can be fewer than functions, as
// exports32.dll shows.
TEST(RecordFill, ExportCountsAndNameInPath)
{
    metadata record;
    ASSERT_EQ(1, fill_metadata_from_path(record, fixture_path("smalldll32.dll")));
    EXPECT_EQ(4u, record.export_name_count);  // pefile: NumberOfNames 4, NumberOfFunctions 4
    EXPECT_EQ(4u, record.export_function_count);
    EXPECT_TRUE(record.export_name_in_path);
    EXPECT_FALSE(record.export_name_short);

    // Assigning a fresh metadata inside the call resets the record before it is reused.
    ASSERT_EQ(1, fill_metadata_from_path(record = metadata(), fixture_path("exports32.dll")));
    EXPECT_EQ(2u, record.export_name_count);  // pefile: NumberOfNames 2, NumberOfFunctions 5
    EXPECT_EQ(5u, record.export_function_count);
}

// A PE32 optional header is 224 bytes, and the record's larger buffer must stay zero after it
// rather than hold leftover bytes.
TEST(RecordFill, OptionalHeaderOfPe32KeepsTrailingZeros)
{
    metadata record;
    ASSERT_EQ(1, fill_metadata_from_path(record, fixture_path("hello32.exe")));
    IMAGE_OPTIONAL_HEADER32 h{};
    ASSERT_TRUE(record.get_optional_header32(h));
    EXPECT_EQ(0x10b, h.Magic);
    for (u32 i = 224; i < METADATA_OPTIONAL_HEADER_SIZE; ++i) EXPECT_EQ(0, record.optional_header[i]) << i;
}

TEST(RecordFill, ImageKindFlags)
{
    struct row {
        const char* what;
        u16 characteristics;
        u16 subsystem;
        bool is_dll, native, is_exe, swap, patched;
    };
    // Each row sets the characteristics and subsystem, then expects the kind flags. The row with
    // 0x0400 and 0x0040 expects both run-from-swap and patching, while 0x0800 alone gives
    // run-from-swap without patching.
    const row rows[] = {
        {"dll", 0x2102, 2, true, false, false, false, false},
        {"driver", 0x0102, 1, false, true, false, false, false},
        {"exe", 0x0102, 3, false, false, true, false, false},
        {"swap+patched", 0x0102 | 0x0400 | 0x0040, 3, false, false, true, true, true},
        {"net swap", 0x0102 | 0x0800, 3, false, false, true, true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        testpe::pe_builder b = basic_builder();
        b.characteristics = r.characteristics;
        b.subsystem = r.subsystem;
        metadata record;
        ASSERT_EQ(1, fill_from(b.build(), record));
        EXPECT_EQ(r.is_dll, record.is_dll);
        EXPECT_EQ(r.native, record.native);
        EXPECT_EQ(r.is_exe, record.is_exe);
        EXPECT_EQ(r.swap, record.run_from_swap);
        EXPECT_EQ(r.patched, record.pe_patched);
    }
}

// A stored checksum of 0 never counts as a mismatch, even though the computed value is non-zero; a
// non-zero stored value that differs does.
TEST(RecordFill, ChecksumMismatchNeedsAStoredValue)
{
    testpe::pe_builder b = basic_builder();
    metadata record;
    b.checksum = 0;
    ASSERT_EQ(1, fill_from(b.build(), record));
    EXPECT_NE(0u, record.computed_checksum);
    EXPECT_FALSE(record.checksum_mismatch);

    b.checksum = 0x1234;
    ASSERT_EQ(1, fill_from(b.build(), record = metadata()));
    EXPECT_TRUE(record.checksum_mismatch);
    EXPECT_EQ(0x1234u, record.stored_checksum);
}

// In a native-subsystem image, a writable code section is flagged whenever it appears. An INIT
// code section exempts it only when INIT comes after it in the section table.
TEST(RecordFill, WriteExecExemptionFollowsSectionOrder)
{
    const u32 wx = testpe::scn_text | testpe::scn_write;
    struct row {
        const char* what;
        std::vector<std::pair<std::string, u32>> sections;
        bool exempt;
    };
    const row rows[] = {
        {"init after writable code", {{".text", wx}, {".data", testpe::scn_data}, {"INIT", testpe::scn_text}}, true},
        {"init before writable code", {{"INIT", testpe::scn_text}, {".data", testpe::scn_data}, {".text", wx}}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        testpe::pe_builder b;
        b.subsystem = 1;
        for (const auto& s : r.sections) b.add_section(s.first, s.second, std::vector<u8>(0x40, 0x90));
        metadata record;
        ASSERT_EQ(1, fill_from(b.build(), record));
        EXPECT_TRUE(record.section_write_exec);
        EXPECT_EQ(r.exempt, record.write_exec_exempt);
    }
}

// A reserved bit set on a section that is otherwise ordinary is enough to set
// section_flags_reserved.
TEST(RecordFill, ReservedSectionBitAnywhereIsKept)
{
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text | 0x00000001, std::vector<u8>(0x40, 0x90));  // reserved bit
    b.add_section(".data", testpe::scn_data, std::vector<u8>(0x40, 0));
    metadata record;
    ASSERT_EQ(1, fill_from(b.build(), record));
    EXPECT_TRUE(record.section_flags_reserved);
}

TEST(RecordFill, EntrySection)
{
    // Beyond the raw data but inside the virtual size still names the section.
    testpe::pe_builder b;
    b.add_section(".data", testpe::scn_data, std::vector<u8>(0x40, 0));
    // The last argument gives a virtual size of 0x3000, far larger than the 0x200 raw bytes.
    b.add_section("CODE", testpe::scn_text, std::vector<u8>(0x200, 0x90), 0x3000);
    // The entry lies 0x1000 into the second section, so the expected file offset is that section's
    // raw offset plus 0x1000, even though it is past its raw data.
    b.entry_rva = 0x2000 + 0x1000;  // second section at 0x2000, past its 0x200 raw bytes
    testpe::pe_layout layout;
    std::vector<u8> image = b.build(&layout);
    metadata record;
    ASSERT_EQ(1, fill_from(image, record));
    ASSERT_EQ(0x2000u, layout.section_rva[1]);
    EXPECT_EQ("code", record.entry_section);
    EXPECT_EQ(layout.section_raw[1], record.entry_section_offset);
    EXPECT_EQ(0x3000u, record.entry_section_size);
    EXPECT_EQ(layout.section_raw[1] + 0x1000, record.entry_file_offset);

    // An entry RVA of 0 gives no file offset even with a section at virtual address 0.
    b = testpe::pe_builder();
    // The smaller alignment keeps the built layout small before the section is moved to address 0.
    b.section_alignment = 0x200;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(0x40, 0x90));
    b.entry_rva = 0;
    std::vector<u8> zero = b.build(&layout);
    // Move the first section down to virtual address 0.
    testpe::put32(zero, layout.section_header(0) + 12, 0);
    ASSERT_EQ(1, fill_from(zero, record = metadata()));
    // An entry RVA of 0 is treated as no entry point, not as the start of the section now mapped
    // there.
    EXPECT_EQ(0u, record.entry_file_offset);
}

TEST(RecordFill, ExportNames)
{
    struct row {
        const char* module;
        const char* path;
        bool short_name, in_path;
    };
    // A two-character export name counts as short. "Sample.DLL" matches the file name "SAMPLE.dll"
    // despite the different case, while "other.dll" matches neither check.
    const row rows[] = {
        {"ab", "/dir/ab", true, false},
        {"Sample.DLL", "/dir/SAMPLE.dll", false, true},
        {"other.dll", "/dir/sample.dll", false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.module);
        testpe::pe_builder b = basic_builder();
        b.characteristics = 0x2102;
        b.export_name = r.module;
        // One named and one unnamed export give 2 functions but only 1 name.
        b.exports = {{"f1", 0x1000, ""}, {"", 0x1004, ""}};
        metadata record;
        ASSERT_EQ(1, fill_from(b.build(), record, r.path));
        EXPECT_EQ(r.short_name, record.export_name_short);
        EXPECT_EQ(r.in_path, record.export_name_in_path);
        EXPECT_FALSE(record.no_exports);
        EXPECT_EQ(2u, record.export_function_count);
        EXPECT_EQ(1u, record.export_name_count);
    }
}

TEST(RecordFill, ImportFindings)
{
    struct row {
        const char* what;
        std::vector<testpe::import_dll> dlls;
        bool k32_only, ntoskrnl, few;
        u32 k32_count;
    };
    // The upper-case spelling still counts as kernel32.
    const testpe::import_dll k32{"KERNEL32.dll", {{"Sleep"}, {"ExitProcess"}}};
    const testpe::import_dll user{"user32.dll", {{"MessageBoxA"}}};
    const testpe::import_dll aaa{"aaa.dll", {{"f"}}};
    const testpe::import_dll nt{"NTOSKRNL.EXE", {{"IoCreateDevice"}}};
    // kernel32_only holds only when kernel32 is the sole DLL. Two kernel32 functions count as few
    // whether it comes first or last, and an ntoskrnl-only import sets its own flag with a
    // kernel32 count of 0.
    const row rows[] = {
        {"kernel32 alone", {k32}, true, false, true, 2},
        {"kernel32 first of two", {k32, user}, false, false, true, 2},
        {"kernel32 last of two", {aaa, k32}, false, false, true, 2},
        {"ntoskrnl", {nt}, false, true, false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        testpe::pe_builder b = basic_builder();
        b.imports = r.dlls;
        metadata record;
        ASSERT_EQ(1, fill_from(b.build(), record));
        EXPECT_EQ(r.dlls.size(), record.import_dlls.size());
        EXPECT_EQ(r.k32_only, record.kernel32_only);
        EXPECT_EQ(r.ntoskrnl, record.imports_ntoskrnl);
        EXPECT_EQ(r.few, record.few_kernel32_functions);
        EXPECT_EQ(r.k32_count, record.kernel32_function_count);
    }
}

// Two descriptors naming kernel32 in different case are merged when functions are looked up, but
// both names stay in import_dlls.
TEST(RecordFill, ImportSpellingsDifferingInCaseAreOneDll)
{
    struct row {
        const char* what;
        bool pe64;
        bool lookup_tables;
        std::vector<testpe::import_dll> dlls;
        std::vector<std::string> kernel32_funcs;  // every descriptor's, in file order
    };
    const testpe::import_dll lower{"kernel32.dll", {{"ExitProcess"}, {"GetLastError"}, {"Sleep"}}};
    // The middle entry is imported by ordinal, so it is listed as "<ordinal>" and left out of the
    // by-name count.
    const testpe::import_dll upper{"KERNEL32.dll", {{"GetTickCount"}, {"", 0, 0x10, true}, {"Beep"}}};
    const testpe::import_dll user{"user32.dll", {{"MessageBoxA"}}};
    const row rows[] = {
        {"lower case first", false, true, {lower, upper},
         {"ExitProcess", "GetLastError", "Sleep", "GetTickCount", "<ordinal>", "Beep"}},
        {"upper case first, PE32+", true, true, {upper, lower},
         {"GetTickCount", "<ordinal>", "Beep", "ExitProcess", "GetLastError", "Sleep"}},
        {"another DLL between, no lookup tables", false, false, {lower, user, upper},
         {"ExitProcess", "GetLastError", "Sleep", "GetTickCount", "<ordinal>", "Beep"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        testpe::pe_builder b = basic_builder();
        b.pe64 = r.pe64;
        b.imports = r.dlls;
        testpe::pe_layout lay;
        std::vector<u8> img = b.build(&lay);
        // Import descriptors are 20 bytes and start with the lookup table RVA, so writing 0 there
        // forces the functions to be read from the address tables alone.
        if (!r.lookup_tables)
            for (size_t d = 0; d < r.dlls.size(); ++d) testpe::put32(img, lay.import_descriptors + 20 * d, 0);
        PE_FILE_UTIL pe(img);
        metadata record;
        ASSERT_EQ(1, fill_metadata(record, &pe, nullptr, nullptr, "/x/sample.exe"));
        EXPECT_EQ(r.dlls.size(), record.import_dlls.size()) << "both spellings stay in the name list";
        // Any spelling of the DLL name returns the functions of both descriptors in file order.
        for (const char* spelling : {"kernel32.dll", "KERNEL32.dll", "Kernel32.DLL"}) {
            SCOPED_TRACE(spelling);
            std::vector<IMPORT_FUNC> funcs;
            ASSERT_TRUE(pe.get_import_funcs(spelling, funcs));
            std::vector<std::string> listed;
            for (const IMPORT_FUNC& f : funcs) listed.push_back(f.name);
            EXPECT_EQ(r.kernel32_funcs, listed);
        }
        // Six entries minus the one by ordinal leave 5 by-name functions, which is above the limit
        // for few_kernel32_functions.
        EXPECT_EQ(5u, record.kernel32_function_count) << "by-name imports of both descriptors, each once";
        EXPECT_FALSE(record.few_kernel32_functions);
    }
}

// A plain built image has no Rich header and no debug directory, so both findings are set.
TEST(RecordFill, RichHeaderAndDebugMissing)
{
    testpe::pe_builder b = basic_builder();
    metadata record;
    ASSERT_EQ(1, fill_from(b.build(), record));
    EXPECT_TRUE(record.rich_data.empty());
    EXPECT_TRUE(record.debug_missing);

    // Any Rich entries make rich_data non-empty; their values are not checked.
    b.rich = {{0x00010000 | 30729, 5}, {0x00930000 | 30729, 2}};
    ASSERT_EQ(1, fill_from(b.build(), record = metadata()));
    EXPECT_FALSE(record.rich_data.empty());
}

TEST(RecordFill, CodeViewRecords)
{
    struct row {
        const char* what;
        std::vector<u8> data;
        std::string symbol_file;
        bool missing;
        // The number of leading codeview bytes that must equal the input; every later byte must
        // stay zero.
        u32 head;  // bytes of codeview set
    };
    auto bytes = [](const std::string& s) { return std::vector<u8>(s.begin(), s.end()); };
    std::string rsds = std::string("RSDS") + std::string(16, '\x11') + std::string("\x01\0\0\0", 4);
    std::string nb10 = std::string("NB10") + std::string(12, '\x22');
    // The rows show that RSDS keeps 25 leading bytes and NB10 keeps 17. The symbol file is cut at
    // the first NUL or at the end of the data. A record shorter than its fixed part keeps nothing
    // and names no file. The 13-byte zero record and the 3-byte record give the "not avail" name
    // and debug_missing, while a 24-byte record of another kind keeps 13 bytes with an empty name.
    const row rows[] = {
        {"rsds with trailing nuls", bytes(rsds + std::string("c:\\a\\b.pdb\0\0\0", 13)), "c:\\a\\b.pdb", false, 25},
        {"nb10 up to its nul", bytes(nb10 + std::string("x.pdb\0junk", 10)), "x.pdb", false, 17},
        {"nb10 without a nul stays inside", bytes(nb10 + "y.pdb"), "y.pdb", false, 17},
        {"rsds shorter than its fixed part", bytes("RSDS" + std::string(10, '\x11')), "", false, 0},
        {"nb10 shorter than its fixed part", bytes("NB10" + std::string(5, '\x22')), "", false, 0},
        {"blank other record", std::vector<u8>(13, 0), "<symbol file not avail>", true, 13},
        {"short blank record", std::vector<u8>(3, 1), "<symbol file not avail>", true, 3},
        {"other record", bytes("XYZW" + std::string(20, 'a')), "", false, 13},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        metadata record;
        fill_codeview(record, r.data);
        EXPECT_EQ(r.symbol_file, record.symbol_file);
        EXPECT_EQ(r.missing, record.debug_missing);
        for (u32 i = 0; i < METADATA_CODEVIEW_SIZE; ++i)
            EXPECT_EQ(i < r.head ? r.data[i] : 0, record.codeview[i]) << i;
    }
}

// A built image with an RSDS record in .rdata yields its PDB path and clears debug_missing.
TEST(RecordFill, CodeViewFromBuiltImage)
{
    testpe::pe_builder b = basic_builder();
    b.add_section(".rdata", testpe::scn_rdata, std::vector<u8>(0x80, 0));
    b.codeview.present = true;
    b.codeview.pdb_path = "d:\\build\\sample.pdb";
    metadata record;
    ASSERT_EQ(1, fill_from(b.build(), record));
    EXPECT_FALSE(record.debug_missing);
    EXPECT_EQ("d:\\build\\sample.pdb", record.symbol_file);
    EXPECT_EQ(0, std::memcmp(record.codeview, "RSDS", 4));
}

// A DLL with an entry RVA of 0, no exports and at least one resource counts as resource-only;
// removing the resource clears the flag.
TEST(RecordFill, ResourceOnlyDll)
{
    testpe::pe_builder b = basic_builder();
    b.characteristics = 0x2102;
    b.entry_rva = 0;
    b.resources = {{10, 1, 0x409, std::vector<u8>(16, 'a')}};
    metadata record;
    ASSERT_EQ(1, fill_from(b.build(), record));
    EXPECT_FALSE(record.no_resources);
    EXPECT_TRUE(record.no_exports);
    EXPECT_TRUE(record.resource_only_dll);

    b.resources.clear();
    ASSERT_EQ(1, fill_from(b.build(), record = metadata()));
    EXPECT_TRUE(record.no_resources);
    EXPECT_FALSE(record.resource_only_dll);
}

// Only the .text and .rdata strings are counted; the one in .data is not, which gives 2.
TEST(RecordFill, UnicodeStringsOfThreeSections)
{
    testpe::pe_builder b;
    std::vector<u8> text = testpe::utf16le("a long utf16 string");
    text.resize(0x80, 0);
    std::vector<u8> rdata = testpe::utf16le("another long one");
    rdata.resize(0x80, 0);
    std::vector<u8> data = testpe::utf16le("not counted here");
    data.resize(0x80, 0);
    b.add_section(".text", testpe::scn_text, text);
    b.add_section(".rdata", testpe::scn_rdata, rdata);
    b.add_section(".data", testpe::scn_data, data);
    metadata record;
    ASSERT_EQ(1, fill_from(b.build(), record));
    EXPECT_EQ(2u, record.unicode_string_count);
}

// A null PE object, an image with only an MZ signature, and an empty path each make the fill
// return 0.
TEST(RecordFill, NothingValidGivesZero)
{
    metadata record;
    EXPECT_EQ(0, fill_metadata(record, nullptr, nullptr, nullptr, "x"));
    std::vector<u8> junk(512, 0);
    junk[0] = 'M';
    junk[1] = 'Z';
    EXPECT_EQ(0, fill_from(junk, record));
    EXPECT_FALSE(record.valid);
    EXPECT_EQ(0, fill_metadata_from_path(record, ""));
}

}  // namespace
