// Signatures and AppID values through the per-file scan and the reports: which pass finds what, with which tag.
// Offsets were taken with pefile and a byte search over tests/fixtures/hello32.exe.
#include "driver/metadata.h"
#include "driver/scan.h"
#include "driver/user_params.h"
#include "support/console_capture.h"
#include "support/pe_builder.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

namespace {

// hello32.exe: entry point at file offset 0x8b0 in .text (file bytes 0x400..0x1a94).
const char* const signature_text =
    "[At entry]\n"
    "signature = C7 05 ?? ?? ?? ?? 00 00 00 00 E9\n"
    "ep_only = true\n"
    "[Stub text]\n"  // "This program", at 0x4e, outside .text
    "signature = 54 68 69 73 20 70 72 6F 67 72 61 6D\n"
    "ep_only = false\n"
    "[Jump]\n"  // at 0x8ba
    "signature = E9 A1 FC FF FF\n"
    "ep_only = false\n"
    "[Same as entry]\n"  // first at 0x8b0, where the entry-point signature matches too
    "signature = C7 05 6C 60 40 00 00 00 00 00 E9\n"
    "ep_only = false\n";

u64 tagged(u64 tag, u64 index) { return (tag << 32) | index; }

}  // namespace

TEST(SignatureScan, PassesByOption)
{
    testsupport::temp_tree tree;
    const std::string peid = tree.file("s.peid", signature_text);
    const std::string exe = std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/hello32.exe";
    struct Case {
        std::vector<std::string> options;
        std::map<u64, u64> matches;
    } cases[] = {
        // At the entry point only.
        {{"-peid", peid}, {{0x8b0, tagged(2, 0)}}},
        // The entry section: the anywhere signature at the entry point gives way to the entry-point one.
        {{"-peid", peid, "-section"}, {{0x8b0, tagged(2, 0)}, {0x8ba, tagged(3, 1)}}},
        // The whole file.
        {{"-peid", peid, "-full"}, {{0x4e, tagged(5, 0)}, {0x8b0, tagged(2, 0)}, {0x8ba, tagged(5, 1)}}},
    };
    for (const Case& c : cases) {
        testsupport::console_capture cap;
        user_params params;
        std::vector<std::string> args{"p"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(exe);
        ASSERT_TRUE(parse_user_params(params, args, "v"));
        metadata* record = create_metadata();
        ASSERT_EQ(scan_file(*record, params), 1);
        EXPECT_EQ(record->entry_file_offset, 0x8b0u);
        EXPECT_EQ(record->signature_matches, c.matches) << c.options.size();
        destroy_metadata(record);
    }
}

TEST(SignatureScan, AppIdIsComputedBeforeTheMzTest)
{
    testsupport::temp_tree tree;
    // A backslash is an ordinary character in a file name here, so the name carries a Windows path.
    const std::string path = tree.file("c:\\windows\\system32\\x.bin", std::string(100, 'x'));
    user_params params;
    std::vector<std::string> args{"p", "-appid", path};
    ASSERT_TRUE(parse_user_params(params, args, "v"));
    metadata* record = create_metadata();
    EXPECT_EQ(scan_file(*record, params), 0);
    // Value of {1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\X.BIN from a separate Python CRC-64; the raw form
    // holds the temporary folder's name.
    EXPECT_EQ(record->appid_values.substr(0, 18), "e641eafd3bd85312; ");
    EXPECT_GT(record->appid_values.size(), 18u);
    EXPECT_EQ(record->appid_labels, "def-n; raw");
    destroy_metadata(record);
}

// The signature and AppID findings reach both reports of the program.
TEST(SignatureScan, FindingsInBothReports)
{
    testsupport::temp_tree tree;
    const std::string peid = tree.file("s.peid", signature_text);
    const std::string exe = std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/hello32.exe";
    const std::vector<std::string> env{"TZ=UTC0", "LC_ALL=C"};

    testsupport::process_result text =
        testsupport::run_process(BINSIFT_EXE, {exe, "-peid", peid, "-full", "-appid", "-quiet"}, "", env);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Note:  PEiD [offset: 0x0000004e] Stub text\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Note:  PEiD [offset: 0x000008b0] At entry\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Computed AppID:"), std::string::npos) << text.out;

    testsupport::process_result csv =
        testsupport::run_process(BINSIFT_EXE, {exe, "-peid", peid, "-full", "-csv", "-quiet"}, "", env);
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_NE(csv.out.find(",PEiD,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(",Stub text; At entry; Jump,"), std::string::npos) << csv.out;

    testsupport::process_result missing =
        testsupport::run_process(BINSIFT_EXE, {exe, "-peid", tree.path("none.peid"), "-quiet"}, "", env);
    EXPECT_EQ(missing.status, 0);
    EXPECT_NE(missing.err.find("prob loading peid file: " + tree.path("none.peid") + "\n"), std::string::npos);
    EXPECT_NE(missing.out.find("Note:  PEiD signature not found\n"), std::string::npos) << missing.out;
}

// An entry stub in the last bytes of its code: the entry-point window runs on through the section's
// zero padding up to its raw size, and no further.
TEST(SignatureScan, EntryWindowReachesTheRawDataEnd)
{
    testsupport::temp_tree tree;
    const std::string peid = tree.file("s.peid",
                                       "[Stub and padding]\n"
                                       "signature = FF 25 00 20 40 00 00 00 00 00 00 00\n"
                                       "ep_only = true\n"
                                       "[Past the raw data]\n"
                                       "signature = FF 25 00 20 40 00 00 00 00 00 00 00 00 00 00 00\n"
                                       "ep_only = true\n");
    const std::vector<u8> stub = {0xFF, 0x25, 0x00, 0x20, 0x40, 0x00};
    struct Case { const char* what; bool cut_file; std::map<u64, u64> matches; };
    const Case cases[] = {
        // VirtualSize ends with the stub at 0x1F6; the raw data (0x200) holds 10 bytes of padding.
        {"padded", false, {{0x3F0, tagged(2, 0)}}},
        // The same section whose file ends in the middle of its raw data: the window stops there.
        {"cut", true, {}},
    };
    for (const Case& c : cases) {
        testpe::pe_builder b;
        std::vector<u8> code(0x1F0, 0x90);
        code.insert(code.end(), stub.begin(), stub.end());
        b.add_section(".text", testpe::scn_text, code);
        b.entry_rva = 0x1000 + 0x1F0;
        testpe::pe_layout layout;
        std::vector<u8> image = b.build(&layout);
        ASSERT_EQ(layout.section_raw[0], 0x200u);
        ASSERT_EQ(testpe::get32(image, layout.section_header(0) + 8), 0x1F6u);  // VirtualSize
        if (c.cut_file) image.resize(0x200 + 0x1F6 + 4);
        const std::string exe = tree.file(std::string(c.what) + ".exe", std::string(image.begin(), image.end()));
        testsupport::console_capture cap;
        user_params params;
        std::vector<std::string> args{"p", "-peid", peid, exe};
        ASSERT_TRUE(parse_user_params(params, args, "v"));
        metadata* record = create_metadata();
        ASSERT_EQ(scan_file(*record, params), 1) << c.what;
        EXPECT_EQ(record->entry_file_offset, 0x3F0u) << c.what;
        EXPECT_EQ(record->signature_matches, c.matches) << c.what;
        destroy_metadata(record);
    }
}
