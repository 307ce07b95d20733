// Tests of the shared dump line helpers and of the stream state every dump leaves behind.
#include "dumps/dump_lines.h"
#include "image/pe_file_util.h"
#include "support/stream_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <sstream>

namespace {

using testsupport::has;
using testsupport::text_of;

TEST(DumpLines, DirectoryAndRelocationLines)
{
    const IMAGE_DATA_DIRECTORY dir{0x2000, 0x1c};
    // The directory line has no trailing newline.
    EXPECT_EQ("VirtAddr: 0x00002000, Size: 0x0000001c", text_of([&](std::ostream& o) { output_data_directory(o, &dir); }));

    const IMAGE_BASE_RELOCATION block{0x3000, 0x10};
    // The block's two fields are printed at the given offset and at offset + 4.
    EXPECT_EQ("(0x28) dwPageRVA           0x00003000\n(0x2c) dwBlockSize         0x00000010\n",
              text_of([&](std::ostream& o) { output_basereloc_block(o, &block, 0x28); }));

    struct entry_case {
        u16 entry;
        u64 rva, file;
        const char* want;
    };
    // Each entry is a relocation type in its top 4 bits and a page offset in its low 12. The RVA
    // is added when the page RVA is nonzero, and a file address (file + offset) when the file base
    // is nonzero. Both go in brackets when both are given. Type 0 shows no address, and type 7
    // shows as "unk".
    const entry_case cases[] = {
        {0xA010, 0x3000, 0, "(0x28) offset: 0x000010; type: 0x0a (IMAGE_REL_BASED_DIR64), RVA: 0x3010\n"},
        {0x0000, 0x3000, 0x400, "(0x28) offset: 0x000000; type: 0x00 (IMAGE_REL_BASED_ABSOLUTE)\n"},
        {0x7004, 0, 0, "(0x28) offset: 0x000004; type: 0x07 (unk)\n"},
        {0x3FFF, 0x1000, 0x400, "(0x28) offset: 0x000fff; type: 0x03 (IMAGE_REL_BASED_HIGHLOW), [RVA: 0x1fff, file addr: 0x13ff]\n"},
        {0x3001, 0, 0x400, "(0x28) offset: 0x000001; type: 0x03 (IMAGE_REL_BASED_HIGHLOW), file addr: 0x401\n"},
    };
    for (const entry_case& c : cases)
        EXPECT_EQ(c.want, text_of([&](std::ostream& o) { output_basereloc_entry(o, &c.entry, 0x28, c.rva, c.file); }));
}

TEST(DumpLines, DwordLinesCountWholeDwordsOnly)
{
    u8 bytes[44] = {};
    bytes[4] = 0x78, bytes[5] = 0x56, bytes[6] = 0x34, bytes[7] = 0x12;
    // Starting one byte in, so the dwords are not aligned in memory.
    u8 shifted[45] = {};
    // Copying one byte in gives a dword pointer that is not 4-byte aligned.
    std::memcpy(shifted + 1, bytes, sizeof(bytes));
    const u32* data = reinterpret_cast<const u32*>(static_cast<const void*>(shifted + 1));
    // 10 bytes hold two whole dwords, so the trailing two bytes are dropped. A 3-byte size or a
    // null pointer prints nothing.
    EXPECT_EQ("000 : 0x00000000\n001 : 0x12345678\n", text_of([&](std::ostream& o) { output_dword_lines(data, 10, o); }));
    EXPECT_EQ("", text_of([&](std::ostream& o) { output_dword_lines(data, 3, o); }));
    EXPECT_EQ("", text_of([&](std::ostream& o) { output_dword_lines(nullptr, 8, o); }));
    const std::string eleven = text_of([&](std::ostream& o) { output_dword_lines(data, 44, o); });
    // 44 bytes give 11 lines of 17 characters each. The index is three hex digits, so the eleventh
    // line is "00a".
    EXPECT_EQ(11u * 17, eleven.size());
    EXPECT_EQ("00a : 0x00000000\n", eleven.substr(10 * 17));
}

TEST(DumpLines, ListPrinters)
{
    EXPECT_EQ("a : 0x0000002a\n", text_of([](std::ostream& o) { output_name_value_list(o, {{"a", 42}}); }));
    EXPECT_EQ("k : v\n", text_of([](std::ostream& o) { output_string_pair_list(o, {{"k", "v"}}); }));
    // A string list ends with an extra blank line, unless the list is empty.
    EXPECT_EQ("one\n\n", text_of([](std::ostream& o) { output_string_list(o, {"one"}); }));
    EXPECT_EQ("", text_of([](std::ostream& o) { output_string_list(o, {}); }));
    // Dwords are printed four to a line and bytes sixteen to a line. Each item is followed by a
    // space, and the last line gets no newline.
    EXPECT_EQ("00000001 00000002 00000003 00000004 \n00000005 ",
              text_of([](std::ostream& o) { output_dword_list(o, {1, 2, 3, 4, 5}); }));
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += "ab ";
    EXPECT_EQ(sixteen + "\nab ", text_of([](std::ostream& o) { output_byte_list(o, std::vector<u8>(17, 0xab)); }));
}

TEST(DumpLines, ImportedFunctionLine)
{
    // Without a file offset, only the RVA column is shown, padded. With one, both addresses are
    // shown. The hint prints in hex and then in decimal, width 4, in brackets.
    EXPECT_EQ("0x00001234    : 0x0005 [   5] : ExitProcess",
              text_of([](std::ostream& o) { output_import_func(o, IMPORT_FUNC("ExitProcess", 5, 0x1234, 0)); }));
    EXPECT_EQ("0x00000600 : 0x00002010 : 0x0102 [ 258] : Sleep",
              text_of([](std::ostream& o) { output_import_func(o, IMPORT_FUNC("Sleep", 0x102, 0x2010, 0x600)); }));
}

TEST(DumpLines, CallersStreamStateComesBack)
{
    std::ostringstream os;
    // After the dumps, the caller's decimal base and '*' fill must still be in effect. The width
    // set afterwards pads 42 with that fill.
    os << std::dec << std::setfill('*');
    const IMAGE_DATA_DIRECTORY dir{1, 2};
    output_data_directory(os, &dir);
    output_import_func(os, IMPORT_FUNC("x", 1, 2, 3));
    os.str("");
    os << std::setw(4) << 42;
    EXPECT_EQ("**42", os.str());
}

}  // namespace
