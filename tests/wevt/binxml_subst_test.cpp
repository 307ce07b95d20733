// Template instances, definition headers, substitutions, substitution arrays and value dumps.
#include "support/binxml_builder.h"
#include "wevt/binxml_test_util.h"

#include <gtest/gtest.h>

using testbinxml::stream;
using testbinxml::value_spec;

namespace {

// The first four bytes and the last byte are nonzero, so the trace can show the GUID is dumped
// byte for byte in stored order.
const u8 kGuid[16] = {0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x99};

// Takes a by value, appends b and returns the result, so byte layouts can be built up in order.
std::vector<u8> cat(std::vector<u8> a, const std::vector<u8>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(BinxmlSubst, InstanceWithDefinitionElsewhereDumpsItsArrayAtOnce)
{
    // definition header at 0x40, the instance at 0
    for (bool with_header : {true, false}) {
        // Instance of template 7 whose definition is at 0x40, followed by an array of one UInt32
        // value equal to 1.
        std::vector<u8> b = cat(testbinxml::instance(7, 0x40, with_header),
                                testbinxml::substitution_array({{8, {1, 0, 0, 0}}}));
        // Zero padding up to 0x40 places the definition header exactly at the offset the instance
        // names.
        b.resize(0x40, 0);
        b = cat(b, testbinxml::definition_header(0, kGuid, 0));
        std::ostringstream out;
        u32 data_size = 0;
        // The fragment variant also reads a fragment header first, which is why it reports 14
        // bytes against 10 for the bare instance.
        i32 n = with_header ? output_template_instance_fragment(b.data(), b.size(), 0, 0, &data_size, false, out, false)
                            : output_template_instance(b.data(), static_cast<i64>(b.size()), 0, 0, &data_size, false,
                                                       out, false);
        EXPECT_EQ(n, with_header ? 14 : 10);
        // Both variants report the same data size, because it comes from the array that follows
        // the instance.
        EXPECT_EQ(data_size, 38u);
        const std::string text = out.str();
        EXPECT_NE(text.find("--- processing internal template [after looking at offset]---\n"), std::string::npos);
        EXPECT_NE(text.find(" : num entries: 1\n"), std::string::npos);
        // Each slot line shows its index, its size in four hex digits, its type in two hex digits
        // and the type's name.
        EXPECT_NE(text.find(" : slot#: 00 [0004 : 08] - EvtVarTypeUInt32\n"), std::string::npos);
    }
}

TEST(BinxmlSubst, DefinitionHeaderNotAHeaderCountsFourBytesInTrace)
{
    // The definition header follows the instance at offset 14 but is built with 5 as its first
    // field, so it is not taken as a header.
    std::vector<u8> b = cat(testbinxml::instance(7, 14, true), testbinxml::definition_header(5, kGuid, 0));
    for (bool readable : {true, false}) {
        std::ostringstream out;
        u32 data_size = 0;
        // The trace mode counts four more bytes than readable mode for the same rejected header.
        EXPECT_EQ(output_template_instance_fragment(b.data(), b.size(), 0, 0, &data_size, readable, out, false),
                  readable ? 14 : 18);
    }
}

TEST(BinxmlSubst, DefinitionHeaderTrace)
{
    // Eight leading zero bytes put the header at offset 8, which the base address 0x1000 turns
    // into 00001008 in the trace.
    std::vector<u8> b(8, 0);
    b = cat(b, testbinxml::definition_header(0, kGuid, 0x20));
    std::ostringstream out;
    // 24 bytes are read: 4 for the id, 16 for the GUID and 4 for the size; the size field sits at
    // 0x101c, so the data ends at 0x1020 + 0x20 = 0x1040.
    EXPECT_EQ(output_template_definition_header(b.data(), static_cast<u32>(b.size()), 8, 0x1000, false, &out), 24);
    EXPECT_EQ(out.str(),
              "00001008 : use templ ID:   00000000\n"
              "0000100c : guid id:        44 33 22 11 00 00 00 00 00 00 00 00 00 00 00 99 \n"
              "0000101c : size_record:    0x00000020, end of data : 0x00001040\n");
}

TEST(BinxmlSubst, ArrayOf96IsReadAnd97Refused)
{
    // 96 values of type 4, each one byte long.
    std::vector<value_spec> values(96, value_spec{4, {7}});
    std::vector<u8> b = testbinxml::substitution_array(values);
    std::ostringstream out;
    // A 4-byte count, then for each value a 4-byte descriptor and 1 data byte: 4 + 96 * 5 = 484.
    EXPECT_EQ(output_slot_data(b.data(), static_cast<i64>(b.size()), 0, 0, true, out, false), 4 + 96 * 5);
    values.push_back(value_spec{4, {7}});
    b = testbinxml::substitution_array(values);
    for (bool readable : {true, false}) {
        std::ostringstream refused;
        // A 97th entry is refused in both modes: nothing is consumed and only the abort line is
        // written.
        EXPECT_EQ(output_slot_data(b.data(), static_cast<i64>(b.size()), 0, 0, readable, refused, false), 0);
        EXPECT_EQ(refused.str(), "... aborting, since number of entries = 97\n");
    }
}

TEST(BinxmlSubst, ArrayDescriptorsPastTheEndAreNotRead)
{
    // Three descriptors would need 12 bytes after the count, but only 4 are present, so nothing is
    // read and 0 is returned.
    std::vector<u8> b = {3, 0, 0, 0, 4, 0, 8, 0};  // three descriptors announced, one present
    std::ostringstream out;
    EXPECT_EQ(output_slot_data(b.data(), static_cast<i64>(b.size()), 0, 0, false, out, false), 0);
}

TEST(BinxmlSubst, ValueRunningPastTheEndIsCutAndFlaggedInTheDump)
{
    // The second value declares 200 bytes, but only its 4 data bytes are in the buffer.
    std::vector<u8> b = testbinxml::substitution_array({{4, {}, 0}, {8, {1, 2, 3, 4}, 200}});
    std::ostringstream out;
    // the count, 2 descriptors, an empty value and the 4 bytes that are present
    EXPECT_EQ(output_slot_data(b.data(), static_cast<i64>(b.size()), 0, 0, false, out, false), 4 + 4 + 0 + 4 + 4);
    // The dump shows the second slot with the 4 bytes actually present, not the declared 200.
    EXPECT_NE(out.str().find(" : slot#: 01 [0004 : 08]"), std::string::npos);
}

TEST(BinxmlSubst, SubstitutionTextsInReadableMode)
{
    std::vector<TEMPLATE_SLOT_TYPE> values;
    // Two values carry text but no data; the stream also uses slot 2, which has no value.
    values.emplace_back(0, 8, nullptr, "42", 0, 0);
    values.emplace_back(0, 8, nullptr, "43", 0, 1);
    stream s(true);
    s.fragment_header().open("E", true).attr("A").subst(0, 8).close_start().subst(1, 8).subst(2, 8).end().eof();
    decode_run with_values;
    run_decode(with_values, s.bytes, true, true, 0, binxml_budget_whole, &values);
    // Slot 0 fills the attribute in quotes, slot 1 becomes element text, and slot 2, beyond the
    // supplied values, falls back to the placeholder.
    EXPECT_EQ(with_values.text, "\n<E A=\"42\">43[2/8]</E>");
    decode_run without;
    run_decode(without, s.bytes, true, true);
    // Without values every substitution is a placeholder, and the attribute's placeholder is not
    // quoted.
    EXPECT_EQ(without.text, "\n<E A=[0/8]>[1/8][2/8]</E>");
}

TEST(BinxmlSubst, SubstitutionTrace)
{
    stream s(true);
    // A normal substitution at offset 0 and an optional one at offset 4, each 4 bytes long.
    s.subst(1, 8).subst(0x12, 21, true);
    std::ostringstream out;
    EXPECT_EQ(output_normal_substitution(s.bytes.data(), s.bytes.size(), 0, 0, false, out, nullptr, false, false), 4);
    EXPECT_EQ(output_optional_substitution(s.bytes.data(), s.bytes.size(), 4, 0, false, out, nullptr, false, false), 4);
    // The optional reader pointed at the normal token returns 0 and writes nothing, so only two
    // pairs of lines appear below.
    EXPECT_EQ(output_optional_substitution(s.bytes.data(), s.bytes.size(), 0, 0, false, out, nullptr, false, false), 0);
    // Slot 0x12 prints as 0012, and type 21 prints in hex as 15.
    EXPECT_EQ(out.str(),
              "00000000 : bxml [normsub]: 0d : ------------ \n"
              "00000001 : slot_num/type:  [0001/08] - EvtVarTypeUInt32\n"
              "00000004 : bxml [optsub]:  0e\n"
              "00000005 : slot_num/type:  [0012/15] - EvtVarTypeHexInt64\n");
}

TEST(BinxmlSubst, BinaryValueModes)
{
    const std::vector<u8> text = testbinxml::utf16("abcdef");
    // A type-14 binary value over the UTF-16 bytes of "abcdef", named Blob.
    TEMPLATE_SLOT_TYPE v(static_cast<u16>(text.size()), 14, text.data(), "", 0, 0);
    v.name = L"Blob";
    struct {
        u32 mode;
        bool with_name;
        std::string expected;
    } cases[] = {
        {3, false, "abcdef\n"},
        {2, false, "61 00 62 00 63 00 64 00 65 00 66 00"},
        {1, true, "Blob : 61 00 62 00 63 00 64 00 65 00 66 00"},
        {0, false, ""},
    };
    // Mode 3 writes the text and a newline, mode 2 the hex bytes, mode 1 the name and hex bytes,
    // and mode 0 writes nothing.
    for (const auto& c : cases) {
        std::ostringstream out;
        output_slot_value(v, out, c.with_name, c.mode);
        EXPECT_EQ(out.str(), c.expected) << c.mode;
    }
}

TEST(BinxmlSubst, HexDumpOfTwentyBytes)
{
    std::vector<u8> b;
    // Twenty bytes, 'A' through 'T', so the dump needs one full row of 16 and a second row of 4.
    for (u8 i = 0; i < 20; ++i) b.push_back(static_cast<u8>('A' + i));
    std::ostringstream out;
    EXPECT_EQ(output_slot_hex(b.data(), 20, 0x100, out), 20u);
    // The short row pads its hex column with 36 spaces, three for each of the 12 missing bytes, so
    // its character column lines up with the row above.
    EXPECT_EQ(out.str(),
              "00000100 : 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50     ABCDEFGHIJKLMNOP\n"
              "00000110 : 51 52 53 54 " + std::string(36, ' ') + "    QRST\n");
    std::ostringstream none;
    // A null pointer or a zero length writes nothing and reports 0 bytes.
    EXPECT_EQ(output_slot_hex(nullptr, 4, 0, none), 0u);
    EXPECT_EQ(output_slot_hex(b.data(), 0, 0, none), 0u);
    EXPECT_TRUE(none.str().empty());
}

TEST(BinxmlSubst, SlotRecord)
{
    const u8 bytes[4] = {1, 0, 0, 0};
    // The offset 0x30 appears as the data offset, and the text "1" is written last, with no
    // newline after it.
    TEMPLATE_SLOT_TYPE v(4, 8, bytes, "1", 0x30, 2);
    v.name = L"Count";
    std::ostringstream out;
    output_slot_record(v, out);
    EXPECT_EQ(out.str(), "slot data offset: 00000030\nsize:             0004\ntype:             0008\n"
                         "associated namestring:  Count\n1");
}

TEST(BinxmlSubst, NestedBinaryXmlValueRendersInPlace)
{
    // value 0 of an event record is binary XML: <U>%0</U> with its own single value
    stream inner(false);
    // The inner fragment starts at offset 0; the outer stream is later built to start right after
    // it.
    inner.fragment_header().open("U").close_start().subst(0, 1).end().eof();
    std::vector<u8> b = inner.bytes;
    const u32 nested_at = 0;
    std::vector<TEMPLATE_SLOT_TYPE> values;
    // A type-33 value holds the inner bytes, and its own values list supplies "ab" for the inner
    // substitution 0.
    TEMPLATE_SLOT_TYPE outer(static_cast<u16>(b.size()), 33, b.data(), "", nested_at, 0);
    const std::vector<u8> ab = testbinxml::utf16("ab");
    outer.values.emplace_back(4, 1, ab.data(), "ab", 0, 0);
    values.push_back(outer);
    stream s(false, b.size());
    s.fragment_header().open("E").close_start().subst(0, 33).end().eof();
    b = cat(b, s.bytes);
    decode_run d;
    // Decoding starts at the outer stream, just past the inner bytes in the combined buffer.
    run_decode(d, b, true, false, static_cast<i32>(inner.bytes.size()), binxml_budget_whole, &values);
    // The nested value is decoded in place of the outer substitution, with its own value filling
    // the inner slot.
    EXPECT_EQ(d.text, "\n<E>\n<U>ab</U></E>");
}
