// Tests of the resource facts: flags of embedded, packed, random and padded data, version strings and string tables.
#include "driver/metadata.h"
#include "driver/record_fill.h"
#include "driver/resource_facts.h"
#include "image/pe_file_util.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

namespace {

// A string literal passed here first becomes a std::string, so it ends at its first NUL:
// "MSCF\0\0\0\0" yields only the four bytes M, S, C, F, which the cab row expects to be flagged
// while the three-byte "MSC" is not.
std::vector<u8> text_bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

// A record filled from an image with the given resources, read from memory or from a file (where
// the image reader has already tested the larger resources).
metadata record_with(const std::vector<testpe::resource_spec>& resources, bool strings = false, bool from_file = false)
{
    // Besides the resource section built from the given list, each image has one code section of
    // 0x40 bytes.
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(0x40, 0x90));
    b.resources = resources;
    std::vector<u8> image = b.build();
    // Both readers are made on every call, and the temp file stays in scope until the return, so
    // the file-backed reader can still read it during the fill.
    testpe::temp_file file(image);
    PE_FILE_UTIL pe_file(file.path);
    PE_FILE_UTIL pe_memory(image);
    metadata record;
    // The fill is called directly rather than through a scan, so the file size it is given is set
    // here from the built image.
    record.file_size = image.size();
    record.collect_string_resources = strings;
    // from_file picks the reader, so a test can run the same resources through both read paths and
    // expect the same facts.
    fill_resource_facts(record, from_file ? pe_file : pe_memory);
    return record;
}

TEST(ResourceFacts, ContentFlags)
{
    // Each row gives the expected content flags. In flagged, the resource's index appears once for
    // every time the fill lists it, so {0, 0} means the one resource was listed twice.
    struct row {
        const char* what;
        testpe::res_key type;
        std::vector<u8> data;
        bool mz, compressed, high, filler;
        std::vector<i32> flagged;
    };
    // 8192 random bytes from seed 7 with an MZ start, so a single resource is large, random and MZ
    // at once.
    std::vector<u8> random_mz = testpe::uniform_bytes(8192, 7);
    random_mz[0] = 'M';
    random_mz[1] = 'Z';
    // Read across the rows: a type 3 resource of 4096 bytes is not tested for randomness but one
    // of 4097 is, a type 10 (RCDATA) resource is tested at 1024 bytes, 8192 random RCDATA bytes
    // are listed twice and three times with MZ, two bytes are enough for MZ, the cab and zip
    // starts need four, and PADDING twice sets the filler flag, without listing the resource,
    // while a single PADDING does not.
    const row rows[] = {
        {"4096 bytes, not rcdata: untested", 3, testpe::uniform_bytes(4096), false, false, false, false, {}},
        {"4097 bytes: tested", 3, [] { auto v = testpe::uniform_bytes(4096); v.push_back(7); return v; }(),
         false, false, true, false, {0}},
        {"small random rcdata: tested once", 10, testpe::uniform_bytes(1024), false, false, true, false, {0}},
        {"large random rcdata: listed twice", 10, testpe::uniform_bytes(8192), false, false, true, false, {0, 0}},
        {"large random rcdata with MZ: three times", 10, random_mz, true, false, true, false, {0, 0, 0}},
        {"MZ", 3, text_bytes("MZ\x90"), true, false, false, false, {0}},
        {"one byte M", 3, text_bytes("M"), false, false, false, false, {}},
        {"cab", 3, text_bytes("MSCF\0\0\0\0"), false, true, false, false, {0}},
        {"three bytes MSC", 3, text_bytes("MSC"), false, false, false, false, {}},
        {"zip", 3, text_bytes("PK\x03\x04"), false, true, false, false, {0}},
        {"filler", 3, text_bytes("abcPADDINGXXPADDING"), false, false, false, true, {}},
        {"filler cut short", 3, text_bytes("PADDINGX"), false, false, false, false, {}},
    };
    // Every row runs once with an in-memory reader and once with a file-backed reader, and both
    // must give the same flags and lists.
    for (const row& r : rows)
        for (bool from_file : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (from_file ? ", from a file" : ", from memory"));
            // One resource of the row's type, with id 1 and language 0x409.
            metadata record = record_with({{r.type, 1, 0x409, r.data}}, false, from_file);
            EXPECT_FALSE(record.no_resources);
            EXPECT_EQ(r.mz, record.rsrc_has_mz);
            EXPECT_EQ(r.compressed, record.rsrc_compressed);
            EXPECT_EQ(r.high, record.rsrc_high_entropy);
            EXPECT_EQ(r.filler, record.rsrc_filler);
            EXPECT_EQ(r.flagged, record.flagged_resources);
        }
}

TEST(ResourceFacts, IndexCountsInListOrder)
{
    // Only the second resource, id 2, starts with MZ, and it is listed as 1, so the list holds
    // zero-based positions in the resource list rather than ids.
    metadata record = record_with({{3, 1, 0x409, text_bytes("plain")}, {3, 2, 0x409, text_bytes("MZ..")}});
    EXPECT_EQ(std::vector<i32>{1}, record.flagged_resources);
}

TEST(ResourceFacts, ResourceBeyondTheFileIsSkipped)
{
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(0x40, 0x90));
    b.resources = {{3, 1, 0x409, text_bytes("MZ-one")}, {3, 2, 0x409, text_bytes("MZ-two")}};
    testpe::pe_layout layout;
    std::vector<u8> image = b.build(&layout);
    // The Size field, 4 bytes into the first resource's data entry, is set far past the end of the
    // image. That entry is dropped while the second is still tested, so the MZ flag holds and only
    // index 1 is listed.
    testpe::put32(image, layout.resource_data_entries[0] + 4, 0x7FFFFFF0);  // forged size
    PE_FILE_UTIL pe(image);
    metadata record;
    record.file_size = image.size();
    fill_resource_facts(record, pe);
    EXPECT_TRUE(record.rsrc_has_mz);
    EXPECT_EQ(std::vector<i32>{1}, record.flagged_resources);
}

TEST(ResourceFacts, VersionStrings)
{
    // The company name carries a comma and a newline, and the description carries two carriage
    // returns in a row.
    metadata record = record_with({{16, 1, 0x409,
                                    testpe::version_info({{"CompanyName", "Acme, Inc.\n"},
                                                          {"FileDescription", "two\r\rreturns"},
                                                          {"ProductName", "Thing"}})}});
    EXPECT_TRUE(record.has_version_info);
    // The comma comes out as '-' and the newline as <LF>. In the description only the first of the
    // two carriage returns becomes <CR>, and the second stays raw.
    EXPECT_EQ("Acme- Inc.<LF>", record.company_name);
    EXPECT_EQ("two<CR>\rreturns", record.version_strings["FileDescription"]);
    EXPECT_EQ("Thing", record.version_strings["ProductName"]);
    // CompanyName lands only in company_name and is kept out of the version_strings map.
    EXPECT_EQ(0u, record.version_strings.count("CompanyName"));
}

TEST(ResourceFacts, CustomTypeNamedVersionIsWalked)
{
    // The type here is the name MYVERSION, not the numeric type 16, and its version data is still
    // walked.
    metadata record = record_with({{"MYVERSION", 1, 0x409, testpe::version_info({{"CompanyName", "Custom"}})}});
    EXPECT_EQ("Custom", record.company_name);
}

// A version resource laid out by hand: VarFileInfo before StringFileInfo.
std::vector<u8> block(const std::string& key, u16 value_length, u16 type, const std::vector<u8>& value,
                      const std::vector<std::vector<u8>>& children)
{
    // Room for the 6-byte header (total length, value length, type) is made here; the header is
    // written at the end, once the block's full size with its children is known.
    std::vector<u8> out(6);
    std::vector<u8> k = testpe::utf16le(key);
    out.insert(out.end(), k.begin(), k.end());
    out.push_back(0);
    // The key is UTF-16LE with a two-byte terminator, padded to a 4-byte boundary. For
    // "Translation" that is 6 + 22 + 2 = 30 bytes, padded to 32, and with its 4-byte value the
    // length word becomes 36.
    out.push_back(0);
    while (out.size() % 4) out.push_back(0);
    out.insert(out.end(), value.begin(), value.end());
    // Each child starts on a 4-byte boundary and counts toward this block's length, so a parent's
    // length covers every block nested in it.
    for (const auto& c : children) {
        while (out.size() % 4) out.push_back(0);
        out.insert(out.end(), c.begin(), c.end());
    }
    testpe::put16(out, 0, static_cast<u16>(out.size()));
    testpe::put16(out, 2, value_length);
    testpe::put16(out, 4, type);
    return out;
}

std::vector<u8> string_value(const std::string& key, const std::string& value)
{
    // The value is UTF-16LE with a two-byte terminator. Its length is given in characters
    // including the terminator, so "x" gets 2, and type 1 marks it as text.
    std::vector<u8> v = testpe::utf16le(value);
    v.push_back(0);
    v.push_back(0);
    return block(key, static_cast<u16>(value.size() + 1), 1, v, {});
}

std::vector<u8> var_first_version()
{
    // A 52-byte fixed part, all zero except its leading signature word.
    std::vector<u8> fixed(52, 0);
    testpe::put32(fixed, 0, 0xFEEF04BD);
    std::vector<u8> var = block("VarFileInfo", 0, 1, {}, {block("Translation", 4, 0, {9, 4, 0xB0, 4}, {})});
    std::vector<u8> table = block("040904B0", 0, 1, {}, {string_value("CompanyName", "Late Co"), string_value("Comments", "x")});
    std::vector<u8> sfi = block("StringFileInfo", 0, 1, {}, {table});
    // VarFileInfo comes first among the root's children, so the walk must step over it to reach
    // the string table.
    return block("VS_VERSION_INFO", 52, 0, fixed, {var, sfi});
}

TEST(ResourceFacts, VarFileInfoBeforeStringFileInfo)
{
    metadata record = record_with({{16, 1, 0x409, var_first_version()}});
    EXPECT_TRUE(record.has_version_info);
    // The string values are still found even though they follow VarFileInfo.
    EXPECT_EQ("Late Co", record.company_name);
    EXPECT_EQ("x", record.version_strings["Comments"]);
}

TEST(ResourceFacts, MalformedVersionStaysInsideItsBytes)
{
    const std::vector<u8> good = var_first_version();
    // Every truncation and every forged length word: the walk ends quietly without reading past the
    // bytes it was given (the address sanitizer watches the exact-size copies).
    for (size_t n = 0; n <= good.size(); n += 3) {
        // An exact-size copy of the first n bytes, so any read beyond n leaves the heap block. n
        // runs 0, 3, 6 and so on up to the full size.
        std::vector<u8> cut(good.begin(), good.begin() + n);
        metadata record;
        walk_version_info(record, cut.data(), static_cast<u32>(cut.size()));
    }
    // Every 16-bit word in turn is set to 0xFFF0, so each length word, among the others, claims
    // far more than the buffer holds.
    for (size_t at = 0; at + 1 < good.size(); at += 2) {
        std::vector<u8> forged = good;
        testpe::put16(forged, at, 0xFFF0);
        metadata record;
        walk_version_info(record, forged.data(), static_cast<u32>(forged.size()));
    }
    metadata record;
    // A null buffer of length 0 is accepted and records no version info.
    walk_version_info(record, nullptr, 0);
    EXPECT_FALSE(record.has_version_info);
}

TEST(ResourceFacts, StringTableNumbersAndOffsets)
{
    testpe::pe_layout layout;
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(0x40, 0x90));
    // Block 2 holds strings 16 to 31, numbered (2 − 1) × 16 + position. The first two entries are
    // empty, so "third" at position 2 gets id 18 and "fourth" gets id 19.
    b.resources = {{6, 2, 0x409, testpe::string_table_block({"", "", "third", "fourth"})}};
    std::vector<u8> image = b.build(&layout);
    PE_FILE_UTIL pe(image);
    metadata record;
    record.file_size = image.size();
    record.collect_string_resources = true;
    fill_resource_facts(record, pe);
    // Empty strings get no entry, so ids 18 and 19 are the only ones present.
    ASSERT_EQ(1u, record.string_resources.count(18));
    const _string_resource_adt& third = record.string_resources[18];
    EXPECT_EQ("third", third.text);
    EXPECT_EQ(2u, third.index);
    EXPECT_EQ(2u, third.block_id);
    // The offset points 4 bytes into the resource data, past the 2-byte length words of the two
    // empty entries, at the third entry.
    EXPECT_EQ(layout.resource_data[0] + 4, third.offset);
    EXPECT_EQ("fourth", record.string_resources[19].text);
    EXPECT_EQ(2u, record.string_resources.size());

    // collect_string_resources stays false here, so no table is read into the record.
    metadata off = record_with({{6, 2, 0x409, testpe::string_table_block({"a"})}}, false);
    EXPECT_TRUE(off.string_resources.empty());
}

TEST(ResourceFacts, StringTableWalkStopsAtTheEnd)
{
    struct row {
        const char* what;
        std::vector<u8> bytes;
        size_t strings;
    };
    // Each row is a 2-byte length in UTF-16 units followed by the units. Length 1 with one unit is
    // kept, and a stray trailing byte after it is ignored. Length 5 with one unit left is dropped,
    // and so is length 2 with one and a half units left.
    const row rows[] = {
        {"odd byte count", {1, 0, 'a', 0, 0}, 1},
        {"length past the end", {5, 0, 'a', 0}, 0},
        {"length exactly filling the rest", {1, 0, 'a', 0}, 1},
        {"last unit cut by the end", {2, 0, 'a', 0, 'b'}, 0},
        {"single byte", {0}, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        metadata record;
        // Copied to an exact-size vector, so a read past the end leaves the allocation.
        std::vector<u8> exact(r.bytes);
        // The name and the base offset 100 only label the strings; the test checks just how many
        // were collected.
        walk_string_table(record, "STRING : 0x0001 : 0x0409", 100, exact.data(), static_cast<u32>(exact.size()));
        EXPECT_EQ(r.strings, record.string_resources.size());
    }
    metadata record;
    // A null buffer of length 0 collects nothing.
    walk_string_table(record, "STRING", 0, nullptr, 0);
    EXPECT_TRUE(record.string_resources.empty());
}

TEST(ResourceFacts, TablesListedForTheScan)
{
    // A message table (type 11) and a resource of the named type WEVT_TEMPLATE are each listed
    // once for the later scan.
    metadata record = record_with({{11, 1, 0x409, testpe::message_table({{1, "hello"}})},
                                   {"WEVT_TEMPLATE", 1, 0x409, text_bytes("CRIM....")}});
    ASSERT_EQ(1u, record.message_tables.size());
    ASSERT_EQ(1u, record.event_templates.size());
    // The listed name contains MESSAGETABLE, and the offset is nonzero.
    EXPECT_NE(std::string::npos, record.message_tables[0].name.find("MESSAGETABLE"));
    EXPECT_LT(0u, record.message_tables[0].offset);
}

TEST(ResourceFacts, NoResources)
{
    metadata record = record_with({});
    EXPECT_TRUE(record.no_resources);
}

}  // namespace

// Many entries naming one large block, or overlapping blocks that differ by a few bytes: the work of
// the fill stays within its budget, every entry is still listed, and a block named again gets the
// verdict of its first test.
TEST(ResourceFacts, WorkIsBoundedByTheFileSize)
{
    // One 256 KiB random RCDATA block starting with MZ, followed by 3000 one-byte message-table
    // entries.
    const u32 leaves = 3000;
    const u32 block = 256 * 1024;
    std::vector<u8> random_mz = testpe::uniform_bytes(block, 3);
    random_mz[0] = 'M';
    random_mz[1] = 'Z';
    struct Case { const char* what; u32 step; bool runs_out; };
    const Case cases[] = {{"one block", 0, false}, {"overlapping blocks", 16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testpe::pe_builder b;
        b.add_section(".text", testpe::scn_text, std::vector<u8>(0x40, 0x90));
        b.resources.push_back({10, 1, 0x409, random_mz});
        for (u32 i = 0; i < leaves; ++i) b.resources.push_back({11, 100 + i, 0x409, text_bytes("m")});
        testpe::pe_layout layout;
        std::vector<u8> image = b.build(&layout);
        // The RVA of the RCDATA data, which every message-table entry is then made to point into.
        const u32 rva = testpe::get32(image, layout.resource_data_entries[0]);
        // With step 0 every entry names exactly the RCDATA block. With step 16, entry i starts 16
        // × i bytes in and is 262144 − 48000 = 214144 bytes long, so no two entries name the same
        // range.
        for (u32 i = 1; i <= leaves; ++i) {
            testpe::put32(image, layout.resource_data_entries[i], rva + i * c.step);
            testpe::put32(image, layout.resource_data_entries[i] + 4, block - leaves * c.step);
        }
        PE_FILE_UTIL pe(image);
        metadata record;
        record.file_size = image.size();
        // The budget is derived from the file size and passed in, so the test can read what was
        // spent and whether it ran out.
        resource_work_budget work(record.file_size);
        fill_resource_facts(record, pe, &work);
        EXPECT_LE(work.spent, work.limit);
        EXPECT_EQ(work.ran_out, c.runs_out);
        // All 3000 message tables must be listed whether or not the budget runs out.
        EXPECT_EQ(record.message_tables.size(), leaves);  // listed whatever the budget
        // The MZ and randomness flags hold in both cases.
        EXPECT_TRUE(record.rsrc_has_mz);
        EXPECT_TRUE(record.rsrc_high_entropy);
        if (!c.runs_out) {
            // Read and tested once: the bytes, the filler search and the randomness test.
            EXPECT_EQ(work.spent, 3ull * block);
            // Each entry gets the block's verdict: MZ once, random once (large); the RCDATA entry also twice random.
            EXPECT_EQ(record.flagged_resources.size(), 3u + 2u * leaves);
        }
    }
}
