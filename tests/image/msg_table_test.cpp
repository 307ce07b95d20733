// Tests of the message-table decoders on builder tables, hostile tables and a windmc-built image.
#include "image/msg_table.h"
#include "image/pe_file_util.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

namespace {

using testpe::message_spec;

// Writes the whole table to a string. Every call here expects output_message_table to return 4,
// even for hostile data. base is added to the offsets shown in verbose mode.
std::string table_of(const std::vector<u8>& data, bool verbose = false, u32 base = 0)
{
    std::ostringstream os;
    EXPECT_EQ(4, output_message_table(data.data(), static_cast<i32>(data.size()), os, base, verbose));
    return os.str();
}

// The heading is printed before any rows, even when no row follows.
const std::string head = " event id                              msg\n"
                         "----------   --------------------------------------------------------------- \n";

// Local wrappers so the tests can call put16 and put32 without the namespace prefix.
void put16(std::vector<u8>& v, u64 at, u16 x) { testpe::put16(v, at, x); }
void put32(std::vector<u8>& v, u64 at, u32 x) { testpe::put32(v, at, x); }

TEST(MessageTable, TableLinesForSmallAndLargeIdsAndBothTextKinds)
{
    std::vector<message_spec> m(5);
    m[0].id = 1, m[0].text = "one";
    m[1].id = 2, m[1].text = "line a\r\nline b\r\n", m[1].unicode = false;
    m[2].id = 3, m[2].text = "third";
    m[3].id = 0x10000, m[3].text = "big";
    m[4].id = 0xFFFF, m[4].text = "edge", m[4].unicode = false;
    std::vector<u8> data = testpe::message_table(m);
    // Rows come out in ascending id order, though the specs list 0x10000 before 0xFFFF. Ids up to
    // 65535 are right-aligned decimal in ten columns; larger ids print as 0x and eight hex digits.
    // A CR LF pair shows as <CR>, so each message stays on one line.
    EXPECT_EQ(head +
                  "         1 : one\n"
                  "         2 : line a<CR>line b<CR>\n"
                  "         3 : third\n"
                  "     65535 : edge\n"
                  "0x00010000 : big\n"
                  "\n",
              table_of(data));
}

TEST(MessageTable, Utf16TextKeepsTheLowByteAndPairsCrLfOnlyOnCharacterBoundaries)
{
    // U+0141 is written as its low byte 0x41; U+0D0A must not pass for a CR LF pair.
    std::vector<u8> text = {0x41, 0x01, 0x0A, 0x0D, 'x', 0, '\r', 0, '\n', 0, 0, 0};
    // Block count 1, then one block: low id 7, high id 7, entries at offset 16.
    std::vector<u8> data = {1, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 16, 0, 0, 0};
    // The entry length is 12 text bytes plus the 4-byte entry header, which is 16. The flags word
    // 1 marks UTF-16 text.
    data.push_back(static_cast<u8>(text.size() + 4)), data.push_back(0), data.push_back(1), data.push_back(0);
    data.insert(data.end(), text.begin(), text.end());
    std::string want = head + "         7 : A[LF]x<CR>\n\n";  // a lone LF is shown, so one message stays one line
    EXPECT_EQ(want, table_of(data));
}

TEST(MessageTable, BlockWithEmptyFirstEntryIsPassedOver)
{
    std::vector<message_spec> m(2);
    m[0].id = 5, m[0].text = "five";
    m[1].id = 9, m[1].text = "nine";
    std::vector<u8> data = testpe::message_table(m);
    // Offset 12 holds the first block's entries offset. Writing 0 into that entry's length word
    // empties it, and the test expects only id 9 to print.
    put16(data, testpe::get32(data, 4 + 8), 0);  // first block's first entry: Length 0
    EXPECT_EQ(head + "         9 : nine\n\n", table_of(data));
}

TEST(MessageTable, VerboseCopyCarriesEachEntrysOwnOffsets)
{
    // One block at 0x20 whose first entry is 0x10 bytes long.
    std::vector<u8> data(0x20 + 0x10 + 0x0C, 0);
    // Block count 1. The block covers ids 0x40 and 0x41, with entries at 0x20.
    put32(data, 0, 1);
    put32(data, 4, 0x40), put32(data, 8, 0x41), put32(data, 12, 0x20);
    // First entry at 0x20: length 0x10, flags 0, text "first". The second entry starts at 0x20 +
    // 0x10 = 0x30.
    put16(data, 0x20, 0x10), put16(data, 0x22, 0);
    std::memcpy(&data[0x24], "first", 5);
    // Second entry: length 0x0C, the 4-byte header plus 8 text bytes, ending at 0x3C, the end of
    // the data.
    put16(data, 0x30, 0x0C), put16(data, 0x32, 0);
    std::memcpy(&data[0x34], "2nd", 3);
    // With base 0x1000, each shown offset is the base plus the position in the data. For example,
    // the second length word at 0x30 shows as 0x001030.
    const std::string out = table_of(data, true, 0x1000);
    EXPECT_NE(std::string::npos, out.find("(0x1000) num of blks: 00000001\n\n"));
    EXPECT_NE(std::string::npos, out.find("(0x001004) low id      : 0x00000040\n"
                                          "(0x001008) high id     : 0x00000041\n"
                                          "(0x00100c) data offset : 0x00000020\n\n"));
    EXPECT_NE(std::string::npos, out.find("(0x001030) length      : 0x000c [12 bytes]\n"
                                          "(0x001032) flags       : 0x0000\n"
                                          "(0x001034) msg 00000041: 2nd\n\n"));
    // Verbose mode prints the table a second time under this banner, with offsets.
    EXPECT_NE(std::string::npos, out.find(" --------------------- [same data w/ metadata and offsets] "));
}

TEST(MessageTable, MapKeepsTheFirstTextTrimsAndMarksLineEnds)
{
    std::vector<message_spec> m(2);
    m[0].id = 1, m[0].text = "  a\r\nb \r\n";
    m[1].id = 2, m[1].text = "two", m[1].unicode = false;
    std::vector<u8> data = testpe::message_table(m);
    // A second block that names id 1 again, pointing at id 2's entry.
    // The builder made one block of ids 1..2; room for a second header shifts the entries by 12.
    std::vector<u8> extra = data;
    // Inserting 12 zero bytes at 16 makes room for a second 12-byte block header and pushes every
    // entry 12 bytes later.
    extra.insert(extra.begin() + 16, 12, 0);
    put32(extra, 0, 2);
    // The builder's entries offset, read from the unshifted data, plus the 12-byte shift.
    const u32 first = testpe::get32(data, 12) + 12;
    // Block 1 keeps ids 1..2 at the shifted entries. Block 2, at 16, covers only id 1.
    put32(extra, 4, 1), put32(extra, 8, 2), put32(extra, 12, first);
    put32(extra, 16, 1), put32(extra, 20, 1);
    // Adding id 1's entry length to its start gives the start of id 2's entry.
    const u32 second_entry = first + testpe::get16(extra, first);
    put32(extra, 24, second_entry);

    std::map<u32, std::string> messages;
    std::vector<_range> ranges;
    ASSERT_TRUE(parse_message_table(messages, ranges, extra.data(), static_cast<u32>(extra.size())));
    ASSERT_EQ(2u, ranges.size());
    EXPECT_EQ(1u, ranges[1].low);
    EXPECT_EQ(1u, ranges[1].high);
    ASSERT_EQ(2u, messages.size());
    // Id 1 keeps the text from block 1, not block 2's "two". Leading and trailing whitespace,
    // including the final CR LF, is trimmed, and the inner CR LF becomes %r.
    EXPECT_EQ("a%rb", messages[1]);
    EXPECT_EQ("two", messages[2]);
    // Null data makes parse_message_table fail.
    EXPECT_FALSE(parse_message_table(messages, ranges, nullptr, 4));
}

// Tables whose headers and entries lie about their sizes: nothing is read outside the data,
// and only entries that fit are written.
TEST(MessageTable, HostileTablesStayInsideTheirBytes)
{
    struct hostile {
        const char* what;
        std::vector<u8> data;
        const char* rows;  // the table rows expected after the head
    };
    // Appends one entry: a length word, a zero flags word for single-byte text, and the text with
    // no terminating zero.
    auto entry = [](std::vector<u8> v, u16 length, const char* text) {
        v.push_back(static_cast<u8>(length)), v.push_back(static_cast<u8>(length >> 8)), v.push_back(0), v.push_back(0);
        for (const char* p = text; *p; ++p) v.push_back(static_cast<u8>(*p));
        return v;
    };
    // One block header at 4 with entries at 16.
    auto block = [](u32 count, u32 low, u32 high, u32 first) {
        // Sixteen bytes: the block count, then one header holding low id, high id and entries
        // offset.
        std::vector<u8> v(16, 0);
        testpe::put32(v, 0, count), testpe::put32(v, 4, low), testpe::put32(v, 8, high), testpe::put32(v, 12, first);
        return v;
    };
    // A block count of 0x7FFFFFFF still yields the one header that fits. With entries at
    // 0xFFFFFFF0, nothing lies inside the data. The range 0..0xFFFFFFFF prints only id 0, since
    // the data holds a single entry.
    const std::vector<hostile> cases = {
        {"block count far beyond the data", entry(block(0x7FFFFFFF, 1, 1, 16), 8, "abcd"), "         1 : abcd\n"},
        {"block header cut short", std::vector<u8>{2, 0, 0, 0, 1, 0, 0, 0, 1}, ""},
        {"low id above high id", entry(block(1, 2, 1, 16), 8, "abcd"), ""},
        {"first entry shorter than its header", entry(block(1, 1, 1, 16), 2, "ab"), ""},
        {"first entry past the end", entry(block(1, 1, 1, 16), 200, "abcd"), ""},
        {"first entry offset past the end", entry(block(1, 1, 1, 0xFFFFFFF0u), 8, "abcd"), ""},
        {"later entry of length 0 ends the block", entry(entry(block(1, 1, 3, 16), 8, "abcd"), 0, "efgh"),
         "         1 : abcd\n"},
        {"ids to 0xFFFFFFFF over one entry", entry(block(1, 0, 0xFFFFFFFFu, 16), 8, "abcd"), "         0 : abcd\n"},
        {"unterminated single-byte text", entry(block(1, 1, 1, 16), 8, "abcd"), "         1 : abcd\n"},
    };
    for (const hostile& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(head + c.rows + "\n", table_of(c.data));
        std::map<u32, std::string> messages;
        std::vector<_range> ranges;
        parse_message_table(messages, ranges, c.data.data(), static_cast<u32>(c.data.size()));
        // Every message needs at least a 4-byte entry header, so a parse may not return more
        // messages than a quarter of the data's size.
        EXPECT_LE(messages.size(), c.data.size() / 4);
    }
}

TEST(MessageTable, OverlappingBlocksCannotMultiplyTheOutput)
{
    // Many block headers all pointing at one entry that fills the rest of the resource.
    const u32 blocks = 2000;
    // The headers fill 4 + 12 * 2000 = 24004 bytes, and the single entry starts right after them.
    const u32 first = 4 + 12 * blocks;
    std::vector<u8> data(first + 4 + 4000, 'x');
    put32(data, 0, blocks);
    for (u32 b = 0; b < blocks; ++b) put32(data, 4 + 12 * b, b), put32(data, 8 + 12 * b, b), put32(data, 12 + 12 * b, first);
    // The entry is 4004 bytes long: a 4-byte header, then 4000 bytes of 'x' with no terminator.
    put16(data, first, 4 + 4000), put16(data, first + 2, 0);
    const std::string out = table_of(data, true);
    // Printing the entry once per block would give about 2000 * 4000 = 8,000,000 bytes. The output
    // must stay under four times the data's 28008 bytes, that is 112,032.
    EXPECT_LT(out.size(), 4 * data.size());
}

TEST(MessageTable, NullOrEmptyDataWritesNothing)
{
    std::ostringstream os;
    u8 byte = 0;
    // Null data, zero length and negative length each return 0 and write nothing, not even the
    // heading.
    EXPECT_EQ(0, output_message_table(nullptr, 10, os, 0, true));
    EXPECT_EQ(0, output_message_table(&byte, 0, os, 0, true));
    EXPECT_EQ(0, output_message_table(&byte, -5, os, 0, true));
    EXPECT_TRUE(os.str().empty());
}

TEST(MessageTable, OneTextInEitherForm)
{
    struct text_case {
        std::vector<u8> bytes;
        const char* want;
    };
    // Text stops at the first zero character, so z is never printed. CR LF becomes a newline, and
    // one newline ends the text. The UTF-16 case gives the same output from two-byte characters.
    const std::vector<text_case> cases = {
        {{'a', '\r', '\n', 'b', 0, 'z'}, "a\nb\n"},
        {{'a', 0, '\r', 0, '\n', 0, 'b', 0, 0, 0, 'z', 0}, "a\nb\n"},
        {{'q'}, "q\n"},
    };
    for (const text_case& c : cases) {
        std::ostringstream os;
        // The return value must equal the full byte count, including the bytes after the
        // terminator.
        EXPECT_EQ(c.bytes.size(), output_message_text(c.bytes.data(), static_cast<u32>(c.bytes.size()), os));
        EXPECT_EQ(c.want, os.str());
    }
    std::ostringstream os;
    // Null data returns 0 and writes nothing, so os is still empty for the next check.
    EXPECT_EQ(0u, output_message_text(nullptr, 3, os));
    // UTF-16 text stops after 500 characters.
    std::vector<u8> long_text = testpe::utf16le(std::string(600, 'w'));
    // 600 UTF-16 characters take 1200 bytes, yet only 500 characters come out.
    output_message_text(long_text.data(), static_cast<u32>(long_text.size()), os);
    EXPECT_EQ(std::string(500, 'w') + "\n", os.str());
}

// Built by windmc/windres (tests/fixtures/msgtable); offset and size recorded with pefile,
// texts from msgs.mc.
TEST(MessageTable, WindmcBuiltImage)
{
    PE_FILE_UTIL pe(std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/msgtable/msgtable64.exe");
    ASSERT_TRUE(pe.is_valid());
    std::vector<u8> data;
    // Reads 256 bytes at file offset 0x3858, the message-table resource.
    ASSERT_TRUE(pe.read_bytes(0x3858, 256, data));

    std::map<u32, std::string> messages;
    std::vector<_range> ranges;
    ASSERT_TRUE(parse_message_table(messages, ranges, data.data(), 256));
    const std::map<u32, std::string> want = {{1, "First message."},
                                             {2, "Second messagerover two lines."},
                                             {3, "Third: %1 inserted."},
                                             {0x100, "Lone message."},
                                             {0xC0002345u, "Large id."}};
    EXPECT_EQ(want, messages);
    // Three ranges are expected, with the large id 0xC0002345 in the last one.
    ASSERT_EQ(3u, ranges.size());
    EXPECT_EQ(0xC0002345u, ranges[2].low);

    // Each text ends with a lone LF, printed as [LF]. 256 prints in decimal, and 0xC0002345 in
    // lower-case hex.
    EXPECT_EQ(head +
                  "         1 : First message.[LF]\n"
                  "         2 : Second message[LF]over two lines.[LF]\n"
                  "         3 : Third: %1 inserted.[LF]\n"
                  "       256 : Lone message.[LF]\n"
                  "0xc0002345 : Large id.[LF]\n"
                  "\n",
              table_of(data));
}

}  // namespace
