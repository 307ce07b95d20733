// Whole-file jobs of the file handle: memory and appending opens, writers, line readers, copies and image saves.
#include "uni/fileio.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::read_text;

std::vector<u8> bytes_of(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }
std::string text_of(const std::vector<u8>& v) { return std::string(v.begin(), v.end()); }
// True when the path exists, checked with access(F_OK).
bool exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }

TEST(FileIoMemory, OpensPositionAndReplaceAnOpenDescriptor)
{
    // A memory open starts positioned at the end of the image, so tell() equals its size.
    uni::fileio m(bytes_of("hello"), false, false);
    ASSERT_TRUE(m.is_open());
    EXPECT_TRUE(m.in_memory);
    EXPECT_EQ(5u, m.file_size);
    EXPECT_EQ(5u, m.tell());  // positioned at the end
    char buf[8];
    u32 n = 3;
    // n is both input and output: it asks for 3 bytes from offset 1 and returns how many were
    // read.
    ASSERT_TRUE(m.read_at(buf, &n, 1));
    EXPECT_EQ("ell", std::string(buf, n));
    // Passing the handle's own image as the source keeps its contents intact.
    ASSERT_TRUE(m.open_memory(m.image, true, true));  // its own image as the source
    EXPECT_EQ("hello", text_of(m.image));

    testsupport::temp_tree t;
    uni::fileio f(t.file("a", "abc"), false, false);
    ASSERT_NE(-1, f.fd);
    // Switching a file handle to a memory image closes its descriptor, giving an image of 4 zero
    // bytes with the position at 0.
    ASSERT_TRUE(f.open_memory_size(4, true, false));
    EXPECT_EQ(-1, f.fd);
    EXPECT_EQ(std::vector<u8>(4, 0), f.image);
    EXPECT_EQ(0u, f.tell());
    EXPECT_FALSE(f.open_append(L"x", false)) << "no appending open in memory mode";
}

TEST(FileIoWriters, HexDumpLines)
{
    struct row {
        const char* what;
        std::string data;
        u64 first;
        bool text_flag;
        std::string want;
    };
    const std::string sixteen = "0123456789ABCDEF";
    // Each line is "0x" with at least six hex digits, " : ", then the bytes as two hex digits plus
    // a space. The text column appears only on full 16-byte lines, and bytes below 0x20 or from
    // 0x7f up show as dots. After a full line the next prefix is already written, and the text
    // flag switches line ends to CR LF.
    const row rows[] = {
        {"three bytes, no text column", std::string("\x00\x41\x7f", 3), 0x10, false, "0x000010 : 00 41 7f \n"},
        {"a whole line leaves the next prefix", sixteen, 0, false,
         "0x000000 : 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 0123456789ABCDEF\n0x000010 : \n"},
        {"text mode ends lines with CR LF", sixteen + "\x01", 0x1000000, true,
         "0x1000000 : 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 0123456789ABCDEF\r\n0x1000010 : 01 \r\n"},
        {"unprintable bytes as dots", std::string("\x1f \x7e\x7f\x80\xff", 6) + "0123456789", 0, false,
         "0x000000 : 1f 20 7e 7f 80 ff 30 31 32 33 34 35 36 37 38 39 . ~...0123456789\n0x000010 : \n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        uni::fileio m(std::vector<u8>(), true, r.text_flag);
        ASSERT_TRUE(m.append_hex_dump(bytes_of(r.data), r.first));
        EXPECT_EQ(r.want, text_of(m.image));
    }
    uni::fileio m(std::vector<u8>(), true, false);
    // A null pointer fails, while an empty vector succeeds and writes nothing. A closed handle
    // fails either way.
    EXPECT_FALSE(m.append_hex_dump(nullptr, 3, 0));
    EXPECT_TRUE(m.append_hex_dump(std::vector<u8>(), 0));
    EXPECT_TRUE(m.image.empty());
    uni::fileio closed;
    EXPECT_FALSE(closed.append_hex_dump("x", 1, 0));
    EXPECT_FALSE(closed.append_hex_dump(std::vector<u8>(), 0));
}

TEST(FileIoWriters, LinesAndFormattedText)
{
    uni::fileio m(std::vector<u8>(), true, false);
    EXPECT_FALSE(m.append_lines({}));
    ASSERT_TRUE(m.append_lines({"one", "", "three"}));
    ASSERT_TRUE(m.append_format("%s=%d;", "n", 42));
    ASSERT_TRUE(m.append_format("%s", ""));
    EXPECT_FALSE(m.append_format(nullptr));
    // append_lines ends each line with CR LF even without the text flag, and an empty list fails.
    // append_format works like printf, where an empty result succeeds and a null format fails.
    EXPECT_EQ("one\r\n\r\nthree\r\nn=42;", text_of(m.image));
}

TEST(FileIoAppend, NeverTruncatesCreatesWhenMissingAndFailsOnAFullDevice)
{
    testsupport::temp_tree t;
    const std::string f = t.file("log.txt", "abc");
    uni::fileio a;
    // A trailing '/' still opens the file itself. Its contents stay, and the position starts at
    // its end, 3.
    ASSERT_TRUE(a.open_append_utf8(f + "/", false));
    EXPECT_EQ(3u, a.file_size);
    EXPECT_EQ(3u, a.tell());
    ASSERT_TRUE(a.append_lines({"d"}));
    a.close();
    EXPECT_EQ("abcd\r\n", read_text(f));

    const std::string fresh = t.path("fresh.txt");
    // With the second argument true, the missing file is created and the handle is in write mode.
    ASSERT_TRUE(a.open_append(std::wstring(fresh.begin(), fresh.end()), true));
    EXPECT_TRUE(a.write_mode);
    ASSERT_TRUE(a.append_format("x"));
    a.close();
    EXPECT_EQ("x", read_text(fresh));

    EXPECT_FALSE(a.open_append_utf8(t.path("no/such/folder/f.txt"), false));
    EXPECT_FALSE(a.open_append_utf8("", false));

    uni::fileio full;
    // /dev/full opens normally, but every write fails for lack of space, so each append returns
    // false.
    ASSERT_TRUE(full.open_append_utf8("/dev/full", false));
    EXPECT_FALSE(full.append_lines({"x"}));
    EXPECT_FALSE(full.append_hex_dump("abc", 3, 0));
    EXPECT_FALSE(full.append_format("%d", 1));
}

// Writes the content to a file, opens it in text mode and returns what read_lines makes of it.
// "stale" must not survive the call.
std::vector<std::string> lines_of_file(const std::string& content)
{
    testsupport::temp_tree t;
    uni::fileio f(t.file("t.txt", content), false, true);
    std::vector<std::string> lines = {"stale"};
    f.read_lines(lines);
    return lines;
}

TEST(FileIoReadLines, BreaksTrimmingAndEmptyLines)
{
    struct row {
        const char* content;
        std::vector<std::string> want;
    };
    const row rows[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "b"}},          // a break at the start of a run separates nothing
        {"a\r\n\r\nb", {"a", "", "b"}},    // while CR LF CR LF gives one empty line
        {"a\n\rb\rc", {"a", "b", "c"}},    // LF CR is one break; a lone CR is one too
        {"  x \t\r\n", {"x"}},
        {"\n", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.content);
        EXPECT_EQ(r.want, lines_of_file(r.content));
    }
}

TEST(FileIoReadLines, LinesAcrossBlocksAndALineLongerThanABlock)
{
    std::string content;
    std::vector<std::string> want;
    // 1500 lines of over 90 bytes each, alternating LF and CR LF, give over 135000 bytes, so lines
    // cross block boundaries.
    for (int i = 0; i < 1500; ++i) {
        want.push_back(std::to_string(i) + std::string(90, 'x'));
        content += want.back() + (i % 2 ? "\r\n" : "\n");
    }
    EXPECT_EQ(want, lines_of_file(content));

    const std::vector<std::string> long_line = lines_of_file(std::string(100000, 'y') + "\nz");
    ASSERT_EQ(3u, long_line.size());
    // A 100000-byte line is cut into a 65536-byte piece and a 34464-byte piece.
    EXPECT_EQ(65536u, long_line[0].size());
    EXPECT_EQ(100000u - 65536u, long_line[1].size());
    EXPECT_EQ("z", long_line[2]);
}

struct collected {
    std::vector<std::string> lines;
    std::vector<u64> offsets;
};

// Appends only the first count entries of lines, which may hold more, and records the chunk's
// starting offset.
void collect(uni::fileio*, void* context, const std::vector<std::string>& lines, u64 count, u64 offset)
{
    auto* c = static_cast<collected*>(context);
    c->lines.insert(c->lines.end(), lines.begin(), lines.begin() + static_cast<long>(count));
    c->offsets.push_back(offset);
}

struct shown {
    std::vector<std::string> texts;
    int erased = 0;
};

// A null text counts as erasing the progress display. Any other text is stored.
void record_progress(void* context, const char* text)
{
    auto* s = static_cast<shown*>(context);
    if (text)
        s->texts.push_back(text);
    else
        ++s->erased;
}

TEST(FileIoScanLines, ChunksJoinLinesAndTheLimitStopsTheScan)
{
    testsupport::temp_tree t;
    std::string content;
    std::vector<std::string> want;
    for (int i = 0; want.size() < 40000; ++i) {
        want.push_back("line " + std::to_string(i) + std::string(static_cast<size_t>(i % 97), '-'));
        content += want.back() + "\r\n";
    }
    content += "last without break";
    want.push_back("last without break");
    const std::string path = t.file("big.txt", content);
    // Over 2 MiB of text, so the scan reads three 1 MiB chunks.
    ASSERT_GT(content.size(), 2u * 0x100000);

    uni::fileio f(path, false, true);
    collected all;
    shown progress;
    const uni::progress_display display{record_progress, &progress};
    ASSERT_TRUE(f.scan_text_lines(collect, &all, true, true, &display, -1, true));
    EXPECT_EQ(want, all.lines);
    // Chunk offsets are 0x100000 apart, and lines split at a chunk edge come back whole.
    EXPECT_EQ((std::vector<u64>{0, 0x100000, 0x200000}), all.offsets);
    EXPECT_EQ("percent done 100\n", progress.texts.back());
    EXPECT_EQ(1, progress.erased);

    collected few;
    // A limit of 5 stops the scan after five lines, all inside the first chunk.
    ASSERT_TRUE(f.scan_text_lines(collect, &few, true, true, nullptr, 5, true));
    EXPECT_EQ(std::vector<std::string>(want.begin(), want.begin() + 5), few.lines);
    EXPECT_EQ(1u, few.offsets.size());

    uni::fileio binary(path, false, false);
    // A handle opened without the text flag refuses to scan lines.
    EXPECT_FALSE(binary.scan_text_lines(collect, &few, true, true, nullptr, -1, true));
}

TEST(FileIoScanLines, ByteOrderMarks)
{
    testsupport::temp_tree t;
    std::string utf16 = "\xff\xfe";
    // A zero byte after each character gives UTF-16LE code units, because every character here is
    // below 0x100.
    for (char c : std::string("a\xe9\n b\r\n")) utf16 += c, utf16 += '\0';
    utf16 += std::string("\x3d\xd8\x00\xde", 4);  // U+1F600 as a surrogate pair
    const std::string utf8 = "\xef\xbb\xbfone\ntwo";
    struct row {
        const char* what;
        std::string content;
        bool byte_order;
        std::vector<std::string> want;
    };
    // The space before "b" is trimmed. A UTF-8 mark is dropped only when the byte-order flag is
    // set.
    const row rows[] = {
        {"UTF-16LE converts", utf16, true, {"a\xc3\xa9", "b", "\xf0\x9f\x98\x80"}},
        {"UTF-8 mark dropped", utf8, true, {"one", "two"}},
        {"marks kept without the flag", utf8, false, {"\xef\xbb\xbfone", "two"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        uni::fileio f(t.file("bom.txt", r.content), false, true);
        collected c;
        ASSERT_TRUE(f.scan_text_lines(collect, &c, true, false, nullptr, -1, r.byte_order));
        EXPECT_EQ(r.want, c.lines);
    }
}

TEST(FileIoCopies, ToAStreamAndToAnotherHandle)
{
    testsupport::temp_tree t;
    const std::string path = t.file("src.bin", "0123456789");
    uni::fileio f(path, false, false);
    std::ostringstream out;
    shown progress;
    const uni::progress_display display{record_progress, &progress};
    // From offset 2 the 100-byte request is cut to the 8 bytes left, giving "23456789". The first
    // progress report is 3 of 8 bytes, which is 37.50 percent.
    ASSERT_TRUE(f.copy_to_stream(out, 2, 100, 3, &display));
    EXPECT_EQ("23456789", out.str());
    EXPECT_EQ("percent done 37.50", progress.texts.front());
    // Offset 11 lies past the 10-byte file and fails, and so does a stream already in a bad state.
    EXPECT_FALSE(f.copy_to_stream(out, 11, 1, 0, nullptr));
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(f.copy_to_stream(broken, 0, 4, 0, nullptr));

    uni::fileio target(bytes_of("abcdef"), true, false);
    // Source offset 7 gives "789", written at target offset 4 over "ef", so "abcdef" becomes
    // "abcd789".
    ASSERT_TRUE(f.copy_to(target, 7, 50, 4, 2, nullptr));
    EXPECT_EQ("abcd789", text_of(target.image));
    EXPECT_FALSE(f.copy_to(target, 0, 0, 0, 0, nullptr));
    // A zero length fails, and so does copying a handle onto itself.
    EXPECT_FALSE(f.copy_to(f, 0, 4, 0, 0, nullptr));

    uni::fileio on_disk;
    ASSERT_TRUE(on_disk.open(t.file("dst.bin", "xxxxxxxx"), true, false, false));
    uni::fileio memory(bytes_of("ABC"), false, false);
    // From offset 1 only "BC" remains, written at offset 6 of "xxxxxxxx". After both copies with
    // progress shown, the erase count is 1.
    ASSERT_TRUE(memory.copy_to(on_disk, 1, 5, 6, 0, &display));
    on_disk.close();
    EXPECT_EQ("xxxxxxBC", read_text(t.path("dst.bin")));
    EXPECT_EQ(1, progress.erased);
}

TEST(FileIoCopies, RestToAFileIsCreatedExclusively)
{
    testsupport::temp_tree t;
    const std::string path = t.file("src.bin", "0123456789");
    uni::fileio f(path, false, false);
    ASSERT_EQ(3, f.seek(3));
    // The copy starts at the current position, 3, and writes the remaining 7 bytes.
    ASSERT_TRUE(f.copy_rest_to_file(t.path("rest.bin"), false, false));
    EXPECT_EQ("3456789", read_text(t.path("rest.bin")));

    // An existing name, a symbolic link and a missing folder are refused and left as they were.
    const std::string kept = t.file("kept.bin", "keep");
    ASSERT_EQ(0, symlink(kept.c_str(), t.path("link.bin").c_str()));
    for (const std::string& target : {kept, t.path("link.bin"), t.path("none/x.bin")}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(0, f.seek(0));
        // With the third argument true, an existing file, a link or a missing folder is still
        // refused.
        EXPECT_FALSE(f.copy_rest_to_file(target, false, true));
    }
    EXPECT_EQ("keep", read_text(kept));
    EXPECT_FALSE(exists(t.path("none")));

    // Appending adds to an existing file.
    ASSERT_EQ(8, f.seek(8));
    ASSERT_TRUE(f.copy_rest_to_file(kept, true, false));
    EXPECT_EQ("keep89", read_text(kept));

    // Nothing left to copy.
    ASSERT_EQ(10, f.seek_end(0));
    // With nothing left to copy, a false third argument fails and creates nothing. A true one
    // creates an empty file.
    EXPECT_FALSE(f.copy_rest_to_file(t.path("empty.bin"), false, false));
    EXPECT_FALSE(exists(t.path("empty.bin")));
    ASSERT_TRUE(f.copy_rest_to_file(t.path("empty.bin"), false, true));
    EXPECT_TRUE(exists(t.path("empty.bin")));
    EXPECT_EQ("", read_text(t.path("empty.bin")));

    ASSERT_EQ(0, f.seek(0));
    EXPECT_FALSE(f.copy_rest_to_file(std::string("/dev/full"), true, false));

    uni::fileio m(bytes_of("mem"), false, false);
    // A memory handle writes its whole image even though it is positioned at its end, as the first
    // test shows.
    ASSERT_TRUE(m.copy_rest_to_file(t.path("mem.bin"), false, false));
    EXPECT_EQ("mem", read_text(t.path("mem.bin")));
    uni::fileio closed;
    EXPECT_FALSE(closed.copy_rest_to_file(t.path("c.bin"), false, true));
}

TEST(FileIoCopies, SaveImage)
{
    testsupport::temp_tree t;
    uni::fileio m(bytes_of("image bytes"), false, false);
    ASSERT_TRUE(m.save_image(t.path("img.bin")));
    EXPECT_EQ("image bytes", read_text(t.path("img.bin")));
    EXPECT_FALSE(m.save_image(t.path("img.bin"))) << "an existing file is not replaced";
    EXPECT_FALSE(m.save_image(t.path("no/dir/img.bin")));
    EXPECT_FALSE(m.save_image("/dev/full"));

    uni::fileio empty(std::vector<u8>(), false, false);
    // An empty image fails and leaves no file behind. A file-backed handle cannot save an image at
    // all.
    EXPECT_FALSE(empty.save_image(t.path("e.bin")));
    EXPECT_FALSE(exists(t.path("e.bin")));
    uni::fileio file(t.path("img.bin"), false, false);
    EXPECT_FALSE(file.save_image(t.path("f.bin")));
}

// Runs `job` in a child process whose files may not grow past 8 bytes, so writes fail part-way.
bool in_small_file_limit(const std::function<bool()>& job)
{
    // The child ignores SIGXFSZ, so writes past 8 bytes fail with an error instead of killing it.
    // Its exit code 1 reports that job returned true, and the parent counts anything else,
    // including a crash, as false.
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8, 8};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(job() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(FileIoCopies, AFailedWriteLeavesNoPartialTarget)
{
    testsupport::temp_tree t;
    const std::string target = t.path("part.bin");
    const std::string appended = t.file("app.bin", "abc");
    // Saving 100 bytes under an 8-byte limit fails part-way. The partly written target is gone
    // afterwards.
    EXPECT_FALSE(in_small_file_limit([&] {
        uni::fileio m(std::vector<u8>(100, 'x'), false, false);
        return m.save_image(target);
    }));
    EXPECT_FALSE(exists(target));
    EXPECT_FALSE(in_small_file_limit([&] {
        uni::fileio m(std::vector<u8>(100, 'x'), false, false);
        return m.copy_rest_to_file(appended, true, false);
    }));
    // The appended file would pass 8 bytes after 5 more, and the failed append leaves its "abc" as
    // it was.
    EXPECT_EQ("abc", read_text(appended));
    const std::string source = t.file("src.bin", std::string(100, 's'));
    EXPECT_FALSE(in_small_file_limit([&] {
        uni::fileio f(source, false, false);
        return f.seek(0) == 0 && f.copy_rest_to_file(target, false, false);
    }));
    EXPECT_FALSE(exists(target));
}

}  // namespace
