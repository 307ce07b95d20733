// Template registration, templates defined in event-log chunks, chunk template renderings and record values.
#include "support/binxml_builder.h"
#include "wevt/binxml_test_util.h"
#include "wevt/template_chunk.h"
#include "wevt/template_register.h"

#include "common/cmd_params.h"
#include "hash/md5.h"
#include "support/temp_tree.h"

#include <fstream>

#include <cstring>
#include <gtest/gtest.h>

using testbinxml::stream;
using testbinxml::value_spec;

namespace {

// Builds a normal substitution tag (token 0x0D) with the given slot index and value type and
// nothing else set.
OPTIONAL_SUBSTITUTION_TAG tag(u16 index, u8 type)
{
    OPTIONAL_SUBSTITUTION_TAG t{};
    t.token = 0x0D;
    t.index = index;
    t.value_type = type;
    return t;
}

// The record sits at 0x200 in the chunk, so offsets computed from the chunk start differ from
// offsets inside the record.
const u32 kRecordAt = 0x200;
const u32 kTemplateId = 0x11223344;
const u8 kGuid[16] = {0x44, 0x33, 0x22, 0x11, 0xBB, 0xAA, 0xDD, 0xCC, 1, 2, 3, 4, 5, 6, 7, 8};

// <Event><EventData><Data Name="<name>">%n</Data>...</EventData></Event> in the chunk form at `start`.
std::vector<u8> event_body(u32 start, const std::vector<std::pair<std::string, u8>>& slots)
{
    // The start offset passed to the builder is where these bytes will sit in the chunk.
    stream s(false, start);
    s.fragment_header().open("Event").close_start().open("EventData").close_start();
    for (size_t i = 0; i < slots.size(); ++i)
        s.open("Data", true).attr("Name").value(slots[i].first).close_start().subst(static_cast<u16>(i), slots[i].second).end();
    s.end().end().eof();
    return s.bytes;
}

// A 64 KiB chunk with one event record at kRecordAt whose template is defined in place.
std::vector<u8> chunk_with_record(const std::vector<std::pair<std::string, u8>>& slots, std::vector<u8>* record = nullptr)
{
    // The body starts after the 14-byte record header and the 24-byte definition header that
    // precede it.
    std::vector<u8> body = event_body(kRecordAt + 14 + 24, slots);
    // The record always carries a string and a UInt32 of 5, whatever slots the body declares;
    // RecordValues relies on them matching its two slots.
    std::vector<value_spec> values = {{1, testbinxml::utf16("C:\\x")}, {8, {5, 0, 0, 0}}};
    std::vector<u8> r = testbinxml::record_in_place(kRecordAt, kTemplateId, kGuid, body, values);
    std::vector<u8> chunk(chunk_buffer_size, 0);
    std::memcpy(chunk.data() + kRecordAt, r.data(), r.size());
    // The raw record is handed back only when asked for, for tests that decode it outside the
    // chunk.
    if (record) *record = r;
    return chunk;
}

}  // namespace

TEST(TemplateRegistration, DuplicatesAreRefusedByShape)
{
    wevt_template_adt adt;
    GUID g{};
    g.Data1 = 7;
    GUID provider{};
    provider.Data1 = 9;
    std::map<std::string, OPTIONAL_SUBSTITUTION_TAG> subst = {{"00:A", tag(0, 1)}, {"01:B", tag(1, 8)}};
    EXPECT_EQ(add_wevt_template(adt, &provider, &g, subst, 0x40), 1);
    // The same GUID and slot types at another offset are refused as a duplicate.
    EXPECT_EQ(add_wevt_template(adt, &provider, &g, subst, 0x80), 0);
    std::map<std::string, OPTIONAL_SUBSTITUTION_TAG> renamed = {{"00:X", tag(0, 1)}, {"01:Y", tag(1, 8)}};
    // Different slot names with the same types are also refused, because the digest covers only
    // the GUID and the types; a null provider is accepted.
    EXPECT_EQ(add_wevt_template(adt, nullptr, &g, renamed, 0x80), 0);
    ASSERT_EQ(adt.templates.size(), 1u);
    EXPECT_EQ(adt.digests.size(), 1u);
    const wevt_template_data& t = adt.templates[0];
    EXPECT_EQ(t.offset, 0x40u);
    // The kept entry is the first one, with its offset and provider.
    EXPECT_EQ(t.provider.Data1, 9u);
    // the digest covers the GUID bytes and the slot types
    u8 bytes[18];
    // The digest input is the 16 GUID bytes followed by one type byte per slot in index order: 1
    // for slot 0, 8 for slot 1.
    std::memcpy(bytes, &g, 16);
    bytes[16] = 1;
    bytes[17] = 8;
    u8 digest[16];
    md5_buffer(bytes, 18, digest);
    EXPECT_EQ(std::memcmp(digest, t.digest.bytes, 16), 0);
    // A null GUID or an empty substitution table is refused.
    EXPECT_EQ(add_wevt_template(adt, nullptr, nullptr, subst, 0), 0);
    EXPECT_EQ(add_wevt_template(adt, nullptr, &g, {}, 0), 0);
}

TEST(TemplateRegistration, GapsInTheSlotTable)
{
    wevt_template_adt adt;
    GUID g{};
    // Slots 0 and 2 are given; the missing slot 1 becomes an empty name and type 0, so the tables
    // stay indexed by slot number.
    ASSERT_EQ(add_wevt_template(adt, nullptr, &g, {{"00:A", tag(0, 4)}, {"02:C", tag(2, 21)}}, 0), 1);
    EXPECT_EQ(adt.templates[0].names, (std::vector<std::string>{"00:A", "", "02:C"}));
    EXPECT_EQ(adt.templates[0].types, (std::vector<u8>{4, 0, 21}));
}

TEST(TemplateRegistration, PaddedSlotTablesAreCapped)
{
    wevt_template_adt adt;
    GUID g{};
    // Index 65000 would call for 65001 entries; the table is capped at template_max_slots.
    ASSERT_EQ(add_wevt_template(adt, nullptr, &g, {{"65000:Far", tag(65000, 4)}}, 0), 1);
    EXPECT_EQ(adt.templates[0].types.size(), template_max_slots);
}

TEST(ChunkTemplates, RegisteredFromTheDefinitionInPlace)
{
    std::vector<u8> chunk = chunk_with_record({{"Path", 1}, {"Count", 8}});
    u32 id = 0;
    wevt_template_data t;
    ASSERT_EQ(register_chunk_template(&id, t, chunk.data(), kRecordAt), 1);
    EXPECT_EQ(id, kTemplateId);
    // The definition starts right after the 14-byte record header.
    EXPECT_EQ(t.offset, kRecordAt + 14);
    // The recorded size is the definition header's 24 bytes plus the body.
    EXPECT_EQ(t.size, event_body(0, {{"Path", 1}, {"Count", 8}}).size() + 24);
    // Names come from the Data elements' Name attribute values, not from the substitution keys.
    EXPECT_EQ(t.names, (std::vector<std::string>{"Path", "Count"}));
    EXPECT_EQ(t.types, (std::vector<u8>{1, 8}));
    EXPECT_EQ(std::memcmp(&t.template_guid, kGuid, 16), 0);
    ASSERT_EQ(t.fragments.size(), 1u);
    // A fragment key puts the template id in the high 32 bits and the definition's chunk offset in
    // the low 32.
    EXPECT_EQ(t.fragments.begin()->first, (static_cast<u64>(kTemplateId) << 32) + kRecordAt + 14);

    binxml_parse_record_params p;
    u32 out = 1;
    // Copying returns 0, sets the output to 0, and adds one kv_map entry tagged with the given id
    // 77 and the template id.
    EXPECT_EQ(copy_template_fragments(&out, &p, t, 77), 0);
    EXPECT_EQ(out, 0u);
    ASSERT_EQ(p.kv_map.size(), 1u);
    EXPECT_EQ(p.kv_map.begin()->second.id, 77u);
    EXPECT_EQ(p.kv_map.begin()->second.template_id, kTemplateId);
}

TEST(ChunkTemplates, LongOrUnprintableSlotNamesRefuseTheTemplate)
{
    struct {
        std::string name;
        i32 expected;
    } cases[] = {{std::string(40, 'n'), 1}, {std::string(41, 'n'), 0}, {"bad\x01name", 0}};
    for (const auto& c : cases) {
        std::vector<u8> chunk = chunk_with_record({{"Path", 1}, {c.name, 8}});
        u32 id = 0;
        wevt_template_data t;
        EXPECT_EQ(register_chunk_template(&id, t, chunk.data(), kRecordAt), c.expected) << c.name;
        // The template id is read from the record even when the template itself is refused.
        EXPECT_EQ(id, kTemplateId);
        if (!c.expected) {
            EXPECT_TRUE(t.types.empty());
        }
    }
    u32 id = 5;
    wevt_template_data t;
    std::vector<u8> chunk(chunk_buffer_size, 0);
    // A record offset past the chunk, or a null chunk, is refused, and the id is reset to 0.
    EXPECT_EQ(register_chunk_template(&id, t, chunk.data(), chunk_buffer_size + 1), 0);
    EXPECT_EQ(register_chunk_template(&id, t, nullptr, 0), 0);
    EXPECT_EQ(id, 0u);
}

TEST(ChunkTemplates, RecordCopyNeverOverrunsTheChunkBuffer)
{
    std::vector<u8> record;
    chunk_with_record({{"Path", 1}, {"Count", 8}}, &record);
    GUID g{};
    std::map<std::string, OPTIONAL_SUBSTITUTION_TAG> subst;
    // The record is decoded on its own, starting at offset 0, outside any chunk buffer.
    EXPECT_NE(template_subst_from_record(g, subst, record.data(), static_cast<u32>(record.size()), 0), 0);
    EXPECT_EQ(subst.size(), 2u);
    wevt_template_data t;
    EXPECT_NE(make_template_from_record(t, record.data(), static_cast<u32>(record.size()), 0), 0);
    EXPECT_EQ(t.names, (std::vector<std::string>{"Path", "Count"}));
    // a definition offset near the end of the chunk, or a data size larger than the record, is refused
    for (u32 def : {chunk_buffer_size - 20, 5u}) {
        std::vector<u8> moved = record;
        std::memcpy(moved.data() + 10, &def, 4);
        EXPECT_EQ(template_subst_from_record(g, subst, moved.data(), static_cast<u32>(moved.size()), 0), 0) << def;
    }
    std::vector<u8> big = record;
    const u32 huge = 0xFFFFFF00;
    // Offset 34 is the definition header's size field (14 + 4 + 16), set far larger than the
    // record.
    std::memcpy(big.data() + 34, &huge, 4);
    EXPECT_EQ(template_subst_from_record(g, subst, big.data(), static_cast<u32>(big.size()), 0), 0);
}

TEST(ChunkTemplates, RecordValues)
{
    std::vector<u8> record;
    chunk_with_record({{"Path", 1}, {"Count", 8}}, &record);
    record.resize(record.size() + 8, 0);  // the array must leave room for 32 bytes, as records end with more
    u32 id = 0, nested = 0;
    wevt_template_data t, nt;
    std::vector<TEMPLATE_SLOT_TYPE> values;
    ASSERT_TRUE(extract_record_values(&id, &nested, t, nt, values, record.data(), static_cast<u32>(record.size())));
    EXPECT_EQ(id, kTemplateId);
    EXPECT_EQ(nested, 0u);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].text, "C:\\x");
    EXPECT_EQ(values[1].text, "5");
    EXPECT_EQ(t.names, (std::vector<std::string>{"Path", "Count"}));
    EXPECT_EQ(t.offset, kRecordAt + 14);

    // Only 45 bytes is too short: extraction fails and the values list is left empty.
    EXPECT_FALSE(extract_record_values(&id, &nested, t, nt, values, record.data(), 45));
    EXPECT_TRUE(values.empty());
    // an instance whose definition lies elsewhere, with one value: read, but not enough
    std::vector<u8> one = testbinxml::instance(3, 0x40, true);
    std::vector<u8> arr = testbinxml::substitution_array({{8, {1, 0, 0, 0}}});
    one.insert(one.end(), arr.begin(), arr.end());
    one.resize(64, 0);
    EXPECT_FALSE(extract_record_values(&id, &nested, t, nt, values, one.data(), static_cast<u32>(one.size())));
    // The single value is read and the id is set, but extraction still reports failure.
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(id, 3u);
}

TEST(ChunkTemplates, EntryRenderingsAndMismatch)
{
    const std::vector<std::pair<std::string, u8>> slots = {{"Path", 1}};
    std::vector<u8> chunk = chunk_with_record(slots);
    chunk_template_entry e;
    // The ELF address equals the chunk address plus the chunk offset, which the mismatch check
    // below relies on.
    e.elf_address = 0x1000 + kRecordAt + 14;
    e.chnk_address = 0x1000;
    e.chnk_offset = kRecordAt + 14;
    e.size_record = static_cast<u32>(event_body(0, slots).size());
    std::vector<TEMPLATE_SLOT_TYPE> values;
    const std::vector<u8> text = testbinxml::utf16("v");
    values.emplace_back(2, 1, text.data(), "v", 0, 0);
    std::ostringstream out;
    // The supplied value fills substitution 0, giving "v" as the Data text.
    output_chunk_template(e, chunk.data(), chunk.size(), &values, out);
    EXPECT_EQ(out.str(), "\n<Event>\n<EventData>\n<Data Name=\"Path\">v</Data></EventData></Event>");
    std::ostringstream plain;
    output_chunk_template_plain(e, chunk.data(), chunk.size(), plain);
    // The plain rendering uses no values, so the slot stays a placeholder.
    EXPECT_EQ(plain.str(), "\n<Event>\n<EventData>\n<Data Name=\"Path\">[0/1]</Data></EventData></Event>");
    std::vector<u8> def;
    e.definition_bytes(chunk.data(), def);
    // The definition bytes are the 24-byte header plus the record.
    EXPECT_EQ(def.size(), e.size_record + 24u);

    chunk_template_entry wrong = e;
    // A record size one larger than the real definition makes the entry inconsistent.
    wrong.size_record += 1;
    std::ostringstream mismatch;
    output_chunk_template(wrong, chunk.data(), chunk.size(), &values, mismatch);
    // The mismatch line prints the ELF address 0x1000 + 0x20e = 0x120e, the chunk address and
    // offset, then both sizes in hex.
    EXPECT_EQ(mismatch.str(), "mismatch of offsets: elf: 0x120e, chnk: 0x1000, offset: 0x20e\nsizeof record: 0x" +
                                  [&] {
                                      std::ostringstream h;
                                      h << std::hex << e.size_record << ", vs: 0x" << wrong.size_record;
                                      return h.str();
                                  }() + "\n");
    std::map<std::string, _binxml_frag_data> results;
    std::ostringstream none;
    // The diagnostic rendering of the mismatched entry returns 0 and writes nothing, and its
    // definition bytes come back empty.
    EXPECT_EQ(output_chunk_template_diags(wrong, chunk.data(), chunk.size(), &values, results, none, nullptr), 0);
    wrong.definition_bytes(chunk.data(), def);
    EXPECT_TRUE(def.empty());
    // a definition offset past the chunk renders nothing
    chunk_template_entry outside = e;
    // With a definition offset past the chunk, the trace rendering writes nothing.
    outside.chnk_offset = 0xFFFFFFF0;
    std::ostringstream nothing;
    output_chunk_template_trace(outside, chunk.data(), chunk.size(), nothing);
    EXPECT_TRUE(nothing.str().empty());
}

TEST(ChunkTemplates, DiagnosticsFilesAreNumberedAfterTheFirstPath)
{
    // the numbering is process-wide; this is the only test that opens these files
    testsupport::temp_tree tree;
    const std::vector<std::pair<std::string, u8>> slots = {{"Path", 1}};
    std::vector<u8> chunk = chunk_with_record(slots);
    chunk_template_entry e;
    e.chnk_offset = kRecordAt + 14;
    e.size_record = static_cast<u32>(event_body(0, slots).size());
    cmd_params opts;
    // A base path and a nonzero level turn on diagnostic log files.
    opts.diags_path = tree.path("log");
    opts.diags_level = 1;
    for (int i = 0; i < 3; ++i) {
        std::map<std::string, _binxml_frag_data> results;
        std::ostringstream out;
        // Each call renders the plain form without values and returns 1, whether or not a log file
        // is opened.
        EXPECT_EQ(output_chunk_template_diags(e, chunk.data(), chunk.size(), nullptr, results, out, &opts), 1);
        EXPECT_EQ(out.str(), "\n<Event>\n<EventData>\n<Data Name=\"Path\">[0/1]</Data></EventData></Event>");
        // opening a log moves the options' path on; the numbering keeps the first base name
        EXPECT_EQ(opts.diags_path, tree.path("log") + "_000" + std::to_string(i + 1) + ".txt");
    }
    // The logs are closed before the third file is checked on disk.
    opts.close_diags();
    EXPECT_TRUE(std::ifstream(tree.path("log_0003.txt")).good());
    // The argument is not used as a new base: numbering continues from the first base name at
    // 0004.
    EXPECT_EQ(next_template_diags_path("elsewhere"), tree.path("log") + "_0004.txt");
}

TEST(ChunkTemplates, EntryFieldDump)
{
    chunk_template_entry e;
    e.elf_address = 0x1234;
    e.chnk_address = 0x1000;
    e.chnk_offset = 0x20e;
    e.index = 3;
    e.num_template_entries = 2;
    // The GUID is printed in the usual text form, so its first three fields appear byte-reversed:
    // 44 33 22 11 becomes 11223344.
    std::memcpy(&e.guid_id, kGuid, 16);
    e.size_record = 0x40;
    std::ostringstream out;
    e.output(out);
    EXPECT_EQ(out.str(), "elf_address:           0x00001234\n"
                         "chnk_address:          0x00001000\n"
                         "chnk_offset:           0x0000020e\n"
                         "index:                 0x00000003\n"
                         "num_template_entries:  0x00000002\n"
                         "guid_id:               11223344-aabb-ccdd-0102-030405060708\n"
                         "size_record:           0x00000040\n");
}
