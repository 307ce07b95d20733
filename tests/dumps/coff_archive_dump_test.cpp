// Tests of the COFF object header dumps and the archive listing and summary.
#include "dumps/coff_archive_dump.h"
#include "support/archive_builder.h"
#include "support/stream_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using testsupport::has;
using testsupport::text_of;

// The import header is dumped field by field, and each line is prefixed with the base 0x44 plus
// the field's offset. A zero TimeDateStamp prints "not set". The last two initializers, 7 and 0x8,
// come out as the low and high halves of the single Flags dword 0x00080007.
TEST(CoffObjectHeaderDump, ImportAndAnonymousHeaders)
{
    IMPORT_OBJECT_HEADER imp{0, 0xFFFF, 0, 0x8664, 0, 0x1c, 7, 0x8};
    EXPECT_EQ("(0x44) Sig1                    0x0000\n(0x46) Sig2                    0xffff\n"
              "(0x48) Version                 0x0000\n(0x4a) Machine                 0x8664\n"
              "(0x4c) TimeDateStamp           0x00000000 ( not set ) \n(0x50) SizeOfData              0x0000001c\n"
              "(0x54) Flags                   0x00080007\n",
              text_of([&](std::ostream& o) { output_import_object_header(o, &imp, 0x44); }));

    // Value-initialized, so every field not set below is zero. With the base 0x100, the
    // TimeDateStamp line appears at 0x108.
    ANON_OBJECT_HEADER_V2 anon{};
    anon.Sig2 = 0xFFFF;
    anon.Version = 2;
    anon.TimeDateStamp = 1262304000;
    anon.ClassID[0] = 0x12;
    anon.Flags = 1;
    anon.MetaDataSize = 0x40;
    const std::string text = text_of([&](std::ostream& o) { output_anon_object_header_v2(o, &anon, 0x100); });
    EXPECT_TRUE(has(text, "(0x108) TimeDateStamp           0x4b3d3b00 ( 2010-01-01 00:00:00 ) \n"));
    // Only the first ClassID byte is 0x12, yet it shows as the first group "00000012", so the
    // leading four bytes are shown as one little-endian dword.
    EXPECT_TRUE(has(text, "(0x10c) ClassID                 00000012-0000-0000-0000-000000000000\n"));
    // A Flags value of 1 gets the "[ contains metadata ]" note. The zero SizeOfData and
    // MetaDataOffset still get their own lines.
    EXPECT_TRUE(has(text, "(0x11c) SizeOfData              0x00000000\n(0x120) Flags                   0x00000001 [ contains metadata ]\n"
                          "(0x124) MetaDataSize            0x00000040\n(0x128) MetaDataOffset          0x00000000\n"));
    // With Flags cleared the note goes away. Called without a base, the Flags line sits at 0x20,
    // so the offsets count from zero.
    anon.Flags = 0;
    EXPECT_TRUE(has(text_of([&](std::ostream& o) { output_anon_object_header_v2(o, &anon); }), "(0x20) Flags                   0x00000000\n"));
}

TEST(CoffArchiveDump, ListingOfTheImportLibrary)
{
    // Parses the checked-in import library. Every expectation below depends on the parsed flag.
    const LIBRARY_METADATA lib(std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/archives/fixlib.lib");
    ASSERT_TRUE(lib.parsed);
    std::ostringstream os;
    os << std::dec;
    lib.output(os, false);
    const std::string text = os.str();
    // Finding the text at position 0 checks that the dump starts with the archive signature and
    // then the first linker member's header.
    EXPECT_EQ(0u, text.find("signature:  !<arch>\n\nfirst linker member\nname:       /               \n"
                            "time:       2023-11-14 22:13:20\nsize data:  0x"));
    // Member and symbol counts are expected in decimal on the stream set up above.
    EXPECT_TRUE(has(text, "num symbols:   10\noffset 1 : "));
    EXPECT_TRUE(has(text, ", __IMPORT_DESCRIPTOR_fixlib\n"));
    EXPECT_TRUE(has(text, "second linker member\n"));
    EXPECT_TRUE(has(text, "num members:   7\n"));
    // This library has no long names member, so that section is absent from the listing.
    EXPECT_FALSE(has(text, "long names member"));
    // Each member's block starts after a dashed separator line. The name field is padded to 16
    // characters, as in the archive member header.
    EXPECT_TRUE(has(text, " ----------------------------------------------------------\ncoff member 6\nname:       fixlib.dll/     \n"));
    // The descriptor object's file header and sections at their file offsets, a short import with its names.
    const u32 first = lib.members[0].member_offset + 60;
    std::ostringstream machine;
    machine << "(0x" << std::hex << first << ") Machine                 0x8664 [ IMAGE_FILE_MACHINE_AMD64 ]\n";
    EXPECT_TRUE(has(text, machine.str()));
    // For a short import object the dump lists its strings by index: the function name, then the
    // DLL name.
    EXPECT_TRUE(has(text, "0 : a_rather_long_exported_function_name_for_the_fixture\n1 : fixlib.dll\n"));
    EXPECT_FALSE(has(text, "raw data"));
    EXPECT_FALSE(has(text, "raw header data"));
    // Verbose output adds the raw header bytes and the raw data that the plain listing leaves out.
    const std::string verbose = text_of([&](std::ostream& o) { lib.output(o, true); });
    EXPECT_TRUE(has(verbose, "\nraw header data\n"));
    EXPECT_TRUE(has(verbose, "\nraw data\n"));
    // The listing may change the fill character while it runs but must hand the caller's '*' back.
    EXPECT_EQ('*', [&] {
        std::ostringstream o;
        o.fill('*');
        lib.output(o, false);
        return o.fill();
    }());
}

TEST(CoffArchiveDump, SummaryLinesNameLongMembers)
{
    using testarchive::member;
    // The summary shows these bytes as the 10.02.30729 field. Objects built without them get no
    // summary line.
    std::vector<u8> stamp = {'@', 'c', 'o', 'm', 'p', '.', 'i', 'd', 0x09, 0x78, 0xA2, 0x00};
    // The long names member holds "x" and its NUL, then the path. The path therefore starts at
    // offset 2, which is the offset the "/2" member name refers to.
    std::vector<u8> longnames = {'x', 0};
    for (char c : std::string("C:\\build\\obj\\a.obj")) longnames.push_back(static_cast<u8>(c));
    longnames.push_back(0);
    // The two linker members and the long names member are not kept in lib.members, so only five
    // of these eight entries remain.
    std::vector<member> ms = {
        {"/", "1700000000", testarchive::first_linker(0, {}, {})},
        {"/", "1700000000", testarchive::second_linker(0, {}, 0, {}, {})},
        {"//", "1700000000", longnames},
        {"/2", "1700000000", testarchive::coff_object(1, 1, 1262304000, stamp)},
        {"/99", "1700000000", testarchive::coff_object(1, 1, 1262304000, stamp)},
        {"b\x01.obj/", "1700000000", testarchive::coff_object(1, 1, 1262304000, stamp)},
        {"c.obj/", "1700000000", testarchive::coff_object(1, 1, 1262304000, {})},
        {"d/", "1700000000", testarchive::short_import(8, {"f", "d.dll"})},
    };
    const std::vector<u8> bytes = testarchive::archive(ms);
    LIBRARY_METADATA lib(bytes.data(), static_cast<u32>(bytes.size()));
    // The path is set after parsing. The summary prints it in full, and its base name "x.lib" goes
    // into the summary names.
    lib.path = "C:\\libs\\x.lib";
    ASSERT_EQ(5u, lib.members.size());
    const std::string text = text_of([&](std::ostream& o) { lib.output_summary(o); });
    std::ostringstream want;
    // Each summary line starts with the member's offset as six zero-filled hex digits. The long
    // name's path is cut down to "a.obj".
    want << "(0x" << std::hex << std::setw(6) << std::setfill('0') << lib.members[0].member_offset
         << ") 10.02.30729 : 01/01/2010 : a.obj : C:\\libs\\x.lib\n";
    EXPECT_EQ(0u, text.find(want.str())) << text;
    // "/99" points past the end of the long names, so the name field stays empty but the line is
    // still written.
    EXPECT_TRUE(has(text, " : 01/01/2010 :  : C:\\libs\\x.lib\n"));  // an offset past the long names
    // The control character in the member's name is escaped as \x01.
    EXPECT_TRUE(has(text, " : 01/01/2010 : b\\x01.obj/ ")) << text;
    // Only the three stamped objects give lines. The unstamped c.obj and the import member give
    // none.
    EXPECT_EQ(3, std::count(text.begin(), text.end(), '\n'));  // no line without a stamp or for the import

    std::ostringstream names;
    lib.output_summary_names(names);
    // Each summary line gives one name made from the version, the date and the library's base
    // name.
    EXPECT_EQ("10.02.30729-2010-01-01-x.lib\n10.02.30729-2010-01-01-x.lib\n10.02.30729-2010-01-01-x.lib\n", names.str());
    std::map<std::string, std::string> keys;
    // The three identical names fold into one key, which maps to the library path.
    lib.add_summaries(keys);
    EXPECT_EQ(1u, keys.size());
    EXPECT_EQ("C:\\libs\\x.lib", keys.begin()->second);
}

}  // namespace
