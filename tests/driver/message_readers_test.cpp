// The path-based readers of message tables and the record built straight from a path.
#include "driver/message_readers.h"
#include "driver/metadata.h"
#include "driver/record_fill.h"
#include "hash/hex_text.h"
#include "hash/md5.h"
#include "image/ne_test_util.h"
#include "support/pe_builder.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace {

// Both fixtures are found relative to the source tree, so the tests don't depend on the working
// folder.
const std::string msgtable_exe = std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/msgtable/msgtable64.exe";
const std::string hello_exe = std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/hello64.exe";

// Turns a 16-byte digest into 32 hex characters; the fixture expectation below shows lowercase.
std::string hex(const u8* digest)
{
    std::string out;
    return bytes_to_hex_string(out, digest, 16, false);
}

// An image with two message tables (ids 1 and 2 in the first, 2 and 7 in the second) and an RCDATA.
std::vector<u8> two_table_image()
{
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(0x200, 0xC3));
    std::vector<testpe::message_spec> first(2), second(2);
    first[0].id = 1, first[0].text = "alpha";
    first[1].id = 2, first[1].text = "beta";
    second[0].id = 2, second[0].text = "shadowed";
    second[1].id = 7, second[1].text = "gamma";
    // The RCDATA is pushed before the tables, so the readers have to pass over a resource that is
    // not a message table.
    b.resources.push_back({10, 1, 0x409, std::vector<u8>(40, 'r'), 0});
    b.resources.push_back({11, 1, 0x409, testpe::message_table(first), 0});
    b.resources.push_back({11, 2, 0x409, testpe::message_table(second), 0});
    return b.build();
}

TEST(MessageReaders, DumpWritesOnlyTheFirstTableAfterItsHeadLine)
{
    testpe::temp_file f(two_table_image());
    // An empty path means the temp file could not be written.
    ASSERT_FALSE(f.path.empty());
    std::ostringstream out;
    ASSERT_TRUE(dump_first_message_table(f.path, out));
    const std::string text = out.str();
    EXPECT_EQ(0u, text.find("File selected:  " + f.path + "\n"));
    // Searching again from offset 1 finds no second head line.
    EXPECT_EQ(std::string::npos, text.find("File selected", 1));
    EXPECT_NE(std::string::npos, text.find("alpha"));
    // "gamma" exists only in the second table, so its absence shows only the first was written.
    EXPECT_EQ(std::string::npos, text.find("gamma"));
}

TEST(MessageReaders, DumpOfTheWindmcFixtureUnderAnAwkwardName)
{
    testsupport::temp_tree t;
    // A symlink to the fixture gives it a name holding a newline without copying the file.
    const std::string link = t.path("odd\nname.exe");
    ASSERT_EQ(0, symlink(msgtable_exe.c_str(), link.c_str()));
    std::ostringstream out;
    ASSERT_TRUE(dump_first_message_table(link, out));
    // The newline in the name is printed as "[LF]" so the head line stays one line.
    EXPECT_EQ(0u, out.str().find("File selected:  " + t.path("odd[LF]name.exe") + "\n"));
    EXPECT_NE(std::string::npos, out.str().find("0xc0002345 : Large id.[LF]\n"));
}

TEST(MessageReaders, CollectMergesEveryTableKeepingTheFirstText)
{
    testpe::temp_file f(two_table_image());
    std::map<u64, std::string> messages;
    u8 digest[16];
    // Id 2 is in both tables; the merge keeps "beta" from the first, not "shadowed".
    ASSERT_TRUE(collect_message_tables(digest, messages, f.path));
    const std::map<u64, std::string> want = {{1, "alpha"}, {2, "beta"}, {7, "gamma"}};
    EXPECT_EQ(want, messages);
    // The digest is that of the last table read.
    std::vector<testpe::message_spec> second(2);
    second[0].id = 2, second[0].text = "shadowed";
    second[1].id = 7, second[1].text = "gamma";
    const std::vector<u8> last = testpe::message_table(second);
    u8 expect[16];
    md5_buffer(last.data(), static_cast<u32>(last.size()), expect);
    EXPECT_EQ(hex(expect), hex(digest));
}

TEST(MessageReaders, CollectFromTheWindmcFixture)
{
    // Texts from msgs.mc; digest: MD5 (Python hashlib) of the 256 bytes at 0x3858 that pefile names
    // as the table, recorded with the fixture.
    std::map<u64, std::string> messages;
    u8 digest[16];
    ASSERT_TRUE(collect_message_tables(digest, messages, msgtable_exe));
    EXPECT_EQ(5u, messages.size());
    EXPECT_EQ("Lone message.", messages[0x100]);
    EXPECT_EQ("Large id.", messages[0xC0002345u]);
    EXPECT_EQ("0e8b27f7be150ae0395549dfd5280557", hex(digest));
}

TEST(MessageReaders, FilesWithoutTablesOrNotExecutables)
{
    std::vector<u8> short_mz(40, 0);
    short_mz[0] = 'M', short_mz[1] = 'Z';
    std::vector<u8> not_mz(4096, 'x');
    testpe::temp_file shortf(short_mz), other(not_mz);
    // A PE without a message table, a 40-byte file starting with MZ, a non-MZ file, an empty path
    // and a missing file.
    for (const std::string& path : {hello_exe, shortf.path, other.path, std::string(), std::string("/nonexistent/x.exe")}) {
        SCOPED_TRACE(path);
        // The stale entry and the 0xAB fill show that a failed read clears the map and zeroes the
        // digest rather than leaving old data.
        std::map<u64, std::string> messages = {{9, "stale"}};
        u8 digest[16];
        std::fill(digest, digest + 16, 0xAB);
        EXPECT_FALSE(collect_message_tables(digest, messages, path));
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(std::string(32, '0'), hex(digest));
        std::ostringstream out;
        EXPECT_FALSE(dump_first_message_table(path, out));
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(RecordFromPath, NeFileKeepsItsTimesButIsNotValid)
{
    testpe::temp_file f(ne_test::ne_file());
    // Built from a path: the NE file gets its three file times but is not marked valid.
    metadata record(f.path);
    EXPECT_FALSE(record.valid);
    EXPECT_NE(0u, record.create_time);
    EXPECT_NE(0u, record.modify_time);
    EXPECT_NE(0u, record.access_time);

    // A PE fixture is filled and marked valid.
    metadata filled(hello_exe);
    EXPECT_TRUE(filled.valid);
    EXPECT_EQ(14848u, filled.file_size);  // pefile: size 14848

    metadata untouched;
    untouched.company_name = "kept";
    // An empty path returns 0 and leaves the record's fields as they were.
    EXPECT_EQ(0, fill_metadata_from_path(untouched, ""));
    EXPECT_EQ("kept", untouched.company_name);
}

}  // namespace
