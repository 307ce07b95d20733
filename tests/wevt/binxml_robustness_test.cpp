// Malformed binary XML: every truncation and single-byte corruption of the fixtures, deep nesting and work blow-up.
#include "support/binxml_builder.h"
#include "wevt/binxml_test_util.h"
#include "wevt/template_chunk.h"
#include "wevt/template_register.h"

#include <cstring>
#include <gtest/gtest.h>

using testbinxml::stream;
using testbinxml::value_spec;

namespace {

const u8 kGuid[16] = {0x44, 0x33, 0x22, 0x11, 0xBB, 0xAA, 0xDD, 0xCC, 1, 2, 3, 4, 5, 6, 7, 8};

std::vector<u8> inline_fixture()
{
    stream s(true);
    s.fragment_header().open("Event").close_start();
    s.open("Provider", true).attr("Name").subst(0, 1).close_empty();
    s.open("EventData").close_start();
    s.open("Data", true).attr("Name").value("Path").close_start().subst(1, 1).end();
    s.open("Data").close_start().value("a").entity("amp", true).char_ref(65, true).value("b").end();
    s.end().end().eof();
    return s.bytes;
}

// An event record: instance, definition in place, and values, one of them nested binary XML.
std::vector<u8> record_fixture(u32 at = 0)
{
    stream body(false, at + 38);
    body.fragment_header().open("Event").close_start();
    body.open("System").close_start().open("Provider", true).attr("Name").subst(0, 1).close_empty().end();
    body.open("UserData").close_start().subst(2, 33, true).end();
    body.open("EventData").close_start();
    body.open("Data", true).attr("Name").value("Count").close_start().subst(1, 8).end();
    body.open("Data").close_start().value("x").entity("lt").value("y").end();
    body.end().end().eof();
    std::vector<u8> nested = testbinxml::instance(5, 0x7000, true);
    std::vector<u8> arr = testbinxml::substitution_array({{8, {7, 0, 0, 0}}, {1, testbinxml::utf16("in")}});
    nested.insert(nested.end(), arr.begin(), arr.end());
    std::vector<u8> r = testbinxml::record_in_place(
        at, 0x11223344, kGuid, body.bytes,
        {{1, testbinxml::utf16("prov")}, {8, {9, 0, 0, 0}}, {33, nested}, {21, std::vector<u8>(8, 0x11)}});
    r.resize(r.size() + 8, 0);
    return r;
}

// Every entry point that takes this kind of buffer; the result does not matter, only that it ends in bounds.
void decode_everything(const std::vector<u8>& b)
{
    for (bool inline_names : {true, false}) {
        for (bool readable : {true, false}) {
            decode_run d;
            run_decode(d, b, readable, inline_names);
            decode_run skipping;
            run_decode(skipping, b, readable, inline_names, 0, b.size() / 2, nullptr, true, 0x400);
        }
    }
    std::vector<TEMPLATE_SLOT_TYPE> values;
    parse_substitution_values(b.data(), static_cast<i32>(b.size()), 0, values, nullptr);
    for (i32 pos : {14, 38}) parse_substitution_values(b.data(), static_cast<i32>(b.size()), pos, values, nullptr);
    u32 id = 0, nested = 0;
    wevt_template_data t, nt;
    extract_record_values(&id, &nested, t, nt, values, b.data(), static_cast<u32>(b.size()));
    GUID g{};
    std::map<std::string, OPTIONAL_SUBSTITUTION_TAG> subst;
    template_subst_from_record(g, subst, b.data(), static_cast<u32>(b.size()), 0);
    for (i32 pos : {0, 4, 14, 38}) {
        std::ostringstream out;
        u32 size_out = 0;
        output_slot_data(b.data(), static_cast<i64>(b.size()), pos, 0, false, out, false);
        output_template_instance(b.data(), static_cast<i64>(b.size()), static_cast<u32>(pos), 0, &size_out, false,
                                 out, false);
        output_template_instance_fragment(b.data(), b.size(), static_cast<u32>(pos), 0, &size_out, true, out, false);
    }
}

// The chunk entry points read a whole 64 KiB chunk; the record is placed at its end so corruption reaches the edge.
void decode_in_chunk(const std::vector<u8>& record)
{
    std::vector<u8> chunk(chunk_buffer_size, 0);
    const u32 at = static_cast<u32>(chunk_buffer_size - record.size());
    std::memcpy(chunk.data() + at, record.data(), record.size());
    u32 id = 0;
    wevt_template_data t;
    register_chunk_template(&id, t, chunk.data(), at);
    chunk_template_entry e;
    e.chnk_offset = at + 14;
    e.size_record = static_cast<u32>(record.size());
    std::ostringstream out;
    output_chunk_template_trace(e, chunk.data(), chunk.size(), out);
    output_chunk_template_plain(e, chunk.data(), chunk.size(), out);
}

}  // namespace

TEST(BinxmlRobustness, EveryTruncationEndsInBounds)
{
    for (const std::vector<u8>& fixture : {inline_fixture(), record_fixture()}) {
        for (size_t n = 0; n <= fixture.size(); ++n) {
            // an exact-size copy, so a read past the end is caught by the sanitizers
            std::vector<u8> cut(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(n));
            decode_everything(cut);
        }
    }
}

TEST(BinxmlRobustness, EveryByteCorruptedEndsInBounds)
{
    const u8 replacements[] = {0x00, 0xFF, 0x0C, 0x41, 0x80, 0x21};
    for (const std::vector<u8>& fixture : {inline_fixture(), record_fixture()}) {
        for (size_t i = 0; i < fixture.size(); ++i) {
            for (u8 r : replacements) {
                std::vector<u8> bad = fixture;
                bad[i] = r;
                decode_everything(bad);
            }
            std::vector<u8> flipped = fixture;
            flipped[i] ^= 0x5A;
            decode_everything(flipped);
        }
    }
}

TEST(BinxmlRobustness, ChunkEntryPointsSurviveCorruption)
{
    const u32 at = static_cast<u32>(chunk_buffer_size - record_fixture().size());
    const std::vector<u8> record = record_fixture(at);
    u32 id = 0;
    wevt_template_data t;
    std::vector<u8> chunk(chunk_buffer_size, 0);
    std::memcpy(chunk.data() + at, record.data(), record.size());
    ASSERT_EQ(register_chunk_template(&id, t, chunk.data(), at), 1);  // the unbroken record is a template
    for (size_t i = 0; i < record.size(); ++i) {
        for (u8 r : {u8(0x00), u8(0xFF), u8(0x0C)}) {
            std::vector<u8> bad = record;
            bad[i] = r;
            decode_in_chunk(bad);
        }
    }
}

TEST(BinxmlRobustness, NestedInstancesStopAtTheDepthLimit)
{
    // level k: a bare instance whose definition lies elsewhere, then an array of one binary XML value: level k + 1
    const int levels = 400;
    std::vector<u8> b;
    for (int k = 0; k < levels; ++k) {
        std::vector<u8> inst = testbinxml::instance(1, 0, false);
        b.insert(b.end(), inst.begin(), inst.end());
        const u16 rest = static_cast<u16>((levels - k - 1) * 18 + 4);
        const std::vector<u8> head = {1, 0, 0, 0, static_cast<u8>(rest), static_cast<u8>(rest >> 8), 33, 0};
        b.insert(b.end(), head.begin(), head.end());
    }
    b.insert(b.end(), 4, 0);
    decode_run d;
    run_decode(d, b, false, false);
    size_t instances = 0;
    for (size_t at = d.text.find("bxml [tmpinst]"); at != std::string::npos; at = d.text.find("bxml [tmpinst]", at + 1))
        ++instances;
    EXPECT_GE(instances, 2u);
    EXPECT_LE(instances, binxml_max_depth);
}

TEST(BinxmlRobustness, RepeatedNestedValuesStayWithinTheWorkBudget)
{
    // a stream of many substitutions of slot 0, whose value is the same stream again, nested far deeper than allowed
    stream s(false);
    s.fragment_header().open("E").close_start();
    for (int i = 0; i < 64; ++i) s.subst(0, 33);
    s.end().eof();
    TEMPLATE_SLOT_TYPE top(static_cast<u16>(s.bytes.size()), 33, s.bytes.data(), "", 0, 0);
    TEMPLATE_SLOT_TYPE* level = &top;
    for (int i = 0; i < 40; ++i) {
        level->values.push_back(TEMPLATE_SLOT_TYPE(static_cast<u16>(s.bytes.size()), 33, s.bytes.data(), "", 0, 0));
        level = &level->values.back();
    }
    std::vector<TEMPLATE_SLOT_TYPE> values = {top};
    decode_run d;
    run_decode(d, s.bytes, true, false, 0, binxml_budget_whole, &values);
    // 64 to the 16th power substitutions without the budget; with it, a bounded amount of text
    EXPECT_GT(d.text.size(), 0u);
    EXPECT_LT(d.text.size(), 64u * binxml_max_work);
    // the next top-level decode starts with a fresh budget
    decode_run again;
    run_decode(again, s.bytes, true, false);
    EXPECT_EQ(again.text.substr(0, 6), "\n<E>[0");
}

TEST(BinxmlRobustness, RepeatedLargeValuesStayWithinTheWorkBudget)
{
    // 4000 substitutions of one 16000-byte binary value would write 192 MB of text
    stream s(false);
    s.fragment_header().open("E").close_start();
    for (int i = 0; i < 4000; ++i) s.subst(0, 14);
    s.end().eof();
    std::vector<u8> blob(16000, 0x01);
    std::vector<TEMPLATE_SLOT_TYPE> values = {TEMPLATE_SLOT_TYPE(16000, 14, blob.data(), "", 0, 0)};
    decode_run d;
    run_decode(d, s.bytes, true, false, 0, binxml_budget_whole, &values);
    EXPECT_GT(d.text.size(), 48000u);
    EXPECT_LT(d.text.size(), 4 * 3 * binxml_max_work);
}

TEST(BinxmlRobustness, EachDirectCallHasItsOwnWorkBudget)
{
    const std::vector<u8> b = testbinxml::substitution_array(std::vector<value_spec>(96, value_spec{14, std::vector<u8>(64, 1)}));
    const i32 whole = static_cast<i32>(b.size());
    for (int i = 0; i < 1000; ++i) {
        std::ostringstream out;
        ASSERT_EQ(output_slot_data(b.data(), whole, 0, 0, false, out, false), whole) << i;
    }
}
