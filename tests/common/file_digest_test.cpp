// Whole-file digests by path: values, empty and missing files, and the progress line.
#include "common/file_digest.h"

#include "common/status_line.h"
#include "hash/hex_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Tests whole-file MD5, SHA-1, SHA-256, CRC-32 and Adler-32 against their published check values,
// using both narrow and wide paths where a function offers both. The fixture gives each process
// its own temporary file, which write() rewrites and which is removed after each test. Each digest
// returns 1 on success and 0 for an empty, missing or unnamed file. md5_file can report progress
// on the status line, which the last test captures through a temporary file.
std::string hex(const u8* d, int n)
{
    std::string s;
    return bytes_to_hex_string(s, d, n, false);
}

class FileDigest : public testing::Test {
protected:
    // The process id in the name keeps concurrent runs from sharing one file.
    void SetUp() override { path_ = testing::TempDir() + "binsift_digest_" + std::to_string(getpid()); }
    void TearDown() override { std::remove(path_.c_str()); }
    void write(const std::string& bytes)
    {
        std::ofstream os(path_, std::ios::binary | std::ios::trunc);
        os << bytes;
    }
    // This widens the path byte by byte, which suits plain ASCII names.
    std::wstring wpath() const { return std::wstring(path_.begin(), path_.end()); }
    std::string path_;
};

TEST_F(FileDigest, PublishedValuesInBothPathForms)
{
    write("abc");
    u8 d[32];
    ASSERT_EQ(md5_file(path_, d, false), 1);
    EXPECT_EQ(hex(d, 16), "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_EQ(md5_file_w(wpath(), d, false), 1);
    EXPECT_EQ(hex(d, 16), "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_EQ(sha1_file(path_, d, false), 1);
    EXPECT_EQ(hex(d, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    ASSERT_EQ(sha1_file_w(wpath(), d, false), 1);
    EXPECT_EQ(hex(d, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    ASSERT_EQ(sha256_file(path_.c_str(), d), 1);
    EXPECT_EQ(hex(d, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    write("123456789");
    u32 crc = 0, adler = 0;
    ASSERT_EQ(crc32_file(path_.c_str(), &crc, false), 1);
    // 0xCBF43926 is the standard CRC-32 check value for "123456789".
    EXPECT_EQ(crc, 0xCBF43926u);
    ASSERT_EQ(crc32_file_w(wpath(), &crc, false), 1);
    EXPECT_EQ(crc, 0xCBF43926u);
    write("Wikipedia");
    ASSERT_EQ(adler32_file(path_.c_str(), &adler), 1);
    EXPECT_EQ(adler, 0x11E60398u);
}

TEST_F(FileDigest, EmptyAndMissingFiles)
{
    write("");
    u8 d[32];
    std::memset(d, 0x5A, sizeof d);
    u32 crc = 7, adler = 7;
    // An empty file gives 0 from each digest and leaves the MD5 and SHA-1 output untouched, while
    // CRC-32 sets its output to 0 and Adler-32 keeps its 7.
    EXPECT_EQ(md5_file(path_, d, false), 0);
    EXPECT_EQ(sha1_file(path_, d, false), 0);
    EXPECT_EQ(d[0], 0x5A);
    EXPECT_EQ(crc32_file(path_.c_str(), &crc, false), 0);
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(adler32_file(path_.c_str(), &adler), 0);
    EXPECT_EQ(adler, 7u);
    EXPECT_EQ(sha256_file(path_.c_str(), d), 0);
    EXPECT_EQ(md5_file("", d, false), 0);

    const std::string missing = path_ + ".missing";
    EXPECT_EQ(md5_file(missing, d, false), 0);
    EXPECT_EQ(sha1_file_w(L"", d, false), 0);
    // sha256_file reports its failures on standard output, and the message for a null path reads
    // "sha1: invalid parameters".
    testing::internal::CaptureStdout();
    EXPECT_EQ(sha256_file(missing.c_str(), d), 0);
    EXPECT_EQ(sha256_file(nullptr, d), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "prob opening file " + missing + ", aborting\nsha1: invalid parameters, aborting\n");
}

TEST_F(FileDigest, ProgressLineIn16MiBChunks)
{
    // 40 MiB read in 16 MiB chunks gives progress at 16/40 = 40%, 32/40 = 80%, and 100% after the
    // last 8 MiB.
    write(std::string(40 * 1024 * 1024, 'z'));
    FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    // The status line goes to the temporary file for this one call, and both console files are set
    // back to null afterwards.
    set_console_files(nullptr, err);
    u8 d[16], plain[16];
    const i32 r = md5_file(path_, d, true);
    set_console_files(nullptr, nullptr);
    ASSERT_EQ(r, 1);
    ASSERT_EQ(md5_file(path_, plain, false), 1);
    // Showing progress does not change the digest.
    EXPECT_EQ(hex(d, 16), hex(plain, 16));

    std::string shown;
    std::rewind(err);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, err)) > 0) shown.append(buf, n);
    std::fclose(err);
    const size_t p40 = shown.find("percent done 40.00"), p80 = shown.find("percent done 80.00"),
                 p100 = shown.find("percent done 100.00");
    EXPECT_NE(p40, std::string::npos) << shown;
    EXPECT_LT(p40, p80);
    EXPECT_LT(p80, p100);
    EXPECT_NE(p100, std::string::npos);
    // 100% is shown only once.
    EXPECT_EQ(shown.find("percent done", p100 + 1), std::string::npos);
}

}  // namespace
