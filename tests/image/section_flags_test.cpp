// Tests of the section-flag, file-flag and section-header decoders.
#include "image/section_flags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// Builds one expected decoder line. The name is padded with spaces to 32 characters, and longer
// names are kept whole. The value follows in the " ( 0x... ) " frame with a newline.
std::string line(const std::string& name, const char* value)
{
    std::string s = name;
    if (s.size() < 32) s.append(32 - s.size(), ' ');
    return s + " ( 0x" + value + " ) \n";
}

TEST(SectionFlags, Decoding)
{
    // Each row gives a flag word, the exact text expected, and the two booleans. Only 0xE0000020,
    // which has both the write and the execute bit, raises write_exec. Only the no-pad and sysheap
    // bits mark reserved. 0x4000 prints two names for one bit. The alignment field prints one name
    // per value, none for 0xF.
    struct row {
        u32 word;
        std::string text;
        bool reserved;
        bool write_exec;
    } rows[] = {
        {0xE0000020,
         line("IMAGE_SCN_CNT_CODE", "00000020") + line("IMAGE_SCN_MEM_EXECUTE", "20000000") +
             line("IMAGE_SCN_MEM_READ", "40000000") + line("IMAGE_SCN_MEM_WRITE", "80000000"),
         false, true},
        {0x60000020,
         line("IMAGE_SCN_CNT_CODE", "00000020") + line("IMAGE_SCN_MEM_EXECUTE", "20000000") +
             line("IMAGE_SCN_MEM_READ", "40000000"),
         false, false},
        {0x00000008, line("IMAGE_SCN_TYPE_NO_PAD (resv'd)", "00000008"), true, false},
        {0x00010000, line("IMAGE_SCN_MEM_SYSHEAP (obsolete)", "00010000"), true, false},
        {0x00002000, line("IMAGE_SCN_MEM_RESERVED", "00002000"), false, false},
        {0x00004000,
         line("IMAGE_SCN_MEM_PROTECTED (obsolete)", "00004000") + line("IMAGE_SCN_NO_DEFER_SPEC_EXC", "00004000"),
         false, false},
        {0x00A00000, line("IMAGE_SCN_ALIGN_512BYTES", "00a00000"), false, false},
        {0x00100040, line("IMAGE_SCN_CNT_INITIALIZED_DATA", "00000040") + line("IMAGE_SCN_ALIGN_1BYTES", "00100000"),
         false, false},
        {0x00E00000, line("IMAGE_SCN_ALIGN_8192BYTES", "00e00000"), false, false},
        {0x00F00000, "", false, false},
        {0, "", false, false},
    };
    for (const row& r : rows) {
        // The outputs start stale so each row shows that text is replaced and reserved is set from
        // the word alone. write_exec starts false because it is only ever raised.
        std::string text = "stale";
        bool reserved = true, write_exec = false;
        get_section_characteristics(r.word, text, reserved, write_exec);
        EXPECT_EQ(text, r.text) << std::hex << r.word;
        EXPECT_EQ(reserved, r.reserved) << std::hex << r.word;
        EXPECT_EQ(write_exec, r.write_exec) << std::hex << r.word;
    }
    // The protected line is 34 characters and written whole.
    EXPECT_EQ(line("IMAGE_SCN_MEM_PROTECTED (obsolete)", "00004000").find(" ( 0x"), 34u);
}

TEST(SectionFlags, WriteExecIsNeverCleared)
{
    std::string text;
    bool reserved = false, write_exec = true;
    // 0x40000040 has neither write nor execute, yet the true value passed in stays true.
    get_section_characteristics(0x40000040, text, reserved, write_exec);
    EXPECT_TRUE(write_exec);
}

TEST(SectionFlags, FileCharacteristics)
{
    std::string text = "stale";
    // 0x2102 is 0x2000 | 0x0100 | 0x0002, listed from the lowest bit up with four hex digits.
    output_file_characteristics(0x2102, text);
    EXPECT_EQ(text, line("IMAGE_FILE_EXECUTABLE_IMAGE", "0002") + line("IMAGE_FILE_32BIT_MACHINE", "0100") +
                        line("IMAGE_FILE_DLL", "2000"));
    // The text from the previous call is replaced, and the unnamed bit adds no line.
    output_file_characteristics(0x0440, text);  // 0x0040 has no name
    EXPECT_EQ(text, line("IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP", "0400"));
}

TEST(SectionFlags, SectionHeaderDump)
{
    _IMAGE_SECTION_HEADER h;
    // Zeroing the header makes every field not set below print as zero.
    std::memset(&h, 0, sizeof(h));
    std::memcpy(h.Name, ".text\0\0\0", 8);
    h.VirtualSize = 0x1694;
    h.VirtualAddress = 0x1000;
    h.SizeOfRawData = 0x1800;
    h.PointerToRawData = 0x400;
    h.NumberOfRelocations = 2;
    h.Characteristics = 0x60000020;
    std::ostringstream out;
    // Each field line adds its position in the header to the given offset. The eight name bytes
    // put VirtualSize at 0x178 + 8 = 0x180. 16-bit fields print four hex digits. The flag meanings
    // and a blank line follow Characteristics.
    output_section_header(out, &h, 0x178);
    EXPECT_EQ(out.str(), "(0x178) .text\n"
                         "(0x180) PhyAddr or VirtSize     0x00001694\n"
                         "(0x184) VirtualAddress          0x00001000\n"
                         "(0x188) SizeOfRawData           0x00001800\n"
                         "(0x18c) PointerToRawData        0x00000400\n"
                         "(0x190) PointerToRelocations    0x00000000\n"
                         "(0x194) PointerToLinenumbers    0x00000000\n"
                         "(0x198) NumberOfRelocations     0x0002\n"
                         "(0x19a) NumberOfLinenumbers     0x0000\n"
                         "(0x19c) Characteristics         0x60000020\n"
                         "...  (meaning) ...\n" +
                             line("IMAGE_SCN_CNT_CODE", "00000020") + line("IMAGE_SCN_MEM_EXECUTE", "20000000") +
                             line("IMAGE_SCN_MEM_READ", "40000000") + "\n");
    // A full eight-byte name has no terminator and must not run on.
    std::memcpy(h.Name, "ABCDEFGH", 8);
    std::ostringstream named;
    output_section_header(named, &h);
    // Without an offset the listing starts at 0x00. The first 15 characters are "(0x00) " and
    // exactly the eight name bytes.
    EXPECT_EQ(named.str().substr(0, 15), "(0x00) ABCDEFGH");
}

}  // namespace
