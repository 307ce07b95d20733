// Tests of the import and export readers on built images, including hostile counts and names at the end of the file.
#include "image/pe_file_util.h"
#include "pe_test_util.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

using namespace testpe;
using pe_test::scratch;

namespace {

// Three descriptors: KERNEL32.dll with a named, an ordinal-only and an empty-named import, then
// kernel32.dll, then ADVAPI32.dll. Two spellings of one DLL let the tests check that DLL names
// match across descriptors regardless of case.
pe_builder import_image(bool pe64)
{
    pe_builder b;
    b.pe64 = pe64;
    b.add_section(".text", scn_text, std::vector<u8>(0x400, 0x90));
    // The fields act as name, hint, ordinal and an ordinal-only flag. The expected hints {0x15,
    // 0x1234, 3, 1} below show this.
    import_func by_name{"ExitProcess", 0x15, 0, false};
    import_func by_ordinal{"", 0, 0x1234, true};
    import_func empty_name{"", 3, 0, false};
    b.imports.push_back({"KERNEL32.dll", {by_name, by_ordinal, empty_name}});
    b.imports.push_back({"kernel32.dll", {{"Sleep", 1, 0, false}}});
    b.imports.push_back({"ADVAPI32.dll", {{"RegOpenKeyA", 2, 0, false}}});
    return b;
}

// Four exports with ordinals 1 to 4 in push order: a forwarder, Run at address 0 (which the tests
// expect at .text's start), an ordinal-only export at 0x1010, and RunAway at 0x1020.
pe_builder export_image()
{
    pe_builder b;
    b.add_section(".text", scn_text, std::vector<u8>(0x400, 0x90));
    b.export_name = "sample.dll";
    b.exports.push_back({"ExitThread", 0, "NTDLL.RtlExitUserThread"});
    b.exports.push_back({"Run", 0, ""});
    b.exports.push_back({"", 0x1010, ""});  // by ordinal only
    b.exports.push_back({"RunAway", 0x1020, ""});
    return b;
}

}  // namespace

TEST(PeImports, NamesFunctionsAndSlotsOfBothKinds)
{
    for (bool pe64 : {false, true}) {
        SCOPED_TRACE(pe64 ? "PE32+" : "PE32");
        pe_layout lay;
        // lay receives the file offsets the builder chose (address table, descriptors, section
        // starts), which the checks below are computed from.
        std::vector<u8> img = import_image(pe64).build(&lay);
        scratch tmp;
        auto pe = tmp.open(img);
        ASSERT_TRUE(pe->is_valid());
        EXPECT_TRUE(pe->has_import_lookup_table());

        // Distinct, sorted byte-wise: upper case before lower case, both spellings kept.
        std::vector<std::string> dlls;
        ASSERT_TRUE(pe->get_import_dll_names(dlls));
        EXPECT_EQ(dlls, (std::vector<std::string>{"ADVAPI32.dll", "KERNEL32.dll", "kernel32.dll"}));

        std::vector<std::string> names;
        std::vector<i32> ordinals;
        std::vector<IMPORT_FUNC> funcs;
        // Both spellings' descriptors, in file order; the second one's slots follow the first one's terminator.
        ASSERT_TRUE(pe->get_imports("kernel32.DLL", names, ordinals, funcs));
        // The ordinal-only import appears only in ordinals, not in names. The empty name is
        // reported as "<null name>".
        EXPECT_EQ(names, (std::vector<std::string>{"ExitProcess", "<null name>", "Sleep"}));
        EXPECT_EQ(ordinals, (std::vector<i32>{0x1234}));
        ASSERT_EQ(funcs.size(), 4u);
        const u64 step = pe64 ? 8 : 4;
        const u16 hints[] = {0x15, 0x1234, 3, 1};
        const char* fnames[] = {"ExitProcess", "<ordinal>", "<null name>", "Sleep"};
        // Slot 3 is skipped because it is KERNEL32.dll's zero terminator, so Sleep from the second
        // descriptor is slot 4. That is iat+16 in PE32 (4-byte slots) and iat+32 in PE32+ (8-byte
        // slots).
        const u64 slots[] = {0, 1, 2, 4};
        for (size_t k = 0; k < 4; ++k) {
            const u64 at = lay.iat + slots[k] * step;
            EXPECT_EQ(funcs[k].name, fnames[k]);
            EXPECT_EQ(funcs[k].hint, hints[k]);
            EXPECT_EQ(funcs[k].thunk_offset, at);
            // The expected thunk is read from the image itself. A PE32+ slot is a little-endian
            // 64-bit value built from two 32-bit halves.
            const u64 slot = pe64 ? (static_cast<u64>(get32(img, at + 4)) << 32 | get32(img, at)) : get32(img, at);
            EXPECT_EQ(funcs[k].thunk, slot);
        }
        // The ordinal import's slot has its top bit set: bit 31 in PE32, bit 63 in PE32+.
        EXPECT_EQ(funcs[1].thunk >> (pe64 ? 63 : 31), 1u);

        u32 slot_offset = 0, slot_rva = 0;
        // Both the function name and the DLL name are matched regardless of case.
        ASSERT_TRUE(pe->find_import_thunk("exitprocess", "Kernel32.dll", &slot_offset, &slot_rva));
        EXPECT_EQ(slot_offset, lay.iat);
        // Offset 16 of a 20-byte descriptor holds the address-table RVA, so the first slot's RVA
        // equals that field.
        EXPECT_EQ(slot_rva, get32(img, lay.import_descriptors + 16));
        EXPECT_FALSE(pe->find_import_thunk("NoSuch", "KERNEL32.dll", &slot_offset, &slot_rva));
        EXPECT_FALSE(pe->get_imports("missing.dll", names, ordinals, funcs));
    }
}

TEST(PeImports, WithoutLookupTableTheAddressTableDescribesImports)
{
    for (bool pe64 : {false, true}) {
        SCOPED_TRACE(pe64 ? "PE32+" : "PE32");
        pe_layout lay;
        std::vector<u8> img = import_image(pe64).build(&lay);
        // Offset 0 of each 20-byte descriptor is the lookup-table RVA. Zeroing it in all three
        // descriptors leaves only the address tables to describe the imports.
        for (u64 d = 0; d < 3; ++d) put32(img, lay.import_descriptors + 20 * d, 0);
        scratch tmp;
        auto pe = tmp.open(img);
        ASSERT_TRUE(pe->is_valid());
        EXPECT_FALSE(pe->has_import_lookup_table());
        std::vector<IMPORT_FUNC> funcs;
        ASSERT_TRUE(pe->get_import_funcs("ADVAPI32.dll", funcs));
        ASSERT_EQ(funcs.size(), 1u);
        EXPECT_EQ(funcs[0].name, "RegOpenKeyA");
        EXPECT_EQ(funcs[0].hint, 2);
    }
}

TEST(PeImports, LookupSearchStopsAtFirstDescriptorWithoutLookupTable)
{
    pe_layout lay;
    std::vector<u8> img = import_image(false).build(&lay);
    put32(img, lay.import_descriptors + 20, 0);  // the second descriptor has no lookup table
    scratch tmp;
    auto pe = tmp.open(img);
    std::vector<std::string> names;
    std::vector<i32> ordinals;
    EXPECT_TRUE(pe->get_import_names("KERNEL32.dll", names, ordinals));
    // The search stops at descriptor 1, which has no lookup table. KERNEL32.dll at index 0 is
    // still found, but ADVAPI32.dll at index 2 is never reached.
    EXPECT_FALSE(pe->get_import_names("ADVAPI32.dll", names, ordinals));
}

TEST(PeImports, SlotSearchGoesThroughEveryDescriptorOfTheDll)
{
    struct row {
        bool pe64;
        const char* function;
        u64 slot;  // index in the address table the builder lays out: one slot per function, then a zero
    };
    // Sleep is slot 2 because ExitProcess and KERNEL32.dll's terminator take slots 0 and 1. The
    // lower-case "sleep" also checks case-insensitive function matching.
    const row rows[] = {{false, "ExitProcess", 0}, {false, "sleep", 2}, {true, "ExitProcess", 0}, {true, "sleep", 2}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.pe64 ? "PE32+ " : "PE32 ") + r.function);
        pe_builder b;
        b.pe64 = r.pe64;
        b.add_section(".text", scn_text, std::vector<u8>(0x200, 0x90));
        b.imports.push_back({"KERNEL32.dll", {{"ExitProcess", 0x15, 0, false}}});
        b.imports.push_back({"kernel32.dll", {{"Sleep", 1, 0, false}}});
        pe_layout lay;
        std::vector<u8> img = b.build(&lay);
        const u32 idata = lay.section_index.at(".idata");
        // The address table's RVA is .idata's RVA plus the table's distance from .idata's raw
        // start.
        const u64 iat_rva = lay.section_rva[idata] + (lay.iat - lay.section_raw[idata]);
        const u64 step = r.pe64 ? 8 : 4;
        scratch tmp;
        auto pe = tmp.open(img);
        u32 slot_offset = 0, slot_rva = 0;
        ASSERT_TRUE(pe->find_import_thunk(r.function, "kernel32.dll", &slot_offset, &slot_rva));
        EXPECT_EQ(slot_offset, lay.iat + r.slot * step);
        EXPECT_EQ(slot_rva, iat_rva + r.slot * step);
    }
}

TEST(PeImports, DescriptorsSharingOneLookupTableAreHeldToTheFileSize)
{
    // Many descriptors of one DLL all point at one long lookup table: without a shared cap on the
    // entries examined, listing or searching them costs descriptors x entries.
    const u32 descriptors = 2000;
    const u32 functions = 500;
    for (bool pe64 : {false, true}) {
        SCOPED_TRACE(pe64 ? "PE32+" : "PE32");
        pe_builder b;
        b.pe64 = pe64;
        // .desc holds room for 2000 descriptors plus a zero terminator, at 20 bytes each.
        b.add_section(".desc", scn_rdata, std::vector<u8>((descriptors + 1) * 20, 0));
        import_dll dll{"kernel32.dll", {}};
        for (u32 i = 0; i < functions; ++i) dll.funcs.push_back({"Func" + std::to_string(i), 0, 0, false});
        b.imports.push_back(dll);
        pe_layout lay;
        std::vector<u8> img = b.build(&lay);
        const u32 desc = lay.section_index.at(".desc");
        for (u32 d = 0; d < descriptors; ++d) {
            // Fields 0, 12 and 16 (lookup table, name, address table) are copied into every
            // descriptor, so all 2000 share the builder's one 500-entry table.
            for (u32 field : {0u, 12u, 16u})
                put32(img, lay.section_raw[desc] + 20ull * d + field, get32(img, lay.import_descriptors + field));
        }
        // The import data directory is pointed at .desc, with a size that covers all the
        // descriptors and the terminator.
        put32(img, lay.data_directory(dir_import), lay.section_rva[desc]);
        put32(img, lay.data_directory(dir_import) + 4, (descriptors + 1) * 20);
        // The cap is the file size divided by the slot size, the most slots the file could hold.
        // 2000 x 500 = 1,000,000 entries must exceed ten times that.
        const u64 cap = img.size() / (pe64 ? 8 : 4);
        ASSERT_GT(u64{descriptors} * functions, 10 * cap) << "the fixture must be far beyond the cap";

        scratch tmp;
        auto pe = tmp.open(img);
        ASSERT_TRUE(pe->is_valid());
        std::vector<std::string> names;
        std::vector<i32> ordinals;
        ASSERT_TRUE(pe->get_import_names("KERNEL32.DLL", names, ordinals));
        // At least one descriptor's worth of names must come back, and no more than the cap.
        EXPECT_GE(names.size(), functions);
        EXPECT_LE(names.size(), cap);
        u32 slot_offset = 0, slot_rva = 0;
        const std::string last = "Func" + std::to_string(functions - 1);
        // The shared table's last function must still be found under the cap. A missing name must
        // end in false.
        EXPECT_TRUE(pe->find_import_thunk(last.c_str(), "kernel32.dll", &slot_offset, &slot_rva));
        EXPECT_FALSE(pe->find_import_thunk("NoSuchFunction", "kernel32.dll", &slot_offset, &slot_rva));
    }
}

TEST(PeImports, NameAtTheVeryEndOfTheFileIsRead)
{
    pe_layout lay;
    std::vector<u8> img = import_image(false).build(&lay);
    const u32 idata = lay.section_index.at(".idata");
    // Offset 16 of a section header is SizeOfRawData. The test needs .idata's raw data to end
    // exactly at the end of the file.
    ASSERT_EQ(lay.section_raw[idata] + get32(img, lay.section_header(idata) + 16), img.size()) << "idata ends the file";
    const std::string last = "LAST.dll";
    // "LAST.dll" and its zero take the last 9 bytes, so the terminator is the file's final byte.
    const u64 at = img.size() - last.size() - 1;
    std::copy(last.begin(), last.end(), img.begin() + static_cast<std::ptrdiff_t>(at));
    img.back() = 0;
    // Offset 12 of descriptor 0 is its name RVA. The file offset becomes an RVA through .idata's
    // raw-to-virtual shift.
    put32(img, lay.import_descriptors + 12, static_cast<u32>(lay.section_rva[idata] + (at - lay.section_raw[idata])));
    scratch tmp;
    auto pe = tmp.open(img);
    std::vector<std::string> dlls;
    ASSERT_TRUE(pe->get_import_dll_names(dlls));
    EXPECT_NE(std::find(dlls.begin(), dlls.end(), "LAST.dll"), dlls.end());
}

TEST(PeExports, ListForwardersAndExactLookup)
{
    pe_layout lay;
    std::vector<u8> img = export_image().build(&lay);
    scratch tmp;
    auto pe = tmp.open(img);
    ASSERT_TRUE(pe->is_valid());
    const u32 text_rva = lay.section_rva[0];
    const u64 text_raw = lay.section_raw[0];

    std::vector<uint32_uint32_string> list;
    std::vector<std::pair<std::string, std::string>> forwarders;
    ASSERT_TRUE(pe->get_export_list(list, forwarders, false));
    ASSERT_EQ(list.size(), 4u);
    // A forwarded export's name carries its target in parentheses, and the pair is also added to
    // forwarders. Ordinal-only exports are named "<ordinal>".
    EXPECT_EQ(list[0].name, "ExitThread (forwarder->NTDLL.RtlExitUserThread)");
    EXPECT_EQ(list[1].name, "Run");
    EXPECT_EQ(list[1].address, text_rva);
    EXPECT_EQ(list[2].name, "<ordinal>");
    EXPECT_EQ(list[2].ordinal, 3u);
    EXPECT_EQ(list[3].name, "RunAway");
    ASSERT_EQ(forwarders.size(), 1u);
    EXPECT_EQ(forwarders[0], std::make_pair(std::string("ExitThread"), std::string("NTDLL.RtlExitUserThread")));

    std::vector<std::pair<std::string, u32>> addresses;
    // With true, addresses come back as file offsets, so Run's is .text's raw start rather than
    // its RVA.
    ASSERT_TRUE(pe->get_export_addresses(addresses, forwarders, true));
    EXPECT_EQ(addresses[1], std::make_pair(std::string("Run"), static_cast<u32>(text_raw)));

    // off and rva start at 1 so the forwarder lookup below shows they are set to 0.
    u32 off = 1, rva = 1;
    std::string forwarder;
    std::vector<u8> code;
    ASSERT_TRUE(pe->find_export("Run", &off, &rva, forwarder, code));
    EXPECT_EQ(off, text_raw);
    EXPECT_EQ(rva, text_rva);
    // code holds 5 bytes from the export's start, here the .text fill of 0x90.
    EXPECT_EQ(code, std::vector<u8>(5, 0x90));
    EXPECT_FALSE(pe->find_export("Ru", &off, &rva, forwarder, code)) << "names compare exactly";
    EXPECT_FALSE(pe->find_export("RunAwayNow", &off, &rva, forwarder, code));
    ASSERT_TRUE(pe->find_export("ExitThread", &off, &rva, forwarder, code));
    EXPECT_EQ(off, 0u);
    EXPECT_EQ(rva, 0u);
    EXPECT_EQ(forwarder, "NTDLL.RtlExitUserThread");
}

TEST(PeExports, DirectoryModuleAndSectionName)
{
    pe_layout lay;
    std::vector<u8> img = export_image().build(&lay);
    scratch tmp;
    u32 off = 0;
    IMAGE_EXPORT_DIRECTORY ed{};
    std::string module, section;
    {
        auto pe = tmp.open(img, "a.dll");
        ASSERT_TRUE(pe->get_export_directory(&off, &ed, module, section));
        EXPECT_EQ(off, lay.export_directory);
        EXPECT_EQ(ed.NumberOfFunctions, 4u);
        EXPECT_EQ(module, "sample.dll");
        // The section name is the full 8-byte header field, including its zero padding.
        EXPECT_EQ(section, std::string(".edata\0\0", 8));
    }
    // Offset 12 of the export directory is the module-name RVA. Pointing it outside every section
    // must still succeed, but with an empty module.
    put32(img, lay.export_directory + 12, 0x7FFFFF00);  // module name beyond every section
    auto pe = tmp.open(img, "b.dll");
    ASSERT_TRUE(pe->get_export_directory(&off, &ed, module, section));
    EXPECT_TRUE(module.empty());
}

TEST(PeExports, CodeBlocksAndStatisticsStayInStep)
{
    pe_layout lay;
    std::vector<u8> img = export_image().build(&lay);
    scratch tmp;
    auto pe = tmp.open(img, "sample.dll");
    std::vector<std::pair<std::string, u32>> exports;
    std::vector<std::vector<u8>> code;
    const u32 len = 8;
    // Each code block is len bytes long, here 8.
    ASSERT_TRUE(pe->get_exports_with_code(exports, code, &len, false));
    ASSERT_EQ(exports.size(), 4u);
    ASSERT_EQ(code.size(), 4u);
    // The forwarder is reported by its target with address 0 and 0xFF code. The ordinal-only
    // export is named by its ordinal, right-aligned in four columns ("   3"), with zeroed code.
    EXPECT_EQ(exports[0], std::make_pair(std::string("NTDLL.RtlExitUserThread"), 0u));
    EXPECT_EQ(code[0], std::vector<u8>(8, 0xFF));
    EXPECT_EQ(exports[1].first, "Run");
    EXPECT_EQ(code[1], std::vector<u8>(8, 0x90));
    EXPECT_EQ(exports[2].first, "   3");
    EXPECT_EQ(code[2], std::vector<u8>(8, 0x00));

    std::vector<export_stats> stats;
    ASSERT_TRUE(pe->get_export_stats(stats, false));
    ASSERT_EQ(stats.size(), 4u);
    // The module is the export name without ".dll". The forwarder target is split at its dot into
    // module and function.
    EXPECT_EQ(stats[0].module, "sample");
    EXPECT_EQ(stats[0].name, "ExitThread");
    EXPECT_EQ(stats[0].forwarder_module, "NTDLL");
    EXPECT_EQ(stats[0].forwarder_name, "RtlExitUserThread");
    EXPECT_EQ(stats[1].ordinal, 2u);
    EXPECT_EQ(stats[2].name, "");
}

TEST(PeExports, OrdinalOnlyExportsGetCodeBlocks)
{
    pe_builder b;
    b.add_section(".text", scn_text, std::vector<u8>(0x400, 0xCC));
    b.exports.push_back({"", 0x1000, ""});
    b.exports.push_back({"", 0x1010, ""});
    scratch tmp;
    auto pe = tmp.open(b.build());
    std::vector<std::pair<std::string, u32>> exports;
    std::vector<std::vector<u8>> code;
    const u32 len = 4;
    ASSERT_TRUE(pe->get_exports_with_code(exports, code, &len, false));
    ASSERT_EQ(exports.size(), 2u);
    // The ordinal-only export keeps its address 0x1010, but its code block is zeros even though
    // .text is filled with 0xCC.
    EXPECT_EQ(exports[1], std::make_pair(std::string("   2"), 0x1010u));
    EXPECT_EQ(code[1], std::vector<u8>(4, 0x00)) << "unnamed exports carry no code";
}

TEST(PeExports, HostileCountsListNothingAndAllocateNothingLarge)
{
    struct row {
        const char* what;
        u64 field;
        u32 value;
    };
    // Export-directory offsets: 20 is NumberOfFunctions, 24 is NumberOfNames, 28 is
    // AddressOfFunctions. 0x40000001 four-byte entries total 0x100000004 bytes, which wraps to 4
    // in 32 bits.
    const row rows[] = {
        {"NumberOfFunctions 0x40000001", 20, 0x40000001},
        {"NumberOfFunctions 0xFFFFFFFF", 20, 0xFFFFFFFF},
        {"NumberOfNames 0x40000001", 24, 0x40000001},
        {"AddressOfFunctions outside every section", 28, 0x7FFF0000},
    };
    pe_layout lay;
    const std::vector<u8> img = export_image().build(&lay);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<u8> bad = img;
        put32(bad, lay.export_directory + r.field, r.value);
        scratch tmp;
        auto pe = tmp.open(bad);
        std::vector<uint32_uint32_string> list;
        std::vector<std::pair<std::string, std::string>> forwarders;
        // Each query still reports success but returns nothing.
        EXPECT_TRUE(pe->get_export_list(list, forwarders, false));
        EXPECT_TRUE(list.empty());
        std::vector<export_stats> stats;
        EXPECT_TRUE(pe->get_export_stats(stats, true));
        EXPECT_TRUE(stats.empty());
        std::vector<std::pair<std::string, u32>> exports;
        std::vector<std::vector<u8>> code;
        const u32 len = 4;
        // The result is not checked. Only the outputs matter: both must be empty and of equal
        // length.
        pe->get_exports_with_code(exports, code, &len, false);
        EXPECT_TRUE(exports.empty());
        EXPECT_EQ(exports.size(), code.size());
        u32 off = 0, rva = 0;
        std::string forwarder;
        std::vector<u8> bytes;
        pe->find_export("RunAway", &off, &rva, forwarder, bytes);  // bounded whatever it finds
    }
}
