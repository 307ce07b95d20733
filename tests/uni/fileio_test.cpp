// Tests of the file handle: opening rules, clamped reads, windows of scan_chunks, writes and whole-file reads.
#include "uni/fileio.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// Builds n bytes cycling through the lowercase alphabet, so byte i is 'a' + i % 26; offset 26
// holds 'a' again, which the read_string check below relies on.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

TEST(FileIo, OpeningRules)
{
    testsupport::temp_tree t;
    const std::string f = t.file("data.bin", "0123456789");

    // The "//\\" suffix is given to the constructor, yet path is expected to equal f alone, so the
    // handle stores the name without it; path is a wide string, compared here with one widened
    // byte per char of f.
    uni::fileio h(f + "//\\", false, false);
    ASSERT_TRUE(h.is_open());
    EXPECT_EQ(h.path, std::wstring(f.begin(), f.end()));
    EXPECT_EQ(h.stored_size(), 10u);

    uni::fileio missing;
    // Opening an absent name for update must fail, and access then confirms that no file was made
    // as a side effect.
    EXPECT_FALSE(missing.open(t.path("nope"), true, false, false)) << "update mode must not create";
    EXPECT_EQ(access(t.path("nope").c_str(), F_OK), -1);

    // The mask is fixed at 022 so the expected 0604 does not depend on the process's own mask, and
    // it is restored before any ASSERT can leave the test early.
    const mode_t old = umask(022);
    uni::fileio created(t.path("new"), true, false);
    umask(old);
    ASSERT_TRUE(created.is_open());
    struct stat st;
    ASSERT_EQ(stat(t.path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);

    // Names that cannot be opened: invalid UTF-8, an overlong '/' that would reach a different file,
    // a FIFO (which would block or never end) and a folder.
    t.dir("x");
    // x/y holds real content, so a name that reached it through the overlong form would open
    // instead of failing for lack of a file.
    t.file("x/y", "secret");
    ASSERT_EQ(mkfifo(t.path("fifo").c_str(), 0600), 0);
    // The empty name closes the list; each refused name must leave fd at -1 and stored_size at 0,
    // so a failed open leaves no half-open state behind.
    const std::string refused[] = {t.path("data.bin\xFF"), t.path("x\xC0\xAFy"), t.path("fifo"), t.path("x"), ""};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        uni::fileio r(name, false, false);
        EXPECT_FALSE(r.is_open());
        EXPECT_EQ(r.fd, -1);
        EXPECT_EQ(r.stored_size(), 0u);
    }
}

// Reads are bounded by the size recorded at open: on 100 bytes, offset 100 fails, while offset 90
// with len 100 succeeds and len is rewritten to the 10 bytes actually there.
TEST(FileIo, ReadsClampToTheRecordedSize)
{
    testsupport::temp_tree t;
    const std::string content = pattern(100);
    uni::fileio h(t.file("f", content), false, false);
    ASSERT_TRUE(h.is_open());

    char buf[200];
    u32 len = 100;
    EXPECT_FALSE(h.read_at(buf, &len, 100));
    len = 100;
    ASSERT_TRUE(h.read_at(buf, &len, 90));
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(std::string(buf, 10), content.substr(90));
    // A request of zero bytes inside the file succeeds.
    len = 0;
    EXPECT_TRUE(h.read_at(buf, &len, 5));

    // A 64-bit length of 2^32 is refused even at offset 0 of a 100-byte file, and len64 keeps the
    // value asked for.
    u64 len64 = 0x100000000ull;
    EXPECT_FALSE(h.read_at64(buf, &len64, 0));
    EXPECT_EQ(len64, 0x100000000ull);

    std::vector<u8> v{1, 2, 3};
    // A count of 0 returns true and leaves the vector's old {1, 2, 3}, so callers cannot assume
    // read_vector cleared it.
    EXPECT_TRUE(h.read_vector(v, 0, 0));
    EXPECT_EQ(v, (std::vector<u8>{1, 2, 3}));
    // A count of 1000 from offset 95 is cut to the 5 bytes left, and those replace the vector's
    // contents.
    EXPECT_TRUE(h.read_vector(v, 1000, 95));
    EXPECT_EQ(std::string(v.begin(), v.end()), content.substr(95));
    EXPECT_FALSE(h.read_vector(v, 1, 100));

    std::string s;
    // Offset 26 is where the pattern restarts, so 4 bytes from there read "abcd".
    EXPECT_TRUE(h.read_string(s, 4, 26));
    EXPECT_EQ(s, "abcd");

    // A default-constructed handle is closed: reads fail and size() reports 0.
    uni::fileio closed;
    EXPECT_FALSE(closed.read_vector(v, 1, 0));
    EXPECT_EQ(closed.size(), 0u);
}

// The handle keeps the 100 bytes recorded at open after the file is cut to 30 on disk; the request
// of 100 from 10 is clamped to 90 by that record, and read_vector still returns true with the 20
// bytes that remain.
TEST(FileIo, ReadVectorKeepsWhatAShrunkFileStillHas)
{
    testsupport::temp_tree t;
    const std::string f = t.file("f", pattern(100));
    uni::fileio h(f, false, false);
    ASSERT_EQ(h.stored_size(), 100u);
    ASSERT_EQ(truncate(f.c_str(), 30), 0);
    std::vector<u8> v;
    EXPECT_TRUE(h.read_vector(v, 100, 10));
    EXPECT_EQ(v.size(), 20u);
}

// One callback call as seen by scan_chunks: the window's file offset, its byte count and the
// overlap passed with it; operator== compares all three, so expected lists must match exactly.
struct window {
    u64 offset;
    i32 length;
    u64 overlap;
    bool operator==(const window& o) const
    {
        return std::tie(offset, length, overlap) == std::tie(o.offset, o.length, o.overlap);
    }
};

// Lets gtest print windows in failure messages.
std::ostream& operator<<(std::ostream& os, const window& w)
{
    return os << "{" << w.offset << "," << w.length << "," << w.overlap << "}";
}

// Context passed to collect: the windows received, a note naming a window whose bytes differed,
// and the file's content to compare against.
struct collected {
    std::vector<window> windows;
    std::string bytes_ok;  // "" while every window held the file's own bytes
    std::string content;
};

// Records each window and checks its bytes against the content at the same offset; it returns 1 in
// every call, and every case below then expects all of its windows to arrive.
int collect(uni::fileio*, void* ctx, const u8* data, i32 length, u64 overlap, u64 offset)
{
    collected& c = *static_cast<collected*>(ctx);
    c.windows.push_back({offset, length, overlap});
    if (std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)) !=
        c.content.substr(static_cast<size_t>(offset), static_cast<size_t>(length)))
        c.bytes_ok = "window at " + std::to_string(offset) + " holds other bytes";
    return 1;
}

TEST(FileIo, ScanChunksWindows)
{
    struct scan_case {
        const char* what;
        size_t total;
        u32 chunk, overlap;
        u64 start;
        std::vector<window> expected;
    };
    // With chunk 40 and overlap 10 on 100 bytes, windows start at 0, 30 and 60 (each step is chunk
    // minus overlap), the one at 60 reaches the end, and the last 10 bytes at 90 are passed once
    // more with overlap 0; chunk 0 yields one empty window at 0.
    const scan_case cases[] = {
        {"overlapping windows, last one the shared tail", 100, 40, 10, 0,
         {{0, 40, 10}, {30, 40, 10}, {60, 40, 10}, {90, 10, 0}}},
        {"no overlap", 100, 40, 0, 0, {{0, 40, 0}, {40, 40, 0}, {80, 20, 0}}},
        {"empty file", 0, 40, 10, 0, {}},
        {"shorter than a chunk", 25, 40, 10, 0, {{0, 25, 0}}},
        {"chunk 0", 100, 0, 0, 0, {{0, 0, 0}}},
        {"from a start offset", 100, 20, 0, 50, {{50, 20, 0}, {70, 20, 0}, {90, 10, 0}}},
        {"start past the end", 100, 20, 0, 200, {}},
    };
    for (const scan_case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::temp_tree t;
        collected got;
        got.content = pattern(c.total);
        uni::fileio h(t.file("f", got.content), false, false);
        ASSERT_TRUE(h.is_open());
        // scan_chunks returns true in every case, including the empty file and a start past the
        // end, where no window is delivered.
        EXPECT_TRUE(h.scan_chunks(collect, &got, c.chunk, c.overlap, c.start));
        EXPECT_EQ(got.windows, c.expected);
        EXPECT_EQ(got.bytes_ok, "");
    }
    uni::fileio closed;
    collected none;
    // A closed handle, and a null handle passed to the static form, both make scan_chunks fail.
    EXPECT_FALSE(closed.scan_chunks(collect, &none, 10, 0, 0));
    EXPECT_FALSE(uni::fileio::scan_chunks(nullptr, collect, &none, 10, 0, 0));
}

// Context for shrink_then_count: the file to cut and the number of windows delivered so far.
struct shrink_ctx {
    std::string path;
    int calls = 0;
};

// On its first call it cuts the file from 100 to 50 bytes, so a read at offset 40 can find only
// 10.
int shrink_then_count(uni::fileio*, void* ctx, const u8*, i32, u64, u64)
{
    shrink_ctx& c = *static_cast<shrink_ctx*>(ctx);
    ++c.calls;
    if (c.calls == 1) {
        EXPECT_EQ(truncate(c.path.c_str(), 50), 0);
    }
    // Should the scan ever spin on empty reads, give the file its bytes back so the test ends and fails.
    if (c.calls == 50) {
        EXPECT_EQ(truncate(c.path.c_str(), 100), 0);
    }
    return 1;
}

// Trace: the window 0..40 is delivered and the file shrinks to 50; the read at 40 gives the 10
// bytes left, and the scan then ends with true instead of waiting for more, so exactly two calls.
TEST(FileIo, ScanChunksEndsWhenTheFileShrinks)
{
    testsupport::temp_tree t;
    shrink_ctx c;
    c.path = t.file("f", pattern(100));
    uni::fileio h(c.path, false, false);
    ASSERT_TRUE(h.is_open());
    EXPECT_TRUE(h.scan_chunks(shrink_then_count, &c, 40, 0, 0));
    EXPECT_EQ(c.calls, 2) << "a window of 40, then the 10 bytes left before the new end";
}

// stored_size follows the handle's own writes: "hello" (5) plus "!!" (2) plus the fill "..." (3)
// is 10, while write_at at 0 overwrites the 'h' without growing the file.
TEST(FileIo, WritesKeepTheRecordedSize)
{
    testsupport::temp_tree t;
    uni::fileio h(t.path("w"), true, false);
    ASSERT_TRUE(h.is_open());
    EXPECT_TRUE(h.append("hello", 5));
    EXPECT_EQ(h.stored_size(), 5u);
    EXPECT_TRUE(h.append(std::vector<u8>{'!', '!'}));
    EXPECT_TRUE(h.write_at("J", 1, 0));
    EXPECT_TRUE(h.append_fill('.', 3));
    // A fill of 0 bytes and an append from null data both fail, while an append of 0 bytes from
    // real data succeeds; none of them change the size of 10.
    EXPECT_FALSE(h.append_fill('.', 0));
    EXPECT_FALSE(h.append(nullptr, 3));
    EXPECT_TRUE(h.append("x", 0));
    EXPECT_EQ(h.stored_size(), 10u);
    // After write_at at 0, the appends still land at the end and leave the position there.
    EXPECT_EQ(h.tell(), 10u);
    std::ostringstream os;
    os << "tail";
    // append_stream adds the stream's text "tail", and close must succeed before the file's text
    // is checked.
    EXPECT_TRUE(h.append_stream(os));
    EXPECT_TRUE(h.close());
    EXPECT_EQ(testsupport::read_text(t.path("w")), "Jello!!...tail");

    // Reopened read-only, the handle records the 14 bytes written.
    uni::fileio ro(t.path("w"), false, false);
    EXPECT_FALSE(ro.append("x", 1)) << "a read-only handle cannot be written";
    EXPECT_EQ(ro.stored_size(), 14u);
}

TEST(FileIo, FailedWritesAreReported)
{
    // /dev/full opens for writing but fails every write for lack of space, so both append and
    // write_at must report false.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    uni::fileio full;
    ASSERT_TRUE(full.open(std::string("/dev/full"), true, false, false));
    EXPECT_FALSE(full.append("abc", 3));
    EXPECT_FALSE(full.write_at("abc", 3, 0));
}

// With in_memory set, reads and writes use image and file_size instead of a descriptor; the test
// sets file_size by hand to match the four bytes of image.
TEST(FileIo, InMemoryImage)
{
    uni::fileio m;
    m.in_memory = true;
    m.image = {'a', 'b', 'c', 'd'};
    m.file_size = 4;
    char buf[8];
    u32 len = 8;
    ASSERT_TRUE(m.read_at(buf, &len, 2));
    EXPECT_EQ(std::string(buf, len), "cd");
    EXPECT_TRUE(m.write_at("XYZ", 3, 3));  // overwrites the last byte, appends the rest
    EXPECT_TRUE(m.write_at("!", 1, 100));  // past the end: appended without a gap
    EXPECT_EQ(std::string(m.image.begin(), m.image.end()), "abcXYZ!");
    EXPECT_EQ(m.stored_size(), 7u);
    // Seeking to 8 in the 7-byte image returns -1; seek_end(2) goes to 7 - 2 = 5, so read returns
    // the last two bytes "Z!".
    EXPECT_EQ(m.seek(8), -1);
    EXPECT_EQ(m.seek_end(2), 5);
    len = 8;
    ASSERT_TRUE(m.read(buf, &len));
    EXPECT_EQ(std::string(buf, len), "Z!");
    // Closing an in-memory image succeeds and leaves the handle not open.
    EXPECT_TRUE(m.close());
    EXPECT_FALSE(m.is_open());
}

// read_file_bytes takes a cap on the bytes read: 0 fails and empties the vector, 4 reads the first
// four bytes and 0xFFFFFFFF reads all 10; an empty file, a missing name and the empty name all
// fail.
TEST(FileIo, WholeFileReads)
{
    testsupport::temp_tree t;
    const std::string f = t.file("ten", "0123456789");
    std::vector<u8> v{9};
    EXPECT_FALSE(uni::read_file_bytes(v, f, 0));
    EXPECT_TRUE(v.empty());
    EXPECT_TRUE(uni::read_file_bytes(v, f, 4));
    EXPECT_EQ(std::string(v.begin(), v.end()), "0123");
    EXPECT_TRUE(uni::read_file_bytes(v, f, 0xFFFFFFFFu));
    EXPECT_EQ(v.size(), 10u);
    std::string s;
    EXPECT_TRUE(uni::read_file_text(s, f, 100));
    EXPECT_EQ(s, "0123456789");
    EXPECT_FALSE(uni::read_file_bytes(v, t.file("empty", ""), 100));
    EXPECT_FALSE(uni::read_file_bytes(v, t.path("missing"), 100));
    EXPECT_FALSE(uni::read_file_bytes(v, "", 100));
}

// A sparse file of 2^32 + 10 bytes checks that sizes, offsets and counts keep all 64 bits; the
// test is skipped where truncate cannot make one.
TEST(FileIo, FilesPastFourGigabytes)
{
    testsupport::temp_tree t;
    const std::string f = t.file("sparse", "");
    const u64 size = 0x100000000ull + 10;
    if (truncate(f.c_str(), static_cast<off_t>(size)) != 0) GTEST_SKIP() << "no sparse files here";
    uni::fileio h;
    ASSERT_TRUE(h.open(f, true, false, false));
    ASSERT_EQ(h.stored_size(), size);
    // "END" fills the last three bytes, from offset 2^32 + 7.
    ASSERT_TRUE(h.write_at("END", 3, static_cast<i64>(size - 3)));

    std::vector<u8> v;
    EXPECT_FALSE(h.read_vector(v, size, 0)) << "a count past 32 bits is refused, not cut to its low bits";
    EXPECT_TRUE(v.empty());
    EXPECT_TRUE(h.read_vector(v, 100, size - 3));
    EXPECT_EQ(std::string(v.begin(), v.end()), "END");

    // Offsets past 32 bits reach the callback whole.
    struct tail_ctx {
        u64 offset = 0;
        std::string bytes;
    } tail;
    auto keep = [](uni::fileio*, void* ctx, const u8* data, i32 len, u64, u64 offset) {
        tail_ctx& c = *static_cast<tail_ctx*>(ctx);
        c.offset = offset;
        c.bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
        return 1;
    };
    // Chunks of 8 from 2^32: the first window is 2^32..2^32+8, the second starts at 0x100000008
    // with the 2 bytes left, "ND"; keep holds only the latest window.
    EXPECT_TRUE(h.scan_chunks(keep, &tail, 8, 0, 0x100000000ull));
    EXPECT_EQ(tail.offset, 0x100000008ull);
    EXPECT_EQ(tail.bytes, "ND");
    h.close();

    // On this file a cap of 0xFFFFFFFF is expected to fail, while a cap of 4 reads four zero bytes
    // from the unwritten start.
    EXPECT_FALSE(uni::read_file_bytes(v, f, 0xFFFFFFFFu));
    EXPECT_TRUE(uni::read_file_bytes(v, f, 4));
    EXPECT_EQ(v, std::vector<u8>(4, 0));
}

// get_file_stats takes a wide path and sets is_dir to 0 or 1; the empty name and a missing file
// both fail.
TEST(FileIo, StatsOfPaths)
{
    testsupport::temp_tree t;
    const std::string f = t.file("f", "12345");
    const std::string d = t.dir("d");
    file_stats st;
    ASSERT_TRUE(uni::get_file_stats(st, std::wstring(f.begin(), f.end())));
    EXPECT_EQ(st.size, 5u);
    EXPECT_EQ(st.is_dir, 0);
    EXPECT_EQ(st.time_kind, 8u);
    EXPECT_NE(st.modified, 0u);
    ASSERT_TRUE(uni::get_file_stats(st, std::wstring(d.begin(), d.end())));
    EXPECT_EQ(st.is_dir, 1);
    EXPECT_FALSE(uni::get_file_stats(st, L""));
    EXPECT_FALSE(uni::get_file_stats(st, std::wstring(f.begin(), f.end()) + L"-missing"));

    struct stat sb;
    // stat_path_utf8 accepts a folder with a trailing '/' and refuses the same overlong form that
    // open refuses.
    EXPECT_TRUE(uni::stat_path_utf8(sb, d + "/"));
    EXPECT_TRUE(S_ISDIR(sb.st_mode));
    EXPECT_FALSE(uni::stat_path_utf8(sb, t.path("d\xC0\xAF")));

    // stat on an open handle fills the same struct from the file it holds.
    uni::fileio h(f, false, false);
    ASSERT_TRUE(h.stat(sb));
    EXPECT_EQ(sb.st_size, 5);
}

// chmod takes the mode as octal text, so "640" yields 0640; a closed handle fails.
TEST(FileIo, Chmod)
{
    testsupport::temp_tree t;
    uni::fileio h(t.file("f", "x"), true, false);
    ASSERT_TRUE(h.is_open());
    EXPECT_TRUE(h.chmod("640"));
    struct stat sb;
    ASSERT_TRUE(h.stat(sb));
    EXPECT_EQ(sb.st_mode & 0777, 0640u);
    uni::fileio closed;
    EXPECT_FALSE(closed.chmod("600"));
}

}  // namespace
