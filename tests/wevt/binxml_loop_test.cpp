// The binary XML decoder loop: start classification, fragments, stops, pending names and substitution keys.
#include "support/binxml_builder.h"
#include "wevt/binxml_test_util.h"

#include <gtest/gtest.h>

using testbinxml::stream;

namespace {

// <Event><Provider Name="%1"/></Event> as one fragment.
stream provider_stream(bool inline_names)
{
    // The flag picks the name form, and the caller passes the same flag to run_decode;
    // SubstitutionKeysNameTheirOwner shows it changes the key from "01:Provider Name" to
    // "01:Name".
    stream s(inline_names);
    s.fragment_header().open("Event").close_start();
    // Provider is self-closing and carries one attribute whose value is substitution slot 1 of
    // value type 1, so the fragment yields exactly one substitution key.
    s.open("Provider", true).attr("Name").subst(1, 1).close_empty();
    s.end().eof();
    return s;
}

}  // namespace

TEST(BinxmlLoop, StartPastTheBufferReturnsZeroAndKeepsResults)
{
    // Eight zero bytes with a start offset of 9 puts the start one byte past the end of the
    // buffer.
    std::vector<u8> bytes(8, 0);
    decode_run d;
    // An entry placed in results before the run lets the test prove a start past the end leaves
    // earlier results alone.
    d.results["kept"] = _binxml_frag_data("x", 1);
    run_decode(d, bytes, true, true, 9);
    EXPECT_EQ(d.result, 0);
    ASSERT_EQ(d.results.count("kept"), 1u);
    EXPECT_TRUE(d.text.empty());
}

TEST(BinxmlLoop, OneFragmentEndsTheParse)
{
    stream s(true);
    s.fragment_header().open("A").close_start().value("x").end().eof();
    // Only the first fragment's bytes are saved, so the offset check below proves decoding stopped
    // before the second fragment's header.
    const std::vector<u8> first = s.bytes;
    s.fragment_header().open("B").close_empty().eof();
    // Both modes must stop at the same offset and report the same size; the text is only checked
    // in readable mode.
    for (bool readable : {true, false}) {
        decode_run d;
        run_decode(d, s.bytes, readable, true);
        // the element size counts from after its size field to its end token: name 4+2+2, close, value 4+2, end
        EXPECT_EQ(d.result, 8 + 1 + 6 + 1) << readable;
        if (readable) {
            EXPECT_EQ(d.text, "\n<A>\"x\"</A>");
        }
        EXPECT_EQ(d.p.offset, static_cast<i32>(first.size()));
    }
}

TEST(BinxmlLoop, UnknownTokenStopsWithTheSizesSoFar)
{
    stream s(true);
    // A raw 0x07 byte sits between the two elements, so B comes after a token the loop does not
    // decode.
    s.fragment_header().open("A").close_empty().u8v(0x07).open("B").close_empty().eof();
    decode_run d;
    run_decode(d, s.bytes, true, true);
    // The result holds only A's size, name 8 plus the close token 1, so nothing after the 0x07 was
    // counted.
    EXPECT_EQ(d.result, 8 + 1);
    EXPECT_EQ(d.text, "\n<A/>");
    EXPECT_EQ(d.p.offset, 4 + 15 + 1);  // on the 0x07 token
}

TEST(BinxmlLoop, CharacterReferenceIsPushedAsText)
{
    stream s(true);
    // No end token or closing element follows, so the test inspects the parser state after the
    // last token.
    s.fragment_header().open("A").close_start().char_ref(65).eof();
    decode_run d;
    run_decode(d, s.bytes, true, true);
    // The reference is the single name-stack entry, holding its text form with flags 0x208.
    ASSERT_EQ(d.p.name_stack.size(), 1u);
    EXPECT_EQ(d.p.name_stack.front().name, L"&#65;");
    EXPECT_EQ(d.p.name_stack.front().flags, 0x208);
    EXPECT_EQ(d.text, "\n<A>&#65;");
}

TEST(BinxmlLoop, SubstitutionKeysNameTheirOwner)
{
    // Without inline names the key joins the element and attribute names; with inline names it is
    // the attribute name alone.
    struct {
        bool inline_names;
        const char* key;
    } cases[] = {{false, "01:Provider Name"}, {true, "01:Name"}};
    for (const auto& c : cases) {
        decode_run d;
        run_decode(d, provider_stream(c.inline_names).bytes, true, c.inline_names);
        ASSERT_EQ(d.p.subst_map.size(), 1u) << c.key;
        // A key is the slot index as two digits, a colon, then the owner's name.
        EXPECT_EQ(d.p.subst_map.begin()->first, c.key);
        EXPECT_EQ(d.p.subst_map.begin()->second.value_type, 1);
        // The rendered text does not depend on the name form; an unfilled substitution prints as
        // [slot/type].
        EXPECT_EQ(d.text, "\n<Event>\n<Provider Name=[1/1]/></Event>") << c.key;
    }
}

TEST(BinxmlLoop, FirstSubstitutionOfAKeyIsKeptAndIndexesWiden)
{
    stream s(true);
    s.fragment_header().open("E").close_start();
    // Slot 100 appears twice, first with type 8 and then 21; only the first is kept, and its key
    // shows the index printed with three digits.
    s.open("D", true).attr("Name").subst(100, 8).close_empty();
    s.open("D", true).attr("Name").subst(100, 21).close_empty();
    // The third argument makes this an optional substitution, so its tag records token 0x0E, and
    // index 3 is padded to "03".
    s.open("D", true).attr("Name").subst(3, 4, true).close_empty();
    s.end().eof();
    decode_run d;
    run_decode(d, s.bytes, true, true);
    ASSERT_EQ(d.p.subst_map.size(), 2u);
    EXPECT_EQ(d.p.subst_map.at("100:Name").value_type, 8);
    EXPECT_EQ(d.p.subst_map.at("03:Name").token, 0x0E);
}

TEST(BinxmlLoop, SmallBudgetDecodesNothingAfterTheStart)
{
    stream s(true);
    s.fragment_header().open("A").close_empty().eof();
    decode_run d;
    // Start 0 with a budget of 4 bytes; the decode must produce no size, no text, and leave the
    // offset at 0.
    run_decode(d, s.bytes, true, true, 0, 4);
    EXPECT_EQ(d.result, 0);
    EXPECT_TRUE(d.text.empty());
    EXPECT_EQ(d.p.offset, 0);
}

TEST(BinxmlLoop, PlainStreamGetsOnePassAndSkipValuesCleared)
{
    stream s(true);
    // No fragment header and no end-of-stream token: two bare elements in a row.
    s.open("A").close_empty().open("B").close_empty();
    decode_run d;
    // Both elements must be decoded in one pass, and skip_values must end at zero.
    run_decode(d, s.bytes, true, true, 0, binxml_budget_whole, nullptr, true);
    EXPECT_EQ(d.text, "\n<A/>\n<B/>");
    EXPECT_EQ(d.p.skip_values, 0);
}

TEST(BinxmlLoop, ChunkFormSubstitutionsFillResultsAndNameSlotValues)
{
    stream s(false);
    s.fragment_header().open("Event").close_start();
    s.open("EventData").close_start();
    s.open("Data", true).attr("Name").value("Path").close_start().subst(0, 1).end();
    s.end().end().eof();
    std::vector<TEMPLATE_SLOT_TYPE> values;
    // Value 0 is 4 bytes of type 1 holding the UTF-16 form of "ab", with "ab" as its text.
    values.emplace_back(4, 1, testbinxml::utf16("ab").data(), "ab", 0, 0);
    decode_run d;
    // With values supplied in the chunk form, substitution 0 renders as "ab", value 0 takes its
    // name from the Data element's Name attribute, and the key uses "Path" as its owner.
    run_decode(d, s.bytes, true, false, 0, binxml_budget_whole, &values);
    EXPECT_EQ(d.text, "\n<Event>\n<EventData>\n<Data Name=\"Path\">ab</Data></EventData></Event>");
    EXPECT_EQ(values[0].name, L"Path");
    ASSERT_EQ(d.p.subst_map.count("00:Path"), 1u);
}
