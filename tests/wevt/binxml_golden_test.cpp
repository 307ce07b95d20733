// Whole renderings of two hand-checked fixtures: an inline-name template and an event record with its template in place.
#include "support/binxml_builder.h"
#include "wevt/binxml_test_util.h"

#include <gtest/gtest.h>

using testbinxml::stream;

namespace {

// The template body of a WEVT_TEMPLATE entry: EventData with two named Data items.
std::vector<u8> inline_template()
{
    stream s(true);
    s.fragment_header().open("EventData").close_start();
    // Per the trace, subst(0, 1) writes a normal substitution of slot 0 of type UTF16 and subst(1,
    // 8, true) an optional one of slot 1 of type UInt32.
    s.open("Data", true).attr("Name").value("Path").close_start().subst(0, 1).end();
    s.open("Data", true).attr("Name").value("Count").close_start().subst(1, 8, true).end();
    s.end().eof();
    return s.bytes;
}

// 16 zero bytes, then a chunk-form record at 0x10: instance, definition of <E A="%0"/>, two values.
std::vector<u8> record_fixture()
{
    const u8 guid[16] = {0x44, 0x33, 0x22, 0x11, 0xBB, 0xAA, 0xDD, 0xCC, 1, 2, 3, 4, 5, 6, 7, 8};
    // 0x10 + 38 = 0x36 is where the template body will sit, so the offsets the stream writes match
    // the final layout: the 4-byte fragment header takes 0x36 to 0x39 and the element opens at
    // 0x3a.
    stream s(false, 0x10 + 38);
    s.fragment_header().open("E", true).attr("A").subst(0, 8).close_empty().eof();
    // Sixteen zero bytes put the record at 0x10, so offsets in the output are checked as positions
    // in the whole buffer.
    std::vector<u8> b(0x10, 0);
    std::vector<u8> r = testbinxml::record_in_place(0x10, 0x11223344, guid, s.bytes,
                                                    {{8, {5, 0, 0, 0}}, {1, testbinxml::utf16("hi")}});
    b.insert(b.end(), r.begin(), r.end());
    return b;
}

}  // namespace

TEST(BinxmlGolden, InlineTemplateReadable)
{
    decode_run d;
    // The trace shows addresses starting at 0x1004, so the last argument is added to displayed
    // positions, and the body begins after the 4-byte fragment header.
    run_decode(d, inline_template(), true, true, 0, binxml_budget_whole, nullptr, false, 0x1000);
    // The result is the sum of the three element_size values shown in the trace: 0x90, 0x33 and
    // 0x35.
    EXPECT_EQ(d.result, 0x90 + 0x33 + 0x35);
    EXPECT_EQ(d.text, "\n<EventData>"
                      "\n<Data Name=\"Path\">[0/1]</Data>"
                      "\n<Data Name=\"Count\">[1/8]</Data></EventData>");
    ASSERT_EQ(d.p.subst_map.size(), 2u);
    // Map keys join the slot number and the Name value; Count came from an optional substitution,
    // whose token is 0x0E.
    EXPECT_EQ(d.p.subst_map.at("00:Path").value_type, 1);
    EXPECT_EQ(d.p.subst_map.at("01:Count").token, 0x0E);
}

TEST(BinxmlGolden, InlineTemplateTrace)
{
    decode_run d;
    run_decode(d, inline_template(), false, true, 0, binxml_budget_whole, nullptr, false, 0x1000);
    // The trace form must give the same result as the readable form.
    EXPECT_EQ(d.result, 0x90 + 0x33 + 0x35);
    EXPECT_EQ(d.text,
              "\n"
              "00001004 : bxml [open]:    01\n"
              "00001005 : id:             ffff\n"
              "00001007 : element_size:   00000090\n"
              "0000100b : hash:           8244 [8244]\n"
              "0000100d : num symbols:    0009\n"
              "0000100f : namestring:     EventData\n"
              "00001023 : bxml [close st]:02\n"
              "\n"
              "00001024 : bxml [open+]:   41\n"
              "00001025 : id:             ffff\n"
              "00001027 : element_size:   00000033\n"
              "0000102b : hash:           6f8a [6f8a]\n"
              "0000102d : num symbols:    0004\n"
              "0000102f : namestring:     Data\n"
              "00001039 : attrib size:    00000000\n"
              "0000103d : bxml [attrib]:  06\n"
              "0000103e : hash:           954b [954b]\n"
              "00001040 : num symbols:    0004\n"
              "00001042 : namestring:     Name\n"
              "0000104c : bxml [value]:   05\n"
              "0000104d : type:           01\n"
              "0000104e : num symbols:    0004\n"
              "00001050 : namestring:     Path\n"
              "00001058 : bxml [close st]:02\n"
              "00001059 : bxml [normsub]: 0d : ------------ \n"
              "0000105a : slot_num/type:  [0000/01] - EvtVarTypeUTF16\n"
              "0000105d : bxml [end elem]:04\n"
              "\n"
              "0000105e : bxml [open+]:   41\n"
              "0000105f : id:             ffff\n"
              "00001061 : element_size:   00000035\n"
              "00001065 : hash:           6f8a [6f8a]\n"
              "00001067 : num symbols:    0004\n"
              "00001069 : namestring:     Data\n"
              "00001073 : attrib size:    00000000\n"
              "00001077 : bxml [attrib]:  06\n"
              "00001078 : hash:           954b [954b]\n"
              "0000107a : num symbols:    0004\n"
              "0000107c : namestring:     Name\n"
              "00001086 : bxml [value]:   05\n"
              "00001087 : type:           01\n"
              "00001088 : num symbols:    0005\n"
              "0000108a : namestring:     Count\n"
              "00001094 : bxml [close st]:02\n"
              "00001095 : bxml [optsub]:  0e\n"
              "00001096 : slot_num/type:  [0001/08] - EvtVarTypeUInt32\n"
              "00001099 : bxml [end elem]:04\n"
              "0000109a : bxml [end elem]:04\n");
}

TEST(BinxmlGolden, RecordWithTemplateInPlaceReadable)
{
    const std::vector<u8> b = record_fixture();
    decode_run d;
    run_decode(d, b, true, false, 0x10);
    // 0x2a is the element_size of E.
    EXPECT_EQ(d.result, 0x2a);
    EXPECT_EQ(d.text, "\n<E A=[0/8]/>");
    // The instance and its header take 0x10 to 0x35, so 0x36 - 0x10 = 38 bytes come before the
    // template body.
    EXPECT_EQ(d.p.lead_size, 38);
    EXPECT_EQ(d.p.offset, static_cast<i32>(b.size()));  // the array after the template was stepped over
}

TEST(BinxmlGolden, RecordWithTemplateInPlaceTrace)
{
    const std::vector<u8> b = record_fixture();
    decode_run d;
    run_decode(d, b, false, false, 0x10);
    // the definition's data size and its 38 bytes of instance and header, then the element
    EXPECT_EQ(d.result, 0x36 + 38 + 0x2a);
    // size_record counts from 0x36, so the end of data is 0x36 + 0x36 = 0x6c, where the slot count
    // starts; the descriptors sit at 0x70 and 0x74 and the values at 0x78 and 0x7c, with each
    // slot's descriptor printed next to its value.
    EXPECT_EQ(d.text,
              "\n"
              " ---- start of binary stream --- \n"
              "00000010 : 0001010f\n"
              "00000014 : --- bxml [tmpinst]: 0c ----\n"
              "00000015 : use template:   01\n"
              "00000016 : template id:    11223344\n"
              "0000001a : chunk offset:   0000001e\n"
              "0000001e : use templ ID:   00000000\n"
              "00000022 : guid id:        44 33 22 11 bb aa dd cc 01 02 03 04 05 06 07 08 \n"
              "00000032 : size_record:    0x00000036, end of data : 0x0000006c\n"
              "\n"
              "0000003a : bxml [open+]:   41\n"
              "0000003b : id:             ffff\n"
              "0000003d : element_size:   0000002a\n"
              "00000041 : data offset:    00000045\n"
              "00000045 : offset to prev: 00000000\n"
              "00000049 : hash:           0045 [0045]\n"
              "0000004b : num symbols:    0001\n"
              "0000004d : namestring:     E\n"
              "00000051 : attrib size:    00000000\n"
              "00000055 : bxml [attrib]:  06\n"
              "00000056 : data offset:    0000005a\n"
              "0000005a : offset to prev: 00000000\n"
              "0000005e : hash:           0041 [0041]\n"
              "00000060 : num symbols:    0001\n"
              "00000062 : namestring:     A\n"
              "00000066 : bxml [normsub]: 0d : ------------ \n"
              "00000067 : slot_num/type:  [0000/08] - EvtVarTypeUInt32\n"
              "0000006a : bxml [close em]:03\n"
              "\n"
              " ------------- SLOT DATA --------------\n"
              "0000006c : num entries: 2\n"
              "00000070 : slot#: 00 [0004 : 08] - EvtVarTypeUInt32\n"
              "00000078 : 05 00 00 00                                         ....\n"
              "\n"
              "00000074 : slot#: 01 [0004 : 01] - EvtVarTypeUTF16\n"
              "0000007c : 68 00 69 00                                         h.i.\n"
              "\n");
    // The last value ends at 0x7c + 4 = 0x80, the buffer's size.
    EXPECT_EQ(d.p.offset, static_cast<i32>(b.size()));
    // The slot-0 substitution under attribute A is recorded as 00:A.
    ASSERT_EQ(d.p.subst_map.count("00:A"), 1u);
}
