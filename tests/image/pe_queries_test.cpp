// Tests of the PE image queries: header copies and offsets, section lookups, debug data, section reads and file output.
#include "image/pe_file_util.h"
#include "pe_test_util.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testpe;
using pe_test::scratch;

namespace {

// Two sections, .text filled with 0x90 and .data with 0x44, plus a CodeView debug record naming a
// 12-character PDB path.
pe_builder query_image(bool pe64)
{
    pe_builder b;
    b.pe64 = pe64;
    b.add_section(".text", scn_text, std::vector<u8>(0x200, 0x90));
    b.add_section(".data", scn_data, std::vector<u8>(0x100, 0x44));
    b.codeview.present = true;
    b.codeview.pdb_path = "C:\\x\\app.pdb";
    return b;
}

}  // namespace

TEST(PeQueries, HeaderCopiesFollowTheImageKind)
{
    for (bool pe64 : {false, true}) {
        SCOPED_TRACE(pe64 ? "PE32+" : "PE32");
        pe_layout lay;
        std::vector<u8> img = query_image(pe64).build(&lay);
        scratch tmp;
        auto pe = tmp.open(img);
        ASSERT_TRUE(pe->is_valid());
        IMAGE_OPTIONAL_HEADER32 o32{};
        IMAGE_OPTIONAL_HEADER64 o64{};
        EXPECT_EQ(pe->get_optional_header32(&o32), !pe64);
        EXPECT_EQ(pe->get_optional_header64(&o64), pe64);
        IMAGE_FILE_HEADER fh{};
        ASSERT_TRUE(pe->get_file_header(&fh));
        EXPECT_EQ(fh.Machine, pe64 ? 0x8664 : 0x014C);
        u32 stamp = 0, base = 0;
        ASSERT_TRUE(pe->get_time_date_stamp(&stamp));
        // The expected stamp and bases are the builder's defaults: 0x400000 for PE32 and
        // 0x40000000 for PE32+. get_image_base32 succeeds for both kinds.
        EXPECT_EQ(stamp, 0x5F000000u);
        ASSERT_TRUE(pe->get_image_base32(&base));
        EXPECT_EQ(base, pe64 ? 0x40000000u : 0x400000u);

        const u32 nt = get32(img, 0x3C);
        struct row {
            u32 index, section;
            bool ok;
            u32 expect;
        };
        // Index 7 takes a section number and returns the section table plus 40 bytes per section,
        // so 4096 x 40 = 163840. Section 4097 and index 8 are refused. Indexes 5 and 6 give the
        // same offsets for both image kinds.
        const row rows[] = {
            {0, 0, true, 0},           {1, 0, true, 64},
            {2, 0, true, nt + 4},      {4, 0, true, nt + 24},
            {5, 0, true, nt + 120},    {6, 0, true, nt + 136},
            {7, 4096, true, static_cast<u32>(lay.section_table) + 163840},
            {7, 4097, false, 0},       {8, 0, false, 0},
        };
        for (const row& r : rows) {
            u32 out = 0;
            EXPECT_EQ(pe->get_header_offset(r.index, &out, r.section), r.ok) << r.index;
            if (r.ok) {
                EXPECT_EQ(out, r.expect) << r.index;
            }
        }
        // This is expected to be false for an image opened from a file.
        EXPECT_FALSE(pe->check_loaded_image());
    }
    scratch tmp;
    // 100 zero bytes are not a valid image, so the header and section queries fail.
    auto bad = tmp.open(std::vector<u8>(100, 0));
    IMAGE_DOS_HEADER dos{};
    EXPECT_FALSE(bad->get_dos_header(&dos));
    pe_section_list list;
    EXPECT_FALSE(bad->get_sections(list));
}

TEST(PeQueries, SectionLookupsDifferAtTheUpperEnd)
{
    pe_layout lay;
    std::vector<u8> img = query_image(false).build(&lay);
    scratch tmp;
    auto pe = tmp.open(img);
    const IMAGE_SECTION_HEADER& text = pe->sections[0].second;
    // This end is measured with SizeOfRawData, not VirtualSize.
    const u32 end_rva = text.VirtualAddress + text.SizeOfRawData;
    const u32 end_raw = text.PointerToRawData + text.SizeOfRawData;
    IMAGE_SECTION_HEADER h{};
    u32 index = 9;
    EXPECT_TRUE(pe->GetSectionHeaderByRva(end_rva - 1, &h));
    EXPECT_TRUE(pe->get_section_by_rva(end_rva - 1, &index, &h));
    EXPECT_EQ(index, 0u);
    // .text's raw data ends where .data's virtual range does not begin, so only the
    // inclusive lookup finds the end address.
    ASSERT_LT(end_rva, pe->sections[1].second.VirtualAddress);
    // At end_rva itself, GetSectionHeaderByRva still matches but get_section_by_rva does not.
    EXPECT_TRUE(pe->GetSectionHeaderByRva(end_rva, &h));
    EXPECT_FALSE(pe->get_section_by_rva(end_rva, &index, &h));
    EXPECT_FALSE(pe->GetSectionHeaderByRva(0x7FFF0000, &h));
    EXPECT_EQ(h.VirtualAddress, 0u) << "zeroed when nothing matches";

    std::string name;
    u32 delta = 0;
    EXPECT_TRUE(pe->get_section_by_file_offset(end_raw - 1, &index, &h));
    // delta is the distance into the section, 5 here.
    EXPECT_TRUE(pe->get_section_name_by_file_offset(text.PointerToRawData + 5, name, &delta));
    EXPECT_EQ(name, ".text");
    EXPECT_EQ(delta, 5u);

    u32 off = 0, va = 0;
    // The image base is passed in, so VA = 0x400000 + RVA, and the offset is PointerToRawData +
    // 0x10.
    ASSERT_TRUE(pe->va_to_file_offset(0x400000 + text.VirtualAddress + 0x10, 0x400000, &off));
    EXPECT_EQ(off, text.PointerToRawData + 0x10);
    ASSERT_TRUE(pe->file_offset_to_va(off, &va, name));
    EXPECT_EQ(va, 0x400000 + text.VirtualAddress + 0x10);

    std::vector<std::string> names;
    std::vector<u32> starts, ends;
    ASSERT_TRUE(pe->get_section_ranges(names, starts, ends));
    EXPECT_EQ(names[0], ".text");
    // Ranges end at VirtualAddress + VirtualSize, unlike the raw-size end used above.
    EXPECT_EQ(ends[0], text.VirtualAddress + text.VirtualSize);
}

TEST(PeQueries, DebugData)
{
    pe_layout lay;
    std::vector<u8> img = query_image(true).build(&lay);
    scratch tmp;
    {
        auto pe = tmp.open(img, "a.exe");
        u32 off = 0;
        IMAGE_DEBUG_DIRECTORY dd{};
        std::vector<u8> data;
        ASSERT_TRUE(pe->get_debug_data(&off, &dd, data));
        EXPECT_EQ(off, lay.debug_directory);
        EXPECT_EQ(dd.Type, IMAGE_DEBUG_TYPE_CODEVIEW);
        // 24 bytes of CodeView header, then the 12-character path and its zero, for 37 in all.
        ASSERT_EQ(data.size(), 24u + 13u);
        EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "RSDS");
    }
    // SizeOfData sits at offset 16 and is set to zero, to the file size and to the maximum. Each
    // case must succeed with data emptied, and data starts non-empty to show it is cleared.
    for (u32 size : {0u, static_cast<u32>(img.size()), 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        std::vector<u8> bad = img;
        put32(bad, lay.debug_directory + 16, size);
        auto pe = tmp.open(bad, "b.exe");
        u32 off = 0;
        IMAGE_DEBUG_DIRECTORY dd{};
        std::vector<u8> data{1, 2};
        EXPECT_TRUE(pe->get_debug_data(&off, &dd, data));
        EXPECT_TRUE(data.empty());
    }
}

TEST(PeQueries, SectionReadsEndBeforeTheLastRawByte)
{
    scratch tmp;
    auto pe = tmp.open(query_image(false).build());
    const u32 raw = pe->sections[1].second.SizeOfRawData;
    std::vector<u8> out;
    ASSERT_TRUE(pe->read(".data", out));
    EXPECT_EQ(out.size(), raw);
    // A read must stop before the last raw byte. With 512 raw bytes, 16 + 495 = 511 is accepted
    // and 16 + 496 = 512 is refused.
    EXPECT_TRUE(pe->read(".data", 16, raw - 17, out));
    EXPECT_FALSE(pe->read(".data", 16, raw - 16, out));
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, so the sum must not be used unchecked.
    EXPECT_FALSE(pe->read(".data", 0xFFFFFFF0u, 0x20, out)) << "no wrap of offset + n";
    EXPECT_FALSE(pe->read(".nope", out));
    // A 2-byte write that would reach the last raw byte is refused by the same rule.
    EXPECT_FALSE(pe->write(".data", raw - 2, {1, 2}));
    u32 found = 0;
    // find reports the file offset of the first match. .data is all 0x44, so that is its raw
    // start.
    EXPECT_TRUE(pe->find({0x44, 0x44}, ".data", &found));
    EXPECT_EQ(found, pe->sections[1].second.PointerToRawData);
}

TEST(PeQueries, WriteRangeCreatesOnlyNewFiles)
{
    scratch tmp;
    std::vector<u8> img = query_image(false).build();
    auto pe = tmp.open(img);
    const std::string out = tmp.path("range.bin");
    // Writes the 30 bytes that start at file offset 2 to a new file.
    ASSERT_TRUE(pe->write_range_to_file(out.c_str(), 2, 30));
    std::vector<u8> copy(30);
    {
        std::FILE* f = std::fopen(out.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::fread(copy.data(), 1, 30, f), 30u);
        std::fclose(f);
    }
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), img.begin() + 2));
    // An existing path is refused, and so is a symlink to an existing file. The symlink's target
    // keeps its 3 bytes.
    EXPECT_FALSE(pe->write_range_to_file(out.c_str(), 0, 4)) << "existing file";
    const std::string victim = tmp.write("victim.bin", {7, 7, 7});
    const std::string link = tmp.path("link.bin");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_FALSE(pe->write_range_to_file(link.c_str(), 0, 4)) << "link";
    struct stat st {};
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3);
    // A range that runs past the end of the image is refused.
    EXPECT_FALSE(pe->write_range_to_file(tmp.path("past.bin").c_str(), static_cast<u32>(img.size()) - 2, 4));
}

TEST(PeQueries, VersionEntryKeyStaysInsideItsBytes)
{
    // wLength 0x40, wValueLength 0, wType 1, key "VS_VERSION_INFO" and its terminator.
    std::vector<u8> entry = {0x40, 0, 0, 0, 1, 0};
    std::vector<u8> key = utf16le("VS_VERSION_INFO");
    entry.insert(entry.end(), key.begin(), key.end());
    entry.insert(entry.end(), {0, 0, 0, 0});
    std::wstring text;
    u32 pos = 0;
    // The call returns how far pos moved. The header (6 bytes), 15 UTF-16 characters (30 bytes)
    // and the terminator (2 bytes) reach 38, and pos lands on 40, so the result is 40 from pos 0
    // and 38 from pos 2.
    EXPECT_EQ(version_entry_key(text, entry.data(), static_cast<u32>(entry.size()), &pos), 40u);
    EXPECT_EQ(text, L"VS_VERSION_INFO");
    EXPECT_EQ(pos, 40u);
    pos = 2;
    EXPECT_EQ(version_entry_key(text, entry.data(), static_cast<u32>(entry.size()), &pos), 38u);
    EXPECT_EQ(pos, 40u);
    // Cut inside the key: the key ends with the bytes present.
    pos = 0;
    // 12 bytes hold the 6-byte header and three UTF-16 characters, giving "VS_".
    version_entry_key(text, entry.data(), 12, &pos);
    EXPECT_EQ(text, L"VS_");
    // With wLength 8, the entry is too short to hold its key, so nothing is consumed.
    entry[0] = 8;
    EXPECT_EQ(version_entry_key(text, entry.data(), static_cast<u32>(entry.size()), &pos), 0u);
}

TEST(PeQueries, SectionStringsNeedTheExactName)
{
    std::vector<u8> text(0x200, 0);
    const std::vector<u8> wide = utf16le("wide text here");
    const std::string narrow = "narrow text here";
    std::copy(wide.begin(), wide.end(), text.begin() + 0x10);
    std::copy(narrow.begin(), narrow.end(), text.begin() + 0x100);
    scratch tmp;
    // Only a section named exactly ".text" is scanned. The shorter ".tex" and the longer
    // ".textbss" both give false and no strings.
    for (const char* name : {".text", ".tex", ".textbss"}) {
        SCOPED_TRACE(name);
        pe_builder b;
        b.add_section(name, scn_text, text);
        auto pe = tmp.open(b.build(), std::string(name + 1) + ".exe");
        std::vector<std::string> ascii, utf16;
        // Strings must be at least 8 characters. Both the narrow and the UTF-16 kinds are
        // requested.
        const bool found = pe->scan_text_strings(8, true, true, ascii, utf16);
        if (std::string(name) == ".text") {
            EXPECT_TRUE(found);
            EXPECT_EQ(utf16, std::vector<std::string>{"wide text here"});
            EXPECT_NE(std::find(ascii.begin(), ascii.end(), "narrow text here"), ascii.end());
        } else {
            EXPECT_FALSE(found);
            EXPECT_TRUE(ascii.empty() && utf16.empty());
        }
    }
}
