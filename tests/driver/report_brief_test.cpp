// The brief report forms: program-database triple, element list and flag line, on fixtures and hand-set records.
#include "driver/metadata.h"
#include "driver/record_fill.h"
#include "driver/report_brief.h"
#include "support/run_process.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace {

// Exercises the brief report forms: get_pdb_info and output_pdb_guid_age read a record's CodeView
// bytes and symbol file, output_xml_report writes a bare element list picked by a bit mask, and
// output_flag_report writes one fixed-column line per file under output_flag_legend. Records come
// from fixture executables through fill_metadata_from_path or from hand-set fields. Expected
// values come from pefile readings. The element list is also fed to Python's XML parser in a child
// process, so escaping of awkward paths and names is checked by a real parser.
const std::string kFixtures = std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/";

metadata filled(const char* name)
{
    metadata r;
    // EXPECT rather than ASSERT lets the caller keep going with whatever the fill left in the
    // record when it does not return 1.
    EXPECT_EQ(1, fill_metadata_from_path(r, kFixtures + name));
    return r;
}

void set_nb10(metadata& r)
{
    // Zeroing first leaves no RSDS GUID or age bytes behind the NB10 signature, so the record
    // carries only the older form.
    std::fill(r.codeview, r.codeview + sizeof r.codeview, 0);
    r.codeview[0] = 'N', r.codeview[1] = 'B', r.codeview[2] = '1', r.codeview[3] = '0';
    r.symbol_file = "c:\\old\\x.pdb";
}

std::string xml(const metadata& r, u32 mask)
{
    std::ostringstream out;
    output_xml_report(r, out, mask);
    return out.str();
}

// The element list parsed by Python's own XML parser inside an added root; each element as
// "tag=text" on its own line (text written with repr-style escapes of non-ASCII by Python).
bool parse_with_python(const std::string& elements, std::string& parsed)
{
    const char* python = "/usr/bin/python3";
    // Returning false only when the interpreter is missing lets callers skip the test; a parse
    // failure shows instead as a nonzero exit status.
    if (access(python, X_OK) != 0) return false;
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "root = E.fromstring(b'<r>' + sys.stdin.buffer.read() + b'</r>')\n"
        "for e in root: print(e.tag + '=' + ascii(e.text or '')[1:-1])\n";
    const testsupport::process_result res = testsupport::run_process(python, {"-c", script}, elements);
    EXPECT_EQ(0, res.status) << res.err;
    parsed = res.out;
    return true;
}

TEST(PdbTriple, RsdsFixtureAgainstPefile)
{
    // pefile on dbg64.exe: CvSignature RSDS, Age 1, PdbFileName dbg64.pdb, GUID (uuid bytes_le)
    // af6dcf1e-8c2b-f7f9-1949-f31f8f34a7df.
    const metadata r = filled("dbg64.exe");
    std::string pdb, guid, age;
    // The GUID text follows the little-endian field order of the stored bytes, the same order as
    // uuid bytes_le in pefile.
    ASSERT_TRUE(get_pdb_info(r, pdb, guid, age));
    EXPECT_EQ("dbg64.pdb", pdb);
    EXPECT_EQ("af6dcf1e-8c2b-f7f9-1949-f31f8f34a7df", guid);
    EXPECT_EQ("1", age);

    // Each value is quoted, pairs are split by semicolons, and the framed form only adds braces
    // around the same text.
    const std::string pairs = "\"pdb\":\"dbg64.pdb\";\"guid\":\"af6dcf1e-8c2b-f7f9-1949-f31f8f34a7df\";\"age\":\"1\"";
    std::ostringstream plain, framed;
    output_pdb_guid_age(r, plain, false);
    output_pdb_guid_age(r, framed, true);
    EXPECT_EQ(pairs, plain.str());
    EXPECT_EQ("{" + pairs + "}", framed.str());
}

TEST(PdbTriple, AgeInHexAndHostileNameStaysOneValue)
{
    metadata r = filled("dbg64.exe");
    // Bytes 20 and 21 are the low half of the little-endian age that follows the 4-byte signature
    // and 16-byte GUID; the age is then printed as bare hex.
    r.codeview[20] = 0x2a, r.codeview[21] = 0x01;  // age 0x12a
    r.symbol_file = "a\"b\n.pdb";
    std::ostringstream out;
    output_pdb_guid_age(r, out, false);
    // The quote is backslash-escaped and the newline becomes [LF], so the name cannot end its
    // value early.
    EXPECT_EQ("\"pdb\":\"a\\\"b[LF].pdb\";\"guid\":\"af6dcf1e-8c2b-f7f9-1949-f31f8f34a7df\";\"age\":\"12a\"", out.str());
}

TEST(PdbTriple, Nb10AndMissingDebugGiveNothing)
{
    metadata r = filled("dbg64.exe");
    set_nb10(r);
    std::string pdb = "stale", guid = "stale", age = "stale";
    // On failure every output string is cleared rather than left stale.
    EXPECT_FALSE(get_pdb_info(r, pdb, guid, age));
    EXPECT_EQ("", pdb + guid + age);

    metadata none = filled("hello64.exe");
    none.debug_missing = true;
    std::ostringstream out;
    output_pdb_guid_age(none, out, true);
    // A missing debug directory writes nothing, not even the braces of the framed form, and the
    // NB10 record below adds nothing to the same stream either.
    EXPECT_EQ("", out.str());
    output_pdb_guid_age(r, out, true);
    EXPECT_EQ("", out.str());
}

TEST(ElementList, UnfilledRecordShowsOnlyFileAndValid)
{
    metadata r;
    r.path = "/x/y.exe";
    // With valid false the list stops after the valid element, whatever bits the mask sets.
    EXPECT_EQ("<file>/x/y.exe</file><valid>false</valid>", xml(r, 0x5));
    EXPECT_EQ("<file>/x/y.exe</file><valid>false</valid>", xml(r, 0xFFFFFFFF));
}

TEST(ElementList, EveryElementOfTheRsdsFixtureParsesAndAgreesWithPefile)
{
    metadata r = filled("dbg64.exe");
    // 1600000000 seconds after the Unix epoch falls on 2020-09-13 UTC, the date element expected
    // below.
    r.file_header.TimeDateStamp = 1600000000;  // the fixture's stamp is 0, which is no instant
    const std::string text = xml(r, 0xFFFFFFFF);
    // Values from pefile: linker 2.40, ImageBase 0x140000000, FileAlignment 0x200,
    // OS 4.0, subsystem 5.2, Win32VersionValue 0, CheckSum 0xe1b1, Subsystem 3, 11 KERNEL32.dll imports;
    // CodeView as above.
    const std::string want =
        "date=2020-09-13\nMajorLinkerVersion=0x02\nMinorLinkerVersion=0x28\nImageBase=0x0000000140000000\n"
        "FileAlignment=0x00000200\nMajorOSVersion=0x0004\nMinorOSVersion=0x0000\nMajorSubsysVersion=0x0005\n"
        "MinorSubsysVersion=0x0002\nWin32VersionValue=0x00000000\nCheckSum=0x0000e1b1\nSubsystem=0x0003\n"
        "DebugPopulated=true\nHasMZResource=false\nRandomizedResource=false\nOnlyKernel32Dll=false\n"
        "NumKernel32Funcs=11\nDebugSignature=RSDS\nPDB_Name=dbg64.pdb\n"
        "DebugGuid=af6dcf1e-8c2b-f7f9-1949-f31f8f34a7df\nDebugAge=1\n";
    std::string parsed;
    // Each element arrives as tag=text on its own line, so one comparison checks order, names and
    // values together.
    if (!parse_with_python(text, parsed)) GTEST_SKIP() << "no /usr/bin/python3";
    EXPECT_EQ("file=" + r.path + "\nvalid=true\n" + want, parsed);
}

TEST(ElementList, StopsAndOmissionsByRecordState)
{
    metadata r = filled("hello32.exe");
    // These five bits pick elements at the tail of the list; the expectations below show which of
    // them each record state lets through.
    const u32 tail = 0x40000 | 0x20000 | 0x80000 | 0x100000 | 0x200000;
    r.kernel32_function_count = 15;  // pefile: 15 KERNEL32.dll imports
    r.debug_missing = false;
    set_nb10(r);
    EXPECT_EQ("<OnlyKernel32Dll>false</OnlyKernel32Dll><NumKernel32Funcs>15</NumKernel32Funcs>"
              "<DebugSignature>NB10</DebugSignature>",
              xml(r, tail));
    // Set against the 16 digits of the PE32+ fixture in the earlier test, the width follows the
    // image type.
    EXPECT_EQ("<ImageBase>0x00400000</ImageBase>", xml(r, 0x20));  // PE32: 8 digits
    r.imports_ntoskrnl = true;
    // Importing ntoskrnl drops both kernel32 elements, while the debug signature stays.
    EXPECT_EQ("<DebugSignature>NB10</DebugSignature>", xml(r, tail));
    r.debug_missing = true;
    // A missing debug directory writes DebugPopulated false and leaves out the signature element.
    EXPECT_EQ("<DebugPopulated>false</DebugPopulated>", xml(r, tail | 0x4000));
    r.debug_missing = false;
    std::fill(r.codeview, r.codeview + sizeof r.codeview, 0);
    // An all-zero CodeView area is shown as NONE rather than being dropped.
    EXPECT_EQ("<DebugSignature>NONE</DebugSignature>", xml(r, tail));
}

TEST(ElementList, HostileTextsCannotOpenOrCloseElements)
{
    metadata r = filled("dbg64.exe");
    // The path mixes markup, an ampersand, a quote, control and DEL bytes, a lone 0xff byte and a
    // well-formed two-byte UTF-8 letter.
    r.path = std::string("/t/</file><evil>&\"\x01\x7f\xff") + "\xc3\xa9.exe";
    r.symbol_file = "c:\\b\\<x>\n]]>.pdb";
    const std::string text = xml(r, 0x1 | 0x100000);
    // A raw search comes first, so this check holds even where Python is absent.
    EXPECT_EQ(std::string::npos, text.find("<evil>"));
    std::string parsed;
    if (!parse_with_python(text, parsed)) GTEST_SKIP() << "no /usr/bin/python3";
    // The markup comes back as plain text, the three odd bytes as <0x..> tags and the UTF-8 letter
    // intact; the PDB name keeps only what follows the last backslash, with its newline as [LF].
    EXPECT_EQ("file=/t/</file><evil>&\"<0x01><0x7f><0xff>\\xe9.exe\n"
              "PDB_Name=<x>[LF]]]>.pdb\nDebugGuid=af6dcf1e-8c2b-f7f9-1949-f31f8f34a7df\n",
              parsed);
}

TEST(FlagLine, HandSetRecordColumnByColumn)
{
    metadata r;
    r.path = "/s/dir/sample.dll";
    r.valid = true;
    r.file_header.TimeDateStamp = 1600000000;  // 09/13/2020 UTC
    const u8 oh[] = {0x0b, 0x01, 14, 20};
    std::copy(oh, oh + 4, r.optional_header);
    // Writes the n low bytes of v, least significant first, at offset off of the optional header.
    auto put = [&r](u32 off, u32 v, u32 n) {
        for (u32 i = 0; i < n; ++i) r.optional_header[off + i] = static_cast<u8>(v >> (8 * i));
    };
    // The low half of 0x21000 is 0x1000, which the line shows as 1000.
    put(32, 0x21000, 4);  // SectionAlignment: low 16 bits shown
    put(36, 0x200, 4);
    // In the PE32 layout these are the OS and subsystem versions and Win32VersionValue, then
    // Subsystem and DllCharacteristics; the first six print as 06 01 0a 02 1ab 02.
    put(40, 6, 2), put(42, 1, 2), put(48, 10, 2), put(50, 2, 2), put(52, 0x1ab, 4), put(68, 2, 2), put(70, 0x40, 2);
    r.stored_checksum = 0x1234;
    r.no_exports = false;
    r.export_function_count = 3;
    r.section_write_exec = true, r.is64 = false, r.has_version_info = true, r.rich_data = {1};
    r.kernel32_function_count = 4, r.few_kernel32_functions = true;
    r.company_name = "Ac\tme Corp";
    r.flagged_resources = {2, 2, 5};
    r.resource_only_dll = true, r.section_flags_reserved = true;
    std::ostringstream out;
    output_flag_report(r, out);
    // The kernel32 count is right-aligned in three columns, the company column holds the first
    // five characters with the tab escaped, the file column holds only the base name, and the
    // flagged resource ids and bracketed notes follow.
    EXPECT_EQ("09/13/2020 0e 14 0200 1000 06 01 0a 02 1ab 02 + + + n + - - - - - + + -   4 Ac<0x09>me sample.dll 2 2 5"
              " [rsrc dll]  [abnormal write/execute section] [just ordinals] <obfuc>\n",
              out.str());

    r.checksum_mismatch = true, r.debug_missing = true, r.no_exports = true, r.export_function_count = 0;
    r.path = "c:\\w\\b\nad.exe";
    r.flagged_resources.clear();
    r.resource_only_dll = r.section_flags_reserved = r.few_kernel32_functions = false;
    std::ostringstream second;
    output_flag_report(r, second);
    // The changed findings show up as this run of flag columns, including the x and * marks.
    EXPECT_NE(std::string::npos, second.str().find(" + - x * + "));
    // Only the text after the last backslash is kept, and its newline is written as [LF].
    EXPECT_NE(std::string::npos, second.str().find(" b[LF]ad.exe\n"));
}

TEST(FlagLine, FixtureAgainstPefileAndTheLegend)
{
    // pefile on withres64.exe: linker 2.40, FileAlignment 0x200, SectionAlignment 0x1000,
    // OS 4.0, subsystem 5.2, Win32VersionValue 0, Subsystem 3, DllCharacteristics 0x160, CheckSum 0xf6a1
    // (matching), no debug directory, no exports, PE32+, a version resource, no Rich header,
    // 12 KERNEL32.dll imports, CompanyName "Binsift Fixture Works".
    metadata r = filled("withres64.exe");
    r.file_header.TimeDateStamp = 1600000000;  // the fixture's stamp is 0, which is no instant
    std::ostringstream out;
    output_flag_report(r, out);
    // The company column cuts the fixture's name to Binsi, and with no flagged resources the line
    // ends at the file name.
    EXPECT_EQ("09/13/2020 02 28 0200 1000 04 00 05 02 00 03 + - + * - + - - - + + - -  12 Binsi withres64.exe\n",
              out.str());

    std::ostringstream legend;
    output_flag_legend(legend);
    // The legend names each column of the line above in the same widths.
    EXPECT_EQ("   date    Ln ln  Af   As  Os os Su su wv ss f d c e x i m b s 6 v R k k#   co    file \n",
              legend.str());
}

}  // namespace
