// Tests of the image checksum in all its forms against values recorded with pefile, and of the checksum writer.
#include "image/pe_checksum.h"
#include "image/pe_file_util.h"
#include "support/fixture_expected.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The fixture root comes from the BINSIFT_SOURCE_DIR build definition.
std::string fixture_path(const char* name) { return std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/" + name; }

// A missing file reads as an empty vector rather than failing.
std::vector<u8> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every form over the same bytes; they must agree with one another and with the expected value.
void expect_all_forms(const std::string& path, u32 want)
{
    // The path appears in every failure raised inside this helper.
    SCOPED_TRACE(path);
    u32 v = 0;
    // Both descriptor forms run on one open descriptor, one after the other, so the second must
    // give the same value whatever offset the first leaves.
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(pe_image_checksum(fd, &v));
    EXPECT_EQ(v, want);
    v = 0;
    EXPECT_TRUE(pe_image_checksum_fd_whole(fd, &v));
    EXPECT_EQ(v, want);
    ::close(fd);

    v = 0;
    EXPECT_TRUE(pe_image_checksum_path(path.c_str(), &v));
    EXPECT_EQ(v, want);

    std::vector<u8> bytes = file_bytes(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    v = 0;
    EXPECT_TRUE(pe_image_checksum_stream(in, &v));
    EXPECT_EQ(v, want);
    // The stream form must leave the read position back at the start.
    EXPECT_EQ(in.tellg(), 0);

    v = 0;
    // False means no write back; the write-back case is checked in StoredValueIsTakenOut.
    EXPECT_TRUE(pe_image_checksum_mapped(bytes.data(), static_cast<u32>(bytes.size()), &v, false));
    EXPECT_EQ(v, want);
}

// Besides the five forms, the fileio-object form is checked against the same recorded value.
TEST(Checksum, FixturesMatchTheIndependentReader)
{
    // Includes an image with an odd-length overlay, whose last byte counts once, zero-padded.
    for (const fixture_expected::image& img : fixture_expected::images()) {
        expect_all_forms(fixture_path(img.file), img.checksum_computed);
        uni::fileio file(fixture_path(img.file), false, false);
        u32 v = 0;
        EXPECT_TRUE(pe_image_checksum_file(file, &v));
        EXPECT_EQ(v, img.checksum_computed) << img.file;
    }
}

// For PE32 and PE32+ alike, whatever the checksum field holds, including the correct value and all
// ones, the result equals the value computed with the field zero, both in memory and from a file.
TEST(Checksum, StoredValueIsTakenOut)
{
    for (bool pe64 : {false, true}) {
        testpe::pe_builder b;
        b.pe64 = pe64;
        b.add_section(".text", testpe::scn_text, testpe::uniform_bytes(1024, 3));
        testpe::pe_layout lay;
        std::vector<u8> image = b.build(&lay);
        u32 base = 0, v = 0;
        ASSERT_TRUE(pe_image_checksum_mapped(image.data(), static_cast<u32>(image.size()), &base, false));
        for (u32 stored : {0u, base, 0xFFFFFFFFu, 0x12345678u}) {
            testpe::put32(image, lay.checksum, stored);
            ASSERT_TRUE(pe_image_checksum_mapped(image.data(), static_cast<u32>(image.size()), &v, false));
            EXPECT_EQ(v, base) << pe64 << " stored " << stored;
            testpe::temp_file f(image);
            int fd = ::open(f.path.c_str(), O_RDONLY);
            ASSERT_TRUE(pe_image_checksum(fd, &v));
            ::close(fd);
            EXPECT_EQ(v, base);
        }
        // Write-back stores the result in the image's own field.
        testpe::put32(image, lay.checksum, 0);
        ASSERT_TRUE(pe_image_checksum_mapped(image.data(), static_cast<u32>(image.size()), &v, true));
        EXPECT_EQ(testpe::get32(image, lay.checksum), base);
    }
}

// A file without "MZ" that is long enough is summed whole, while a file shorter than the 64-byte
// header fails.
TEST(Checksum, FilesThatAreNotPe)
{
    struct row {
        std::vector<u8> bytes;
        bool ok;
        u32 want;
    } rows[] = {
        // 50 words of 0x0101 sum to 0x3232; plus the length 100.
        {std::vector<u8>(100, 0x01), true, 0x3232 + 100},
        {{}, false, 0},
        {std::vector<u8>(40, 0x01), false, 0},  // the 64-byte DOS header read falls short
    };
    for (const row& r : rows) {
        testpe::temp_file f(r.bytes);
        int fd = ::open(f.path.c_str(), O_RDONLY);
        u32 v = 0;
        EXPECT_EQ(pe_image_checksum(fd, &v), r.ok) << r.bytes.size();
        if (r.ok) {
            EXPECT_EQ(v, r.want);
        }
        ::close(fd);
    }
    // "MZ" with a PE header offset past the end of the file.
    std::vector<u8> mz(128, 0);
    // Only the "MZ" bytes and the header offset are set; the rest stays zero.
    mz[0] = 'M';
    mz[1] = 'Z';
    testpe::put32(mz, 0x3C, 0x7FFFFFF0);
    testpe::temp_file f(mz);
    int fd = ::open(f.path.c_str(), O_RDONLY);
    u32 v = 0;
    EXPECT_FALSE(pe_image_checksum(fd, &v));
    ::close(fd);
    // An invalid descriptor fails instead of being read.
    EXPECT_FALSE(pe_image_checksum(-1, &v));
}

TEST(Checksum, WordAndDwordSums)
{
    // Three bytes form the words 0x0201 and 0x03: the last odd byte counts alone as the low byte.
    const u8 odd[] = {0x01, 0x02, 0x03};
    u16 words[2];
    std::memcpy(words, odd, 3);
    EXPECT_EQ(word_sum16(words, 3), 0x0201 + 0x03);
    const u8 carry[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    std::memcpy(words, carry, 4);
    EXPECT_EQ(word_sum16(words, 4), 0xFFFF);  // 0x1FFFE folds to 0xFFFF

    // 0xFFFFFFFF + 2 = 0x100000001, and adding the carry back gives 2. A 3-byte length covers no
    // whole dword, so the sum is 0.
    u32 dwords[2] = {0xFFFFFFFF, 2};
    EXPECT_EQ(dword_sum(dwords, 8), 2u);
    EXPECT_EQ(dword_sum(dwords, 3), 0u);
    u32 inout = 0;
    // The in/out form stores that same sum through its pointer.
    EXPECT_TRUE(dword_sum_checksum(dwords, 8, &inout));
    EXPECT_EQ(inout, 2u);
}

TEST(Checksum, ImageReaderComputesAndWritesOnlyTheField)
{
    // A short optional header (two directories): writing back a whole optional header would
    // run over the section table.
    testpe::pe_builder b;
    b.number_of_rva_and_sizes = 2;
    b.add_section(".text", testpe::scn_text, testpe::uniform_bytes(512, 9));
    testpe::pe_layout lay;
    std::vector<u8> image = b.build(&lay);
    u32 want = 0;
    ASSERT_TRUE(pe_image_checksum_mapped(image.data(), static_cast<u32>(image.size()), &want, false));
    testpe::temp_file f(image);
    {
        PE_FILE_UTIL pe(f.path);
        ASSERT_TRUE(pe.is_valid());
        u32 v = 0;
        EXPECT_TRUE(pe.compute_checksum(&v));
        EXPECT_EQ(v, want);
        EXPECT_TRUE(pe.compute_and_write_checksum());
    }
    std::vector<u8> after = f.read_back();
    ASSERT_EQ(after.size(), image.size());
    EXPECT_EQ(testpe::get32(after, lay.checksum), want);
    // Zeroing the field again must restore the original image exactly, which shows that nothing
    // but the four checksum bytes was written.
    testpe::put32(after, lay.checksum, 0);
    EXPECT_EQ(after, image);

    // The same reader must also match the recorded value for each committed fixture.
    for (const fixture_expected::image& img : fixture_expected::images()) {
        PE_FILE_UTIL fixture(fixture_path(img.file));
        u32 v = 0;
        EXPECT_TRUE(fixture.compute_checksum(&v));
        EXPECT_EQ(v, img.checksum_computed) << img.file;
    }
}

}  // namespace
