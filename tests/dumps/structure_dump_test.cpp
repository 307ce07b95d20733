// Tests of the optional-header, CLR, resource, data-directory, certificate and debug-record dumps on crafted bytes.
#include "dumps/certificate_dump.h"
#include "dumps/clr_header_dump.h"
#include "dumps/data_directory_dump.h"
#include "dumps/debug_record_dump.h"
#include "dumps/optional_header_dump.h"
#include "dumps/pe_names.h"
#include "dumps/resource_dump.h"
#include "dumps/syslog_params.h"
#include "support/pe_builder.h"
#include "support/stream_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>

namespace {

using testsupport::has;
using testsupport::text_of;

// Little-endian writer that grows the buffer first, so a field can be set past the current end:
// put32 at 20 on an empty buffer leaves it 24 bytes long.
void put32(std::vector<u8>& b, size_t at, u32 v)
{
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (8 * i));
}

void put16(std::vector<u8>& b, size_t at, u16 v)
{
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<u8>(v);
    b[at + 1] = static_cast<u8>(v >> 8);
}

TEST(PeNames, SubsystemAndDllCharacteristics)
{
    // Subsystems 5 and 16 have no name and print "unk", while 2 and 14 are named.
    EXPECT_STREQ("unk", get_subsystem_name(5));
    EXPECT_STREQ("unk", get_subsystem_name(16));
    EXPECT_STREQ("IMAGE_SUBSYSTEM_WINDOWS_GUI", get_subsystem_name(2));
    EXPECT_STREQ("IMAGE_SUBSYSTEM_XBOX", get_subsystem_name(14));
    // 0x8160 holds four named bits, 0x8000, 0x100, 0x40 and 0x20. 0 and the low bits 0x1F have
    // none, so they print "unk".
    EXPECT_EQ("IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE | IMAGE_DLL_CHARACTERISTICS_HIGH_ENTROPY_VA | "
              "IMAGE_DLL_CHARACTERISTICS_NX_COMPAT | IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE",
              get_dll_characteristics(0x8160));
    EXPECT_EQ("unk", get_dll_characteristics(0));
    EXPECT_EQ("unk", get_dll_characteristics(0x1F));

    IMAGE_FILE_HEADER h{};
    nv::time t;
    // A zero stamp is reported as no time. 1262304000 seconds after the Unix epoch falls in 2010.
    EXPECT_FALSE(get_file_header_time(h, t));
    h.TimeDateStamp = 1262304000;
    EXPECT_TRUE(get_file_header_time(h, t));
    EXPECT_EQ(2010, t.get_year());
    // Setting from a default nv::time fails and leaves the stamp untouched.
    EXPECT_FALSE(set_file_header_time(h, nv::time()));
    EXPECT_EQ(1262304000u, h.TimeDateStamp);
    EXPECT_TRUE(set_file_header_time(h, nv::time(static_cast<u32>(1700000000))));
    EXPECT_EQ(1700000000u, h.TimeDateStamp);
    IMAGE_OPTIONAL_HEADER32 o{};
    o.SizeOfImage = 0xc000;
    // Byte 56 of the narrow optional header is SizeOfImage.
    EXPECT_EQ(0xc000u, get_dword_56(reinterpret_cast<const u8*>(&o)));
    EXPECT_EQ(3u, pass_third_argument(1, 2, 3));
}

// PE32 magic, OS version 10, subsystem 5 (no name), directory 3 with an address but size 0, and
// directory 4 at 0x2a400 with size 0x618.
IMAGE_OPTIONAL_HEADER32 header32()
{
    IMAGE_OPTIONAL_HEADER32 h{};
    h.Magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
    h.MajorOperatingSystemVersion = 10;
    h.Subsystem = 5;
    h.DataDirectory[3] = {0x5000, 0};
    h.DataDirectory[4] = {0x2a400, 0x618};
    return h;
}

TEST(OptionalHeaderDump, ChecksumEntryVersionAndDirectories)
{
    IMAGE_OPTIONAL_HEADER32 h = header32();
    // Base 0x108, computed checksum 0x1d2c4, entry file address 0x400: CheckSum lands at 0x108 +
    // 0x40 = 0x148, AddressOfEntryPoint at 0x118, and directories from 0x168, so [3] at 0x180.
    std::string text = text_of([&](std::ostream& o) { output_optional_header32(o, h, 0x108, 0x1d2c4, 0x400); });
    EXPECT_TRUE(has(text, "(0x148) CheckSum                        0x00000000   [0x0001d2c4]\n"));
    EXPECT_TRUE(has(text, "(0x118) AddressOfEntryPoint             0x00000000, file addr [0x00000400]\n"));
    EXPECT_TRUE(has(text, "(0x108) Magic                           0x010b [ PE32 ]\n"));
    EXPECT_TRUE(has(text, "        OS Version 10.0 : "));
    EXPECT_TRUE(has(text, "(0x14c) Subsystem                       0x0005 [ unk ] \n"));
    EXPECT_TRUE(has(text, "(0x180) DataDirectory[03]:  VirtAddr: 0x00005000, Size: 0x00000000\n"));
    // Only the non-empty certificate directory gets a name; [3] has size 0.
    EXPECT_TRUE(has(text, "(0x188) DataDirectory[04]:  VirtAddr: 0x0002a400, Size: 0x00000618 ( certificate table ) \n"));
    // 30 field lines, the OS version line and 16 directory lines: 47 newlines.
    EXPECT_EQ(30u + 1 + 16, static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    // The OS version line follows MinorOperatingSystemVersion in the narrow form.
    EXPECT_TRUE(has(text, "MinorOperatingSystemVersion     0x0000\n        OS Version"));

    h.CheckSum = 0x1d2c5;
    text = text_of([&](std::ostream& o) { output_optional_header32(o, h, 0x108, 0x1d2c4); });
    // A stored checksum unequal to the computed one is flagged. With no entry file address there
    // is no "file addr".
    EXPECT_TRUE(has(text, "0x0001d2c5   [0x0001d2c4] -- mismatch --\n"));
    EXPECT_TRUE(has(text, "AddressOfEntryPoint             0x00000000\n"));
    text = text_of([&](std::ostream& o) { output_optional_header32(o, h); });
    // Without a base offset, CheckSum sits at its struct offset 0x040 and has no bracket.
    EXPECT_TRUE(has(text, "(0x040) CheckSum                        0x0001d2c5\n"));
}

TEST(OptionalHeaderDump, WideFormAndHandOver)
{
    IMAGE_OPTIONAL_HEADER64 h{};
    h.Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    h.MajorOperatingSystemVersion = 10;
    h.ImageBase = 0x140000000ull;
    h.SizeOfStackReserve = 0x200000;
    // Base 0x98: ImageBase at 0x98 + 0x18 = 0xb0, SizeOfStackReserve at 0x98 + 0x48 = 0xe0,
    // directories from 0x98 + 0x70 = 0x108.
    std::string wide = text_of([&](std::ostream& o) { output_optional_header64(o, h, 0x98, 0, 0); });
    EXPECT_TRUE(has(wide, "(0x0b0) ImageBase                       0x0000000140000000\n"));
    EXPECT_TRUE(has(wide, "(0x0e0) SizeOfStackReserve              0x0000000000200000\n"));
    EXPECT_TRUE(has(wide, "MinorSubsystemVersion           0x0000\n        OS Version a.0 : "));
    EXPECT_TRUE(has(wide, "(0x108) DataDirectory[00]:"));
    // A wide header handed to the narrow dump is dumped wide, without the checksum or entry extras.
    IMAGE_OPTIONAL_HEADER32 as_narrow;
    // The narrow struct is filled with the wide header's first bytes. Its Magic says PE32+, so the
    // narrow entry point switches to the wide layout.
    std::memcpy(&as_narrow, &h, sizeof(as_narrow));
    const std::string handed = text_of([&](std::ostream& o) { output_optional_header32(o, as_narrow, 0x98, 0x1234, 0x400); });
    EXPECT_TRUE(has(handed, "[ PE32+ (64 bit address space, image < 2G) ]"));
    EXPECT_FALSE(has(handed, "[0x00001234]"));
    EXPECT_FALSE(has(handed, "file addr"));
    // Only the narrow form's bytes are read: its last two wide directories are shown empty.
    EXPECT_TRUE(has(handed, "DataDirectory[15]:  VirtAddr: 0x00000000, Size: 0x00000000\n"));

    IMAGE_NT_HEADERS nt{};
    nt.Signature = IMAGE_NT_SIGNATURE;
    nt.FileHeader.Machine = IMAGE_FILE_MACHINE_I386;
    nt.OptionalHeader = header32();
    std::ostringstream os;
    os << std::dec << std::setfill('*');
    // File and optional header fields each restart at 0x000 under their own heading lines.
    output_nt_headers(os, &nt);
    const std::string text = os.str();
    EXPECT_EQ(0u, text.find("Signature       0x00004550\nFileHeader \n(0x000) Machine"));
    EXPECT_TRUE(has(text, "\nOptionalHeader\n(0x000) Magic                           0x010b"));
    os.str("");
    os << 255;
    // Decimal base and the '*' fill survive the dump.
    EXPECT_EQ("255", os.str());
    EXPECT_EQ('*', os.fill());
}

TEST(ClrHeaderDump, FlagsHeapSizesAndRows)
{
    IMAGE_COR20_HEADER h{};
    // cb is the header's 72-byte size; MetaData at +8 prints at 0x210 and ManagedNativeHeader at
    // +0x40 at 0x248.
    h.cb = 72;
    h.Flags = 0x9;
    h.MetaData = {0x2050, 0x1000};
    std::string text = text_of([&](std::ostream& o) { output_cor20_header(o, &h, 0x208); });
    EXPECT_TRUE(has(text, "(0x208) cb                              0x00000048\n"));
    EXPECT_TRUE(has(text, "(0x210) MetaData                        VirtAddr: 0x00002050, Size: 0x00001000\n"));
    // Flags 0x9 are bits 0x1 and 0x8, each named; zero flags leave the brackets empty.
    EXPECT_TRUE(has(text, "0x00000009 [ COMIMAGE_FLAGS_ILONLY COMIMAGE_FLAGS_STRONGNAMESIGNED ]\n"));
    EXPECT_TRUE(has(text, "(0x248) ManagedNativeHeader             VirtAddr: 0x00000000, Size: 0x00000000\n"));
    h.Flags = 0;
    EXPECT_TRUE(has(text_of([&](std::ostream& o) { output_cor20_header(o, &h); }), "0x00000000 [ ]\n"));
    // The raw form needs all 72 bytes.
    std::vector<u8> raw(72);
    std::memcpy(raw.data(), &h, 72);
    // 71 bytes are one short of the 72-byte header, so nothing is printed; with 72 the raw form
    // matches the struct form at the same base.
    EXPECT_EQ("", text_of([&](std::ostream& o) { output_cor20_directory(raw.data(), 71, o, 0); }));
    EXPECT_EQ(text_of([&](std::ostream& o) { output_cor20_header(o, &h, 4); }),
              text_of([&](std::ostream& o) { output_cor20_directory(raw.data(), 72, o, 4); }));

    METADATA_TABLES_HEADER_RECORD t{};
    t.heap_offset_sizes = 0x05;
    t.row_counts[0] = 1;
    t.row_counts[1] = 2;
    t.row_counts[2] = 3;
    t.row_counts[0x20] = 0;
    text = text_of([&](std::ostream& o) { output_metadata_tables_header(o, &t, 0x100); });
    // Bits 0 and 2 of heap_offset_sizes widen #String and #Blob to 4 bytes; #GUID, bit 1, stays at
    // 2.
    EXPECT_TRUE(has(text, "0x05 [ #String (4 bytes wide) | #GUID (2 bytes wide) | #Blob (4 bytes wide) ] \n"));
    // Row counts start 0x18 into the header, at 0x118, one dword per table.
    EXPECT_TRUE(has(text, "(0x118) table_lengths 00            0x00000001\n(0x11c) table_lengths 01            0x00000002\n"
                          "(0x120) table_lengths 02            0x00000003\n"));
    t.heap_offset_sizes = 0;
    EXPECT_TRUE(has(text_of([&](std::ostream& o) { output_metadata_tables_header(o, &t); }),
                    "0x00 [ indexes into heaps are 2 bytes wide ]\n"));

    MODULE_ROW_RECORD row{};
    row.name = 0x2a;
    // Widths 2, 4, 4, 4, 4 give the offsets 0x10, 0x12, 0x16, 0x1a and 0x1e.
    EXPECT_EQ("(0x10) generation                  0x0000\n(0x12) name                        0x0000002a\n"
              "(0x16) mvid                        0x00000000\n(0x1a) encid                       0x00000000\n"
              "(0x1e) encbaseid                   0x00000000\n",
              text_of([&](std::ostream& o) { output_module_row(o, &row, 0x10); }));
}

// A resource section with one icon: type, name and language levels, then the data entry at 0x60.
std::vector<u8> icon_tree()
{
    // Each directory is 16 bytes, with its ID-entry count at +14 and one 8-byte entry at +16: the
    // ID, then an offset whose high bit marks a subdirectory. Root at 0 leads to 0x18, then 0x30
    // (ID 1033), then the data entry at 0x48.
    std::vector<u8> b(0x70, 0);
    put16(b, 14, 1);
    put32(b, 16, 3);
    put32(b, 20, 0x80000018);
    put16(b, 0x18 + 14, 1);
    put32(b, 0x18 + 16, 3);  // name ID 3, one level down
    put32(b, 0x18 + 20, 0x80000030);
    put16(b, 0x30 + 14, 1);
    put32(b, 0x30 + 16, 1033);
    put32(b, 0x30 + 20, 0x48);
    put32(b, 0x48, 0x3010);  // data entry at 0x48
    put32(b, 0x4c, 0x2e8);
    return b;
}

TEST(ResourceDump, EntriesTreeAndSummary)
{
    // Both dwords have the high bit set, so each is shown as a 31-bit value and a 1-bit flag; the
    // second dword is at 0x44.
    IMAGE_RESOURCE_DIRECTORY_ENTRY e{0x80000010, 0x80000020};
    EXPECT_EQ("(0x40:31) NameOffset       :31 0x00000010\n(0x40:01) NameIsString     :01 1\n"
              "(0x44:31) OffsetToDirectory:31 0x00000020\n(0x44:01) DataIsDirectory  :01 1\n",
              text_of([&](std::ostream& o) { output_resource_directory_entry(o, &e, 0x40, true); }));
    struct id_case {
        u32 id;
        bool type_level;
        const char* line;
    };
    // Only at type level is an ID named: 3 as ICON, and 13, with no name, as custom.
    for (const id_case& c : {id_case{3, true, "ID                   0x0003 [ ICON ]\n"},
                             id_case{13, true, "ID                   0x000d [ custom ]\n"},
                             id_case{3, false, "ID                   0x0003\n"}}) {
        IMAGE_RESOURCE_DIRECTORY_ENTRY id{c.id, 0x48};
        const std::string text = text_of([&](std::ostream& o) { output_resource_directory_entry(o, &id, 8, c.type_level); });
        EXPECT_TRUE(has(text, std::string("(0x08)    ") + c.line)) << text;
        EXPECT_TRUE(has(text, "(0x0c)    OffsetToData:        0x00000048\n"));
    }

    const std::vector<u8> tree = icon_tree();
    // A second run must print the same text, so no state from the first run may remain.
    for (int run = 0; run < 2; ++run) {  // a second dump names its root types again
        const std::string text = text_of([&](std::ostream& o) {
            output_resource_summary(tree.data(), static_cast<i32>(tree.size()), o, 0x3800, 0x3000);
        });
        // Only the root's entry is named as a type.
        EXPECT_EQ(1, std::count(text.begin(), text.end(), '[')) << text;
        EXPECT_TRUE(has(text, "ID                   0x0003 [ ICON ]"));
        // 0x409 is the language entry's ID 1033. The data entry at 0x48 is at 0x3800 + 0x48 =
        // 0x3848.
        EXPECT_TRUE(has(text, "Found resource (type: 0x409) at\n(0x3848) Address:    0x00003010\n(0x384c) Size:       0x000002e8\n"));
        // The file address is the RVA moved by the section: 0x3010 - 0x3000 + 0x3800 = 0x3810.
        EXPECT_TRUE(has(text, "summary of resources found\nresource: 0x00 : va: 0x00003010; file addr: 0x00003810; size: 0x000002e8\n"));
    }
}

TEST(ResourceDump, LoopsAndDamageEndTheWalk)
{
    struct damage_case {
        const char* what;
        size_t at;
        u32 value;
        const char* note;
    };
    const damage_case cases[] = {
        {"name level names the root", 0x18 + 20, 0x80000000, "reached again"},
        {"language level names itself", 0x30 + 20, 0x80000030, "reached again"},
        {"entry count past the data", 0x30 + 14, 0xFFFF, "past the resource data"},
        {"subdirectory past the data", 0x18 + 20, 0x80FFFFF0, "lies outside"},
        {"data entry past the data", 0x30 + 20, 0x7FFFFFF0, "lies outside"},
    };
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> tree = icon_tree();
        // The entry count at +14 is 16-bit, so that case writes only two bytes.
        if (c.at == 0x30 + 14)
            put16(tree, c.at, static_cast<u16>(c.value));
        else
            put32(tree, c.at, c.value);
        std::vector<u32> entries;
        const std::string text = text_of([&](std::ostream& o) { output_resource_tree(tree.data(), static_cast<u32>(tree.size()), 0, entries, o, 0); });
        EXPECT_TRUE(has(text, c.note)) << text;
    }
    // Overlapping tables that each claim many entries: the walk stops after as many entries as the data holds.
    std::vector<u8> wide(0x1000, 0);
    // Every 8-byte position claims 0xFFFF entries, and each entry points back into the first 0x800
    // bytes. The output must stay within a bound set by the data size, not by the counts.
    for (u32 d = 0; d < 0x100; ++d) put16(wide, d * 8 + 14, 0xFFFF);
    for (u32 e = 16; e + 8 <= wide.size(); e += 8) put32(wide, e + 4, 0x80000000 | (e & 0x7F8));
    std::vector<u32> entries;
    const std::string text = text_of([&](std::ostream& o) { output_resource_tree(wide.data(), static_cast<u32>(wide.size()), 0, entries, o, 0); });
    EXPECT_LE(static_cast<size_t>(std::count(text.begin(), text.end(), 'R')), 2u * (0x1000 / 8) + 4);
}

TEST(DataDirectoryDump, DispatcherAndImports)
{
    const u8 some[64] = {1};
    for (u32 index : {3u, 4u, 5u, 7u, 8u, 10u, 11u, 12u, 13u})
        EXPECT_EQ("", text_of([&](std::ostream& o) { output_data_directory_entry(index, some, 64, o, 0, 0, 0, 0); }));
    EXPECT_EQ("unknown entry\n", text_of([&](std::ostream& o) { output_data_directory_entry(15, some, 64, o, 0, 0, 0, 0); }));
    EXPECT_EQ("", text_of([&](std::ostream& o) { output_data_directory_entry(0, some, 39, o, 0, 0, 0, 0); }));
    EXPECT_EQ("", text_of([&](std::ostream& o) { output_data_directory_entry(14, some, 71, o, 0, 0, 0, 0); }));

    // Two descriptors, the library names after them; file offset 0x400 for RVA 0x2000.
    std::vector<u8> imports(0x60, 0);
    // Descriptors are 20 bytes: the first has stamp -1 and Name 0x203c, the second stamp
    // 0x12345678 and Name 0x9000; the zero third ends the table. Delta -0x1c00 maps 0x203c to file
    // 0x43c, table offset 0x3c.
    put32(imports, 0, 0x2050);
    put32(imports, 4, 0xFFFFFFFF);
    put32(imports, 12, 0x203c);
    put32(imports, 20, 0x2058);
    put32(imports, 24, 0x12345678);
    put32(imports, 32, 0x9000);  // a name outside the table
    std::memcpy(&imports[0x3c], "a\x01.dll", 7);
    const std::string text = text_of([&](std::ostream& o) { output_import_descriptors(imports.data(), 0x60, o, 0x400, 0x400 - 0x2000); });
    EXPECT_TRUE(has(text, "(0x404) TimeDateStamp  (new bound) -1 real date/time stamp in IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT\n"));
    EXPECT_TRUE(has(text, "(0x40c) Name                                0x0000203c ( a\\x01.dll ) \n"));
    EXPECT_TRUE(has(text, "(0x418) TimeDateStamp (old bound)           0x12345678 ( 1979-09-05 22:51:36 ) \n"));
    EXPECT_TRUE(has(text, "(0x420) Name                                0x00009000\n"));
    EXPECT_TRUE(has(text, "(0x410) FirstThunk"));
    EXPECT_TRUE(has(text, "(0x424) FirstThunk"));
    // 0x438 would be the third descriptor's FirstThunk; the zero descriptor is not dumped.
    EXPECT_FALSE(has(text, "(0x438)"));
    std::vector<u8> none(20, 0);
    EXPECT_EQ("\n", text_of([&](std::ostream& o) { output_import_descriptors(none.data(), 20, o, 0, 0); }));
    // An all-zero first descriptor and a table under 20 bytes both print only the newline.
    EXPECT_EQ("\n", text_of([&](std::ostream& o) { output_import_descriptors(imports.data(), 19, o, 0, 0); }));
    // A name without its NUL is cut, so descriptors naming one long run cost no more than the table.
    std::vector<u8> runs(40 + 1000, 'x');
    std::memset(runs.data(), 0, 40);
    put32(runs, 0, 1);
    put32(runs, 12, 40);
    const std::string cut = text_of([&](std::ostream& o) { output_import_descriptors(runs.data(), 1040, o, 0, 0); });
    // The name starts at 40 and runs through 1000 'x' bytes with no NUL; 260 of them are shown.
    EXPECT_TRUE(has(cut, "( " + std::string(260, 'x') + " ) \n"));
    // The single-descriptor form reads no name past the descriptor it is given.
    IMAGE_IMPORT_DESCRIPTOR d{1, 0, 0, 4, 0};
    EXPECT_TRUE(has(text_of([&](std::ostream& o) { output_import_descriptor(o, &d); }), "0x00000004 ( "));
    d.Name = 20;
    EXPECT_TRUE(has(text_of([&](std::ostream& o) { output_import_descriptor(o, &d); }), "0x00000014\n"));
}

TEST(DataDirectoryDump, BoundImportsStopAtTheirEnd)
{
    std::vector<u8> b(20, 0);
    put32(b, 0, 0x4a5b6c7d);
    put16(b, 4, 16);
    // Two forwarder references need 2 * 8 bytes after the 8-byte descriptor, but only 12 remain,
    // so neither is dumped.
    put16(b, 6, 2);  // two forwarder references, 12 bytes left for them
    std::memcpy(&b[16], "k.d", 4);
    const std::string text = text_of([&](std::ostream& o) { output_bound_imports(b.data(), 20, o, 0x200); });
    EXPECT_EQ("\n(0x200) TimeDateStamp:     0x4a5b6c7d ( 2009-07-13 17:18:53 ) \n"
              "(0x204) OffsetModuleName:  0x0010 ( k.d ) \n(0x206) NumberOfModuleForwarderRefs: 0x0002\n\n",
              text);
    put16(b, 6, 1);
    // With count 1 and 16 bytes the single forwarder fits at 8 to 15. A zero stamp prints as zeros
    // and name offset 0 reads from the table's start.
    const std::string one = text_of([&](std::ostream& o) { output_bound_imports(b.data(), 16, o, 0); });
    EXPECT_TRUE(has(one, "(0x08) ==> Fwdr TimeDateStamp:     0x00000000 ( 00/00/00 00:00:00 ) \n"));
    EXPECT_TRUE(has(one, "(0x0c) ==> Fwdr OffsetModuleName:  0x0000 ( }l[J\\x10 ) \n"));
    EXPECT_TRUE(has(one, "(0x0e) ==> Fwdr Reserved:          0x0000\n\n"));
    EXPECT_EQ('\n', one.back());
    // A name offset past the table shows no name.
    put16(b, 4, 20);
    // Offset 20 equals the table size, so no name is shown.
    EXPECT_TRUE(has(text_of([&](std::ostream& o) { output_bound_imports(b.data(), 20, o, 0); }), "0x0014\n"));
}

TEST(DataDirectoryDump, TlsRelocationsAndSmallTables)
{
    std::vector<u8> tls(24, 0);
    put32(tls, 8, 0x403000);
    // The 24-byte form is read as 32-bit. AddressOfIndex 0x403000 minus image base 0x400000 gives
    // va 0x3000.
    std::string text = text_of([&](std::ostream& o) { output_dir_entry_tls(tls.data(), 24, o, 0, 0, 0x400000); });
    EXPECT_TRUE(has(text, "AddressOfIndex:          0x00403000 [va: 0x00003000]\n"));
    EXPECT_TRUE(has(text, "StartAddressOfRawData:   0x00000000\n"));
    // A size that is neither 24 nor 40 bytes gets only the placeholder line.
    EXPECT_EQ("output_dir_entry_tls parser [todo]\n", text_of([&](std::ostream& o) { output_dir_entry_tls(tls.data(), 32, o, 0, 0, 0); }));
    std::vector<u8> tls64(40, 0);
    put32(tls64, 16, 0x40003000);
    put32(tls64, 20, 0x1);
    put32(tls64, 32, 0x10);
    // In the 40-byte form AddressOfIndex is the 64-bit value at 16 (0x140003000), and
    // SizeOfZeroFill the dword at 32.
    text = text_of([&](std::ostream& o) { output_dir_entry_tls(tls64.data(), 40, o, 0, 0, 0x140000000ull); });
    EXPECT_TRUE(has(text, "AddressOfIndex:          0x0000000140003000 [va: 0x00003000]\n"));
    EXPECT_TRUE(has(text, "SizeOfZeroFill:          0x00000010\n"));

    struct reloc_case {
        const char* what;
        std::vector<u32> words;  // little-endian dwords of the table
        size_t blocks, entries;
    };
    // A block is an 8-byte page RVA and size, then 2-byte entries. Size 12 holds 0xA008 and
    // 0xA010, low word first. A size of 0 or below 8 shows the block but ends the table. Size
    // 0x1000 reads only the two entries present.
    const reloc_case cases[] = {
        {"one block of 12 bytes", {0x3000, 12, 0xA010A008}, 1, 2},
        {"two blocks", {0x3000, 12, 0xA010A008, 0x4000, 10, 0x3004}, 2, 3},
        {"size 0 ends the table", {0x3000, 0, 0xA010A008, 0x4000, 10}, 1, 0},
        {"size below 8 ends the table", {0x3000, 4, 0xA010A008, 0x4000, 10}, 1, 0},
        {"entries past the table", {0x3000, 0x1000, 0xA010A008}, 1, 2},
    };
    for (const reloc_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> b;
        for (size_t i = 0; i < c.words.size(); ++i) put32(b, 4 * i, c.words[i]);
        const std::string dump = text_of([&](std::ostream& o) { output_dir_entry_basereloc(b.data(), static_cast<u32>(b.size()), o, 0x600); });
        size_t blocks = 0, entries = 0;
        for (size_t at = dump.find("dwPageRVA"); at != std::string::npos; at = dump.find("dwPageRVA", at + 1)) ++blocks;
        for (size_t at = dump.find("offset: 0x"); at != std::string::npos; at = dump.find("offset: 0x", at + 1)) ++entries;
        EXPECT_EQ(c.blocks, blocks) << dump;
        EXPECT_EQ(c.entries, entries) << dump;
    }
    std::vector<u8> one;
    for (u32 w : {0x3000u, 12u, 0xA010A008u}) put32(one, one.size(), w);
    // Entry 0xA008 splits into type 0xA from the top 4 bits and offset 0x008 from the low 12.
    EXPECT_TRUE(has(text_of([&](std::ostream& o) { output_dir_entry_basereloc(one.data(), 12, o, 0x600); }),
                    "(0x600) dwPageRVA           0x00003000\n(0x604) dwBlockSize         0x0000000c\n"
                    "(0x608) offset: 0x000008; type: 0x0a (IMAGE_REL_BASED_DIR64)\n(0x60a) offset: 0x000010;"));

    std::vector<u8> syms(32, 0);
    put32(syms, 0, 7);
    EXPECT_TRUE(has(text_of([&](std::ostream& o) { output_coff_symbols_header(syms.data(), 32, o, 0x10); }),
                    "(0x10) num_sym:      0x00000007\n"));
    // The COFF symbols header needs 32 bytes; num_sym is the dword at 0.
    EXPECT_EQ("", text_of([&](std::ostream& o) { output_coff_symbols_header(syms.data(), 31, o, 0); }));
    std::ostringstream stub;
    // The stub returns the size it is given and prints its message unless the pointer is null.
    EXPECT_EQ(0, output_parsing_stub(nullptr, 5, stub));
    EXPECT_EQ("", stub.str());
    EXPECT_EQ(5, output_parsing_stub(syms.data(), 5, stub));
    EXPECT_EQ("parsing under construction\n", stub.str());

    std::vector<u8> debug(28, 0);
    put32(debug, 12, 2);
    // The record needs 28 bytes; Type at 12 is named, 2 as CodeView, and 11 as unknown.
    EXPECT_TRUE(has(text_of([&](std::ostream& o) { output_debug_directory(debug.data(), 28, o, 0); }),
                    "(0x0c) Type               0x00000002 ( IMAGE_DEBUG_TYPE_CODEVIEW )\n"));
    put32(debug, 12, 11);
    EXPECT_TRUE(has(text_of([&](std::ostream& o) { output_debug_directory(debug.data(), 28, o, 0); }), "( unknown )\n"));
    EXPECT_EQ("", text_of([&](std::ostream& o) { output_debug_directory(debug.data(), 27, o, 0); }));
}

TEST(CertificateDump, EntriesAndDamage)
{
    std::vector<u8> one(0x618, 0xAB);
    put32(one, 0, 0x618);
    put16(one, 4, 0x0200);
    put16(one, 6, 2);
    const auto* cert = reinterpret_cast<const WIN_CERTIFICATE*>(one.data());
    std::string text = text_of([&](std::ostream& o) { output_certificate_table(cert, 0x618, o, 0x2a400); });
    EXPECT_EQ(0u, text.find("(0x02a400) length             0x00000618\n(0x02a404) revision           0x0200 [2.0]\n"
                            "(0x02a406) cert_type          0x0002 [PKCS]\n\n(0x02a408) raw certificate: "));
    EXPECT_TRUE(has(text, "raw certificate: 0002 a408:  ab ab"));
    EXPECT_TRUE(has(text, "\n0002 aa08:  ab ab"));
    EXPECT_FALSE(has(text, "invalid"));
    EXPECT_FALSE(has(text, "next certificate"));

    std::vector<u8> two(0x40, 0);
    put32(two, 0, 0x20);
    put16(two, 4, 0x0300);
    put16(two, 6, 5);
    put32(two, 0x20, 0x20);
    cert = reinterpret_cast<const WIN_CERTIFICATE*>(two.data());
    text = text_of([&](std::ostream& o) { output_certificate_entries(o, cert, 0x40, 0x1000); });
    EXPECT_TRUE(has(text, "0x0300 [unk]\n"));
    EXPECT_TRUE(has(text, "0x0005 [unk]\n"));
    EXPECT_TRUE(has(text, "\n......... next certificate ........\n(0x001020) length"));
    EXPECT_TRUE(has(text, "(0x001024) revision"));
    EXPECT_TRUE(has(text, "(0x001028) raw certificate: "));

    struct bad_case {
        const char* what;
        u32 size;
        u32 second_length;
        bool first_shown;
    };
    for (const bad_case& c : {bad_case{"shorter than 12", 10, 0x20, false}, bad_case{"second too long", 0x40, 0x21, true},
                              bad_case{"second of length 0", 0x40, 0, true}, bad_case{"second header cut", 0x24, 0x20, true}}) {
        SCOPED_TRACE(c.what);
        put32(two, 0x20, c.second_length);
        text = text_of([&](std::ostream& o) { output_certificate_entries(o, cert, c.size, 0); });
        EXPECT_EQ(c.first_shown, has(text, "(0x000000) length"));
        EXPECT_EQ(text.size() - 20, text.rfind("invalid certificate\n"));
    }
    EXPECT_EQ("", text_of([&](std::ostream& o) { output_certificate_table(cert, 0, o, 0); }));
    EXPECT_EQ("invalid certificate\n", text_of([&](std::ostream& o) { output_certificate_entries(o, cert, 0, 0); }));
    // A length below the header's own 8 bytes: the hex view refuses the wrapped count and the walk goes on.
    put32(two, 0, 4);
    text = text_of([&](std::ostream& o) { output_certificate_entries(o, cert, 0x40, 0); });
    EXPECT_TRUE(has(text, "size to big to output"));
}

// dwLength leaves out the padding that takes each entry to a multiple of 8 bytes.
TEST(CertificateDump, PaddedEntries)
{
    auto entry = [](u32 bytes, i64 length = -1) {
        testpe::certificate_entry e;
        e.bytes.assign(bytes, 0x30);
        e.length = length;
        return e;
    };
    struct padded_case {
        const char* what;
        std::vector<testpe::certificate_entry> entries;
        size_t table_size;
        std::vector<u32> shown;  // table offsets of the entries dumped
        bool invalid;
    };
    const padded_case cases[] = {
        {"one entry of 0x5bf in 1,472 bytes", {entry(0x5b7)}, 1472, {0}, false},
        {"the next entry after the padding", {entry(0x15), entry(0x18)}, 0x40, {0, 0x20}, false},
        {"length 0 after the padding", {entry(0x15), entry(0x18, 0)}, 0x40, {0}, true},
        {"longer than what is left", {entry(0x15), entry(0x18, 0x21)}, 0x40, {0}, true},
    };
    for (const padded_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<u8> table = testpe::certificate_table(c.entries);
        ASSERT_EQ(c.table_size, table.size());
        const std::string text = text_of([&](std::ostream& o) {
            output_certificate_table(reinterpret_cast<const WIN_CERTIFICATE*>(table.data()),
                                     static_cast<u32>(table.size()), o, 0x3a00);
        });
        size_t lengths = 0;
        for (size_t at = text.find(") length "); at != std::string::npos; at = text.find(") length ", at + 1)) ++lengths;
        EXPECT_EQ(c.shown.size(), lengths) << text;
        for (u32 entry_at : c.shown) {
            std::ostringstream line;
            line << "(0x" << std::hex << std::setw(6) << std::setfill('0') << 0x3a00 + entry_at << ") length "
                 << "            0x" << std::setw(8) << testpe::get32(table, entry_at) << '\n';
            EXPECT_TRUE(has(text, line.str())) << line.str();
        }
        EXPECT_EQ(c.invalid, has(text, "invalid certificate\n"));
    }
}

TEST(DebugRecordDump, CodeViewAndMiscRecords)
{
    std::vector<u8> rsds = {'R', 'S', 'D', 'S', 0x12, 0x34, 0x56, 0x78};
    rsds.resize(20, 0);
    put32(rsds, 20, 1);
    for (char c : std::string("C:\\x\\app.pdb")) rsds.push_back(static_cast<u8>(c));
    rsds.push_back(0);
    rsds.push_back(0);
    // RSDS layout: 4-byte signature, 16-byte GUID, age at 20, NUL-ended path from 24, so 24 + 12 +
    // 2 = 38.
    ASSERT_EQ(38u, rsds.size());
    std::string text = text_of([&](std::ostream& o) { output_debug_data(rsds.data(), 38, o, 0x1c40); });
    EXPECT_EQ("(0x1c40) signature:    RSDS\n(0x1c44) guid:         78563412-0000-0000-0000-000000000000 .4Vx\n"
              "(0x1c54) age:          0x00000001\n(0x1c58) path/file:    C:\\x\\app.pdb\n",
              text);
    // 24 bytes leave no room for even a path byte, so nothing is printed; an empty path still
    // prints its line.
    EXPECT_EQ("", text_of([&](std::ostream& o) { output_debug_data(rsds.data(), 24, o, 0); }));
    std::vector<u8> nul_path(rsds.begin(), rsds.begin() + 24);
    nul_path.resize(28, 0);
    EXPECT_TRUE(has(text_of([&](std::ostream& o) { output_debug_data(nul_path.data(), 28, o, 0); }), "path/file:    \n"));
    nul_path[24] = '\n';
    EXPECT_TRUE(has(text_of([&](std::ostream& o) { output_debug_data(nul_path.data(), 28, o, 0); }), "path/file:    \\x0a\n"));

    std::vector<u8> nb10 = {'N', 'B', '1', '0'};
    nb10.resize(16, 0);
    // NB10 puts the stamp at 8, the age at 12 and the path from 16, so 16 bytes alone print
    // nothing. A zero stamp leaves the parentheses blank.
    EXPECT_EQ("", text_of([&](std::ostream& o) { output_debug_data(nb10.data(), 16, o, 0); }));
    nb10.push_back('p');
    nb10.push_back(0);
    text = text_of([&](std::ostream& o) { output_debug_data(nb10.data(), 18, o, 0); });
    EXPECT_EQ("(0x00) signature:    NB10....\n(0x08) timestamp:    0x00000000 (   ) \n(0x0c) age:          0x00000000\n"
              "(0x10) path/file:    p.\n",
              text);
    put32(nb10, 8, 0x4a5b6c7d);
    EXPECT_TRUE(has(text_of([&](std::ostream& o) { output_debug_data(nb10.data(), 18, o, 0); }),
                    "0x4a5b6c7d ( 2009-07-13 17:18:53.000 ) \n"));

    std::vector<u8> misc(12, 0);
    put32(misc, 0, 1);
    for (char c : std::string("a.dll")) misc.push_back(static_cast<u8>(c));
    misc.push_back(0);
    for (char c : std::string("b.dll")) misc.push_back(static_cast<u8>(c));
    misc.push_back(0);
    misc.push_back(0);
    // A misc record has a dword at 8 that is 0 for NUL-separated single-byte strings; each
    // string's line offset moves past its NUL, a.dll at 0x10c and b.dll at 0x111.
    text = text_of([&](std::ostream& o) { output_debug_data(misc.data(), static_cast<u32>(misc.size()), o, 0x100); });
    EXPECT_TRUE(has(text, "(0x108) type:         0x00000000  [ multi-sz ]\n(0x10c) path/file:    a.dll\n"
                          "(0x111) path/file:    b.dll\n"));
    EXPECT_EQ('\n', text.back());
    // output_debug_data prints misc records exactly as output_debug_misc does.
    EXPECT_EQ(text, text_of([&](std::ostream& o) { output_debug_misc(misc.data(), static_cast<u32>(misc.size()), o, 0x100); }));
    std::vector<u8> wide(13, 0);
    put32(wide, 8, 1);
    // A dword of 1 at 8 marks the strings as unicode; 12 bytes, with no data after the header,
    // print nothing.
    text = text_of([&](std::ostream& o) { output_debug_data(wide.data(), 13, o, 0); });
    EXPECT_TRUE(has(text, "  [ unicode ]\n(0x0c) path/file:    \n"));
    EXPECT_EQ("", text_of([&](std::ostream& o) { output_debug_data(wide.data(), 12, o, 0); }));
}

TEST(SyslogParams, RecordAndHelpers)
{
    syslog_params p;
    EXPECT_FALSE(p.is_on());
    p.on = 1;
    p.text = "x";
    EXPECT_TRUE(p.is_on());
    EXPECT_EQ(0, p.turn_off());
    EXPECT_FALSE(p.is_on());
    p.clear();
    EXPECT_EQ("", p.text);
    // open, send and close add up to 0 here.
    EXPECT_EQ(0, p.open() + p.send("line") + p.close());
    EXPECT_TRUE(is_nonzero(2));
    EXPECT_FALSE(is_nonzero(0));
    const u16 narrow = 0x10B, wide = 0x20B;
    EXPECT_FALSE(is_pe32plus_magic(&narrow));
    EXPECT_TRUE(is_pe32plus_magic(&wide));
    // Only the PE32+ magic 0x20B is accepted; a null pointer is rejected rather than read.
    EXPECT_FALSE(is_pe32plus_magic(nullptr));
    EXPECT_EQ("", text_of([&](std::ostream& o) { write_log_prefix(o, nullptr); }));
    const std::string prefix = text_of([&](std::ostream& o) { write_log_prefix(o, "/var/log/a\x01.txt"); });
    // The prefix is a bracketed UTC time with milliseconds, then only the file name after the last
    // '/', its control byte escaped, then a space.
    EXPECT_TRUE(std::regex_match(prefix, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} UTC\] : a\\x01\.txt )")))
        << prefix;
}

}  // namespace
