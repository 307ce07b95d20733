// Tests of when buffered output reaches its file: only when the 0x40000-byte buffer fills or the stream goes away.
#include "uni/output_stream.h"

#include "support/temp_tree.h"
#include "uni/fileio.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long long file_length(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

TEST(OutputStream, FlushWritesNothingCloseWritesAll)
{
    testsupport::temp_tree t;
    const std::string path = t.path("results.txt");
    uni::fileio h(path, true, false);
    uni::fileio_output* out = h.create_output();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(h.create_output(), out) << "one stream per handle";
    *out << "123456789" << std::endl;
    out->flush();
    h.flush();
    out->close();
    EXPECT_EQ(file_length(path), 0);
    EXPECT_TRUE(h.close());
    EXPECT_EQ(testsupport::read_text(path), "123456789\n");
}

TEST(OutputStream, FullBufferIsOneWrite)
{
    const size_t kBuf = 0x40000;
    testsupport::temp_tree t;
    const std::string path = t.path("big");
    uni::fileio h(path, true, false);
    uni::fileio_output* out = h.create_output();
    ASSERT_NE(out, nullptr);
    const std::string chunk(kBuf - 1, 'a');
    out->write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    EXPECT_EQ(file_length(path), 0) << "the put area holds one byte less than the buffer";
    out->put('b');
    EXPECT_EQ(file_length(path), static_cast<long long>(kBuf));
    EXPECT_EQ(h.stored_size(), kBuf);
    *out << "tail";
    EXPECT_EQ(file_length(path), static_cast<long long>(kBuf));
    EXPECT_TRUE(h.close());
    EXPECT_EQ(file_length(path), static_cast<long long>(kBuf + 4));
}

TEST(OutputStream, ExactBufferLeavesNothingForTheEnd)
{
    testsupport::temp_tree t;
    const std::string path = t.path("exact");
    {
        uni::fileio h(path, true, false);
        uni::fileio_output* out = h.create_output();
        ASSERT_NE(out, nullptr);
        const std::string all(0x40000, 'z');
        *out << all;
        EXPECT_EQ(file_length(path), 0x40000);
    }  // the handle's destructor closes it
    EXPECT_EQ(file_length(path), 0x40000);
}

TEST(OutputStream, NoStreamOnAClosedHandle)
{
    uni::fileio closed;
    EXPECT_EQ(closed.create_output(), nullptr);
    uni::fileio_output direct(&closed, 0x40000);
    direct << "lost";
    EXPECT_TRUE(direct.bad());
    EXPECT_FALSE(direct.open);
}

TEST(OutputStream, CloseReportsBytesThatCouldNotBeWritten)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    uni::fileio h;
    ASSERT_TRUE(h.open(std::string("/dev/full"), true, false, false));
    uni::fileio_output* out = h.create_output();
    ASSERT_NE(out, nullptr);
    *out << "pending";
    EXPECT_FALSE(h.close());

    // A failure while the buffer was full is reported at close even if the rest could be written.
    uni::fileio h2;
    ASSERT_TRUE(h2.open(std::string("/dev/full"), true, false, false));
    out = h2.create_output();
    const std::string big(0x50000, 'q');
    *out << big;
    EXPECT_TRUE(out->bad());
    EXPECT_FALSE(h2.close());
}

// A target that takes a few bytes per call and can be told to fail its next calls.
class flaky_target : public uni::streambuf_generic_output {
public:
    flaky_target() : uni::streambuf_generic_output(8) {}
    u32 generic_write(const char* data, u32 length) override
    {
        if (failures > 0) {
            --failures;
            return 0xFFFFFFFFu;
        }
        const u32 n = length < 3 ? length : 3;
        got.append(data, n);
        if (fail_after_first) {
            fail_after_first = false;
            failures = 1;
        }
        return n;
    }
    std::string got;
    int failures = 0;
    bool fail_after_first = false;
};

TEST(OutputStream, FailedWriteNeitherLosesNorRepeatsBytes)
{
    flaky_target buf;
    std::ostream os(&buf);
    os << "abcdefg";  // fills the 7-byte put area
    EXPECT_EQ(buf.got, "");
    buf.fail_after_first = true;
    os << 'h';  // "abc" goes, then the target fails: 'h' is refused, "defg" stays pending
    EXPECT_TRUE(os.bad());
    EXPECT_EQ(buf.got, "abc");
    os.clear();
    os << "hijklmnopq";
    EXPECT_FALSE(os.bad());
    EXPECT_EQ(buf.flush(), 0);
    EXPECT_EQ(buf.got, "abcdefghijklmnopq");
}

TEST(OutputStream, ByteSumStream)
{
    uni::fileio_stats s;
    uni::fileio_stats_output* out = s.create_output();
    ASSERT_NE(out, nullptr);
    *out << "abc" << std::flush;
    EXPECT_EQ(s.sum, 0u);
    s.close();
    EXPECT_EQ(s.sum, 294u);
    EXPECT_FALSE(s.add_bytes(nullptr, 3));
    EXPECT_TRUE(s.add_bytes("\xFF", 1));
    EXPECT_EQ(s.sum, 294u + 255u);
}

}  // namespace

// A report is held until committed or dropped; one that outgrows the limit goes on to the output as
// it is written, in the order written.
TEST(ReportStream, HoldsCommitsDropsAndPassesLongReportsOn)
{
    std::ostringstream out;
    uni::report_stream report(out, 16);
    report << "\n" << "first";
    EXPECT_EQ("", out.str());
    report.commit();
    report.reset();
    EXPECT_EQ("\nfirst", out.str());

    report << "dropped";
    report.reset();
    report << "kept" << 42;
    report.commit();
    EXPECT_EQ("\nfirstkept42", out.str());

    report.reset();
    const std::string row = "0123456789,";
    report << row;
    EXPECT_EQ("\nfirstkept42", out.str());  // held up to the limit
    for (int i = 0; i < 4; ++i) report << row;
    EXPECT_EQ("\nfirstkept42" + row + row + row + row + row, out.str());  // passed on past it
    for (int i = 0; i < 2; ++i) report << row;
    report.commit();
    std::string want = "\nfirstkept42";
    for (int i = 0; i < 7; ++i) want += row;
    EXPECT_EQ(want, out.str());
    report.reset();
    report << "held again";
    EXPECT_EQ(want, out.str());
}
