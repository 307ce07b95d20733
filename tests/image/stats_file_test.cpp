// Tests of the opened-file base: construction, checked reads, region statistics, chunk walks, searches and writes.
#include "image/file_stats_base.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

using testpe::temp_file;

// Copies the characters of a C string without its terminator.
std::vector<u8> bytes_of(const char* text) { return std::vector<u8>(text, text + std::strlen(text)); }

TEST(FileStats, OpensReadOnlyAndMeasuresTheWholeFile)
{
    std::vector<u8> content(4096, 0);
    std::vector<u8> noise = testpe::uniform_bytes(4096);
    content.insert(content.end(), noise.begin(), noise.end());
    temp_file f(content);
    FILE_STATS fs(f.path, false);
    EXPECT_TRUE(fs.opened);
    EXPECT_TRUE(fs.stats_valid);
    EXPECT_FALSE(fs.file.write_mode);
    // Half zeros and half uniform bytes give a mean of 127.5 / 2. Bin 0 holds the 4096 zeros plus
    // the 16 zeros of the uniform half.
    EXPECT_EQ(fs.file_size(), 8192u);
    EXPECT_DOUBLE_EQ(fs.get_mean(), 127.5 / 2);
    EXPECT_EQ(fs.hist_max, 4096u + 16u);
    EXPECT_FALSE(fs.is_random());
    u64 t = 0;
    EXPECT_TRUE(fs.get_modify_time(&t));
    EXPECT_GT(t, 116444736000000000ull);  // after 1970

    STATS half;
    // compute_stats takes an offset and a length. The uniform half scores entropy 1 and the zero
    // half 0. A range one byte past the 8192-byte end is refused, and so is a zero length.
    ASSERT_TRUE(fs.compute_stats(4096, 4096, half));
    EXPECT_DOUBLE_EQ(half.entropy, 1.0);
    EXPECT_TRUE(half.is_random());
    ASSERT_TRUE(fs.compute_stats(0, 4096, half));
    EXPECT_EQ(half.entropy, 0.0);
    EXPECT_FALSE(fs.compute_stats(4096, 4097, half));
    EXPECT_FALSE(fs.compute_stats(0, 0, half));
}

TEST(FileStats, FileThatShrinksAfterOpening)
{
    temp_file f(std::vector<u8>(10000, 0x41));
    FILE_STATS fs(f.path, false);
    // The size is taken when the file is opened, before the truncation.
    ASSERT_EQ(fs.size, 10000u);
    ASSERT_EQ(::truncate(f.path.c_str(), 5000), 0);
    STATS s;
    ASSERT_TRUE(fs.compute_stats(0, 10000, s));
    // Only the bytes really read are counted; the divisor stays the length asked for.
    EXPECT_EQ(s.histogram[0x41], 5000u);
    // 5000 bytes of 0x41 divided by the 10000 asked for give 0x41 / 2.
    EXPECT_DOUBLE_EQ(s.mean, 0x41 / 2.0);
    u8 b = 0;
    // 7000 is below the recorded size but past the real end, so the read fails.
    EXPECT_FALSE(fs.read_byte(&b, 7000, true));
}

TEST(FileStats, ClosingAfterOpenReportsNoSizeUntilReopened)
{
    temp_file f(bytes_of("0123456789"));
    FILE_STATS fs(f.path, true);
    EXPECT_TRUE(fs.opened);
    // With true the handle is closed after construction. The size reads 0 until a read reopens the
    // file, after which it reads 10.
    EXPECT_EQ(fs.file_size(), 0u);  // handle closed
    u8 b = 0;
    EXPECT_TRUE(fs.read_byte(&b, 9, true));
    EXPECT_EQ(b, '9');
    EXPECT_EQ(fs.file_size(), 10u);
}

TEST(FileStats, UnopenableFileKeepsItsStatTimes)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";  // a folder: stat works, opening it as a file does not
    FILE_STATS fs(dir, false);
    EXPECT_FALSE(fs.opened);
    EXPECT_EQ(fs.file_size(), 0u);
    u8 buf[4];
    EXPECT_FALSE(fs.read_at(buf, 4, 0, false));
    // The times come from stat even when opening fails. A missing path leaves them at zero.
    EXPECT_NE(fs.modify_time, 0u);

    FILE_STATS missing("/nonexistent/binsift/file", false);
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.modify_time, 0u);
}

TEST(FileStats, ReadBounds)
{
    temp_file f(bytes_of("0123456789"));
    FILE_STATS fs(f.path, false);
    u8 buf[16] = {};
    struct row {
        u32 n;
        u64 offset;
        bool ok;
    } rows[] = {{0, 0, false}, {1, 10, false}, {3, 8, false}, {2, 8, true}, {10, 0, true}, {1, ~0ull, false}};
    // Zero counts are refused, as are reads starting at the end, ranges running past the end, and
    // an offset near the top of u64 that would wrap. A range ending exactly at byte 10 succeeds.
    for (const row& r : rows) EXPECT_EQ(fs.read_at(buf, r.n, r.offset, true), r.ok) << r.n << " at " << r.offset;
    ASSERT_TRUE(fs.read_at(buf, 2, 8, true));
    EXPECT_EQ(buf[0], '8');
    EXPECT_EQ(buf[1], '9');

    // A count taken from a hostile header is refused before anything is allocated.
    std::vector<u8> out;
    EXPECT_FALSE(fs.read(out, 0xFFFFFFFFu, 0, true));
    EXPECT_TRUE(out.empty());

    std::ostringstream s;
    // Four bytes from offset 3 are written to the stream.
    EXPECT_TRUE(fs.read_to_stream(s, 4, 3, true));
    EXPECT_EQ(s.str(), "3456");
}

TEST(FileStats, EmptyFileHasNoStatisticsAndNoWindows)
{
    temp_file f({});
    FILE_STATS fs(f.path, false);
    EXPECT_TRUE(fs.opened);
    EXPECT_FALSE(fs.stats_valid);
    int calls = 0;
    // An empty file opens, but it has no statistics and the walk succeeds without calling back.
    EXPECT_TRUE(fs.walk_chunks([](FILE_STATS*, void* c, u8*, u32, u64, u64) { ++*static_cast<int*>(c); }, &calls, 4, 1));
    EXPECT_EQ(calls, 0);
}

// One callback's view: window start, length, reported overlap and a copy of the bytes.
struct window {
    u64 offset;
    u32 length;
    u64 overlap;
    std::string bytes;
    bool operator==(const window& o) const
    {
        return offset == o.offset && length == o.length && overlap == o.overlap && bytes == o.bytes;
    }
};

// Matches the callback shape: object, context, buffer, length, overlap, offset. It appends a copy
// of the window to the vector behind the context.
void record_window(FILE_STATS*, void* context, u8* buffer, u32 length, u64 overlap, u64 offset)
{
    static_cast<std::vector<window>*>(context)->push_back(
        {offset, length, overlap, std::string(reinterpret_cast<char*>(buffer), length)});
}

TEST(FileStats, ChunkWalkOverlapsWindows)
{
    temp_file f(bytes_of("0123456789"));
    FILE_STATS fs(f.path, false);
    std::vector<window> seen;
    EXPECT_TRUE(fs.walk_chunks(record_window, &seen, 4, 1));
    // Windows advance by size minus overlap, 4 - 1 = 3, giving starts 0, 3, 6 and 9. The last
    // holds the single remaining byte and reports overlap 0.
    std::vector<window> want = {{0, 4, 1, "0123"}, {3, 4, 1, "3456"}, {6, 4, 1, "6789"}, {9, 1, 0, "9"}};
    EXPECT_EQ(seen, want);

    std::vector<window> whole;
    // A file smaller than the window arrives as one window with no overlap.
    EXPECT_TRUE(fs.walk_chunks(record_window, &whole, 64, 8));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].bytes, "0123456789");
    EXPECT_EQ(whole[0].overlap, 0u);
}

TEST(FileStats, MemoryObject)
{
    std::vector<u8> data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i);
    FILE_STATS fs(data);
    EXPECT_TRUE(fs.in_memory);
    EXPECT_EQ(fs.file_size(), 100u);
    std::vector<u8> out;
    ASSERT_TRUE(fs.read(out, 10, 90, false));
    EXPECT_EQ(out[0], 90);
    EXPECT_EQ(out[9], 99);
    STATS s;
    // A memory object gives no region statistics. Its walk hands over all 100 bytes in one window
    // despite the window size of 16.
    EXPECT_FALSE(fs.compute_stats(0, 10, s));
    std::vector<window> seen;
    EXPECT_TRUE(fs.walk_chunks(record_window, &seen, 16, 0));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].length, 100u);

    FILE_STATS empty(std::vector<u8>{});
    EXPECT_FALSE(empty.opened);
    EXPECT_EQ(empty.file_size(), 0u);
}

TEST(FileStats, CopyTakesPathSizeAndTimesButNotTheHandle)
{
    temp_file f(bytes_of("abcdef"));
    FILE_STATS a(f.path, false);
    // The copy has no open handle and no statistics. Its first read reopens the file by path.
    FILE_STATS b(a);
    EXPECT_EQ(b.path, a.path);
    EXPECT_EQ(b.size, 6u);
    EXPECT_EQ(b.modify_time, a.modify_time);
    EXPECT_FALSE(b.stats_valid);
    EXPECT_FALSE(b.file.is_open());
    u8 c = 0;
    EXPECT_TRUE(b.read_byte(&c, 2, false));  // reopens on demand
    EXPECT_EQ(c, 'c');
}

TEST(FileStats, PatternSearches)
{
    const u8 mz[] = {0x4D, 0x5A};
    // The pattern is 4D 5A, two wildcards, then 90.
    std::vector<pattern_byte> pattern(5);
    pattern[0].byte = 0x4D;
    pattern[1].byte = 0x5A;
    pattern[2].wild = pattern[3].wild = true;
    pattern[4].byte = 0x90;

    struct row {
        std::vector<u8> content;
        bool found;
    } rows[] = {
        {{0x4D, 0x5A, 0x00, 0x00, 0x90, 0x11}, true},
        // The first 0x90 after the candidate is at offset 2, not 4.
        {{0x4D, 0x5A, 0x90, 0x00, 0x90}, false},
        {{0x00, 0x4D, 0x5A, 0x00, 0x00, 0x91}, false},
    };
    for (const row& r : rows) {
        temp_file f(r.content);
        FILE_STATS fs(f.path, false);
        // at starts at 99 so a match must overwrite it with 0. Misses leave it unchecked.
        u32 at = 99;
        EXPECT_EQ(fs.find_pattern(pattern, &at), r.found);
        if (r.found) {
            EXPECT_EQ(at, 0u);
        }
    }

    temp_file f(bytes_of("xxMZxxMZ"));
    FILE_STATS fs(f.path, false);
    u32 at = 0;
    std::vector<u8> needle(mz, mz + 2);
    // The search starts at offset 3, skipping the MZ at 2.
    EXPECT_TRUE(fs.find_bytes(needle, &at, 3));
    EXPECT_EQ(at, 6u);
    EXPECT_TRUE(fs.find_bytes(needle, &at, 6, 4));  // end before start: from offset 0
    EXPECT_EQ(at, 2u);
    EXPECT_FALSE(fs.find_bytes(needle, &at, 0, 3));  // the match must start before the end
    // A start past the 8-byte file finds nothing.
    EXPECT_FALSE(fs.find_bytes(needle, &at, 9));
}

TEST(FileStats, LongSearchCrossesWindows)
{
    std::vector<u8> content(10000, 0);
    // The two bytes lie on either side of offset 4096, yet the match is reported at 4095.
    content[4095] = 'M';
    content[4096] = 'Z';
    temp_file f(content);
    FILE_STATS fs(f.path, false);
    u32 at = 0;
    EXPECT_TRUE(fs.find_bytes({'M', 'Z'}, &at, 0));
    EXPECT_EQ(at, 4095u);
}

TEST(FileStats, WordSumCarriesAround)
{
    // Nine bytes: two full little-endian words and one left-over byte.
    temp_file f({0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x05});
    FILE_STATS fs(f.path, false);
    // 0xFFFFFFFF + 2 carries out and back in as 1, then the zero-padded tail word adds 5.
    EXPECT_EQ(fs.word_sum(), 0x00000002u + 5u);
}

TEST(FileStats, OpeningForUpdateNeverTruncates)
{
    temp_file f(bytes_of("keep these bytes"));
    {
        FILE_STATS fs(f.path, true);
        // The constructor's true closed the handle, and open(false) gives one that write accepts.
        ASSERT_TRUE(fs.open(false));
        const u8 patch[] = {'K'};
        EXPECT_TRUE(fs.write(patch, 1, 0));
        EXPECT_FALSE(fs.file.is_open());  // writers close the handle
    }
    // Only the first byte changed, so the file was neither truncated nor rewritten from empty.
    EXPECT_EQ(f.read_back(), bytes_of("Keep these bytes"));
}

TEST(FileStats, WritesRefuseWhatTheyCannotDo)
{
    temp_file f(bytes_of("0123456789"));
    FILE_STATS fs(f.path, false);
    const u8 b = 'x';
    EXPECT_FALSE(fs.write(&b, 1, 0));  // the handle is read-only
    fs.close();
    ASSERT_TRUE(fs.open(false));
    EXPECT_FALSE(fs.write_byte(&b, 10));     // past the end
    EXPECT_FALSE(fs.write(&b, 2, 9));        // range past the end
    std::istringstream src("AB");
    // Three bytes are written at offset 7 from a stream holding two, so bytes 7 to 9 become A, B
    // and 0.
    EXPECT_TRUE(fs.write(src, 3, 7));        // the missing byte stays zero
    std::vector<u8> want = bytes_of("0123456AB");
    want.push_back(0);
    EXPECT_EQ(f.read_back(), want);
}

}  // namespace
