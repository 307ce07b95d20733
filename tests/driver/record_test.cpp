// Tests of the per-file record: its cleared state, string numbers and the string-resource lines.
#include "driver/metadata.h"
#include "driver/user_params.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Checks the per-file record three ways: that clear() returns every field set here to its default,
// that string_number() derives a resource number from block and index, and that output_ascii()
// writes its ruled header only before the first string line and takes the offset base from
// user_params.
TEST(Record, ClearResetsEveryFinding)
{
    metadata record;
    record.path = "x";
    record.is_dll = record.rsrc_has_mz = record.valid = true;
    record.no_exports = false;
    record.company_name = "Acme";
    // Nonzero bytes in the fixed buffers and in the nested file header prove that clear() zeroes
    // the arrays as well as the strings and containers.
    record.optional_header[239] = 1;
    record.codeview[0] = 1;
    record.file_header.Machine = 0x14c;
    record.flagged_resources.push_back(1);
    record.string_resources[1].text = "s";
    record.signature_matches[5] = 6;
    record.entry_file_offset = 9;
    record.rating = 4;
    record.clear();
    EXPECT_EQ("<unk>", record.company_name);
    EXPECT_TRUE(record.no_exports);
    EXPECT_FALSE(record.is_dll || record.rsrc_has_mz || record.valid);
    EXPECT_TRUE(record.path.empty() && record.flagged_resources.empty() && record.string_resources.empty() &&
                record.signature_matches.empty());
    EXPECT_EQ(0, record.optional_header[239]);
    EXPECT_EQ(0, record.codeview[0]);
    EXPECT_EQ(0, record.file_header.Machine);
    EXPECT_EQ(0u, record.entry_file_offset);
    EXPECT_EQ(0, record.rating);

    // A default-constructed record must match the cleared one on the two defaults that are not
    // empty or zero.
    metadata fresh;
    EXPECT_EQ("<unk>", fresh.company_name);
    EXPECT_TRUE(fresh.no_exports);
}

TEST(Record, StringNumbers)
{
    struct row {
        u32 block;
        u16 index;
        u64 number;
    };
    // The rows fit (block − 1) × 16 + index: block 2, index 0 gives 16, and block 0x1000, index 15
    // gives 0xFFF × 16 + 15 = 0xFFFF, while block 0 gives 0xFFFFFFFF.
    const row rows[] = {{1, 3, 3}, {2, 0, 16}, {0, 5, 0xFFFFFFFF}, {0x1000, 15, 0xFFFF}};
    for (const row& r : rows) {
        _string_resource_adt s;
        s.block_id = r.block;
        s.index = r.index;
        EXPECT_EQ(r.number, s.string_number()) << r.block << "/" << r.index;
    }
}

TEST(Record, StringResourceLines)
{
    user_params params;
    _string_resource_adt s;
    s.block_id = 2;
    s.index = 2;
    s.offset = 0x1234;
    s.text = "third";
    std::ostringstream out;
    out << std::hex;  // the line sets its own base
    bool first = true;
    s.output_ascii(out, params, first);
    // The first call writes the ruled header and clears the flag, so the second call writes only
    // the string line.
    EXPECT_FALSE(first);
    s.output_ascii(out, params, first);
    const std::string rule(56, '-');
    // Block 2, index 2 is string 18, printed in decimal in a five-column field even though the
    // stream was set to hex; the offset is right-aligned in nine columns.
    const std::string line = "   18 :   0x1234 : third\n";
    EXPECT_EQ(rule + "\n" + " res# :   offset : string name\n" + rule + "\n" + line + line, out.str());

    params.hex_numbers = 0;  // -base10
    std::ostringstream dec;
    // The flag is still false here, so this stream gets no header, and with hex_numbers at 0 the
    // offset prints as decimal 4660.
    s.output_ascii(dec, params, first);
    EXPECT_EQ("   18 :     4660 : third\n", dec.str());
}

}  // namespace
