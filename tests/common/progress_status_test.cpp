// The status line as the progress display of a file copy.
#include "common/cmd_params.h"
#include "common/progress_status.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <sstream>

// Checks that a file copy given the status-line progress display shows its percent and clears the
// line at the end, and that with status_display off nothing reaches the error stream. The display
// is built from the options record and handed to each copy.
TEST(ProgressStatus, CopyShowsItsPercentOnTheStatusLineUnlessQuiet)
{
    std::vector<u8> bytes(100, 'b');
    uni::fileio source(bytes, false, false);
    cmd_params params;
    {
        testsupport::console_capture cap;
        const uni::progress_display display = status_line_progress(params);
        uni::fileio target(std::vector<u8>(), true, false);
        // Each status write first clears the line with an escape sequence and a carriage return,
        // then writes the percent and returns the cursor.
        ASSERT_TRUE(source.copy_to(target, 0, 100, 0, 40, &display));
        const std::string err = cap.err();
        EXPECT_NE(std::string::npos, err.find("\x1b[2K\r    \rpercent done 40.00\r"));
        EXPECT_EQ(std::string::npos, err.find("percent done 80"));  // every 31st piece after the first
        const std::string erase = "\x1b[2K\r" + std::string(27, ' ') + "\r";
        ASSERT_GT(err.size(), erase.size());
        EXPECT_EQ(erase, err.substr(err.size() - erase.size()));  // erased at the end
    }
    params.status_display = 0;
    {
        testsupport::console_capture cap;
        const uni::progress_display display = status_line_progress(params);
        std::ostringstream out;
        // The stream copy shows nothing with status_display off, even though a display is passed.
        ASSERT_TRUE(source.copy_to_stream(out, 0, 100, 10, &display));
        EXPECT_EQ("", cap.err());
    }
}
