// Tests of the PE image reader: header parse, malformed headers, the region map with its gaps, and resources.
#include "image/pe_file_util.h"
#include "pe_test_util.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testpe;
using pe_test::scratch;

namespace {

// The smallest image the reader accepts: DOS header, signature, file and optional header,
// and one zeroed section header per name, placed where SizeOfOptionalHeader says.
std::vector<u8> minimal_pe(u32 lfanew, u16 opt_size = 224, const std::vector<std::string>& names = {})
{
    // The buffer holds the DOS header up to lfanew, 24 bytes of signature and file header, at
    // least 224 bytes of optional header, and 40 bytes per section header. For lfanew 64, opt_size
    // 224 and no names that is 312 bytes. Taking the max keeps a small opt_size such as 96 from
    // shrinking the buffer below what the reader may touch.
    std::vector<u8> img(lfanew + 24 + std::max<u32>(opt_size, 224) + 40 * names.size(), 0);
    img[0] = 'M';
    img[1] = 'Z';
    put32(img, 0x3C, lfanew);
    // The "PE\0\0" signature, stored little-endian.
    put32(img, lfanew, 0x00004550);
    put16(img, lfanew + 4, 0x014C);
    // NumberOfSections matches the names given, so each one gets a zeroed 40-byte header.
    put16(img, lfanew + 6, static_cast<u16>(names.size()));
    // The section headers are placed after this many bytes, not after 224, so the test can move
    // the table by changing only this field.
    put16(img, lfanew + 20, opt_size);
    // PE32 magic regardless of opt_size; the section-table test depends on the reader not sizing
    // the header from it.
    put16(img, lfanew + 24, 0x10B);
    for (size_t i = 0; i < names.size(); ++i)
        std::copy(names[i].begin(), names[i].end(), img.begin() + lfanew + 24 + opt_size + 40 * i);
    return img;
}

// Two sections with distinct fill bytes: 0x300 bytes of 0x90 and 0x80 bytes of 0x11.
pe_builder basic_image(bool pe64)
{
    pe_builder b;
    b.pe64 = pe64;
    b.add_section(".text", scn_text, std::vector<u8>(0x300, 0x90));
    b.add_section(".data", scn_data, std::vector<u8>(0x80, 0x11));
    return b;
}

// The region map must tile the file from offset 0, in iteration order, with no gaps, overlaps or
// empty regions, and must start with the DOS headers.
void expect_region_map_invariants(const PE_FILE_UTIL& pe)
{
    ASSERT_FALSE(pe.regions.empty());
    EXPECT_EQ(pe.regions.begin()->name, "dos_headers");
    u64 cursor = 0;
    for (const string_offset_size& r : pe.regions) {
        EXPECT_EQ(r.offset, cursor) << r.name;
        EXPECT_NE(r.size, 0u) << r.name;
        cursor = r.offset + r.size;
    }
    // Greater-or-equal rather than equal because a section may claim raw data past the end of the
    // file and its region is kept whole.
    EXPECT_GE(cursor, pe.size);
}

}  // namespace

TEST(PeReader, ParsesBothKindsWithContiguousRegionMap)
{
    // The same image is built once as PE32 and once as PE32+, so the checks below cover both
    // optional header layouts.
    for (bool pe64 : {false, true}) {
        SCOPED_TRACE(pe64 ? "PE32+" : "PE32");
        scratch tmp;
        pe_layout lay;
        pe_builder b = basic_image(pe64);
        std::vector<u8> img = b.build(&lay);
        auto pe = tmp.open(img);
        ASSERT_TRUE(pe->is_valid());
        EXPECT_EQ(pe->is64, pe64);
        EXPECT_EQ(pe->optional_header_size, pe64 ? 240u : 224u);
        EXPECT_EQ(pe->image_base, pe64 ? 0x140000000ull : 0x400000ull);
        ASSERT_EQ(pe->sections.size(), 2u);
        EXPECT_EQ(pe->sections[0].first, ".text");
        EXPECT_EQ(pe->sections[1].first, ".data");
        // The builder's default entry point is the start of the first section, so its file offset
        // is that section's raw offset.
        EXPECT_EQ(pe->entry_rva, lay.section_rva[0]);
        EXPECT_EQ(pe->entry_file_offset, lay.section_raw[0]);
        // The stub is everything between the 64-byte DOS header and e_lfanew.
        EXPECT_EQ(pe->dos_stub.size(), static_cast<size_t>(get32(img, 0x3C) - 64));
        expect_region_map_invariants(*pe);
        std::vector<std::string> names = pe_test::region_names(*pe);
        // The PE headers follow the DOS headers directly as the second region.
        EXPECT_EQ(names[1], "pe_headers");
        EXPECT_NE(std::find(names.begin(), names.end(), ".text"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), ".data"), names.end());
    }
}

TEST(PeReader, MemoryImageParsesLikeTheFile)
{
    std::vector<u8> img = basic_image(false).build();
    PE_FILE_UTIL pe(img);
    ASSERT_TRUE(pe.is_valid());
    EXPECT_EQ(pe.sections.size(), 2u);
    // An empty buffer, and a null pointer with a non-zero length, must both be rejected without
    // being read.
    EXPECT_FALSE(PE_FILE_UTIL(std::vector<u8>()).is_valid());
    EXPECT_FALSE(PE_FILE_UTIL(nullptr, 10).is_valid());
}

TEST(PeReader, MalformedHeaders)
{
    struct row {
        const char* what;
        std::vector<u8> image;
        bool valid;
    };
    std::vector<row> rows;
    // With e_lfanew 64 the PE header starts right after the DOS header, so the image is valid and
    // its stub is empty.
    rows.push_back({"e_lfanew 64, empty stub", minimal_pe(64), true});
    {
        std::vector<u8> img = minimal_pe(64);
        // 63 would put the signature inside the DOS header.
        put32(img, 0x3C, 63);
        rows.push_back({"e_lfanew 63", img, false});
        // Read as a signed value this is -4, so it must not be added to a file position.
        put32(img, 0x3C, 0xFFFFFFFC);
        rows.push_back({"e_lfanew negative", img, false});
        // At the exact end of the file no bytes remain for the signature; the next row goes 100
        // bytes further.
        put32(img, 0x3C, static_cast<u32>(img.size()));
        rows.push_back({"e_lfanew at the end", img, false});
        put32(img, 0x3C, static_cast<u32>(img.size()) + 100);
        rows.push_back({"e_lfanew past the end", img, false});
    }
    {
        std::vector<u8> img = minimal_pe(64);
        img[1] = 'X';
        rows.push_back({"no MZ", img, false});
        // 63 bytes, one short of the 64-byte DOS header.
        rows.push_back({"shorter than a DOS header", std::vector<u8>(img.begin(), img.begin() + 63), false});
        img = minimal_pe(64);
        // One byte of the signature changed.
        put32(img, 64, 0x00004551);
        rows.push_back({"bad PE signature", img, false});
    }
    {
        pe_layout lay;
        std::vector<u8> img = basic_image(false).build(&lay);
        // lay.number_of_sections is the field's file offset. 0xFFFF headers of 40 bytes each run
        // far past this small file.
        put16(img, lay.number_of_sections, 0xFFFF);
        rows.push_back({"NumberOfSections beyond the file", img, false});
    }
    {
        std::vector<u8> img = minimal_pe(64);
        // 64 + 24 + 100 keeps only 100 of the 224 optional header bytes.
        img.resize(64 + 24 + 100);
        rows.push_back({"optional header cut short", img, false});
    }
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        scratch tmp;
        auto pe = tmp.open(r.image);
        EXPECT_EQ(pe->is_valid(), r.valid);
        if (r.valid) {
            // For the valid empty-stub row, get_dos_stub must report failure and also clear the
            // caller's vector, which is preset to one byte.
            EXPECT_TRUE(pe->dos_stub.empty());
            std::vector<u8> stub{1};
            EXPECT_FALSE(pe->get_dos_stub(stub));
            EXPECT_TRUE(stub.empty());
        }
    }
}

TEST(PeReader, ParsingAgainRebuildsTheRecord)
{
    struct row {
        const char* what;
        bool pe64;
        bool in_memory;
        bool signed_pe;  // the PE signature is intact
    };
    const row rows[] = {
        {"PE32 file", false, false, true},
        {"PE32+ image in memory", true, true, true},
        {"bad PE signature", false, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        pe_builder b = basic_image(r.pe64);
        b.resources.push_back({RT_ICON, 1, 0x0409, {1, 2, 3, 4}});
        b.resources.push_back({RT_RCDATA, "CONFIG", 0, std::vector<u8>(100, 7)});
        pe_layout lay;
        std::vector<u8> img = b.build(&lay);
        if (!r.signed_pe) put32(img, lay.pe_signature, 0x00004551);
        scratch tmp;
        // Both constructors are checked: the in-memory buffer and the file path.
        std::unique_ptr<PE_FILE_UTIL> pe = r.in_memory ? std::make_unique<PE_FILE_UTIL>(img) : tmp.open(img);
        // On pass 2, parse() runs again on the same object. Its counts must match pass 1 exactly,
        // so a second parse must replace the sections, resources and regions rather than append to
        // them.
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE(pass == 1 ? "constructed" : "parsed again");
            if (pass == 2) {
                EXPECT_EQ(pe->parse(), r.signed_pe);
            }
            EXPECT_EQ(pe->is_valid(), r.signed_pe);
            if (!r.signed_pe) continue;
            ASSERT_EQ(pe->sections.size(), lay.section_index.size());
            // Each parsed section sits at the index the builder gave it.
            for (size_t i = 0; i < pe->sections.size(); ++i) EXPECT_EQ(lay.section_index.at(pe->sections[i].first), i);
            ASSERT_EQ(pe->resources.size(), b.resources.size());
            ASSERT_EQ(pe->resource_pairs.size(), b.resources.size());
            std::vector<u64> offsets;
            for (const string_offset_size& res : pe->resources) offsets.push_back(res.offset);
            // Resource offsets must match the builder's data offsets, but in any order.
            EXPECT_TRUE(std::is_permutation(offsets.begin(), offsets.end(), lay.resource_data.begin()));
            expect_region_map_invariants(*pe);
            const std::vector<std::string> names = pe_test::region_names(*pe);
            // A second .text region would show regions kept from the first parse.
            EXPECT_EQ(std::count(names.begin(), names.end(), ".text"), 1);
        }
    }
}

TEST(PeReader, SectionTableFollowsSizeOfOptionalHeader)
{
    // The loader finds the section table after SizeOfOptionalHeader bytes, whatever
    // the optional header's kind; an odd size puts it at an odd offset.
    for (u16 opt : {u16(225), u16(240), u16(96)}) {
        SCOPED_TRACE(opt);
        scratch tmp;
        // Each opt value moves the section table: the odd 225, the PE32+ size 240 under a PE32
        // magic, and 96, which is smaller than any real optional header.
        auto pe = tmp.open(minimal_pe(0x80, opt, {".one", ".two"}));
        ASSERT_TRUE(pe->is_valid());
        ASSERT_EQ(pe->sections.size(), 2u);
        EXPECT_EQ(pe->sections[0].first, ".one");
        EXPECT_EQ(pe->sections[1].first, ".two");
        u32 off = 0;
        ASSERT_TRUE(pe->get_header_offset(7, &off, 1));
        // The expected offset is where the second 40-byte section header begins. For opt 225 that
        // is 0x80 + 24 + 225 + 40 = 417.
        EXPECT_EQ(off, 0x80u + 24 + opt + 40);
    }
}

TEST(PeReader, DirectoriesBeyondNumberOfRvaAndSizesAreAbsent)
{
    for (u32 n = 0; n <= 16; ++n) {
        SCOPED_TRACE(n);
        // Odd n builds PE32+, even n builds PE32, so both directory array layouts see each count.
        pe_builder b = basic_image(n % 2 == 1);
        b.number_of_rva_and_sizes = n;
        b.imports.push_back({"KERNEL32.dll", {{"ExitProcess", 1}}});
        b.exports.push_back({"Run", 0, ""});
        b.export_name = "x.dll";
        b.resources.push_back({RT_RCDATA, 1, 0, {1, 2, 3}});
        b.codeview.present = true;
        b.codeview.pdb_path = "x.pdb";
        b.certificate = std::vector<u8>(64, 0x30);
        scratch tmp;
        auto pe = tmp.open(b.build());
        ASSERT_TRUE(pe->is_valid());
        EXPECT_EQ(pe->number_of_rva_and_sizes(), n);
        std::vector<std::string> dlls;
        // Each directory is read only when its slot is below NumberOfRvaAndSizes. Imports are slot
        // 1, so n must exceed 1; exports are slot 0, resources slot 2, the certificate slot 4 and
        // debug slot 6.
        EXPECT_EQ(pe->get_import_dll_names(dlls), n > 1);
        u32 off = 0;
        IMAGE_EXPORT_DIRECTORY ed{};
        std::string module, section;
        EXPECT_EQ(pe->get_export_directory(&off, &ed, module, section), n > 0);
        EXPECT_EQ(pe->resources.size(), n > 2 ? 1u : 0u);
        IMAGE_DEBUG_DIRECTORY dd{};
        std::vector<u8> data;
        EXPECT_EQ(pe->get_debug_data(&off, &dd, data), n > 6);
        std::vector<std::string> names = pe_test::region_names(*pe);
        EXPECT_EQ(std::count(names.begin(), names.end(), "digital_cert"), n > 4 ? 1 : 0);
    }
}

TEST(PeReader, RegionMapKeepsFirstRegionPerOffsetAndSkipsOverlaps)
{
    pe_builder b;
    b.add_section(".text", scn_text, std::vector<u8>(0x200, 0x90));
    b.add_section(".same", scn_data, std::vector<u8>(0x200, 0x11));
    b.add_section(".bss", scn_udata, {}, 0x1000);
    b.add_section(".tail", scn_data, std::vector<u8>(0x200, 0x22));
    pe_layout lay;
    std::vector<u8> img = b.build(&lay);
    // .same shares .text's raw data; .bss has none; .tail claims far more than the file holds.
    put32(img, lay.section_header(1) + 20, static_cast<u32>(lay.section_raw[0]));
    // Offset 16 is SizeOfRawData. 0x100000 bytes is far more than the file holds.
    put32(img, lay.section_header(3) + 16, 0x100000);
    scratch tmp;
    auto pe = tmp.open(img);
    ASSERT_TRUE(pe->is_valid());
    ASSERT_EQ(pe->sections.size(), 4u);
    std::vector<std::string> names = pe_test::region_names(*pe);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".text"), 1);
    // Only the first section at a shared offset gets a region, and .bss, with no raw data, gets
    // none.
    EXPECT_EQ(std::count(names.begin(), names.end(), ".same"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".bss"), 0);
    // The over-long region stays whole and no trailing gap follows it.
    EXPECT_EQ(names.back(), ".tail");
    // The over-long region keeps its claimed size rather than being cut to the file's end.
    EXPECT_EQ(pe->regions.rbegin()->size, 0x100000u);
    expect_region_map_invariants(*pe);
}

TEST(PeReader, EntryPointNeedsRawData)
{
    pe_builder b;
    b.add_section(".bss", scn_udata | scn_exec, {}, 0x1000);
    b.add_section(".text", scn_text, std::vector<u8>(0x200, 0x90));
    pe_layout lay;
    b.entry_rva = 0x1010;  // inside .bss by its virtual size, which has no raw data
    std::vector<u8> img = b.build(&lay);
    // .bss starts at 0x1000, so the entry point lies 0x10 into it, where no file bytes back it.
    // The expected file offset is therefore 0.
    ASSERT_EQ(lay.section_rva[0], 0x1000u);
    scratch tmp;
    auto pe = tmp.open(img);
    ASSERT_TRUE(pe->is_valid());
    EXPECT_EQ(pe->entry_file_offset, 0u);
}

TEST(PeReader, GapsAreClassedBySizeAndRandomness)
{
    struct row {
        u64 size;
        bool random;
        const char* name;
    };
    // Rows bracket the limits the gap classifier uses. Gaps of 4096 bytes or fewer get no entropy
    // suffix, and over 16777216 bytes they are marked too large. In between, uniform bytes are
    // marked high and zeros are not.
    const row rows[] = {
        {4096, true, "gap"},                                 // small: never tested
        {4097, true, "gap [entropy high]"},                  // just above: tested
        {8192, false, "gap"},                                // tested, not random
        {16777216, true, "gap [entropy high]"},              // the largest tested
        {16777217, true, "gap [too large for analysis]"},    // one more: not tested
    };
    const std::vector<u8> img = basic_image(false).build();
    for (const row& r : rows) {
        SCOPED_TRACE(r.size);
        std::vector<u8> file = img;
        // Random data is generated in a length rounded up to a multiple of 256, e.g. 4097 becomes
        // 4352, and only the first r.size bytes are appended.
        std::vector<u8> tail = r.random ? uniform_bytes((r.size + 255) / 256 * 256) : std::vector<u8>(r.size, 0);
        file.insert(file.end(), tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(r.size));
        scratch tmp;
        auto pe = tmp.open(file);
        ASSERT_TRUE(pe->is_valid());
        const string_offset_size& last = *pe->regions.rbegin();
        // The appended bytes start where the built image ends and must form the last region, named
        // after their class.
        EXPECT_EQ(last.offset, img.size());
        EXPECT_EQ(last.size, r.size);
        EXPECT_EQ(last.name, r.name);
    }
}

// ---------------------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------------------

TEST(PeResources, NamesOffsetsAndTests)
{
    pe_builder b = basic_image(true);
    // The four resources cover a known numeric type and ID, a string name, a string type, and the
    // unknown numeric type 13 with random data.
    b.resources.push_back({RT_ICON, 1, 0x0409, {1, 2, 3, 4}});
    b.resources.push_back({RT_RCDATA, "CONFIG", 0, std::vector<u8>(100, 7)});
    b.resources.push_back({"WEVT_TEMPLATE", 1, 0x0409, std::vector<u8>(4096, 0xAA)});
    b.resources.push_back({13, "X", 0x0407, uniform_bytes(4352)});
    pe_layout lay;
    std::vector<u8> img = b.build(&lay);
    scratch tmp;
    auto pe = tmp.open(img);
    ASSERT_TRUE(pe->is_valid());
    ASSERT_EQ(pe->resources.size(), 4u);
    ASSERT_EQ(pe->resource_pairs.size(), 4u);
    std::map<std::string, string_offset_size> by_name;
    for (const auto& r : pe->resources) by_name[r.name] = r;
    // Names read "type : name or ID : language", with hex IDs. An unknown numeric type prints as
    // "<unk>", and random data adds the entropy suffix.
    const char* expected[] = {"ICON : 0x0001 : 0x0409", "RCDATA : CONFIG : 0x0000", "WEVT_TEMPLATE : 0x0001 : 0x0409",
                              "<unk> : X : 0x0407 [entropy high]"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i]);
        ASSERT_EQ(by_name.count(expected[i]), 1u);
        // The expected names are listed in push order, so index i pairs each with the builder's
        // data offset and size for the same resource.
        EXPECT_EQ(by_name[expected[i]].offset, lay.resource_data[i]);
        EXPECT_EQ(by_name[expected[i]].size, b.resources[i].data.size());
    }
    // resources is kept sorted, while resource_pairs keeps the order of the tree walk, so only
    // membership is compared below.
    EXPECT_TRUE(std::is_sorted(pe->resources.begin(), pe->resources.end()));
    // Pairs hold the same ranges in walk order.
    for (const UINT32_PAIR& p : pe->resource_pairs)
        EXPECT_TRUE(std::any_of(pe->resources.begin(), pe->resources.end(),
                                [&](const string_offset_size& r) { return r.offset == p.offset && r.size == p.size; }));
}

TEST(PeResources, FoundThroughTheDataDirectoryNotTheSectionName)
{
    pe_builder b = basic_image(false);
    b.resources.push_back({RT_VERSION, 1, 0x0409, {1, 2, 3}});
    pe_layout lay;
    std::vector<u8> img = b.build(&lay);
    const u32 rsrc = lay.section_index.at(".rsrc");
    scratch tmp;
    {
        std::vector<u8> renamed = img;
        // Renaming the .rsrc section header must not hide the resources.
        std::copy_n(".other\0\0", 8, renamed.begin() + static_cast<std::ptrdiff_t>(lay.section_header(rsrc)));
        auto pe = tmp.open(renamed, "renamed.exe");
        ASSERT_TRUE(pe->is_valid());
        ASSERT_EQ(pe->resources.size(), 1u);
        EXPECT_EQ(pe->resources[0].name, "VERSION : 0x0001 : 0x0409");
    }
    {
        std::vector<u8> no_dir = img;
        // The first field of the resource directory entry is its RVA. Zeroing it removes the tree
        // even though the section is still there.
        put32(no_dir, lay.data_directory(dir_resource), 0);
        auto pe = tmp.open(no_dir, "nodir.exe");
        ASSERT_TRUE(pe->is_valid());
        EXPECT_TRUE(pe->resources.empty());
    }
}

TEST(PeResources, HostileTreesStayBounded)
{
    pe_builder b = basic_image(false);
    b.resources.push_back({RT_RCDATA, 1, 0, {1, 2, 3}});
    b.resources.push_back({RT_RCDATA, 2, 0, {4, 5, 6}});
    pe_layout lay;
    const std::vector<u8> img = b.build(&lay);
    const u64 root = lay.resource_root;
    // A directory header is 16 bytes and each entry 8. The second word of an entry is its target,
    // and the high bit marks a subdirectory. This reads the first type's name directory, relative
    // to the root.
    const u32 type_dir = get32(img, root + 16 + 4) & 0x7FFFFFFF;
    // The same step one level down gives the first name's language directory.
    const u32 name_dir = get32(img, root + type_dir + 16 + 4) & 0x7FFFFFFF;

    struct row {
        const char* what;
        std::vector<u8> image;
        size_t max_resources;
    };
    std::vector<row> rows;
    {
        // The name level points back at the root and at the type directory.
        std::vector<u8> img2 = img;
        // Both RT_RCDATA entries share one type, so its name directory has two entries. The first
        // now points at the root and the second back at the type directory.
        put32(img2, root + type_dir + 16 + 4, 0x80000000u);
        put32(img2, root + type_dir + 24 + 4, 0x80000000u | type_dir);
        rows.push_back({"loop to the root", img2, 2});
    }
    {
        // Every language entry of the first name points at the same name directory.
        std::vector<u8> img2 = img;
        // The language entry points at its own directory instead of a data leaf.
        put32(img2, root + name_dir + 16 + 4, 0x80000000u | name_dir);
        rows.push_back({"directory where a leaf belongs", img2, 2});
    }
    {
        std::vector<u8> img2 = img;
        // Offsets 12 and 14 of a directory header hold the named and ID entry counts. 0xFFFF
        // entries run far past the tree.
        put16(img2, root + 14, 0xFFFF);
        put16(img2, root + 12, 0xFFFF);
        rows.push_back({"huge root entry count", img2, 2});
        put16(img2, root + type_dir + 14, 0xFFFF);
        put16(img2, root + name_dir + 14, 0xFFFF);
        rows.push_back({"huge counts at every level", img2, 2});
    }
    {
        std::vector<u8> img2 = img;
        // The first word of a data entry is the data RVA. Pointing it past the file stops the walk
        // there, so even the second, intact resource is not reported.
        put32(img2, lay.resource_data_entries[0], 0x7FFFFFF0);
        rows.push_back({"resource beyond the file ends the list", img2, 0});
    }
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        scratch tmp;
        auto pe = tmp.open(r.image);
        ASSERT_TRUE(pe->is_valid());
        // The bound is the row's limit or PE_MAX_RESOURCES, whichever is smaller, and both lists
        // must stay the same length.
        EXPECT_LE(pe->resources.size(), std::min<size_t>(r.max_resources, PE_MAX_RESOURCES));
        EXPECT_EQ(pe->resources.size(), pe->resource_pairs.size());
    }
}

TEST(PeResources, NameLengthLimits)
{
    struct row {
        res_key type;
        res_key name;
        std::string expect;  // "" when the resource is left out
    };
    // 79 and 80 bracket the name limit; 512 and 513 bracket the type-name limit.
    const std::string n79(79, 'L'), n80(80, 'L'), t512(512, 'T'), t513(513, 'T');
    const row rows[] = {
        {RT_RCDATA, n79, "RCDATA : " + n79 + " : 0x0000"},
        {t512, 1, t512 + " : 0x0001 : 0x0000"},
        {t513, 1, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expect);
        pe_builder b = basic_image(false);
        b.resources.push_back({r.type, r.name, 0, {9}});
        // The second resource shows that dropping one over-long type does not end the walk.
        b.resources.push_back({RT_HTML, 2, 0, {8}});  // the walk goes on after a skipped type
        scratch tmp;
        auto pe = tmp.open(b.build());
        ASSERT_TRUE(pe->is_valid());
        std::vector<std::string> names;
        for (const auto& res : pe->resources) names.push_back(res.name);
        EXPECT_NE(std::find(names.begin(), names.end(), "HTML : 0x0002 : 0x0000"), names.end());
        EXPECT_EQ(names.size(), r.expect.empty() ? 1u : 2u);
        if (!r.expect.empty()) {
            EXPECT_NE(std::find(names.begin(), names.end(), r.expect), names.end());
        }
    }
}

TEST(PeResources, LanguageNameOver79DropsTheLeaf)
{
    // A named language entry is unusual enough that the builder does not write one:
    // point the language entry's Name at the type name, a counted string of 80 characters.
    pe_builder b = basic_image(false);
    b.resources.push_back({std::string(80, 'N'), 1, 0, {9}});
    pe_layout lay;
    std::vector<u8> img = b.build(&lay);
    const u64 root = lay.resource_root;
    // The root entry's Name word: the high bit marks a string, and the rest is its offset from the
    // root.
    const u32 type_name = get32(img, root + 16);
    const u32 name_dir = get32(img, root + (get32(img, root + 20) & 0x7FFFFFFF) + 16 + 4) & 0x7FFFFFFF;
    // The first language entry now names itself with the type's 80-character counted string.
    put32(img, root + name_dir + 16, type_name);
    scratch tmp;
    auto pe = tmp.open(img);
    ASSERT_TRUE(pe->is_valid());
    EXPECT_TRUE(pe->resources.empty());
    // The string's leading 16-bit length drops to 79. Type and language share the string, so both
    // print as 79 characters.
    put16(img, root + (type_name & 0x7FFFFFFF), 79);
    auto pe79 = tmp.open(img, "79.exe");
    ASSERT_EQ(pe79->resources.size(), 1u);
    EXPECT_EQ(pe79->resources[0].name, std::string(79, 'N') + " : 0x0001 : " + std::string(79, 'N'));
}

TEST(PeResources, BufferWalkReadsOnlyInsideTheBuffer)
{
    pe_builder b = basic_image(false);
    b.resources.push_back({RT_MANIFEST, 1, 0x0409, {1, 2, 3}});
    pe_layout lay;
    std::vector<u8> img = b.build(&lay);
    const u32 rsrc = lay.section_index.at(".rsrc");
    // The tree is copied from the start of .rsrc's raw data to the end of the file, so offsets in
    // it are relative to the tree.
    std::vector<u8> tree(img.begin() + static_cast<std::ptrdiff_t>(lay.section_raw[rsrc]), img.end());
    std::vector<std::string> names;
    std::vector<u32> rvas, sizes;
    PE_FILE_UTIL::enum_resources_buffer(tree.data(), static_cast<i32>(tree.size()), 0, names, rvas, sizes);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "MANIFEST : 0x0001 : 0x0409");
    EXPECT_EQ(sizes[0], 3u);
    // Each cut length ends the buffer before the walk can reach a leaf. Nothing may be reported,
    // and the walk must not read past the given size.
    for (i32 cut : {0, 8, 20, 40}) {
        names.clear();
        rvas.clear();
        sizes.clear();
        PE_FILE_UTIL::enum_resources_buffer(tree.data(), cut, 0, names, rvas, sizes);
        EXPECT_TRUE(names.empty()) << cut;
    }
}
