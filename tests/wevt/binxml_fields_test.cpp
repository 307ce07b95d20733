// Result fields: System values read from an event record's array and the named texts of elements.
#include "support/binxml_builder.h"
#include "wevt/binxml_test_util.h"

#include <gtest/gtest.h>

using testbinxml::stream;
using testbinxml::value_spec;

namespace {

std::vector<u8> le(u64 v, int n)
{
    std::vector<u8> b;
    // Writes the n low bytes of v, least significant first.
    for (int i = 0; i < n; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
    return b;
}

// A record that starts with a fragment header and an instance whose definition lies elsewhere, then the array.
std::vector<u8> system_record(const std::vector<value_spec>& values)
{
    std::vector<u8> b = testbinxml::instance(9, 0, true);
    // The substitution array follows straight after the instance bytes.
    std::vector<u8> a = testbinxml::substitution_array(values);
    b.insert(b.end(), a.begin(), a.end());
    return b;
}

std::map<std::string, std::string> texts(const std::map<std::string, _binxml_frag_data>& results)
{
    std::map<std::string, std::string> out;
    // Only the text is kept, so whole result sets compare as plain string maps.
    for (const auto& r : results) out[r.first] = r.second.text;
    return out;
}

}  // namespace

TEST(BinxmlFields, SystemValuesInTheirFixedOrder)
{
    const u8 guid[16] = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 1, 2, 3, 4, 5, 6, 7, 8};
    // The expected map pairs the array entries by position with Level, Opcode, Task, EventID,
    // Qualifiers, Keywords, TimeCreated and ActivityID.
    std::vector<value_spec> values = {
        {4, {4}},  {4, {0}}, {6, le(3, 2)}, {6, le(100, 2)}, {6, le(0, 2)},
        {21, le(0x8000000000000000ull, 8)},
        {17, le(132223104000000000ull, 8)},  // 2020-01-01 00:00:00 UTC
        {15, std::vector<u8>(guid, guid + 16)},
    };
    decode_run d;
    run_decode(d, system_record(values), true, false);
    // Keywords is printed unsigned, so the top bit gives 9223372036854775808, not a negative
    // number; the GUID text shows its first three groups in reverse byte order from the array.
    EXPECT_EQ(texts(d.results), (std::map<std::string, std::string>{
                                    {"Level", "4"},
                                    {"Opcode", "0"},
                                    {"Task", "3"},
                                    {"EventID", "100"},
                                    {"EventID Qualifiers", "0"},
                                    {"Keywords", "9223372036854775808"},
                                    {"TimeCreated SystemTime", "2020-01-01 00:00:00.000000000"},
                                    {"Correlation ActivityID", "12345678-1234-1234-0102-030405060708"},
                                }));
    // The field keeps the type of its array entry, 21 here.
    EXPECT_EQ(d.results.at("Keywords").type, 21);
}

TEST(BinxmlFields, SystemValuesSkipFieldsThatDoNotMatch)
{
    std::vector<value_spec> values = {{6, le(7, 2)}, {6, le(8, 2)}, {6, le(9, 2)}, {4, {1}},
                                      {8, le(10, 4)}, {8, le(11, 4)}, {10, le(12, 8)}, {4, {2}}};
    decode_run d;
    run_decode(d, system_record(values), true, false);
    // Level and Opcode get nothing here, although the array holds type-4 values, and the type-8
    // and type-10 entries give no field.
    EXPECT_EQ(texts(d.results), (std::map<std::string, std::string>{
                                    {"Task", "7"},
                                    {"EventID", "8"},
                                    {"EventID Qualifiers", "9"},
                                    {"Version", "1"},  // the last field of the order takes the (1,4) value
                                }));
    // Arrays of 7 and of 21 identical entries give no field at all.
    for (size_t count : {7u, 21u}) {
        decode_run none;
        run_decode(none, system_record(std::vector<value_spec>(count, value_spec{4, {1}})), true, false);
        EXPECT_TRUE(none.results.empty()) << count;
    }
}

TEST(BinxmlFields, RepeatedOwnerNamesAreNumbered)
{
    stream s(true);
    s.fragment_header().open("E", true).attr("Name").value("x").close_empty();
    s.open("F", true).attr("Name").value("y").close_empty();
    s.open("G", true).attr("Name").value("z").close_empty().eof();
    decode_run d;
    run_decode(d, s.bytes, true, true);
    // The first owner keeps the plain name, and later ones get a suffix counted from 2.
    EXPECT_EQ(texts(d.results), (std::map<std::string, std::string>{
                                    {"Name", "x"}, {"Name [2]", "y"}, {"Name [3]", "z"}}));
}

TEST(BinxmlFields, ManyRepeatedNamesStayDistinct)
{
    std::map<std::string, _binxml_frag_data> results;
    std::map<std::string, u32> next;
    u32 counter = 0, index = 0;
    // The stack is consumed by each call, so it is rebuilt every pass; the next map carries the
    // count per name between calls.
    for (int i = 0; i < 3000; ++i) {
        std::deque<name_w_attribute> stack = {{L"v", 5}, {L"Name", 6}};
        flush_element_data(results, counter, index, stack, true, &next);
        EXPECT_TRUE(stack.empty());
    }
    EXPECT_EQ(results.size(), 3000u);
    // All 3000 keys stay distinct, up to the suffix [3000].
    EXPECT_EQ(results.count("Name [3000]"), 1u);
}

TEST(BinxmlFields, JoinedDataTextBecomesOneField)
{
    stream s(false);
    s.fragment_header().open("EventData").close_start();
    s.open("Data").close_start().value("a").entity("amp", true).value("b").end();
    s.end().eof();
    decode_run d;
    run_decode(d, s.bytes, true, false);
    // The field joins the value pieces and the decoded entity, while the rendering keeps each
    // piece quoted and the entity as a reference.
    EXPECT_EQ(texts(d.results), (std::map<std::string, std::string>{{"01:Data", "a&b"}}));
    EXPECT_EQ(d.text, "\n<EventData>\n<Data>\"a\"&amp;\"b\"</Data></EventData>");
}

TEST(BinxmlFields, UnnamedDataElementsShareOneField)
{
    stream s(false);
    s.fragment_header().open("EventData").close_start();
    s.open("Data").close_start().value("first").end();
    s.open("Data").close_start().value("second").end();
    s.end().eof();
    decode_run d;
    run_decode(d, s.bytes, true, false);
    // The second Data element without a Name joins the same field after a semicolon and a space.
    EXPECT_EQ(texts(d.results), (std::map<std::string, std::string>{{"01:Data", "first; second"}}));
}

TEST(BinxmlFields, DataWithANameAttribute)
{
    // entries newest first: value 0x15, name value 5, attribute 0x106 under a Data element with attributes
    std::map<std::string, _binxml_frag_data> results;
    u32 counter = 0, index = 0;
    std::deque<name_w_attribute> stack = {{L"42", 0x15}, {L"Count", 5}, {L"Name", 0x106}, {L"Data", 0x141}};
    flush_element_data(results, counter, index, stack, false);
    // The Name attribute's value Count becomes the key and the element's own name Data does not
    // appear in it.
    EXPECT_EQ(texts(results), (std::map<std::string, std::string>{{"01:Count", "42"}}));
    EXPECT_TRUE(stack.empty());
}
