// Tests of the whole-file utilities: reading, folders, renames, wipes, secure deletion and path forms.
#include "uni/file_utils.h"
#include "common/secure_delete.h"

#include "common/cmd_params.h"
#include "support/temp_tree.h"
#include "uni/fileio.h"
#include "uni/nv_portable_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::read_text;
using testsupport::temp_tree;

// Byte-to-wchar_t copy with no decoding, used for the ASCII temporary paths.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Runs a body with the working directory set to a folder, restoring it afterwards.
template <typename F>
void in_dir(const std::string& dir, F body)
{
    // The old folder is saved in a fixed 4096-byte buffer and restored after body runs.
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    body();
    ASSERT_EQ(::chdir(old), 0);
}

TEST(FileUtils, ReadFileLimits)
{
    temp_tree t;
    std::vector<u8> out(3, 1);
    // An empty file counts as a failed read, and out is left empty rather than keeping its three
    // old bytes.
    EXPECT_FALSE(read_file(out, t.file("empty", ""), 100));
    EXPECT_TRUE(out.empty());
    // The limit caps the read: a limit of 10 on a 100-byte file gives the first 10 bytes and still
    // succeeds.
    EXPECT_TRUE(read_file(out, t.file("hundred", std::string(100, 'h')), 10));
    EXPECT_EQ(out, std::vector<u8>(10, 'h'));
    EXPECT_TRUE(read_file_w(out, widen(t.path("hundred")), 1000));
    EXPECT_EQ(out.size(), 100u);
    EXPECT_FALSE(read_file(out, "", 10));
    EXPECT_FALSE(read_file(out, t.path("missing"), 10));
}

TEST(FileUtils, FoldersAndTests)
{
    temp_tree t;
    // umask can only be read by setting it, so the old value is put straight back.
    const mode_t before = ::umask(022);
    ::umask(before);

    EXPECT_TRUE(create_dir(t.path("d")));
    EXPECT_TRUE(create_dir(t.path("d")));  // already there
    EXPECT_FALSE(create_dir(t.file("plain")));  // a file of that name is no folder
    EXPECT_FALSE(create_dir(""));
    // The path mixes '\\' and '/' and quotes a part. create_dir_path treats both as separators and
    // drops the quotes, so it makes n1/n2/n3, as the next check confirms.
    std::string nested = t.path("n1\\n2/\"n3\"");
    EXPECT_TRUE(create_dir_path(nested));
    EXPECT_TRUE(is_dir_path(t.path("n1/n2/n3")));
    EXPECT_TRUE(is_dir_path(t.path("n1/n2/n3/")));
    EXPECT_FALSE(is_dir_path(t.path("plain")));
    EXPECT_TRUE(file_exists(t.path("plain")));
    EXPECT_FALSE(file_exists(t.path("nothing")));
    EXPECT_FALSE(file_exists_w(L""));
    // A present file has a nonzero inode, while a missing one reports zero.
    EXPECT_NE(uni::get_file_inode_utf8(t.path("plain")), 0u);
    EXPECT_EQ(uni::get_file_inode(widen(t.path("nothing"))), 0u);

    in_dir(t.root(), [] {
        std::string drive = "C:/x";
        // Run inside the temporary root, "C:/x" is a relative path whose first part "C:" is never
        // created, so the call fails.
        EXPECT_FALSE(create_dir_path(drive));  // the drive is not created, so "C:/x" cannot be
        struct stat st;
        EXPECT_NE(::stat("C:", &st), 0);
    });

    const mode_t after = ::umask(022);
    ::umask(after);
    EXPECT_EQ(after, before);  // the creation mask is the user's

    // write_file creates the missing parent folders w and deep before writing.
    ASSERT_TRUE(write_file(t.path("w/deep/out.bin").c_str(), "abc", 3));
    EXPECT_EQ(read_text(t.path("w/deep/out.bin")), "abc");

    // The outputs start at 9 so the checks prove that each one is overwritten.
    u64 size = 9, changed = 9, modified = 9, accessed = 9;
    u32 mode = 9;
    ASSERT_TRUE(get_size_mode_times(t.path("w/deep/out.bin"), size, mode, changed, modified, accessed));
    EXPECT_EQ(size, 3u);
    EXPECT_TRUE(S_ISREG(mode));
    u64 fsize, fchanged, fmodified, faccessed;
    u32 fmode;
    ASSERT_TRUE(get_size_mode_filetimes(t.path("w/deep/out.bin"), fsize, fmode, fchanged, fmodified, faccessed));
    // The filetime variant turns seconds since 1970 into 100-nanosecond ticks since 1601: multiply
    // by 10^7, then add the fixed epoch offset.
    EXPECT_EQ(fmodified, modified * 10000000ull + 116444736000000000ull);
    EXPECT_FALSE(get_size_mode_times_cstr(nullptr, size, mode, changed, modified, accessed));
    // A null path fails and sets size to zero.
    EXPECT_EQ(size, 0u);
}

TEST(FileUtils, RenameNeverReplaces)
{
    temp_tree t;
    const std::string a = t.file("a", "first"), b = t.file("b", "second");
    // Even with the flag true, an existing target is not replaced, and both files keep their
    // contents.
    EXPECT_FALSE(rename_file(a, b, true));
    EXPECT_EQ(read_text(b), "second");
    EXPECT_EQ(read_text(a), "first");
    EXPECT_TRUE(rename_file(a, t.path("c"), false));
    EXPECT_EQ(read_text(t.path("c")), "first");
    EXPECT_FALSE(file_exists(a));

    std::string out;
    // The folder into/here is created as needed, and out receives the file's new path.
    EXPECT_TRUE(move_file_to_folder(out, t.path("into/here"), t.path("c")));
    EXPECT_EQ(out, t.path("into/here/c"));
    EXPECT_EQ(read_text(out), "first");
    EXPECT_FALSE(move_file_to_folder(out, t.path("into"), t.path("gone")));

    t.file("own/report.txt", "r");
    t.file("own/report_old.log", "l");
    t.file("own/other.txt", "o");
    // The stem "report" names the new folder. The sibling named with the stem plus "_old" moves
    // into it too, while other.txt stays where it was.
    EXPECT_TRUE(move_into_own_folder(out, t.path("own/report.txt"), {"_old"}, true));
    EXPECT_EQ(out, t.path("own/report/report.txt"));
    EXPECT_EQ(read_text(t.path("own/report/report_old.log")), "l");
    EXPECT_EQ(read_text(t.path("own/other.txt")), "o");

    EXPECT_TRUE(delete_file(t.path("own/other.txt")));
    // A second delete of the same path fails because the file is already gone.
    EXPECT_FALSE(delete_file(t.path("own/other.txt")));
}

TEST(FileUtils, WipesWholeBlocksAndStamps)
{
    temp_tree t;
    const std::string f = t.file("w700", std::string(700, 'x'));
    ASSERT_TRUE(wipe_file_w(widen(f), false));
    // The wipe zeroes the file and pads it to whole 1024-byte blocks, so 700 bytes become 1024
    // zero bytes.
    EXPECT_EQ(read_text(f), std::string(1024, '\0'));
    EXPECT_FALSE(wipe_file(t.file("empty", ""), false));
    EXPECT_FALSE(wipe_file_w(L"", false));

    const std::string s = t.file("w10000", std::string(10000, 'y'));
    ASSERT_TRUE(wipe_file_stamped_w(widen(s), {'M', 'A', 'R', 'K'}, false));
    const std::string data = read_text(s);
    // 10000 bytes round up to 10 * 1024 = 10240.
    ASSERT_EQ(data.size(), 10240u);
    // Each 4096-byte block starts with the stamp, then its block number as four little-endian
    // bytes, then eight zero bytes. Blocks 0, 1 and 2 start at 0, 4096 and 8192.
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(data.substr(i * 4096, 4), "MARK");
        EXPECT_EQ(data.substr(i * 4096 + 4, 4), std::string({static_cast<char>(i), 0, 0, 0}));
        EXPECT_EQ(data.substr(i * 4096 + 8, 8), std::string(8, '\0'));
    }

    const std::string z = t.file("z", "zzz");
    ASSERT_TRUE(zero_file(z));
    // zero_file keeps the file's size and does not pad it.
    EXPECT_EQ(read_text(z), std::string(3, '\0'));
}

TEST(FileUtils, WipeNeverFollowsLinksOrTouchesNonFiles)
{
    temp_tree t;
    const std::string target = t.file("target", "keep me");
    ASSERT_EQ(::symlink(target.c_str(), t.path("link").c_str()), 0);
    // Through a symbolic link every wipe or deletion fails, and the target keeps its text.
    EXPECT_FALSE(wipe_file(t.path("link"), false));
    EXPECT_FALSE(zero_file(t.path("link")));
    EXPECT_FALSE(secure_delete_file(widen(t.path("link"))));
    EXPECT_EQ(read_text(target), "keep me");
    ASSERT_EQ(::mkfifo(t.path("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(wipe_file(t.path("fifo"), false));  // returns at once instead of waiting for a reader
    EXPECT_FALSE(wipe_file(t.dir("folder"), false));
}

TEST(FileUtils, SecureDeletion)
{
    temp_tree t;
    const std::string temp = t.dir("temp");
    const char* old_temp = std::getenv("TEMP");
    const std::string saved = old_temp ? old_temp : "";
    ::setenv("TEMP", temp.c_str(), 1);

    const std::string one = t.file("single/secret.bin", std::string(900, 's'));
    EXPECT_TRUE(secure_delete_file(widen(one)));
    EXPECT_FALSE(file_exists(one));
    std::vector<std::string> left;
    // list_files appends to left, here recursively, so both folders must add nothing.
    list_files(t.path("single"), "", left, true);
    list_files(temp, "", left, true);
    EXPECT_TRUE(left.empty());

    t.file("tree/a.bin", "aaaa");
    t.file("tree/sub/b.bin", "bbbb");
    cmd_params params;
    params.status_display = 0;
    EXPECT_TRUE(secure_delete_tree(widen(t.path("tree")), {}, 5, &params));
    EXPECT_FALSE(file_exists(t.path("tree")));
    left.clear();
    list_files(temp, "", left, true);
    EXPECT_TRUE(left.empty());
    EXPECT_FALSE(secure_delete_tree(L"", {}, 5, &params));

    // Filter records that no installed test can check keep every file out of the deletion.
    const std::string kept = t.file("guarded/k.bin", "keep");
    // A name filter with no walk_filter_test installed makes the tree deletion fail, and the
    // matching file is left intact.
    std::vector<filename_filter> filters(1);
    filters[0].name_pattern = L"k.bin";
    ASSERT_EQ(nvportdir::walk_filter_test, nullptr);
    EXPECT_FALSE(secure_delete_tree(widen(t.path("guarded")), filters, 5, &params));
    EXPECT_EQ(read_text(kept), "keep");

    if (old_temp)
        ::setenv("TEMP", saved.c_str(), 1);
    else
        ::unsetenv("TEMP");
}

TEST(FileUtils, AbsoluteAndRelativePaths)
{
    temp_tree t;
    t.dir("cwd/inner");
    in_dir(t.path("cwd/inner"), [&] {
        const std::string cwd = get_cwd();
        ASSERT_FALSE(cwd.empty());
        // The parent folder is cwd cut at its last '/'.
        const std::string parent = cwd.substr(0, cwd.rfind('/'));
        struct Case { std::string in; std::string out; };
        // The rows show that surrounding spaces and quotes are dropped, "./" and "../" resolve
        // against the working folder, absolute paths pass through unchanged and empty input stays
        // empty.
        const Case cases[] = {
            {"name.exe", cwd + "/name.exe"},
            {"./name.exe", cwd + "/name.exe"},
            {"  \"name.exe\" ", cwd + "/name.exe"},
            {"sub/name.exe", cwd + "/sub/name.exe"},
            {"../name.exe", parent + "/name.exe"},
            {"/abs/name.exe", "/abs/name.exe"},
            {"", ""},
        };
        for (const Case& c : cases) EXPECT_EQ(make_absolute_path(c.in, '/'), c.out) << c.in;
    });

    struct Rel { std::string base, target; bool ok; std::string out; };
    // Base and target must share whole path parts: "/ab" is no prefix of "/a/b/c". A target under
    // another drive, "z:/other", comes back unchanged.
    const Rel rels[] = {
        {"/a/b", "/a/b/c.txt", true, "c.txt"},
        {"/a/b/c", "/a/b/d/e.txt", true, "../d/e.txt"},
        {"/a/b/c/d", "/a/b/x/y.txt", true, "../../x/y.txt"},
        {"/a/b", "z:/other", true, "z:/other"},
        {"/ab", "/a/b/c", false, ""},
        {"/a/b/c", "/a/b/d/e.txt", false, ""},  // longer than the maximum below
    };
    for (size_t i = 0; i < sizeof rels / sizeof rels[0]; ++i) {
        // out starts as "stale" to show it is replaced even when the call fails.
        std::string out = "stale";
        // Only the last row gets a maximum of 10. Its result "../d/e.txt" is exactly 10 characters
        // and still fails, so a result must be shorter than the maximum.
        const i32 max = i + 1 == sizeof rels / sizeof rels[0] ? 10 : 260;
        EXPECT_EQ(relative_path(out, rels[i].base, rels[i].target, max), rels[i].ok) << rels[i].target;
        EXPECT_EQ(out, rels[i].out) << rels[i].target;
    }
}

TEST(FileUtils, ByteOrderMarksAndSmallOps)
{
    // Each test reads the first bytes behind the pointer. plain has four bytes, the length of the
    // longest mark here.
    struct Case { std::vector<u8> bytes; bool (*test)(const u8*); };
    const Case cases[] = {
        {{0xEF, 0xBB, 0xBF}, is_bom_utf8},       {{0xFF, 0xFE}, is_bom_utf16le},
        {{0xFE, 0xFF}, is_bom_utf16be},          {{0xFF, 0xFE, 0, 0}, is_bom_utf32le},
        {{0, 0, 0xFE, 0xFF}, is_bom_utf32be},    {{0x2B, 0x2F, 0x76}, is_bom_utf7},
        {{0xDD, 0x73, 0x66, 0x73}, is_bom_utf_ebcdic}, {{0x0E, 0xFE, 0xFF}, is_bom_scsu},
        {{0xFB, 0xEE, 0x28}, is_bom_bocu1},
    };
    const std::vector<u8> plain = {'a', 'b', 'c', 'd'};
    for (const Case& c : cases) {
        EXPECT_TRUE(c.test(c.bytes.data()));
        EXPECT_FALSE(c.test(plain.data()));
    }

    std::ostringstream os;
    os << "12345";
    EXPECT_EQ(output_stream_size(os), 5u);
    std::istringstream is("abc");
    EXPECT_EQ(input_stream_size(is), 3u);
    // input_stream_size restores the read position, so the next get still returns the first byte.
    EXPECT_EQ(is.get(), 'a');  // position kept

    nvportdir::subdir_node_utf16 w(L"", L"", 0, 0);
    // The UTF-8 name is converted to the wide node's name, and level is copied along with it.
    copy_subdir_node_utf16(w, nvportdir::subdir_node("d/caf\xC3\xA9", "caf\xC3\xA9", 0, 2));
    EXPECT_EQ(w.name, L"caf\x00E9");
    EXPECT_EQ(w.level, 2u);
    std::vector<std::string> v = {"x"};
    // The vector is emptied even though the call returns false.
    EXPECT_FALSE(clear_string_vector(v));
    EXPECT_TRUE(v.empty());
}

}  // namespace

TEST(FileUtils, AlternateStreamsNameTheZoneMark)
{
    temp_tree tree;
    const std::string plain = tree.file("plain.exe", "MZ");
    const std::string marked = tree.file("marked.exe", "MZ");
    // The zone data sits in a sibling file whose name is the main name, a colon and the stream
    // name. The listing reports that full name.
    tree.file("marked.exe:Zone.Identifier", "[ZoneTransfer]\nZoneId=3\n");

    std::vector<std::string> found;
    EXPECT_FALSE(list_alternate_streams(found, plain));
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(list_alternate_streams(found, marked));
    EXPECT_EQ(found, std::vector<std::string>{marked + ":Zone.Identifier"});
    // found = {} empties the vector inside the call, so a missing file must report both false and
    // nothing found.
    EXPECT_FALSE(list_alternate_streams(found = {}, tree.path("missing.exe")));

    uni::fileio handle;
    found.clear();
    // The handle form fails until a file is open, then lists the same single stream.
    EXPECT_FALSE(handle.list_alternate_streams(found));  // not open
    ASSERT_TRUE(handle.open(marked, false, false, false));
    EXPECT_TRUE(handle.list_alternate_streams(found));
    EXPECT_EQ(found.size(), 1u);
}
