// Tests of the DOS, COFF file and NE header dumps.
#include "dumps/dos_header_dump.h"
#include "dumps/ne_header_dump.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <sstream>

namespace {

// Splits on '\n' with getline, so a final newline adds no empty element but blank lines in the
// middle are kept. The counts below therefore equal the number of dump lines, and index 31 in the
// NE test can be the blank separator.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Only the magic, e_lfarlc, e_res[2] and e_lfanew are set; every other field is zero, so each
// checked line can be picked out by its nonzero value.
IMAGE_DOS_HEADER dos_header(u16 lfarlc)
{
    IMAGE_DOS_HEADER h{};
    h.e_magic = 0x5A4D;
    h.e_lfarlc = lfarlc;
    h.e_res[2] = 0x0010;
    h.e_lfanew = 0x80;
    return h;
}

TEST(DosHeaderDump, LinesFollowTheRelocationTableOffset)
{
    struct count_case {
        u16 lfarlc;
        size_t lines;
    };
    // e_lfarlc decides how much is listed. 0x40 gives all 31 word lines, from e_magic at 0x00 to
    // e_lfanew at 0x3c. 0x1e stops after 14 lines, ending at e_ovno at 0x1a. 0 is listed in full,
    // like 0x40.
    for (const count_case& c : {count_case{0x40, 31}, count_case{0x1e, 14}, count_case{0, 31}}) {
        std::ostringstream os;
        output_dos_header(os, dos_header(c.lfarlc));
        EXPECT_EQ(c.lines, lines_of(os.str()).size()) << c.lfarlc;
    }
    std::ostringstream os;
    output_dos_header(os, dos_header(0x40));
    const std::vector<std::string> lines = lines_of(os.str());
    EXPECT_EQ("(0x00) e_magic     (Magic number)                      0x5a4d", lines[0]);
    EXPECT_EQ("(0x20) e_res[2]    (Reserved word)                     0x0010", lines[16]);
    EXPECT_EQ("(0x3c) e_lfanew    (File address of new exe header)    0x00000080", lines[30]);
}

TEST(DosHeaderDump, ComputedChecksumBesideTheStoredOne)
{
    std::ostringstream with, without;
    output_dos_header_with_checksum(with, dos_header(0x40), 0x1234);
    output_dos_header_with_checksum(without, dos_header(0x40), 0);
    EXPECT_EQ("(0x12) e_csum      (Checksum)                          0x0000  [0x1234]", lines_of(with.str())[9]);
    EXPECT_EQ("(0x12) e_csum      (Checksum)                          0x0000", lines_of(without.str())[9]);
}

// Pins TZ to UTC0 for each test so time stamps print the same everywhere. had_ keeps apart an
// unset TZ from an empty one, so TearDown can unset rather than leave an empty value behind. tzset
// follows each change so the C library rereads the variable.
class FileHeaderDump : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        saved_ = tz ? tz : "";
        had_ = tz != nullptr;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override
    {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string saved_;
    bool had_ = false;
};

TEST_F(FileHeaderDump, FieldLinesAtTheirFileOffsets)
{
    IMAGE_FILE_HEADER h{};
    h.Machine = 0x8664;
    h.NumberOfSections = 3;
    h.TimeDateStamp = 0x5F000000;  // 2020-07-04 04:05:20 UTC (python datetime)
    h.SizeOfOptionalHeader = 0xF0;
    h.Characteristics = 0x0022;
    std::ostringstream os;
    os << std::dec << std::setfill('#');
    // 0x3C is the header's file offset, added to each field's struct offset: Machine at 0x03c,
    // TimeDateStamp at 0x040, Characteristics at 0x03c + 0x12 = 0x04e.
    output_file_header(os, h, 0x3C);
    const std::vector<std::string> lines = lines_of(os.str());
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ("(0x03c) Machine                 0x8664 [ IMAGE_FILE_MACHINE_AMD64 ]", lines[0]);
    EXPECT_EQ("(0x03e) NumberOfSections        0x0003", lines[1]);
    EXPECT_EQ("(0x040) TimeDateStamp           0x5f000000 ( 2020-07-04 04:05:20 ) ", lines[2]);
    EXPECT_EQ("(0x044) PointerToSymbolTable    0x00000000", lines[3]);
    EXPECT_EQ("(0x048) NumberOfSymbols         0x00000000", lines[4]);
    EXPECT_EQ("(0x04c) SizeOfOptionalHeader    0x00f0", lines[5]);
    EXPECT_EQ("(0x04e) Characteristics         0x0022", lines[6]);
    // After the raw Characteristics line comes this marker and then the names of the set bits;
    // 0x0022 includes bit 0x0002, whose name is searched for below.
    EXPECT_EQ("...  (meaning) ...", lines[7]);
    EXPECT_NE(std::string::npos, os.str().find("IMAGE_FILE_EXECUTABLE_IMAGE"));
    os.str("");
    os << std::setw(3) << 7;
    EXPECT_EQ("##7", os.str());

    // Without the offset argument, lines start at 0x000. A zero Machine is named unknown, a zero
    // stamp prints "not set", and a nonzero PointerToSymbolTable has its value repeated in
    // brackets.
    h.Machine = 0;
    h.TimeDateStamp = 0;
    h.PointerToSymbolTable = 0x100;
    std::ostringstream again;
    output_file_header(again, h);
    const std::vector<std::string> more = lines_of(again.str());
    EXPECT_EQ("(0x000) Machine                 0x0000 [ IMAGE_FILE_MACHINE_UNKNOWN ]", more[0]);
    EXPECT_EQ("(0x004) TimeDateStamp           0x00000000 ( not set ) ", more[2]);
    EXPECT_EQ("(0x008) PointerToSymbolTable    0x00000100 [ 0x00000100 ] ", more[3]);
}

// A 256-byte image: DOS magic at 0, e_lfarlc (offset 24) 0x40 so the full DOS dump is listed,
// e_lfanew (offset 60) 0x80, and the NE signature there. crc at 0x88, flags at 0x8c and the byte
// at 0xb7 are nonzero so their lines can be checked.
std::vector<u8> ne_bytes()
{
    std::vector<u8> f(0x100, 0);
    testpe::put16(f, 0, 0x5A4D);
    testpe::put16(f, 24, 0x40);
    testpe::put32(f, 60, 0x80);
    testpe::put16(f, 0x80, 0x454E);
    testpe::put32(f, 0x80 + 8, 0xCAFEBABE);
    testpe::put16(f, 0x80 + 12, 0x8001);
    f[0x80 + 55] = 0x11;
    return f;
}

TEST(NeHeaderDump, BothForms)
{
    std::vector<u8> f = ne_bytes();
    std::ostringstream os;
    ASSERT_TRUE(output_ne_header(os, f.data(), static_cast<u32>(f.size()), 0x1234));
    const std::vector<std::string> lines = lines_of(os.str());
    // The whole-file form prints the 31 DOS header lines, one blank line, then 26 NE lines, each
    // NE line led by a six-digit file offset and " : ".
    ASSERT_EQ(31u + 1 + 26, lines.size());
    EXPECT_EQ("", lines[31]);
    EXPECT_EQ("000080 : signature:                      0x454e", lines[32]);
    EXPECT_EQ("000088 : crc:                            0xcafebabe  [1234]", lines[37]);
    EXPECT_EQ("00008c : flags:                          0x8001 [SINGLEDATA | LIBMODULE]", lines[38]);
    EXPECT_EQ("0000b7 : reserved:                       11 00 00 00 00 00 00 00 00 ", lines.back());

    // output_ne_header_at takes a header already in memory plus the offset it came from. It prints
    // only the 26 NE lines in "(0x...)" form; checksum 0 leaves the crc line without brackets.
    NE_SEGMENTED_HEADER h{};
    std::memcpy(&h, f.data() + 0x80, sizeof(h));
    h.flags = 0;
    std::ostringstream at;
    ASSERT_TRUE(output_ne_header_at(at, &h, 0x80, 0));
    const std::vector<std::string> at_lines = lines_of(at.str());
    ASSERT_EQ(26u, at_lines.size());
    EXPECT_EQ("(0x088) crc:                            0xcafebabe", at_lines[5]);
    // Even with flags 0 a name is printed for the data-segment kind.
    EXPECT_EQ("(0x08c) flags:                          0x0000 [NOAUTODATA]", at_lines[6]);
    EXPECT_EQ("(0x094) CS:IP segment num : offset:     0x00000000", at_lines[10]);
    EXPECT_EQ("(0x0a0) size nonres nametable:          0x0000", at_lines[14]);
}

TEST(NeHeaderDump, RefusesWhatIsNotNe)
{
    std::vector<u8> f = ne_bytes();
    std::ostringstream os;
    EXPECT_FALSE(output_ne_header(os, f.data(), 0x81, 0));  // NE signature cut short
    EXPECT_FALSE(output_ne_header(os, nullptr, 0x100, 0));
    // The signature now fits, but the NE fields run 0x40 bytes past it (nine reserved bytes from
    // +0x37), to 0x130, beyond the 0x100 bytes given.
    testpe::put32(f, 60, 0xF0);  // "NE" would have to be at 0xF0; the NE header then runs past the end
    testpe::put16(f, 0xF0, 0x454E);
    EXPECT_FALSE(output_ne_header(os, f.data(), static_cast<u32>(f.size()), 0));
    EXPECT_FALSE(output_ne_header_at(os, nullptr, 0, 0));
}

}  // namespace
