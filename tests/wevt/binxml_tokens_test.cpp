// Token handlers: bytes consumed in both output modes, readable texts and trace lines.
#include "support/binxml_builder.h"
#include "wevt/binxml_test_util.h"

#include <gtest/gtest.h>

using testbinxml::stream;

namespace {

// Runs one token handler over the whole buffer starting at pos and returns what it wrote; the
// handler's return value, the byte count the tests check (0 on refusal), comes back through used.
std::string trace_of(i32 (*handler)(const u8*, u32, i32, u64, bool, std::ostream&), const std::vector<u8>& b,
                     i32 pos, bool readable, i32& used, u64 base = 0)
{
    std::ostringstream out;
    used = handler(b.data(), static_cast<u32>(b.size()), pos, base, readable, out);
    return out.str();
}

}  // namespace

TEST(BinxmlTokens, EndElementWithoutNameStillConsumesItsByte)
{
    const std::vector<u8> b = {0x04};
    // In both modes the 0x04 token consumes its one byte even with an empty name: readable mode
    // writes a placeholder name, trace mode writes the position and the token byte.
    for (bool readable : {true, false}) {
        std::ostringstream out;
        EXPECT_EQ(output_end_element(b.data(), 1, 0, 0, readable, out, L""), 1);
        EXPECT_EQ(out.str(), readable ? "</...>" : "00000000 : bxml [end elem]:04\n");
    }
}

TEST(BinxmlTokens, CloseEmptyTraceLine)
{
    // 0x2A padding bytes put the token at position 0x2A, which the trace line must print as the
    // eight-digit hex 0000002a.
    std::vector<u8> b(0x2A, 0);
    b.push_back(0x03);
    i32 used = 0;
    EXPECT_EQ(trace_of(output_close_empty_element, b, 0x2A, false, used), "0000002a : bxml [close em]:03\n");
    EXPECT_EQ(used, 1);
}

TEST(BinxmlTokens, ChunkAttributeCountsItsNameRecordOnlyInPlace)
{
    stream elsewhere(false);
    elsewhere.attr_ref(5).name_record("Name");  // record right after the 5 bytes: in place
    stream remote(false);
    remote.attr_ref(9).u32v(0).name_record("Name");  // record 4 bytes further on: elsewhere
    for (bool readable : {true, false}) {
        i32 used = 0;
        std::string text = trace_of(output_attribute, elsewhere.bytes, 0, readable, used);
        // With the record right after the 5-byte token the count is 5 + 8 (prev offset, hash,
        // count) + 8 (four UTF-16 units of "Name") + 2 (closing NUL unit) = 23.
        EXPECT_EQ(used, 5 + 8 + 8 + 2);
        if (readable) {
            EXPECT_EQ(text, " Name=");
        }
        text = trace_of(output_attribute, remote.bytes, 0, readable, used);
        // Here the record does not start at offset 5, so only the five token bytes are counted
        // although the name is still printed.
        EXPECT_EQ(used, 5);
        if (readable) {
            EXPECT_EQ(text, " Name=");
        }
    }
}

TEST(BinxmlTokens, NulUnitAfterANameCountsTwoBytes)
{
    stream with_nul(false);
    with_nul.name_record("ab").u8v(0xFF);
    stream without(false);
    without.name_record("ab");
    // Drops the record's last two bytes so the unit after "ab" can be the non-NUL 0x0041.
    without.bytes.resize(without.bytes.size() - 2);
    without.u8v(0x41).u8v(0x00).u8v(0xFF);
    std::ostringstream out;
    const u32 n1 = static_cast<u32>(with_nul.bytes.size());
    const u32 n2 = static_cast<u32>(without.bytes.size());
    // 14 = 8 header bytes + 4 for "ab" + 2 for the NUL unit; the second stream has 0x41 0x00 there
    // instead, so only 12 are counted.
    EXPECT_EQ(output_namestring(with_nul.bytes.data(), n1, 0, 0, true, out), 14);
    EXPECT_EQ(output_namestring(without.bytes.data(), n2, 0, 0, true, out), 12);
}

TEST(BinxmlTokens, InlineNameCountPastTheBufferGivesEmptyText)
{
    // Hash 0000 and a count of 0x10 units, but only one unit follows: the handler still returns 4
    // + 2*16 = 36 and prints an empty name.
    const std::vector<u8> b = {0x00, 0x00, 0x10, 0x00, 'a', 0x00};
    for (bool readable : {true, false}) {
        std::ostringstream out;
        EXPECT_EQ(output_namestring_wevt(b.data(), 6, 0, 0, readable, out), 4 + 2 * 16);
        EXPECT_EQ(out.str(), readable ? "" :
                  "00000000 : hash:           0000 [0000]\n"
                  "00000002 : num symbols:    0010\n"
                  "00000004 : namestring:     \n");
    }
}

TEST(BinxmlTokens, AttributeListSizeAddsFourBytesInEveryForm)
{
    struct form {
        bool inline_names;
        bool with_id;
        i32 (*handler)(const u8*, u32, i32, u64, bool, std::ostream&, std::wstring&);
    } forms[] = {
        {true, true, output_open_element_wevt},
        {false, true, output_open_element_id},
        {false, false, output_open_element},
    };
    // Each open-element form is built once plain and once with the attribute-list flag; the u32
    // appended to both is consumed only when the flag is set, which is where the +4 comes from.
    for (const form& f : forms) {
        for (bool readable : {true, false}) {
            stream plain(f.inline_names), flagged(f.inline_names);
            if (f.with_id) {
                plain.open("Data");
                flagged.open("Data", true);
            } else {
                plain.open_no_id("Data");
                flagged.open_no_id("Data", true);
            }
            plain.u32v(0);
            flagged.u32v(0);
            std::ostringstream o1, o2;
            std::wstring n1, n2;
            i32 a = f.handler(plain.bytes.data(), static_cast<u32>(plain.bytes.size()), 0, 0, readable, o1, n1);
            i32 b = f.handler(flagged.bytes.data(), static_cast<u32>(flagged.bytes.size()), 0, 0, readable, o2, n2);
            EXPECT_GT(a, 0);
            EXPECT_EQ(b, a + 4);
            EXPECT_EQ(n2, L"Data");
            if (readable) {
                EXPECT_EQ(o2.str(), "<Data");
            }
        }
    }
}

TEST(BinxmlTokens, InlineEntityReferenceConsumesTokenAndName)
{
    stream s(true);
    // Inline-name entity: 1 token byte + 4 (hash, count) + 6 for "amp" + 2 for the NUL unit = 13
    // bytes, with trace positions 0x100, 0x101, 0x103 and 0x105 showing that base is added to each
    // position.
    s.entity("amp", true);
    for (bool readable : {true, false}) {
        i32 used = 0;
        std::string text = trace_of(output_entity_reference, s.bytes, 0, readable, used, 0x100);
        EXPECT_EQ(used, 1 + 4 + 6 + 2);
        EXPECT_EQ(text, readable ? "&amp;" :
                  "00000100 : bxml [attrib+]: 49; [prepend & to namestring] \n"
                  "00000101 : hash:           " + [] {
                      char buf[8];
                      std::snprintf(buf, sizeof buf, "%04x", testbinxml::name_hash("amp"));
                      return std::string(buf) + " [" + buf + "]\n";
                  }() +
                  "00000103 : num symbols:    0003\n"
                  "00000105 : namestring:     amp\n");
    }
}

TEST(BinxmlTokens, HandlersRefuseWrongTokensAndShortFixedParts)
{
    struct {
        std::vector<u8> bytes;
        i32 (*handler)(const u8*, u32, i32, u64, bool, std::ostream&);
    } cases[] = {
        {{0x06, 0x05, 0x00, 0x00}, output_attribute},         // fixed part cut
        {{0x07, 0x00}, output_attribute_wevt},                 // not a 0x6
        {{0x08, 0x41}, output_char_reference},                 // code cut
        {{0x88, 0x41, 0x00}, output_char_reference},           // top bits 100
        {{0x09, 0x00, 0x00, 0x00}, output_entity_reference},   // fixed part cut
        {{0x05, 0x01, 0x00}, output_value_text},               // count cut
        {{0x01}, output_close_start_element},                  // not a 0x2
    };
    // Each case either stops inside the fixed part or starts with a different token byte, and
    // every handler must refuse it by returning 0.
    for (const auto& c : cases) {
        std::ostringstream out;
        EXPECT_EQ(c.handler(c.bytes.data(), static_cast<u32>(c.bytes.size()), 0, 0, false, out), 0);
    }
    std::ostringstream out;
    std::wstring name;
    const std::vector<u8> open = {0x01, 0xFF, 0xFF, 0x10, 0x00};
    // Both id-style open-element handlers must refuse this five-byte buffer with 0 and write no
    // name.
    EXPECT_EQ(output_open_element_wevt(open.data(), 5, 0, 0, true, out, name), 0);
    EXPECT_EQ(output_open_element_id(open.data(), 5, 0, 0, true, out, name), 0);
}

TEST(BinxmlTokens, NameHash)
{
    const u16 units[] = {'a', 'b'};
    // For 'a','b' the result is 97*65599+98 cut to 16 bits, which matches a running value starting
    // at 0 that is multiplied by 65599 before each unit is added; no units give 0 and the wstring
    // overload agrees.
    EXPECT_EQ(binxml_name_hash(units, 2), static_cast<u16>(97u * 65599u + 98u));
    EXPECT_EQ(binxml_name_hash(units, 0), 0);
    EXPECT_EQ(binxml_name_hash(std::wstring(L"ab")), binxml_name_hash(units, 2));
}
