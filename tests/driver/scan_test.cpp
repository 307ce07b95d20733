// Tests of the per-file scan: what it refuses, the whole-file pass, entry bytes and reads near the end of the file.
#include "driver/metadata.h"
#include "driver/scan.h"
#include "driver/scan_internal.h"
#include "driver/user_params.h"
#include "uni/fileio.h"
#include "support/console_capture.h"
#include "support/pe_builder.h"
#include "support/temp_tree.h"
#include "support/wevt_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

// Fixtures are found under tests/fixtures of the source tree named by BINSIFT_SOURCE_DIR, so the
// tests do not depend on the working directory.
std::string fixture_path(const char* name) { return std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/" + name; }

int scan_bytes(const std::vector<u8>& bytes, metadata& record, user_params& params)
{
    // The bytes go to a temporary file, and the scan runs while that file is in scope;
    // params.file_path still holds the path after the return.
    testpe::temp_file file(bytes);
    params.file_path = file.path;
    return scan_file(record, params);
}

TEST(Scan, RefusedFiles)
{
    user_params params;
    // Both digests are asked for, so an empty md5 below shows the file was refused before any
    // digest was taken.
    params.md5 = params.sha1 = 1;
    metadata record;
    // 63 bytes with an MZ start, one byte short of 64: the file is refused and gets no digest.
    std::vector<u8> short_mz(63, 0);
    short_mz[0] = 'M';
    short_mz[1] = 'Z';
    EXPECT_EQ(0, scan_bytes(short_mz, record, params));
    EXPECT_TRUE(record.md5.empty());

    // 4096 bytes without MZ are refused the same way, with no digest.
    std::vector<u8> no_mz(4096, 'A');
    EXPECT_EQ(0, scan_bytes(no_mz, record, params));
    EXPECT_TRUE(record.md5.empty());

    // Neither PE nor NE, but its digests were taken first (values from Python's hashlib).
    std::vector<u8> bare_mz(64, 0);
    bare_mz[0] = 'M';
    bare_mz[1] = 'Z';
    // The 64-byte MZ file also returns 0, yet its digests are set, so the digests are taken before
    // the PE and NE tests.
    EXPECT_EQ(0, scan_bytes(bare_mz, record, params));
    EXPECT_EQ("7c25d02acf8a5098e45d4f0d66a25acb", record.md5);
    EXPECT_EQ("0023baa11d3c9558585f9ccd001b5d9284991cbd", record.sha1);

    // An empty path and a path in a missing folder both return 0.
    params.file_path = "";
    EXPECT_EQ(0, scan_file(record, params));
    params.file_path = "/nonexistent/dir/file.exe";
    EXPECT_EQ(0, scan_file(record, params));
}

TEST(Scan, FixtureDigestsAgreeWithMd5sumAndSha1sum)
{
    struct row {
        const char* file;
        const char* md5;
        const char* sha1;
    };
    // Recorded with coreutils md5sum and sha1sum.
    const row rows[] = {
        {"hello32.exe", "a324e2d737cda752b2ac37fd24c16b6a", "465f187a6a4e85987593c2da182bfed08c20ae7f"},
        {"withres64.exe", "0b9da857d222eb67e2ca2b8062ebfdfd", "272083ad20991b96c851c8c57db4f81861d37beb"},
        {"hello32_overlay.exe", "f43cba38cf259c2f1724a307512ae33d", "5b35c32457271a33596f2e5b863536f2f3ecc2cb"},
    };
    // One record is reused across all three fixtures, so each scan must overwrite both digests and
    // mark the record valid.
    user_params params;
    params.md5 = params.sha1 = 1;
    metadata record;
    for (const row& r : rows) {
        params.file_path = fixture_path(r.file);
        EXPECT_EQ(1, scan_file(record, params)) << r.file;
        EXPECT_EQ(r.md5, record.md5);
        EXPECT_EQ(r.sha1, record.sha1);
        EXPECT_TRUE(record.valid);
    }
    // Without the options no digest is taken.
    params.md5 = params.sha1 = 0;
    params.file_path = fixture_path("hello32.exe");
    EXPECT_EQ(1, scan_file(record, params));
    EXPECT_TRUE(record.md5.empty() && record.sha1.empty());
    // hello32.exe has no version resource, so the company name keeps its <unk> default.
    EXPECT_EQ("<unk>", record.company_name);
}

TEST(Scan, RecordIsClearedBetweenFiles)
{
    user_params params;
    params.file_path = fixture_path("withres64.exe");
    metadata record;
    // The first fixture sets a company name from its version data.
    ASSERT_EQ(1, scan_file(record, params));
    EXPECT_EQ("Binsift Fixture Works", record.company_name);
    params.file_path = fixture_path("hello32.exe");
    ASSERT_EQ(1, scan_file(record, params));
    // The second scan into the same record keeps nothing from the first: the company name is back
    // to <unk> and no_resources is set.
    EXPECT_EQ("<unk>", record.company_name);
    EXPECT_TRUE(record.no_resources);
}

TEST(Scan, StringsAcrossAWindowBoundary)
{
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(0x40, 0x90));
    testpe::pe_layout layout;
    // 0x180000 zero bytes of overlay push the file past the 0x100000 boundary.
    b.overlay.assign(0x180000, 0);
    std::vector<u8> image = b.build(&layout);
    const u64 boundary = 0x100000;
    const char text[] = "ABCDEFGHIJKLMNOP";  // 6 bytes before the boundary, 10 after
    // The 16 letters straddle the boundary, with ABCDEF before it and GHIJKLMNOP after it.
    std::memcpy(&image[boundary - 6], text, 16);
    const std::vector<u8> wide = testpe::utf16le("wide text here");
    // Wide text at 0x140000, well past the boundary.
    std::memcpy(&image[0x140000], wide.data(), wide.size());

    user_params params;
    params.strings = 1;
    params.csv_output = 1;  // strings are gathered only for a report that prints them
    metadata record;
    params.strings_min = 4;
    ASSERT_EQ(1, scan_bytes(image, record, params));
    std::string s;
    // With a 4-character minimum, the straddling text comes out as two strings split at the
    // boundary, 6 and 10 characters long.
    EXPECT_TRUE(record.ascii_strings.find(boundary - 6, s) && s == "ABCDEF");
    EXPECT_TRUE(record.ascii_strings.find(boundary, s) && s == "GHIJKLMNOP");
    EXPECT_TRUE(record.unicode_strings.find(0x140000, s) && s == "wide text here");

    // With an 8-character minimum, the 6-character half is dropped and only the 10-character half
    // is kept.
    params.strings_min = 8;
    ASSERT_EQ(1, scan_bytes(image, record, params));
    EXPECT_FALSE(record.ascii_strings.find(boundary - 6, s));
    EXPECT_TRUE(record.ascii_strings.find(boundary, s) && s == "GHIJKLMNOP");

    // The text report prints no strings, so none are gathered for it.
    params.csv_output = 0;
    ASSERT_EQ(1, scan_bytes(image, record, params));
    EXPECT_TRUE(record.ascii_strings.empty() && record.unicode_strings.empty());
}

// A file that shrinks after it was opened is not read whole: its digests are not available and a
// message names it, rather than the digests of what was left being given as the file's.
TEST(Scan, FileShrinkingUnderTheReadHasNoDigests)
{
    // 0x280000 bytes, each the low byte of i × 7, so the content varies across the whole file.
    std::vector<u8> bytes(0x280000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i * 7);
    user_params params;
    params.md5 = params.sha1 = 1;
    // The file is cut to 0x180000 bytes, to one byte short of whole, and to empty.
    for (const u64 cut : {u64(0x180000), u64(0x27FFFF), u64(0)}) {
        testpe::temp_file file(bytes);
        metadata record;
        // The handle is opened before the truncation, so the pass meets a file smaller than the
        // one that was opened.
        uni::fileio handle(file.path, false, true);
        ASSERT_TRUE(handle.is_valid());
        ASSERT_EQ(0, ::truncate(file.path.c_str(), static_cast<off_t>(cut)));
        // The capture collects stderr, so the message can be checked.
        testsupport::console_capture console;
        whole_file_pass(record, handle, nullptr, nullptr, params, file.path);
        EXPECT_EQ("n/a", record.md5) << cut;
        EXPECT_EQ("n/a", record.sha1) << cut;
        EXPECT_NE(console.err().find("prob reading file: " + file.path), std::string::npos) << cut;
    }
    // Left whole, the same bytes get their digests (values from Python's hashlib).
    testpe::temp_file file(bytes);
    metadata record;
    uni::fileio handle(file.path, false, true);
    testsupport::console_capture console;
    whole_file_pass(record, handle, nullptr, nullptr, params, file.path);
    EXPECT_EQ("f99d646862378190f113a150dff69f95", record.md5);
    EXPECT_EQ("f23e9a579e8b231893488d2b3712a9ef6228d155", record.sha1);
    // A whole read writes nothing to stderr.
    EXPECT_EQ("", console.err());
}

TEST(Scan, EntryBytes)
{
    // The entry point sits 8 bytes before the end of the file.
    testpe::pe_builder b;
    // .data comes first, so .text is the second section and its data are the last bytes of the
    // image.
    b.add_section(".data", testpe::scn_data, std::vector<u8>(0x40, 0));
    std::vector<u8> code(0x200);
    // Byte i of .text holds i, so the expected entry bytes can be cut straight from code.
    for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<u8>(i);
    b.add_section(".text", testpe::scn_text, code);
    // With .text at RVA 0x2000, the entry is .text byte 0x1F8, which leaves 0x200 − 0x1F8 = 8
    // bytes to the end of the section.
    b.entry_rva = 0x2000 + 0x1F8;
    testpe::pe_layout layout;
    std::vector<u8> image = b.build(&layout);
    // This checks that .text ends at the end of the file, so those 8 bytes are also the file's
    // last.
    ASSERT_EQ(layout.section_raw[1] + 0x200, image.size());

    user_params params;
    params.dump_entrypt_bytes = 80;
    metadata record;
    ASSERT_EQ(1, scan_bytes(image, record, params));
    EXPECT_EQ(layout.section_raw[1] + 0x1F8, record.entry_file_offset);
    // 80 bytes are asked for, but only the 8 up to the end of the file are taken.
    EXPECT_EQ(std::vector<u8>(code.end() - 8, code.end()), record.entry_bytes);

    params.dump_entrypt_bytes = 4;
    ASSERT_EQ(1, scan_bytes(image, record, params));
    // A request of 4 takes the first 4 of those 8 bytes.
    EXPECT_EQ(std::vector<u8>(code.end() - 8, code.end() - 4), record.entry_bytes);

    params.dump_entrypt_bytes = 0;
    ASSERT_EQ(1, scan_bytes(image, record, params));
    EXPECT_TRUE(record.entry_bytes.empty());

    // A raw-data pointer past the end of the file: nothing to dump, nothing read.
    params.dump_entrypt_bytes = 80;
    // Offset 20 in a section header is PointerToRawData. Set far past the end of the file, it
    // leaves no bytes to take at the entry.
    testpe::put32(image, layout.section_header(1) + 20, 0x7FFFF000);
    ASSERT_EQ(1, scan_bytes(image, record, params));
    EXPECT_TRUE(record.entry_bytes.empty());
}

TEST(Scan, RegionCounts)
{
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(0x40, 0x90));
    // 8192 random bytes of overlay follow the image.
    b.overlay = testpe::uniform_bytes(8192, 3);
    user_params params;
    metadata record;
    ASSERT_EQ(1, scan_bytes(b.build(), record, params));
    // The random overlay counts as exactly one high-entropy region, and at least one gap is found.
    EXPECT_LE(1u, record.gap_regions);
    EXPECT_EQ(1u, record.high_entropy_regions);
}

TEST(Scan, CallbacksRefuseMissingInput)
{
    // With null arguments and zero lengths, the match callback returns 0xFFFFFFFF. The string-hash
    // callback returns 0 for a null first argument even though a context and a byte are supplied.
    EXPECT_EQ(0xFFFFFFFFu, peid_match_callback(nullptr, nullptr, nullptr, 0, 0, 0));
    cb_context context;
    u8 byte = 1;
    EXPECT_EQ(0u, hash_strings_callback(nullptr, &context, &byte, 1, 0, 0));
}


TEST(Scan, NewExecutableFallback)
{
    // DOS header with e_lfarlc 0x40 and e_lfanew 0x40, then a 64-byte NE header.
    std::vector<u8> ne(0x200, 0);
    ne[0] = 'M';
    ne[1] = 'Z';
    // e_lfarlc at 0x18 and e_lfanew at 0x3C both point at 0x40, where the NE signature is placed.
    testpe::put16(ne, 0x18, 0x40);  // e_lfarlc
    testpe::put32(ne, 0x3C, 0x40);  // e_lfanew
    testpe::put16(ne, 0x12, 0x0101);  // e_csum, not the sum of these words
    ne[0x40] = 'N';
    ne[0x41] = 'E';
    user_params params;
    params.md5 = 1;
    params.dump_entrypt_bytes = 16;
    metadata record;
    ASSERT_EQ(1, scan_bytes(ne, record, params));
    // The file is taken as NE: valid but not an exe, with its stored checksum read and found to
    // differ.
    EXPECT_TRUE(record.is_ne);
    EXPECT_TRUE(record.valid);
    EXPECT_FALSE(record.is_exe);
    EXPECT_EQ(0x200u, record.file_size);
    EXPECT_EQ(0x0101u, record.stored_checksum);
    EXPECT_TRUE(record.checksum_mismatch);
    EXPECT_EQ("<unk>", record.company_name);
    // The MD5 is still taken (32 hex digits), but no gaps are counted and no entry bytes are
    // dumped, although 16 were asked for.
    EXPECT_EQ(32u, record.md5.size());
    EXPECT_EQ(0u, record.gap_regions);
    EXPECT_TRUE(record.entry_bytes.empty());

    testpe::put16(ne, 0x12, 0);  // no stored checksum: never a mismatch
    ASSERT_EQ(1, scan_bytes(ne, record, params));
    EXPECT_FALSE(record.checksum_mismatch);
}


extended_pattern make_pattern(u32 kind, const std::vector<u8>& bytes)
{
    // A pattern of one chunk at offset 0, named p and marked valid.
    extended_pattern p;
    p.kind = kind;
    p.append_chunk(bytes, 0);
    p.name = "p";
    p.valid = 1;
    return p;
}

// An image whose entry point is the first byte of .text, with a marker 0x40 bytes into the section.
struct signature_image {
    std::vector<u8> bytes;
    testpe::pe_layout layout;
    // The .text data is 0x200 filler bytes with the three entry bytes at its start and the four
    // marker bytes at 0x40. entry_rva 0x1000 is .text's first byte, which the test below checks
    // through the entry file offset.
    signature_image(u64 overlay_size = 0)
    {
        testpe::pe_builder b;
        std::vector<u8> code(0x200, 0x90);
        const u8 entry[] = {0x55, 0x8B, 0xEC};
        std::copy(entry, entry + 3, code.begin());
        const u8 marker[] = {0xDE, 0xAD, 0xBE, 0xEF};
        std::copy(marker, marker + 4, code.begin() + 0x40);
        b.add_section(".text", testpe::scn_text, code);
        b.entry_rva = 0x1000;
        // overlay_size zero bytes follow the image, so a test can make the file as long as it
        // needs.
        b.overlay.assign(overlay_size, 0);
        bytes = b.build(&layout);
    }
    // The file offset of .text's raw data, which the expected offsets are relative to.
    u64 text() const { return layout.section_raw[0]; }
};

TEST(Scan, EntryPointSignatures)
{
    signature_image image;
    // Each expected value is a tag shifted into the upper 32 bits plus the pattern's index in its
    // list. So tag_ep + 0 is the first entry-point pattern, and tag_section_any + 1 is the second
    // anywhere pattern, the marker.
    const u64 tag_ep = u64(2) << 32, tag_section_any = u64(3) << 32;
    struct row {
        const char* what;
        bool section;
        std::map<u64, u64> want;  // relative to the section start
    };
    const row rows[] = {
        // Without -section only the entry-point set is tried, from the entry point on.
        {"peid", false, {{0, tag_ep + 0}}},
        // With -section the anywhere set joins; at the entry the entry-point match is kept.
        {"peid section", true, {{0, tag_ep + 0}, {0x40, tag_section_any + 1}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        user_params params;
        params.peid = 1;
        params.peid_section = r.section;
        params.peid_ep_only = {make_pattern(extended_pattern::kind_entry_point, {0x55, 0x8B, 0xEC})};
        // The first anywhere pattern, 55 8B, also fits at the entry, and the second finds the
        // marker at 0x40.
        params.peid_not_ep_only = {make_pattern(extended_pattern::kind_anywhere, {0x55, 0x8B}),
                                   make_pattern(extended_pattern::kind_anywhere, {0xDE, 0xAD, 0xBE, 0xEF})};
        metadata record;
        ASSERT_EQ(1, scan_bytes(image.bytes, record, params));
        ASSERT_EQ(image.text(), record.entry_file_offset);  // the entry point is the section's first byte
        std::map<u64, u64> got;
        // Keys are rebased to the section start, so the rows need not know where the builder put
        // .text.
        for (const auto& m : record.signature_matches) got[m.first - image.text()] = m.second;
        EXPECT_EQ(r.want, got);
    }
}

TEST(Scan, WholeFileSignatureAcrossWindows)
{
    const u64 window = 0x1000000;
    // An overlay of 0x1000000 + 0x1000 bytes makes the file longer than one 16 MiB window.
    signature_image image(window + 0x1000 - 0);
    const u8 marker[] = {0xCA, 0xFE, 0xBA, 0xBE, 0x11, 0x22};
    // The six bytes start 3 bytes before the window's end, so half of them lie in each window.
    std::copy(marker, marker + 6, image.bytes.begin() + (window - 3));  // straddles the first window's end
    user_params params;
    params.peid_full = 1;
    params.peid_not_ep_only = {make_pattern(extended_pattern::kind_anywhere, {0xCA, 0xFE, 0xBA, 0xBE, 0x11, 0x22})};
    metadata record;
    ASSERT_EQ(1, scan_bytes(image.bytes, record, params));
    ASSERT_EQ(1u, record.signature_matches.size());
    // The pattern is found once, at its true start, with tag 5 and index 0.
    EXPECT_EQ(window - 3, record.signature_matches.begin()->first);
    EXPECT_EQ(u64(5) << 32, record.signature_matches.begin()->second);
}

TEST(Scan, ForgedEntrySectionSizeReadsOnlyTheFile)
{
    signature_image image;
    // VirtualSize, at offset 8 in the section header, is set close to 4 GiB.
    testpe::put32(image.bytes, image.layout.section_header(0) + 8, 0xFFFFFF00);  // VirtualSize
    user_params params;
    params.peid = params.peid_section = 1;
    params.peid_ep_only = {make_pattern(extended_pattern::kind_entry_point, {0x55, 0x8B, 0xEC})};
    params.peid_not_ep_only = {make_pattern(extended_pattern::kind_anywhere, {0xDE, 0xAD, 0xBE, 0xEF})};
    metadata record;
    ASSERT_EQ(1, scan_bytes(image.bytes, record, params));
    // The forged size is reported as read, and both signatures are still found within the file's
    // bytes.
    EXPECT_EQ(0xFFFFFF00u, record.entry_section_size);
    EXPECT_EQ(2u, record.signature_matches.size());
}

TEST(Scan, MessageTableDump)
{
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(0x40, 0x90));
    b.resources = {{11, 1, 0x409, testpe::message_table({{1, "first table"}})},
                   {11, 2, 0x409, testpe::message_table({{7, "second table"}})}};
    std::vector<u8> image = b.build();
    user_params params;
    metadata record;
    ASSERT_EQ(1, scan_bytes(image, record, params));
    EXPECT_EQ(2u, record.message_tables.size());
    // Without msg_table, both tables are listed but no text is dumped.
    EXPECT_TRUE(record.message_table_text.empty());

    params.msg_table = 1;
    ASSERT_EQ(1, scan_bytes(image, record, params));
    EXPECT_EQ(std::string::npos, record.message_table_text.find("first table"));  // the last one dumped stays
    EXPECT_NE(std::string::npos, record.message_table_text.find("second table"));
}

TEST(Scan, AppIdBeforeTheMzTest)
{
    user_params params;
    params.appid = 1;
    metadata record;
    // 128 bytes of A are refused for lacking MZ and return 0, yet the application ids have already
    // been made.
    EXPECT_EQ(0, scan_bytes(std::vector<u8>(128, 'A'), record, params));
    EXPECT_FALSE(record.appid_values.empty());
    EXPECT_FALSE(record.appid_labels.empty());
    // The values hold only lowercase hex digits and ';' separators.
    EXPECT_EQ(std::string::npos, record.appid_values.find_first_not_of("0123456789abcdef;"));
}


TEST(Scan, AppIdListJoints)
{
    // A file name holding a Windows folder path gives two known-folder forms and the raw path.
    testsupport::temp_tree tree;
    // The tree holds a file whose name is a Windows folder path.
    const std::string path = tree.file("c:\\program files\\tool.exe", std::string(100, 'x'));
    struct row {
        u8 replacement;
        const char* joint;
    };
    // Each replacement character maps to a joint: ';' stays ";", a space or 0 gives "; ", and '|'
    // gives "|".
    const row rows[] = {{';', ";"}, {' ', "; "}, {0, "; "}, {'|', "|"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.joint);
        user_params params;
        params.appid = 1;
        params.sep_replacement_char = r.replacement;
        params.file_path = path;
        metadata record;
        EXPECT_EQ(0, scan_file(record, params));  // no "MZ", but the values were made first
        const std::string j = r.joint;
        // The three labels are joined in order, so the values must hold exactly two joints.
        EXPECT_EQ("def-n" + j + "x64-n" + j + "raw", record.appid_labels);
        size_t joints = 0;
        for (size_t at = record.appid_values.find(j); at != std::string::npos; at = record.appid_values.find(j, at + 1))
            ++joints;
        EXPECT_EQ(2u, joints);
        // No NUL appears, not even with replacement 0.
        EXPECT_EQ(std::string::npos, record.appid_values.find('\0'));
    }
}


TEST(Scan, TemplateDumpTakesPrecedenceOverStatistics)
{
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(16, 0xC3));
    // One WEVT_TEMPLATE resource, built by the sample helper.
    b.resources = {{"WEVT_TEMPLATE", 1, 0x409, testwevt::sample_resource()}};
    const std::vector<u8> image = b.build();
    struct row {
        const char* what;
        bool dump, stats;
        bool want_text, want_stats;
    };
    const row rows[] = {
        {"dump only", true, false, true, false},
        {"statistics only", false, true, false, true},
        {"both: the dump alone", true, true, true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        user_params params;
        params.wevt_temp = r.dump;
        params.wevt_stats = r.stats;
        metadata record;
        ASSERT_EQ(1, scan_bytes(image, record, params));
        ASSERT_EQ(1u, record.event_templates.size());
        EXPECT_EQ(r.want_text, !record.event_template_text.empty());
        // Statistics are gathered into params.template_stats, which each row gets fresh because
        // params is made per row. When the dump is on, they stay empty.
        EXPECT_EQ(r.want_stats, !params.template_stats.templates.empty());
    }
}

}  // namespace
