// Tests of the DOS program reader on hand-made programs: acceptance, image end, segments and damage.
#include "image/dos_reader.h"
#include "image/ne_reader.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A DOS program of `size` bytes: header of e_cparhdr paragraphs, relocations at e_lfarlc.
std::vector<u8> dos_program(u64 size, u16 cparhdr, u16 cp, u16 cblp, u16 ss, u16 lfarlc,
                            const std::vector<std::pair<u16, u16>>& relocations = {})
{
    // Bytes the arguments don't set stay zero, so every other header field reads as 0.
    std::vector<u8> f(static_cast<size_t>(size), 0);
    // Writes the DOS signature word at offset 0. The calls after it fill e_cblp, e_cp, e_crlc (the
    // relocation count), e_cparhdr, e_ss and e_lfarlc at their standard offsets.
    testpe::put16(f, 0, 0x5A4D);
    testpe::put16(f, 2, cblp);
    testpe::put16(f, 4, cp);
    testpe::put16(f, 6, static_cast<u16>(relocations.size()));
    testpe::put16(f, 8, cparhdr);
    testpe::put16(f, 14, ss);
    testpe::put16(f, 24, lfarlc);
    // Each relocation takes four bytes from e_lfarlc: the offset word, then the segment word. The
    // table is written into the buffer, so it must fit inside size.
    for (size_t i = 0; i < relocations.size(); ++i) {
        testpe::put16(f, lfarlc + 4 * i, relocations[i].first);
        testpe::put16(f, lfarlc + 4 * i + 2, relocations[i].second);
    }
    return f;
}

// Returns the first region whose name matches, or nullptr when none does, so a test can assert
// that a region exists before reading its offset.
const string_offset_size* region(const DOS_16BIT& d, const std::string& name)
{
    for (const string_offset_size& r : d.regions)
        if (r.name == name) return &r;
    return nullptr;
}

TEST(DosReader, AcceptsOnlyRelocationTablesInsideTheHeader)
{
    // 0x1C and 0x3E are expected to pass and 0x40 to fail: the reader takes the file only when
    // e_lfarlc is at most 0x3E.
    for (u16 lfarlc : {u16(0x1C), u16(0x3E), u16(0x40)}) {
        std::vector<u8> f = dos_program(1536, 2, 3, 0, 0, lfarlc);
        DOS_16BIT d(f.data(), static_cast<u32>(f.size()));
        EXPECT_EQ(lfarlc <= 0x3E, d.is_valid()) << lfarlc;
    }
    std::vector<u8> pe = dos_program(1536, 2, 3, 0, 0, 0x1C);
    // Changing the first signature byte alone must be enough to reject the file.
    pe[0] = 'P';
    EXPECT_FALSE(DOS_16BIT(pe.data(), static_cast<u32>(pe.size())).is_valid());
    // 63 bytes is one short of the 64-byte DOS header, so the reader must refuse it.
    std::vector<u8> short_file(63, 0);
    EXPECT_FALSE(DOS_16BIT(short_file.data(), 63).is_valid());
}

TEST(DosReader, ImageEndAndSegmentsWithoutRelocations)
{
    struct end_case {
        u16 cp, cblp;
        u32 image_end;
    };
    // The image ends after e_cp pages of 512 bytes, or at (e_cp - 1) * 512 + e_cblp when e_cblp is
    // nonzero. So 3 pages give 1536, and 2 * 512 + 100 gives 1124.
    for (const end_case& c : {end_case{3, 0, 1536}, end_case{3, 100, 1124}}) {
        std::vector<u8> f = dos_program(c.image_end, 2, c.cp, c.cblp, 0, 0x1C);
        DOS_16BIT d(f.data(), static_cast<u32>(f.size()));
        ASSERT_TRUE(d.is_valid());
        UINT32_PAIR image;
        ASSERT_TRUE(d.get_load_image(&image));
        // An e_cparhdr of 2 paragraphs puts the load image at 2 * 16 = 32, so the image runs from
        // 32 to the image end.
        EXPECT_EQ(32u, image.offset);
        EXPECT_EQ(c.image_end - 32, image.size);
        // One segment, seg00:0000, from the header to the end of the image.
        ASSERT_EQ(1u, d.segments.size());
        const string_offset_size* seg = region(d, "seg00:0000");
        ASSERT_NE(nullptr, seg);
        EXPECT_EQ(32u, seg->offset);
        EXPECT_EQ(c.image_end - 32, seg->size);
        UINT32_PAIR extra;
        // The file is exactly as long as its image, so no extra segment follows.
        EXPECT_FALSE(d.get_extra_segment(&extra));
    }
}

TEST(DosReader, RelocationsNameTheSegmentsAndTheStackEndsThem)
{
    // Header 0x20 bytes, image to 0x3000, stack at ss 0x200 -> 0x2020.
    std::vector<u8> f = dos_program(0x3000 + 0x40, 2, 0x18, 0, 0x200, 0x1C, {{0x10, 0x0100}, {0x20, 0x0000}});
    DOS_16BIT d(f.data(), static_cast<u32>(f.size()));
    ASSERT_TRUE(d.is_valid());
    // Relocation segments 0 and 0x100 map to 0x20 + 0 * 16 = 0x20 and 0x20 + 0x100 * 16 = 0x1020.
    // Each segment runs to the next one's start, and the last runs to the stack.
    ASSERT_EQ(2u, d.segments.size());
    EXPECT_EQ(0x20u, d.segments[0].offset);
    EXPECT_EQ(0x1000u, d.segments[0].size);
    EXPECT_EQ(0x1020u, d.segments[1].offset);
    EXPECT_EQ(0x1000u, d.segments[1].size);  // reaches the stack at 0x2020
    ASSERT_NE(nullptr, region(d, "seg01:0100"));
    const string_offset_size* stack = region(d, "stack segment");
    ASSERT_NE(nullptr, stack);
    // ss 0x200 gives 0x20 + 0x200 * 16 = 0x2020. The stack runs to the image end at 0x18 pages *
    // 512 = 0x3000.
    EXPECT_EQ(0x2020u, stack->offset);
    EXPECT_EQ(0x3000u - 0x2020u, stack->size);
    const string_offset_size* extra = region(d, "extra segment");
    ASSERT_NE(nullptr, extra);
    // The file was made 0x40 bytes longer than its image, so those bytes form the extra segment.
    EXPECT_EQ(0x3000u, extra->offset);
    EXPECT_EQ(0x40u, extra->size);
    ASSERT_NE(nullptr, region(d, "reloc segment"));

    std::ostringstream os;
    d.output_relocations(os);
    // Rows follow the table's order, not segment order. The bracketed value is the segment's file
    // offset, 0x20 + segment * 16.
    EXPECT_EQ("[offset/seg]: 0x0010 : 0x0100 [0x1020\n[offset/seg]: 0x0020 : 0x0000 [0x0020\n", os.str());
    std::ostringstream all;
    d.output(all);
    // The full output includes the relocation list under its heading, then the image start and the
    // extra-data offset.
    EXPECT_NE(std::string::npos, all.str().find(" -------- relocation table -------\n[offset/seg]: 0x0010"));
    EXPECT_NE(std::string::npos, all.str().find("\nstart of exe: 0x0020\nextra data:   0x3000\n"));
}

TEST(DosReader, DamagedHeadersStayInsideTheFile)
{
    struct damage {
        const char* what;
        std::vector<u8> bytes;
    };
    std::vector<u8> many_relocs = dos_program(256, 2, 1, 0, 0, 0x1C);
    // 0xFFFF entries of 4 bytes each, starting at 0x1C, would reach far beyond the 256-byte file.
    testpe::put16(many_relocs, 6, 0xFFFF);  // relocation count far past the end
    // e_cparhdr 0xFFFF asks for a header of 0xFFFF0 bytes, and e_cp 0xFFFF for an image of nearly
    // 32 MiB, both far past the file.
    std::vector<u8> huge_header = dos_program(256, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x1C);
    std::vector<u8> no_pages = dos_program(256, 2, 0, 100, 0, 0x1C);  // a last-page count without pages
    std::vector<u8> truncated = dos_program(600, 2, 3, 0, 0, 0x1C);    // shorter than its 1536-byte image
    const damage cases[] = {{"relocation count", many_relocs},
                            {"all fields at their maximum", huge_header},
                            {"e_cp 0 with e_cblp", no_pages},
                            {"file shorter than its image", truncated}};
    for (const damage& c : cases) {
        SCOPED_TRACE(c.what);
        DOS_16BIT d(c.bytes.data(), static_cast<u32>(c.bytes.size()));
        ASSERT_TRUE(d.is_valid());
        // No region may claim more than 2^32 bytes, even with every header field at its maximum.
        for (const string_offset_size& r : d.regions) EXPECT_LE(r.size, 0x100000000ull) << r.name;
        // A file shorter than its image has no data after it.
        EXPECT_EQ(nullptr, region(d, "extra segment"));
        std::ostringstream os;
        // The output is written only to show that it runs on each damaged header; its text is not
        // checked.
        d.output(os);
    }
    // A relocation table that runs past the end is not read, so it names no segment.
    DOS_16BIT d(many_relocs.data(), static_cast<u32>(many_relocs.size()));
    EXPECT_TRUE(d.segments.empty());
}

TEST(DosReader, ParsingAgainRebuildsTheRecord)
{
    struct seg {
        u32 offset, size, segment;
    };
    struct row {
        const char* what;
        std::vector<std::pair<u16, u16>> relocations;
        std::vector<seg> segments;  // header of 0x20 bytes, image to 0x600
    };
    // Segment 0x40 sits at 0x20 + 0x40 * 16 = 0x420 and runs to the image end 0x600, a size of
    // 0x1E0. A value named twice gives one segment, and no segment 0 is added for it. With values
    // 0x20 and 0, segments come out ascending: segment 0 at 0x20 for 0x200 bytes, then segment
    // 0x20 at 0x220 for 0x3E0 bytes.
    const row rows[] = {
        {"no relocations", {}, {{0x20, 0x5E0, 0}}},
        {"relocations naming one segment", {{0x10, 0x40}, {0x20, 0x40}}, {{0x420, 0x1E0, 0x40}}},
        {"relocations naming two segments", {{0x10, 0x20}, {0x20, 0}}, {{0x20, 0x200, 0}, {0x220, 0x3E0, 0x20}}},
    };
    using region_list = std::vector<std::tuple<std::string, u64, u64>>;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<u8> f = dos_program(0x600, 2, 3, 0, 0, 0x1C, r.relocations);
        DOS_16BIT d(f.data(), static_cast<u32>(f.size()));
        ASSERT_TRUE(d.is_valid());
        // The constructor's regions are kept to compare with those after parse() runs again, which
        // must rebuild the same list rather than add to it.
        region_list first;
        for (const string_offset_size& x : d.regions) first.emplace_back(x.name, x.offset, x.size);
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE(pass == 1 ? "constructed" : "parsed again");
            if (pass == 2) {
                ASSERT_TRUE(d.parse());
            }
            EXPECT_TRUE(d.is_valid());
            ASSERT_EQ(d.segments.size(), r.segments.size());
            std::set<u32> numbers;
            for (size_t i = 0; i < r.segments.size(); ++i) {
                EXPECT_EQ(d.segments[i].offset, r.segments[i].offset);
                EXPECT_EQ(d.segments[i].size, r.segments[i].size);
                EXPECT_EQ(d.segments[i].segment, r.segments[i].segment);
                numbers.insert(r.segments[i].segment);
            }
            // segment_values must hold exactly the distinct segment numbers, so duplicates
            // collapse.
            EXPECT_EQ(d.segment_values, numbers);
            region_list now;
            for (const string_offset_size& x : d.regions) now.emplace_back(x.name, x.offset, x.size);
            EXPECT_EQ(now, first);
        }
    }
}

TEST(DosReader, ChecksumOfTheWholeFile)
{
    std::vector<u8> f = dos_program(1124, 2, 3, 100, 0, 0x1C);
    // Bytes past the header get a varied pattern, so the checksum depends on the whole file.
    for (size_t i = 64; i < f.size(); ++i) f[i] = static_cast<u8>(i);
    testpe::temp_file file(f);
    // Built from a path, so the checksum comes from the file on disk, and it must still match
    // compute_mz_checksum over the same bytes.
    DOS_16BIT d(file.path.c_str());
    ASSERT_TRUE(d.is_valid());
    u16 want = 0;
    ASSERT_TRUE(compute_mz_checksum(f.data(), static_cast<u32>(f.size()), &want));
    EXPECT_EQ(want, d.dos_checksum);
    IMAGE_DOS_HEADER h{};
    ASSERT_TRUE(d.get_dos_header(&h));
    EXPECT_EQ(100, h.e_cblp);
}

}  // namespace
