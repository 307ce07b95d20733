// Tests of the NE reader on hand-made files: acceptance, the region map, segments, gaps and damage.
#include "image/ne_reader.h"
#include "image/ne_test_util.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using region_list = std::vector<std::pair<std::string, std::pair<u64, u64>>>;

// Copies the regions, in the container's own order, into name, offset and size entries, so a whole
// map compares in one EXPECT_EQ.
region_list regions_of(const DOS_NEW_EXE& ne)
{
    region_list out;
    for (const string_offset_size& r : ne.regions) out.push_back({r.name, {r.offset, r.size}});
    return out;
}

TEST(NeReader, MapsHeadersTablesSegmentsAndGaps)
{
    testpe::temp_file f(ne_test::ne_file());
    DOS_NEW_EXE ne(f.path);
    ASSERT_TRUE(ne.is_valid());
    // Headers and tables lie back to back up to 0x100. Each segment is then followed by a gap up
    // to the next segment or the end of the file.
    const region_list want = {
        {"dos header", {0, 0x40}},
        {"dos stub", {0x40, 0x40}},
        {"exe hdr", {0x80, 0x40}},
        {"segment table", {0xC0, 0x10}},
        {"resource table", {0xD0, 4}},
        {"resident name table", {0xD4, 4}},
        {"module reference table", {0xD8, 4}},
        {"imported names table", {0xDC, 4}},
        {"entry table", {0xE0, 0x10}},
        {"non resident name table", {0xF0, 0x10}},
        {"segment 0", {0x100, 0x80}},
        {"gap", {0x180, 0x80}},
        {"segment 1", {0x200, 0x100}},
        {"gap", {0x300, 0x100}},
    };
    EXPECT_EQ(want, regions_of(ne));
    // e_csum is 0 here; the checksum is computed all the same.
    const std::vector<u8> bytes = ne_test::ne_file();
    u16 sum = 0;
    compute_mz_checksum(bytes.data(), static_cast<u32>(bytes.size()), &sum);
    EXPECT_EQ(sum, ne.dos_checksum);

    UINT32_PAIR p;
    // get_entry_table reports the same offset and size as the entry table region.
    ASSERT_TRUE(ne.get_entry_table(&p));
    EXPECT_EQ(0xE0u, p.offset);
    EXPECT_EQ(0x10u, p.size);
    NE_SEGMENTED_HEADER h{};
    ASSERT_TRUE(ne.get_ne_header(&h));
    EXPECT_EQ(0x454E, h.signature);
    // A sector shift of 4 puts segment sectors on 16-byte units.
    EXPECT_EQ(4, h.sector_shift_count);
}

TEST(NeReader, AcceptsByTheDosHeaderAlone)
{
    struct accept_case {
        const char* what;
        u64 size;
        u16 lfarlc;
        u32 lfanew;
        bool valid;
    };
    // The reader needs at least 256 bytes, e_lfarlc of 0x40 or more, and a 64-byte NE header that
    // ends inside the file: 192 + 64 = 256 fits, but 193 + 64 = 257 does not. No NE signature is
    // written, yet the 256-byte case passes.
    const accept_case cases[] = {
        {"255 bytes", 255, 64, 192, false},
        {"256 bytes, e_lfanew 192", 256, 64, 192, true},
        {"e_lfarlc 0x3E", 256, 0x3E, 192, false},
        {"NE header one byte past the end", 256, 64, 193, false},
        {"e_lfanew with the high bit set", 256, 64, 0xFFFFFFF0u, false},
    };
    for (const accept_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> f(static_cast<size_t>(c.size), 0);
        testpe::put16(f, 0, 0x5A4D);
        testpe::put16(f, 24, c.lfarlc);
        testpe::put32(f, 60, c.lfanew);
        DOS_NEW_EXE ne(f.data(), static_cast<u32>(f.size()));
        EXPECT_EQ(c.valid, ne.is_valid());
        IMAGE_DOS_HEADER d{};
        // get_dos_header succeeds exactly when the reader is valid.
        EXPECT_EQ(c.valid, ne.get_dos_header(&d));
    }
    // A path that can't be opened gives an invalid reader.
    DOS_NEW_EXE missing("/nonexistent/binsift/ne.exe");
    EXPECT_FALSE(missing.is_valid());
}

TEST(NeReader, StubAsLongAsNothingHidesTheNeHeader)
{
    // e_lfarlc equal to e_lfanew: the empty stub takes the offset first and is then dropped.
    std::vector<u8> f = ne_test::ne_file();
    // ne_file puts its NE header at 0x80, so e_lfarlc now equals e_lfanew.
    testpe::put16(f, 24, 0x80);
    DOS_NEW_EXE ne(f.data(), static_cast<u32>(f.size()));
    ASSERT_TRUE(ne.is_valid());
    for (const string_offset_size& r : ne.regions) EXPECT_NE("exe hdr", r.name);
    // With no exe hdr region, the segment table is the third region.
    EXPECT_EQ("segment table", std::next(ne.regions.begin(), 2)->name);
}

TEST(NeReader, SegmentPlacement)
{
    struct seg_case {
        const char* what;
        u16 sector;
        u16 length;
        u16 shift;
        bool mapped;
        u64 offset;
        u64 size;
    };
    // The offset is sector << shift. 4 << 9 = 2048. 0x100 << 4 = 4096 is the file end, so nothing
    // maps. 0xFF << 4 = 0xFF0 with length 0x40 is clipped to the 0x10 bytes left. Shifts of 32 or
    // more map nothing.
    const seg_case cases[] = {
        {"sector 4 shifted by 9", 4, 0x10, 9, true, 2048, 0x10},
        {"at the end of the file", 0x100, 0x10, 4, false, 0, 0},
        {"runs past the end", 0x0FF, 0x40, 4, true, 0xFF0, 0x10},
        {"shift of 32", 1, 0x10, 32, false, 0, 0},
        {"shift of 0xFFFF", 1, 0x10, 0xFFFF, false, 0, 0},
    };
    for (const seg_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> f = ne_test::ne_file(4096);
        // Offset 28 in the NE header is the segment count, set to one here; offset 50 is the
        // sector shift.
        testpe::put16(f, 0x80 + 28, 1);
        testpe::put16(f, 0x80 + 50, c.shift);
        // The one segment table entry at 0xC0: a sector word, then a length word.
        testpe::put16(f, 0xC0, c.sector), testpe::put16(f, 0xC2, c.length);
        DOS_NEW_EXE ne(f.data(), static_cast<u32>(f.size()));
        ASSERT_TRUE(ne.is_valid());
        bool found = false;
        for (const string_offset_size& r : ne.regions)
            if (r.name == "segment 0") {
                found = true;
                EXPECT_EQ(c.offset, r.offset);
                EXPECT_EQ(c.size, r.size);
            }
        EXPECT_EQ(c.mapped, found);
    }
}

TEST(NeReader, TablesOutOfOrderGetNoSizeAndCountsFarBeyondTheFile)
{
    std::vector<u8> f = ne_test::ne_file();
    testpe::put16(f, 0x80 + 36, 0x58);  // resource table after the resident name table
    testpe::put16(f, 0x80 + 28, 0xFFFF);  // segment count far beyond the file
    testpe::put32(f, 0x80 + 44, 0x10);  // non-resident names before the entry table
    DOS_NEW_EXE ne(f.data(), static_cast<u32>(f.size()));
    // Out-of-order tables and a huge segment count must not make the file invalid.
    ASSERT_TRUE(ne.is_valid());
    UINT32_PAIR p;
    // The resource table can't be sized when the next table starts before it, so the call fails
    // and reports size 0.
    EXPECT_FALSE(ne.get_resource_table(&p));
    EXPECT_EQ(0u, p.size);
    EXPECT_FALSE(ne.get_entry_table(&p));  // the entry table would end before it starts
}

TEST(NeReader, EveryTruncationIsSafe)
{
    const std::vector<u8> whole = ne_test::ne_file();
    // Cuts the file every 7 bytes from empty to whole. Validity needs 256 bytes, which already
    // covers the 64-byte NE header ending at 0xC0.
    for (size_t n = 0; n <= whole.size(); n += 7) {
        std::vector<u8> cut(whole.begin(), whole.begin() + static_cast<long>(n));
        DOS_NEW_EXE ne(cut.data(), static_cast<u32>(cut.size()));
        EXPECT_EQ(n >= 256 && n >= 0x80 + 64, ne.is_valid()) << n;
        // No region may start past a 32-bit offset, whatever the cut.
        for (const string_offset_size& r : ne.regions) EXPECT_LE(r.offset, 0xFFFFFFFFull);
    }
}

TEST(NeReader, GapsAreTestedBySize)
{
    // A gap between the last table (ending at 0x100) and the one segment, noisy or zero-filled.
    struct gap_case {
        u16 sector;
        u16 shift;
        bool noise;
        const char* name;
    };
    // 0x11 << 8 = 0x1100 leaves a gap of 0x1000 = 4096 bytes, which is not tested. 0x1101 << 0
    // leaves 4097 bytes, which is tested: noise shows high entropy, zeros a plain gap. 0x8001 << 9
    // = 0x1000200 leaves 0x1000100 bytes, which is too large.
    const gap_case cases[] = {
        {0x11, 8, true, "gap"},                              // 4096 bytes: not tested
        {0x1101, 0, true, "gap [entropy high]"},             // 4097 bytes: tested
        {0x1101, 0, false, "gap"},
        {0x8001, 9, true, "gap [too large for analysis]"},   // 0x1000100 bytes
    };
    for (const gap_case& c : cases) {
        const u64 segment_at = static_cast<u64>(c.sector) << c.shift;
        const u64 gap = segment_at - 0x100;
        SCOPED_TRACE(gap);
        std::vector<u8> f = ne_test::ne_file(segment_at + 16);
        testpe::put16(f, 0x80 + 28, 1);
        testpe::put16(f, 0x80 + 50, c.shift);
        testpe::put16(f, 0xC0, c.sector), testpe::put16(f, 0xC2, 16);
        if (c.noise) {
            // Noise fills whole multiples of 256 bytes and leaves the rest zero; a 4097-byte gap
            // gets 4096 noise bytes.
            const std::vector<u8> noise = testpe::uniform_bytes(gap - gap % 256);
            std::copy(noise.begin(), noise.end(), f.begin() + 0x100);
        }
        testpe::temp_file file(f);
        DOS_NEW_EXE ne(file.path);
        ASSERT_TRUE(ne.is_valid());
        // The key has an empty name yet finds the gap, whatever its name, by its start at 0x100.
        auto it = ne.regions.find(string_offset_size("", 0x100, 0));
        ASSERT_NE(ne.regions.end(), it);
        EXPECT_EQ(c.name, it->name);
        EXPECT_EQ(gap, it->size);
    }
}

TEST(NeReader, DosChecksum)
{
    struct sum_case {
        std::vector<u8> bytes;
        u16 want;
    };
    // Words 0x0201 + 0x0403 = 0x0604, e_csum (bytes 18, 19) left out, an odd last byte added alone.
    std::vector<u8> with_csum(21, 0);
    with_csum[0] = 1, with_csum[1] = 2, with_csum[2] = 3, with_csum[3] = 4;
    with_csum[18] = 0xFF, with_csum[19] = 0xFF, with_csum[20] = 0x10;
    // With 19 bytes, the odd last byte is byte 18, the low half of e_csum. So 0x77 is left out,
    // and the sum is the single word 0x0001.
    std::vector<u8> csum_is_last(19, 0);
    csum_is_last[0] = 1, csum_is_last[18] = 0x77;
    const sum_case cases[] = {
        {with_csum, static_cast<u16>(~0x0614)},
        {csum_is_last, static_cast<u16>(~0x0001)},
        {{0xFF, 0xFF, 0x02, 0x00}, static_cast<u16>(~0x0001)},  // the sum wraps at 16 bits
    };
    for (const sum_case& c : cases) {
        std::vector<u8> copy = c.bytes;
        u16 got = 0;
        ASSERT_TRUE(compute_mz_checksum(copy.data(), static_cast<u32>(copy.size()), &got));
        EXPECT_EQ(c.want, got);
        // The input buffer must come back unchanged.
        EXPECT_EQ(c.bytes, copy);
    }
    u16 got = 0;
    // Null data fails.
    EXPECT_FALSE(compute_mz_checksum(static_cast<const u8*>(nullptr), 4, &got));

    // The reader's checksum, read in chunks from the file, agrees with the buffer form.
    std::vector<u8> f = ne_test::ne_file(3 * 1024 * 1024 + 3);
    for (size_t i = 0x400; i < f.size(); ++i) f[i] = static_cast<u8>(i * 7);
    // A nonzero e_csum must be left out of the file's checksum just as it is for the buffer.
    testpe::put16(f, 18, 0xBEEF);
    testpe::temp_file file(f);
    DOS_NEW_EXE ne(file.path);
    ASSERT_TRUE(ne.is_valid());
    u16 want = 0;
    compute_mz_checksum(f.data(), static_cast<u32>(f.size()), &want);
    EXPECT_EQ(want, ne.dos_checksum);
}

// A 300 MiB file (sparse, so the test stays cheap) is read in bounded pieces: the process's
// peak resident size grows by far less than the file.
TEST(NeReader, LargeFileIsNeverHeldWhole)
{
    const u64 large = 300ull << 20;
    char name[] = "/tmp/binsift_ne_large_XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::vector<u8> head = ne_test::ne_file();
    // Writing the 1 KiB head, then extending with ftruncate, makes a sparse 300 MiB file whose
    // remaining bytes read as zero.
    const bool written = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                         ::ftruncate(fd, static_cast<off_t>(large)) == 0;
    ::close(fd);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    u16 checksum = 0;
    bool valid = false;
    std::string last;
    if (written) {
        DOS_NEW_EXE ne{std::string(name)};
        valid = ne.is_valid();
        checksum = ne.dos_checksum;
        // The last region is a gap covering the zeros to the end of the file.
        last = ne.regions.rbegin()->name;
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    ::unlink(name);
    // The file is already unlinked here, so a failing assert that returns early leaves no file
    // behind.
    ASSERT_TRUE(written);
    EXPECT_TRUE(valid);
    EXPECT_EQ("gap", last);
    // Zeros add nothing to the sum, so the first KiB decides it.
    u16 want = 0;
    compute_mz_checksum(head.data(), static_cast<u32>(head.size()), &want);
    EXPECT_EQ(want, checksum);
    // ru_maxrss is in kilobytes on Linux, so the peak may grow by less than 64 MiB against a 300
    // MiB file.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // KiB
}

TEST(NeReader, SignatureTest)
{
    std::vector<u8> f = ne_test::ne_file();
    const char* data = reinterpret_cast<const char*>(f.data());
    EXPECT_TRUE(NE_SEGMENTED_HEADER::is_ne(data, static_cast<u32>(f.size())));
    // With 0x81 bytes, only the first byte of the signature at 0x80 lies inside the data.
    EXPECT_FALSE(NE_SEGMENTED_HEADER::is_ne(data, 0x81));  // signature cut short
    EXPECT_FALSE(NE_SEGMENTED_HEADER::is_ne(nullptr, 1024));
    // Overwriting the signature word with another value must make the check fail.
    testpe::put16(f, 0x80, 0x4550);
    EXPECT_FALSE(NE_SEGMENTED_HEADER::is_ne(data, static_cast<u32>(f.size())));
}

}  // namespace
