// Reports of the real fixture executables against values recorded from python3-pefile, md5sum and sha1sum.
#include "support/fixture_expected.h"
#include "support/run_process.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the built binsift executable on each fixture and compares its text report and one CSV row
// with values recorded from pefile, md5sum and sha1sum and with the fixture_expected image table.
// Every run gets a fixed time zone and locale so dates and numbers print the same on any host.
// labelled_values turns the aligned text report into a label-to-value map, and split plus a
// header-to-field map do the same for the CSV output, so each check names its field. kRecorded
// holds the values the image table lacks, and find_image joins the two by file name.
const std::string kExe = BINSIFT_EXE;
const std::string kFixtures = std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/";

// Optional-header values recorded with python3-pefile; digests with md5sum and sha1sum.
struct recorded {
    // The file name is the key into fixture_expected::images(); the version fields are major.minor
    // text as the report prints it.
    const char* file;
    const char* linker;
    u32 code_size;
    u32 init_size;
    u32 uninit_size;
    const char* image_version;
    const char* subsys_version;
    const char* os_version;
    // The file offset of the entry point, kept here because only its RVA comes from the image
    // table.
    u32 entry_file_offset;
    const char* md5;
    const char* sha1;
};

// Order matters: the CSV test takes index 5, the overlay fixture.
const recorded kRecorded[] = {
    {"hello32.exe", "2.40", 6144, 13824, 512, "1.0", "4.0", "4.0", 0x8b0, "a324e2d737cda752b2ac37fd24c16b6a",
     "465f187a6a4e85987593c2da182bfed08c20ae7f"},
    {"hello64.exe", "2.40", 6144, 13824, 512, "0.0", "5.2", "4.0", 0x8d0, "33d440ea6b56f68a34a1afdb9ce3612e",
     "4f7270ccaf68137d6aab4d74b41d6411322b73ed"},
    {"smalldll32.dll", "2.40", 5632, 12288, 512, "1.0", "4.0", "4.0", 0x790, "11625e67785535b6ff2e667ee8f60ae0",
     "831412b59afee2ee671e7e4f8bc3ae351870df30"},
    {"smalldll64.dll", "2.40", 5120, 11264, 512, "0.0", "5.2", "4.0", 0x720, "d1cf5f795cded7d8740a7ff02b546118",
     "6917ecf5bf899741ed7e2e37ea8aec3a0dbb7cdb"},
    {"withres64.exe", "2.40", 6144, 15360, 512, "0.0", "5.2", "4.0", 0x8d0, "0b9da857d222eb67e2ca2b8062ebfdfd",
     "272083ad20991b96c851c8c57db4f81861d37beb"},
    {"hello32_overlay.exe", "2.40", 6144, 13824, 512, "1.0", "4.0", "4.0", 0x8b0,
     "f43cba38cf259c2f1724a307512ae33d", "5b35c32457271a33596f2e5b863536f2f3ecc2cb"},
    {"exports32.dll", "2.40", 5632, 12288, 512, "1.0", "4.0", "4.0", 0x790, "0d38f369f4ba9e0f2c2ca5edcc5d2969",
     "7a1a7f13466002fd867bbe9921804b9ca185eb3e"},
    {"dbg64.exe", "2.40", 6144, 14336, 512, "0.0", "5.2", "4.0", 0x8d0, "f5121eefa41d5e201ba9baf61adab61e",
     "87581d8125e27257c4603cbd38fffe4940acf5a3"},
};

const fixture_expected::image* find_image(const std::string& file)
{
    // A linear scan that returns nullptr when the name is absent, which the tests turn into an
    // assertion failure.
    for (const auto& i : fixture_expected::images())
        if (file == i.file) return &i;
    return nullptr;
}

testsupport::process_result run(const std::vector<std::string>& args)
{
    // Empty stdin; TZ=UTC0 and LC_ALL=C make date output and number formatting independent of the
    // host.
    return testsupport::run_process(kExe, args, std::string(), {"TZ=UTC0", "LC_ALL=C"});
}

std::string hex_dec(u64 v, int digits)
{
    char text[64];
    // Hex padded to the given digit count, then the decimal value in brackets: hex_dec(0x3a00, 8)
    // gives "0x00003a00 [14848]".
    std::snprintf(text, sizeof text, "0x%0*" PRIx64 " [%" PRIu64 "]", digits, v, v);
    return text;
}

// The labelled lines of the text report: label (without its colon) to value.
std::map<std::string, std::string> labelled_values(const std::string& report)
{
    std::map<std::string, std::string> values;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        // A labelled line has its label in the first 20 columns and a space in column 20; shorter
        // lines fail this check.
        if (line.size() < 20 || line[19] != ' ') continue;
        std::string label = line.substr(0, 20);
        size_t colon = label.find(':');
        // The colon must be followed only by padding within those columns, so "File size:
        // 0x..." yields key "File size" while "Note:  No Rich..." is skipped.
        if (colon == std::string::npos || label.find_first_not_of(' ', colon + 1) != std::string::npos) continue;
        // A repeated label keeps its last value.
        values[label.substr(0, colon)] = line.substr(20);
    }
    return values;
}

std::vector<std::string> split(const std::string& line, char sep)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) fields.push_back(field);
    // getline drops a trailing empty field, so it is added back: "a,b," gives three fields, while
    // an empty line gives none.
    if (!line.empty() && line.back() == sep) fields.push_back(std::string());
    return fields;
}

}  // namespace

TEST(ReportFixtures, TextReportAgreesWithIndependentReaders)
{
    for (const recorded& rec : kRecorded) {
        SCOPED_TRACE(rec.file);
        const fixture_expected::image* img = find_image(rec.file);
        ASSERT_NE(img, nullptr);
        auto result = run({"-md5", "-sha1", "-anomalies", kFixtures + rec.file});
        ASSERT_EQ(result.status, 0);
        auto v = labelled_values(result.out);
        // 0x20b is the PE32+ optional-header magic and 0x2000 the DLL flag of the file
        // characteristics.
        const bool is64 = img->magic == 0x20b;
        const bool dll = (img->characteristics & 0x2000) != 0;
        EXPECT_EQ(v["File selected"], kFixtures + rec.file);
        EXPECT_EQ(v["File size"], hex_dec(img->size, 8));
        EXPECT_EQ(v["PE type"], std::string(is64 ? "64 bit - " : "32 bit - ") + (dll ? "dll" : "exe"));
        // A zero stamp is no instant, so the compile date label carries an empty value; other
        // stamps are not checked here.
        if (img->timestamp == 0) {
            EXPECT_EQ(v["Compile date [UTC]"], "");
        }
        EXPECT_EQ(v["Linker version"], rec.linker);
        EXPECT_EQ(v["Code size"], hex_dec(rec.code_size, 8));
        EXPECT_EQ(v["Init data size"], hex_dec(rec.init_size, 8));
        EXPECT_EQ(v["UnInit data size"], hex_dec(rec.uninit_size, 8));
        EXPECT_EQ(v["Image version"], rec.image_version);
        EXPECT_EQ(v["Subsys version"], rec.subsys_version);
        EXPECT_EQ(v["Min OS version"], std::string(rec.os_version) + " [NT4]");
        EXPECT_EQ(v["Imagebase"], hex_dec(img->image_base, is64 ? 16 : 8));
        EXPECT_EQ(v["Entrypoint VA"],
                  hex_dec(img->entry_rva, 8) + " - FileAddr: " + hex_dec(rec.entry_file_offset, 8));
        EXPECT_EQ(v["MD5"], rec.md5);
        EXPECT_EQ(v["SHA1"], rec.sha1);
        EXPECT_EQ(v["Digital signature"], "n/a");
        // A stored checksum of 0 means none; otherwise the report compares it with the one
        // computed over the file.
        EXPECT_EQ(v["Checksum"], img->checksum_stored == 0                           ? "None"
                                 : img->checksum_stored == img->checksum_computed ? "Validated"
                                                                                  : "Mismatch");
        EXPECT_EQ(v["Company name"], img->company_name ? img->company_name : "<unk>");
        if (img->pdb_path) {
            EXPECT_EQ(v["Symbol file"], img->pdb_path);
        }
        // The note must appear exactly when the image has no Rich header.
        EXPECT_EQ(result.out.find("Note:  No Rich signature available\n") != std::string::npos, !img->rich);
        const bool mismatch_note = result.out.find("Note:  Checksum mismatch: ") != std::string::npos;
        // The mismatch note follows the same rule as the Mismatch case of the Checksum line.
        EXPECT_EQ(mismatch_note, img->checksum_stored != 0 && img->checksum_stored != img->checksum_computed);
    }
}

TEST(ReportFixtures, CsvRowAgreesWithIndependentReaders)
{
    const recorded& rec = kRecorded[5];  // hello32_overlay.exe: stored checksum differs from the computed one
    const fixture_expected::image* img = find_image(rec.file);
    ASSERT_NE(img, nullptr);
    auto result = run({"-csv", "-md5", "-sha1", "-anomalies", kFixtures + rec.file});
    ASSERT_EQ(result.status, 0);
    // Anything written before the header is skipped; the header begins with its first column name.
    const size_t header_at = result.out.find("compiled,");
    ASSERT_NE(header_at, std::string::npos);
    std::istringstream lines(result.out.substr(header_at));
    std::string header, row, extra;
    std::getline(lines, header);
    std::getline(lines, row);
    // After the single data row, only an empty line may follow.
    EXPECT_FALSE(std::getline(lines, extra) && !extra.empty());
    const auto names = split(header, ',');
    const auto fields = split(row, ',');
    ASSERT_EQ(names.size(), fields.size()) << header << "\n" << row;
    std::map<std::string, std::string> v;
    for (size_t i = 0; i < names.size(); ++i)
        if (!v.count(names[i])) v[names[i]] = fields[i];
    char hex[32];
    // The size column is hex padded to 8 digits, without the bracketed decimal of the text report.
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(img->size));
    EXPECT_EQ(v["size"], hex);
    EXPECT_EQ(v["type"], "exe");
    EXPECT_EQ(v["cpu"], "32 bit");
    EXPECT_EQ(v["linker"], rec.linker);
    EXPECT_EQ(v["image ver"], rec.image_version);
    EXPECT_EQ(v["subsys ver"], rec.subsys_version);
    EXPECT_EQ(v["min OS"], "4.0 [NT4]");
    std::snprintf(hex, sizeof hex, "0x%08x", img->entry_rva);
    EXPECT_EQ(v["entry rva"], hex);
    std::snprintf(hex, sizeof hex, "0x%08x", rec.entry_file_offset);
    EXPECT_EQ(v["entryfaddr"], hex);
    std::snprintf(hex, sizeof hex, "0x%08" PRIx64, img->image_base);
    EXPECT_EQ(v["imagebase"], hex);
    EXPECT_EQ(v["cert"], "no");
    EXPECT_EQ(v["chksum"], "yes");
    EXPECT_EQ(v["md5"], rec.md5);
    EXPECT_EQ(v["sha1"], rec.sha1);
    EXPECT_EQ(v["file"], kFixtures + rec.file);
    // rfind with position 0 is a prefix test, so the notes must begin with the mismatch and both
    // values.
    EXPECT_EQ(v["notes"].rfind("Checksum mismatch: 0x00006842 vs 0x00005283", 0), 0u) << v["notes"];
    // Notes are joined by "; " and must not end with a dangling separator.
    EXPECT_NE(v["notes"].substr(v["notes"].size() - 2), "; ");
}
