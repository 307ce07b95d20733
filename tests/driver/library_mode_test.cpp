// Tests of the library-archive mode entry: the listing or summary into the report, damage on standard error.
#include "driver/scan.h"
#include "support/archive_builder.h"
#include "support/console_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(LibraryMode, ListingSummaryAndDamage)
{
    // A prebuilt archive kept in the source tree.
    const std::string lib = std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/archives/kernel32_slice.lib";
    {
        testsupport::console_capture console;
        std::ostringstream report;
        // With false the full listing is written, beginning with the archive signature.
        output_library_archive(lib, false, report);
        EXPECT_EQ(0u, report.str().find("signature:  !<arch>\n\nfirst linker member\n"));
        EXPECT_NE(std::string::npos, report.str().find("long names member\n"));
        EXPECT_NE(std::string::npos, report.str().find("coff member 5\n"));
        EXPECT_NE(std::string::npos, report.str().find("\nraw data\n"));
        // mingw's objects carry no build stamp, so the summary has no line.
        std::ostringstream summary;
        // With true only a summary is written, and here it is empty.
        output_library_archive(lib, true, summary);
        EXPECT_EQ("", summary.str());
        EXPECT_EQ("", console.err());
    }

    using testarchive::member;
    // Two linker members and two COFF members; the last one's name holds an escape byte and its
    // date field reads "-1".
    const std::vector<u8> bytes = testarchive::archive({
        {"/", "1700000000", testarchive::first_linker(0, {}, {})},
        {"/", "1700000000", testarchive::second_linker(0, {}, 0, {}, {})},
        {"a.obj/", "1700000000", testarchive::coff_object(0, 0, 0, {})},
        {"late\x1b.obj/", "-1", testarchive::coff_object(0, 0, 0, {})},
    });
    testsupport::temp_tree tree;
    const std::string path = tree.file("damaged.lib", std::string(bytes.begin(), bytes.end()));
    testsupport::console_capture console;
    std::ostringstream report;
    output_library_archive(path, false, report);
    // The first COFF member is listed normally, but the damaged one never appears in the report.
    EXPECT_NE(std::string::npos, report.str().find("coff member 0\nname:       a.obj/"));
    EXPECT_EQ(std::string::npos, report.str().find("coff member 1"));
    const std::string err = console.err();
    // Its header goes to standard error instead, with the escape byte printed as the text "\x1b"
    // and the unreadable time shown as zeros.
    EXPECT_EQ(0u, err.find("name:       late\\x1b.obj/")) << err;
    EXPECT_NE(std::string::npos, err.find("time:       00/00/00 00:00:00\n"));
}

}  // namespace
