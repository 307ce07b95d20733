// Text and delimited reports of hand-filled records: layout, fallbacks, the rating threshold and the output forms.
#include "driver/metadata.h"
#include "driver/report_delimited.h"
#include "driver/report_text.h"
#include "driver/user_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// Builds a hand-filled PE32 DLL record and checks the text and delimited reports on it. sample_dll
// writes optional-header bytes through put_le and file times through unix_to_filetime, which adds
// the 1601-to-1970 offset to the seconds and milliseconds in 100-ns ticks. make_params builds
// user_params from a command line, and text_report and csv_report run one record and check its
// return value: 1 when the file is written, 0 when the rating threshold leaves it out. The reports
// write back into the record, such as the rating and a fallback symbol file, and user_params keeps
// state between files, such as whether the CSV header is still pending.
constexpr u64 unix_to_filetime(u64 seconds, u64 ms) { return 116444736000000000ULL + seconds * 10000000ULL + ms * 10000ULL; }

template <typename T>
void put_le(metadata& r, size_t offset, T value)
{
    // Byte i takes bits 8i to 8i+7, so put_le<u16>(r, 0, 0x10b) stores 0x0b and then 0x01.
    for (size_t i = 0; i < sizeof(T); ++i) r.optional_header[offset + i] = static_cast<u8>(value >> (8 * i));
}

// A signed-off, ordinary PE32 DLL without exports (one finding: a DLL with no exported functions).
metadata sample_dll()
{
    metadata r;
    r.path = "/samples/sample.dll";
    r.valid = true;
    r.is_dll = true;
    r.file_header.Machine = 0x14c;
    r.file_header.TimeDateStamp = 1600000000;  // 2020-09-13 12:26:40 UTC
    // Offsets follow the PE32 optional header: bytes 2 and 3 give Linker version 14.20, 44 and 46
    // give Image version 10.2, and 40 and 42 give Min OS 6.1.
    put_le<u16>(r, 0, 0x10b);
    put_le<u8>(r, 2, 14);
    put_le<u8>(r, 3, 20);
    put_le<u32>(r, 4, 0x1a00);
    put_le<u32>(r, 8, 0x800);
    put_le<u32>(r, 28, 0x10000000);
    put_le<u16>(r, 40, 6);
    put_le<u16>(r, 42, 1);
    put_le<u16>(r, 44, 10);
    put_le<u16>(r, 46, 2);
    put_le<u16>(r, 48, 6);
    put_le<u16>(r, 50, 0);
    put_le<u32>(r, 64, 0x9a3b);
    // The header checksum and both record fields agree, so the Checksum line reads Validated.
    r.stored_checksum = r.computed_checksum = 0x9a3b;
    r.entry_rva = 0x1000;
    r.entry_file_offset = 0x400;
    r.entry_section = ".text";
    r.file_size = 0x3a00;
    // The 6 ms become the .006 fraction of the create date; the access time, with 0 ms, prints
    // .000.
    r.create_time = unix_to_filetime(1577934245, 6);  // 2020-01-02 03:04:05.006
    r.access_time = unix_to_filetime(1577934245, 0);
    r.modify_time = 0;                                  // not a valid instant
    r.company_name = "Acme";
    // ProductName is listed first, yet the report prints FileVersion first.
    r.version_strings = {{"ProductName", "Widget"}, {"FileVersion", "1.0"}};
    r.has_version_info = true;
    r.rich_data = {1, 2, 3, 4};
    r.has_import_lookup_table = true;
    r.unicode_string_count = 20;
    // The digest is set directly; the report prints this text as given.
    r.md5 = "00112233445566778899aabbccddeeff";
    r.symbol_file = "c:\\build\\sample.pdb";
    return r;
}

void make_params(user_params& p, std::vector<std::string> args)
{
    // The program name goes first and the file operand last, so each test passes only its options.
    args.insert(args.begin(), "binsift");
    args.push_back("sample.dll");
    ASSERT_TRUE(parse_user_params(p, args, "ver"));
}

std::string text_report(metadata& r, user_params& p, int expect = 1)
{
    std::ostringstream out;
    // The return value is checked inside the helper, so each caller states which outcome it
    // expects.
    EXPECT_EQ(output_text_report(r, out, p), expect);
    return out.str();
}

// Labels are padded to 20 columns, and the single note matches the rating of 1.
const char* const kSampleReport =
    "------------------------------\n"
    "File selected:      /samples/sample.dll\n"
    "Company name:       Acme\n"
    "Compile date [UTC]: 2020-09-13 12:26:40\n"
    "Create date [UTC]:  2020-01-02 03:04:05.006\n"
    "Access date [UTC]:  2020-01-02 03:04:05.000\n"
    "Modify date [UTC]:   \n"
    "File size:          0x00003a00 [14848]\n"
    "PE type:            32 bit - dll\n"
    "Linker version:     14.20\n"
    "Code size:          0x00001a00 [6656]\n"
    "Init data size:     0x00000800 [2048]\n"
    "UnInit data size:   0x00000000 [0]\n"
    "Image version:      10.2\n"
    "Subsys version:     6.0\n"
    "Min OS version:     6.1 [Win7 or Win2008/R2]\n"
    "Imagebase:          0x10000000 [268435456]\n"
    "Entrypoint VA:      0x00001000 [4096] - FileAddr: 0x00000400 [1024]\n"
    "MD5:                00112233445566778899aabbccddeeff\n"
    "Message Table:      n/a\n"
    "Eventlog Template:  n/a\n"
    "Digital signature:  n/a\n"
    "Checksum:           Validated\n"
    "FileVersion:        1.0\n"
    "ProductName:        Widget\n"
    "Symbol file:        c:\\build\\sample.pdb\n"
    "Overall Rating:     1\n"
    "Note:  DLL w/ no exported functions\n";

}  // namespace

TEST(TextReport, LayoutOfOneFile)
{
    user_params p;
    make_params(p, {"-md5", "-anomalies"});
    metadata r = sample_dll();
    EXPECT_EQ(text_report(r, p), kSampleReport);
    // The report stores the rating it computed in the record.
    EXPECT_EQ(r.rating, 1);
    // The labels are prepared once; the next file gets the same layout.
    metadata again = sample_dll();
    EXPECT_EQ(text_report(again, p), kSampleReport);
}

TEST(TextReport, FallbacksAndTypeTexts)
{
    user_params p;
    make_params(p, {});
    metadata r = sample_dll();
    // An empty company name prints <not listed>, unlike the <unk> of a cleared record.
    r.company_name.clear();
    r.symbol_file.clear();
    r.version_strings.clear();
    // A zero stamp gives an empty compile date.
    r.file_header.TimeDateStamp = 0;
    put_le<u32>(r, 64, 0);  // no stored checksum: "None" whatever was computed
    r.computed_checksum = 0x1234;
    r.has_certificate = true;
    r.message_tables.resize(1);
    std::string out = text_report(r, p);
    EXPECT_NE(out.find("Company name:       <not listed>\n"), std::string::npos);
    EXPECT_NE(out.find("Compile date [UTC]: \n"), std::string::npos);
    EXPECT_NE(out.find("Checksum:           None\n"), std::string::npos);
    EXPECT_NE(out.find("Digital signature:  Embedded into PE\n"), std::string::npos);
    EXPECT_NE(out.find("Message Table:      exists\n"), std::string::npos);
    // With no version strings the report prints Version info n/a just before the symbol file.
    EXPECT_NE(out.find("Version info:       n/a\nSymbol file:        n/a\n"), std::string::npos);
    // The report writes its n/a fallback back into the record.
    EXPECT_EQ(r.symbol_file, "n/a");

    r = sample_dll();
    // A computed value differing from the stored one is enough for Mismatch.
    r.computed_checksum = 1;
    EXPECT_NE(text_report(r, p).find("Checksum:           Mismatch\n"), std::string::npos);

    struct {
        bool is64;
        u16 machine;
        bool dll, rsrc, clr, native;
        const char* text;
    } kinds[] = {
        {true, 0xAA64, true, true, true, false, "64 bit (ARM) - .net rsrc dll"},
        {false, 0x14c, false, false, true, false, "32 bit - .net exe"},
        {true, 0x8664, true, true, false, false, "64 bit - rsrc dll"},
        {true, 0x8664, true, false, true, false, "64 bit - .net dll"},
        {false, 0x14c, false, false, false, true, "32 bit - native"},
    };
    // Each row sets one combination; the type text is built from the bitness, an ARM tag for
    // machine 0xAA64, .net, rsrc and dll or exe, and native replaces the file kind.
    for (const auto& k : kinds) {
        metadata m = sample_dll();
        m.is64 = k.is64;
        m.file_header.Machine = k.machine;
        m.is_dll = k.dll;
        m.resource_only_dll = k.rsrc;
        m.is_clr = k.clr;
        m.native = k.native;
        // is_exe is derived, so no row marks a file as both a DLL and an EXE.
        m.is_exe = !k.dll && !k.native;
        EXPECT_NE(text_report(m, p).find(std::string("PE type:            ") + k.text + "\n"), std::string::npos)
            << k.text;
    }
}

TEST(TextReport, DosAndNeRecords)
{
    for (bool ne : {false, true}) {
        user_params p;
        make_params(p, {});
        metadata r;
        r.path = "old.exe";
        (ne ? r.is_ne : r.is_dos) = true;
        // No PE fields are filled, and even a nonzero stored checksum reports None for these
        // records.
        r.stored_checksum = 5;
        std::string out = text_report(r, p);
        EXPECT_NE(out.find("Compile date [UTC]: <not available>\n"), std::string::npos);
        EXPECT_NE(out.find(ne ? "PE type:            DOS NE exe\n" : "PE type:            DOS 16 bit exe\n"),
                  std::string::npos);
        const char* unknown[] = {"Linker version", "Code size", "Init data size", "UnInit data size", "Image version",
                                 "Subsys version", "Min OS version", "Imagebase", "Entrypoint VA"};
        for (const char* label : unknown) {
            std::string line = std::string(label) + ":";
            // Pads label and colon to the 20-column value start: "Imagebase:" gets 10 spaces.
            line += std::string(20 - line.size(), ' ') + "<unk>\n";
            EXPECT_NE(out.find(line), std::string::npos) << label;
        }
        EXPECT_NE(out.find("Checksum:           None\n"), std::string::npos);
    }
}

TEST(TextReport, RatingThresholdLeavesFilesOut)
{
    user_params p;
    make_params(p, {"-rating", "5"});
    metadata low = sample_dll();
    low.has_tls_section = true;  // 1 + 2 = 3, below 5
    // A file below the threshold writes nothing and returns 0.
    EXPECT_EQ(text_report(low, p, 0), "");
    // The rating is still stored even though nothing was written.
    EXPECT_EQ(low.rating, 3);
    metadata high = sample_dll();
    high.has_tls_section = true;
    // This finding adds 3 on top of the TLS section, giving 1 + 2 + 3 = 6.
    high.rsrc_high_entropy = true;  // 6
    std::string out = text_report(high, p);
    // find equals rfind only when the label appears once in the output.
    EXPECT_EQ(out.find("File selected:"), out.rfind("File selected:"));  // one set of labels
    EXPECT_NE(out.find("Overall Rating:     6\n"), std::string::npos);
}

TEST(TextReport, SignatureBlockAndDumps)
{
    user_params p;
    make_params(p, {"-dump_entrypt", "4", "-string_resource"});
    // Signature names come from three lists; a match picks the list by its tag and the entry by
    // its index.
    p.peid = 1;
    p.peid_ep_only.resize(2);
    p.peid_ep_only[1].name = "Packer v1";
    p.peid_not_ep_only.resize(1);
    p.peid_not_ep_only[0].name = "Crypter";
    metadata r = sample_dll();
    std::string out = text_report(r, p);
    // Signatures are enabled but no match was stored in the record.
    EXPECT_NE(out.find("Note:  PEiD signature not found\n"), std::string::npos);

    r = sample_dll();
    // Each match maps a file offset to a tag in the high 32 bits and a list index in the low 32
    // bits: offset 0x400 with index 1 names Packer v1, the full-anywhere tag reads from
    // peid_not_ep_only, and tag 9 matches no list.
    r.signature_matches = {{0x400, (u64(peid_tag_entry_point) << 32) | 1},
                           {0x1234, u64(peid_tag_full_anywhere) << 32},
                           {0x2000, u64(9) << 32}};
    r.entry_bytes = {0x55, 0x8b, 0xec, 0x90};
    _string_resource_adt s;
    s.block_id = 1;
    s.index = 3;
    s.offset = 0x3a10;
    s.text = "Hello";
    // The map key is the string number, 3 for block 1, index 3.
    r.string_resources[s.string_number()] = s;
    out = text_report(r, p);
    EXPECT_NE(out.find("Note:  PEiD [offset: 0x00000400] Packer v1\n"
                       "Note:  PEiD [offset: 0x00001234] Crypter\n"
                       "Note:  PEiD [offset: 0x00002000] unk signature\n"
                       "---------------------- \n\nDump of bytes at entry point\n"),
              std::string::npos)
        << out;
    // -dump_entrypt 4 dumps the four entry bytes as spaced hex.
    EXPECT_NE(out.find("55 8b ec 90"), std::string::npos);
    EXPECT_NE(out.find("---------------------- \n\nString Resources follow:\n" + std::string(56, '-')),
              std::string::npos);
    EXPECT_NE(out.find("    3 :   0x3a10 : Hello\n"), std::string::npos);

    p.hex_numbers = 0;
    out = text_report(r, p);
    // With hex_numbers off, the match offsets print in decimal too.
    EXPECT_NE(out.find("Note:  PEiD [offset: 1024] Packer v1\n"), std::string::npos);
}

namespace {

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string csv_report(metadata& r, user_params& p, int expect = 1)
{
    std::ostringstream out;
    EXPECT_EQ(output_csv_report(r, out, p), expect);
    return out.str();
}

}  // namespace

TEST(DelimitedReport, CsvHeaderOnceThenRows)
{
    user_params p;
    make_params(p, {"-csv", "-md5", "-anomalies"});
    metadata r = sample_dll();
    r.has_tls_section = true;
    // The first report writes the header line before its row.
    auto first = lines_of(csv_report(r, p));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0],
              "compiled,time-UTC,created, time-UTC,access, time-UTC,modify, time-UTC,size,type,cpu,linker,code size,"
              "init data,uninit data,image ver,subsys ver,min OS,entry rva,entryfaddr,imagebase,cert,chksum,md5,"
              "company,file,rating,notes,symbol file,misc data");
    // Each stamp splits into a date column and a time column, the zero modify time leaves both
    // empty, notes are joined by "; ", and version strings are packed as quoted pairs in the last
    // column.
    EXPECT_EQ(first[1],
              "2020-09-13, 12:26:40,2020-01-02, 03:04:05.006,2020-01-02, 03:04:05.000,, ,0x00003a00,dll,32 bit,14.20,"
              "0x00001a00,0x00000800,0x00000000,10.2,6.0,6.1 [Win7 or Win2008/R2],0x00001000,0x00000400,0x10000000,"
              "no,yes,00112233445566778899aabbccddeeff,Acme,/samples/sample.dll,3,"
              "DLL w/ no exported functions; TLS section exists,c:\\build\\sample.pdb,"
              "VersionInfo=[\"FileVersion\":\"1.0\";\"ProductName\":\"Widget\"]");
    metadata second = sample_dll();
    // The header has been written once, so the next file adds only its row.
    EXPECT_EQ(lines_of(csv_report(second, p)).size(), 1u);

    // Through the text report's entry, the delimited form is chosen; -csvl2t writes no header line.
    user_params l2t;
    make_params(l2t, {"-csvl2t"});
    metadata third = sample_dll();
    std::ostringstream out;
    EXPECT_EQ(output_text_report(third, out, l2t), 1);
    auto rows = lines_of(out.str());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rfind("2020-09-13,", 0), 0u);
}

TEST(DelimitedReport, PairedDatesDosRecordsAndFallbacks)
{
    // -pair_datetime keeps the column widths: one column per date, padded like the rest.
    user_params p;
    // -base10 turns the size column to decimal, 100 below.
    make_params(p, {"-csv", "-pair_datetime", "-base10"});
    metadata r;
    r.path = "old.exe";
    r.is_dos = true;
    r.file_size = 100;
    auto lines = lines_of(csv_report(r, p));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("compiled date [UTC],created date [UTC]     ,access date [UTC]      ,"
                             "modify date [UTC]      ,size      ,type         ,",
                             0),
              0u)
        << lines[0];
    std::vector<std::string> fields;
    std::istringstream row(lines[1]);
    for (std::string f; std::getline(row, f, ',');) {
        // Trimming strips the column padding so fields can be compared by value.
        f.erase(0, f.find_first_not_of(' '));
        f.erase(f.find_last_not_of(' ') + 1);
        fields.push_back(f);
    }
    // A DOS record fills only the size, the type, the DOS min-OS column, the two no values, the
    // file name and the na symbol file.
    const std::vector<std::string> expected = {"", "", "", "", "100", "16 bit dos", "", "", "", "", "", "", "",
                                               "DOS", "", "", "", "no", "no", "", "old.exe", "na", ""};
    EXPECT_EQ(fields, expected) << lines[1];
    // The delimited form writes na, not the text report's n/a, back into the record.
    EXPECT_EQ(r.symbol_file, "na");
}

TEST(DelimitedReport, PeidColumn)
{
    user_params p;
    make_params(p, {"-csv"});
    p.peid = 1;
    p.peid_unmarked.resize(1);
    p.peid_unmarked[0].name = "First";
    p.peid_ep_only.resize(1);
    p.peid_ep_only[0].name = "Second";
    metadata r = sample_dll();
    // A record with no match prints none found in the signature column.
    EXPECT_NE(csv_report(r, p).find(",none found,"), std::string::npos);
    r = sample_dll();
    // The header tag reads its name from peid_unmarked and the entry-point tag from peid_ep_only,
    // joined by "; " in one column.
    r.signature_matches = {{1, u64(peid_tag_header) << 32}, {2, u64(peid_tag_entry_point) << 32}};
    EXPECT_NE(csv_report(r, p).find(",First; Second,"), std::string::npos);
    r = sample_dll();
    r.signature_matches = {{1, u64(peid_tag_header) << 32}, {2, u64(7) << 32}};
    EXPECT_NE(csv_report(r, p).find(",First; ,"), std::string::npos);  // an unknown tag still counts
}

TEST(DelimitedReport, StringRows)
{
    user_params p;
    make_params(p, {"-csv", "-strings", "4"});
    // Clearing header_pending keeps the header line out, so every row is one string.
    p.header_pending = 0;
    metadata r = sample_dll();
    r.ascii_strings.add(0x10, "first");
    r.ascii_strings.add(0x20, "second");
    r.ascii_strings.add(0x30, "third");
    r.unicode_strings.add(0x05, "wide1");
    r.unicode_strings.add(0x15, "wide2");
    auto rows = lines_of(csv_report(r, p));
    // One row per string, ASCII strings first and then UTF-16, each ending in offset, kind and
    // text.
    ASSERT_EQ(rows.size(), 5u);
    const char* tails[] = {",0x00000010,ASCII,first", ",0x00000020,ASCII,second", ",0x00000030,ASCII,third",
                           ",0x00000005,UTF16,wide1", ",0x00000015,UTF16,wide2"};
    for (size_t i = 0; i < 5; ++i) {
        const std::string tail = tails[i];
        ASSERT_GE(rows[i].size(), tail.size());
        EXPECT_EQ(rows[i].substr(rows[i].size() - tail.size()), tail);
    }
    metadata none = sample_dll();
    // Without strings nothing is written, not even a row for the file.
    EXPECT_EQ(csv_report(none, p), "");
}

TEST(DelimitedReport, QuotedFieldsStayOneFieldEach)
{
    user_params p;
    make_params(p, {"-csv", "-enable_quoted_csv_fields"});
    metadata r = sample_dll();
    r.company_name = "Acme \"Tools\", Inc.";
    r.path = "/a,b/c.dll";
    auto lines = lines_of(csv_report(r, p));
    ASSERT_EQ(lines.size(), 2u);
    // Fields holding a comma or quote are wrapped in quotes with inner quotes doubled, so the
    // comma in the path stays inside one field.
    EXPECT_NE(lines[1].find(",\"Acme \"\"Tools\"\", Inc.\",\"/a,b/c.dll\","), std::string::npos) << lines[1];
}

TEST(DelimitedReport, BodyfileWritesLabelledLines)
{
    user_params p;
    make_params(p, {"-bodyfile"});
    metadata r = sample_dll();
    auto lines = lines_of(csv_report(r, p));
    ASSERT_GT(lines.size(), 3u);
    // The header uses | separators between padded column names.
    EXPECT_EQ(lines[0].rfind("compiled  |time-UTC|created   | time-UTC    |", 0), 0u) << lines[0];
    // Each field becomes a line of padded label and value, with date and time split by |.
    EXPECT_EQ(lines[1], "compiled  2020-09-13| 12:26:40") << lines[1];
    EXPECT_EQ(lines[2], "created   2020-01-02| 03:04:05.006") << lines[2];
    bool found = false;
    // The type line pads both label and value, so the match is on the full padded text.
    for (const std::string& l : lines) found = found || l == "type         dll          ";
    EXPECT_TRUE(found);
}

TEST(OsVersionName, ServerAlternatives)
{
    // 6.1 has two names joined by "or"; an unknown pair gives <unk>.
    EXPECT_EQ(get_os_version_name(6, 1), "Win7 or Win2008/R2");
    EXPECT_EQ(get_os_version_name(99, 0), "<unk>");
}
