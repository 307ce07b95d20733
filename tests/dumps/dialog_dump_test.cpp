// Tests of the dialog template dump, on the windres-built fixture and on built templates.
#include "dumps/dialog_dump.h"
#include "support/dumpres_expected.h"
#include "support/resource_builder.h"
#include "support/stream_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

using testsupport::put16;
using testsupport::put32;
using testsupport::put_text;

namespace {

using testsupport::has;
using testsupport::text_of;

// A dialog resource taken from the fixture executable: its file offset, and its bytes, which stay
// empty when no matching resource is found.
struct fixture_dialog {
    u32 offset = 0;
    std::vector<u8> bytes;
};

// Reads the whole fixture and keeps the dialog (resource type 5) with the given name from the
// recorded resource table. Entries that would run past the end of the file are skipped, and if
// several match, the last one wins.
fixture_dialog dialog_resource(u32 name)
{
    std::ifstream in(std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/dumpres64.exe", std::ios::binary);
    const std::vector<u8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fixture_dialog d;
    for (const dumpres::resource& r : dumpres::resources)
        if (r.type == 5 && r.name == name && r.offset + r.size <= file.size()) {
            d.offset = r.offset;
            d.bytes.assign(file.begin() + r.offset, file.begin() + r.offset + r.size);
        }
    return d;
}

// An extended header with no menu, class or font, then the title and `items` fixed items.
std::vector<u8> extended_dialog(const std::string& title, u16 items, i16 x = 0)
{
    std::vector<u8> b;
    // A dlgVer of 1 followed by the 0xFFFF signature marks the extended template form.
    put16(b, 1);
    put16(b, 0xFFFF);
    // helpID and exStyle, then the style.
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);  // style without DS_SETFONT
    // The item count, then x, y, cx and cy. These are the last of the 26 fixed header bytes.
    put16(b, items);
    put16(b, static_cast<u16>(x));
    put16(b, 0);
    put16(b, 100);
    put16(b, 50);
    put16(b, 0);  // menu
    put16(b, 0);  // class
    // An empty title is a single NUL unit. Any other title is written as UTF-16 text with its NUL,
    // so "Test" takes 10 bytes.
    if (title.empty())
        put16(b, 0);
    else
        put_text(b, title);
    return b;
}

}  // namespace

// Expected values from `windres -i dumpres64.exe -O rc` (tests/fixtures/expected.md); lengths from pefile.
TEST(DialogDump, FixtureTemplatesMatchWindres)
{
    // A template that parses completely returns its full length, which here is the resource's
    // size.
    const fixture_dialog classic = dialog_resource(10);
    ASSERT_FALSE(classic.bytes.empty());
    std::ostringstream out;
    EXPECT_EQ(output_dialog_template(classic.bytes.data(), static_cast<i32>(classic.bytes.size()), out,
                                     classic.offset),
              classic.bytes.size());
    const std::string c = out.str();
    for (const char* part : {"style:         0x80c00040", "num of cntrls: 0x0003", "coordinates:   [5,6] [205, 106]",
                             "title name:    Classic\n", "point size:    0x0008", "font name:     MS Shell Dlg\n",
                             "style:         0x50010001", "class ordinal: 0x0080 [ Button ]", "title name:    OK\n",
                             "Control ID:    0x0064", "class ordinal: 0x0082 [ Static ]", "title name:    Label\n",
                             "style:         0x50810000", "Control ID:    0x0065", "class ordinal: 0x0081 [ Edit ]",
                             "coordinates:   [10,70] [60, 84]"})
        EXPECT_TRUE(has(c, part)) << part;
    // All three classic controls lie inside the dialog, so no out-of-bounds note appears.
    EXPECT_FALSE(has(c, "not w/i"));

    const fixture_dialog ex = dialog_resource(11);
    ASSERT_FALSE(ex.bytes.empty());
    std::ostringstream out_ex;
    EXPECT_EQ(output_dialog_template(ex.bytes.data(), static_cast<i32>(ex.bytes.size()), out_ex, ex.offset),
              ex.bytes.size());
    const std::string e = out_ex.str();
    for (const char* part : {"dlgVer:        0x0001", "signature:     0xffff", "exStyle:       0x00000080",
                             "cDlgItems:     0x0002", "coordinates:   [0,0] [180, 90]", "title name:    Extended\n",
                             "point size:    0x0009", "weight:        0x02bc", "italic:        0x01",
                             "font name:     Segoe UI\n", "control ID:    0x00000002", "title name:    Go\n",
                             "style:         0x50010003", "control ID:    0x0000012c", "class name:    BUTTON\n",
                             "title name:    Check\n"})
        EXPECT_TRUE(has(e, part)) << part;
    // The Go button at x 200 lies right of the 180-unit dialog; the line comes before its helpID.
    EXPECT_TRUE(has(e, "[eg. invisible]\n(0x" + [&] {
        // In this fixture the Go item's helpID lies 0x48 bytes into the resource, so its line
        // carries that file offset.
        std::ostringstream s;
        s << std::hex << ex.offset + 0x48;
        return s.str();
    }() + ") helpID:"));
}

TEST(DialogDump, EveryCutOfTheFixturesEndsWithTheOverrunLine)
{
    // Every prefix of both fixture dialogs, from 1 byte to one byte short of the whole, must
    // return 0 and report the overrun.
    for (u32 name : {10u, 11u}) {
        const fixture_dialog d = dialog_resource(name);
        for (size_t cut = 1; cut < d.bytes.size(); ++cut) {
            const std::vector<u8> part(d.bytes.begin(), d.bytes.begin() + cut);
            std::ostringstream out;
            EXPECT_EQ(output_dialog_template(part.data(), static_cast<i32>(cut), out, 0), 0u) << cut;
            EXPECT_TRUE(has(out.str(), "out_metadata of boundary references in resource data\n")) << cut;
        }
    }
}

TEST(DialogDump, BuiltTemplates)
{
    // The bytes to parse, the size passed in (which may be shorter than the bytes), and the
    // expected return value.
    struct length_case {
        std::vector<u8> bytes;
        i32 size;
        u32 result;
    };
    // 26 header bytes plus the menu, class and title units make 32. Cutting the size to 25 ends
    // the data inside the header, so the result is 0.
    const std::vector<u8> empty = extended_dialog("", 0);
    std::vector<u8> one_item = extended_dialog("Test", 1);  // the item starts at 26 + 2 + 2 + 10 = 40
    // Pads the title's end up to the dword boundary where the item must start.
    one_item.resize(40, 0);
    // The item's 24 fixed bytes (helpID, exStyle, style, four coordinates, a 4-byte id), then
    // three zero units: class, title, and a creation-data size of 0. That makes 40 + 30 = 70.
    for (int i = 0; i < 24 + 6; ++i) one_item.push_back(0);
    std::vector<u8> three = extended_dialog("abc", 1);  // ends at 38; the item still starts at 40
    three.resize(40 + 24 + 6, 0);
    std::vector<u8> unterminated = extended_dialog("Test", 0);
    // Dropping the title's NUL lets the text run to the end of the data, so the walk fails and
    // returns 0.
    unterminated.resize(unterminated.size() - 2);
    // 0xFFFF items are announced but no item bytes follow, so the walk runs out of data.
    std::vector<u8> many = extended_dialog("", 0xFFFF);
    for (const length_case& c : {length_case{empty, 32, 32}, length_case{empty, 25, 0},
                                 length_case{one_item, static_cast<i32>(one_item.size()), 70},
                                 length_case{three, static_cast<i32>(three.size()), 70},
                                 length_case{unterminated, static_cast<i32>(unterminated.size()), 0},
                                 length_case{many, static_cast<i32>(many.size()), 0}}) {
        std::ostringstream out;
        EXPECT_EQ(output_dialog_template(c.bytes.data(), c.size, out, 0), c.result);
        // Every failing case still prints the overrun line.
        if (c.result == 0) EXPECT_TRUE(has(out.str(), "out_metadata of boundary"));
    }
    std::ostringstream short_out;
    output_dialog_template(empty.data(), 25, short_out, 0);
    // When the header itself is cut short, the overrun line is the only output.
    EXPECT_EQ(short_out.str(), "out_metadata of boundary references in resource data\n");

    // Classic template at 0x1000 with a menu ordinal; x of -1; an item with an unknown class ordinal.
    std::vector<u8> classic;
    // Classic header: style, exStyle, one item, x of 0xFFFF, y 0, cx 10, cy 10. The coordinates
    // line shows x and y, then x+cx and y+cy, which gives [-1,0] [9, 10].
    put32(classic, 0);
    put32(classic, 0);
    put16(classic, 1);
    put16(classic, 0xFFFF);  // x = -1
    put16(classic, 0);
    put16(classic, 10);
    put16(classic, 10);
    // A 0xFFFF menu word means an ordinal follows. The dump prints it at base + 0x14.
    put16(classic, 0xFFFF);
    put16(classic, 7);  // menu ordinal
    put16(classic, 0);
    put16(classic, 0);
    // The header is 26 bytes up to here, so two pad bytes bring the item to 28. Its style line is
    // expected at 0x101c.
    put16(classic, 0);  // pad to 28
    // Classic item: style and exStyle, then x 50, y 0, cx 1, cy 1 and the 16-bit id 9. The x of 50
    // lies outside the 10-unit dialog.
    put32(classic, 0);
    put32(classic, 0);
    put16(classic, 50);  // x beyond the dialog
    put16(classic, 0);
    put16(classic, 1);
    put16(classic, 1);
    put16(classic, 9);
    // The class ordinal 0x90 is not a known class, so it is shown as "unk".
    put16(classic, 0xFFFF);
    put16(classic, 0x90);
    // A 0xFFFF title word makes 0x33 a resource ordinal rather than text.
    put16(classic, 0xFFFF);
    put16(classic, 0x33);
    // Two bytes of creation data follow the count. They are dumped as hex bytes.
    put16(classic, 2);
    classic.push_back(0xAB);
    classic.push_back(0xCD);
    std::ostringstream out;
    EXPECT_EQ(output_dialog_template(classic.data(), static_cast<i32>(classic.size()), out, 0x1000),
              classic.size());
    const std::string text = out.str();
    EXPECT_TRUE(has(text, "(0x1012) menu class:    0xffff\n(0x1014) menu ordinal:  0x0007\n"));
    // A coordinate is printed as raw hex with its signed value in brackets.
    EXPECT_TRUE(has(text, "(0x100a) x:             0xffff [-1]\n"));
    EXPECT_TRUE(has(text, "coordinates:   [-1,0] [9, 10]\n"));
    EXPECT_TRUE(has(text, "\nthis control is not w/i the boundaries of the dialogbox [eg. invisible]\n(0x101c) style:"));
    EXPECT_TRUE(has(text, "class ordinal: 0x0090 [ unk ]\n"));
    EXPECT_TRUE(has(text, "title resource:0x0033\n"));
    EXPECT_TRUE(has(text, "ab cd"));
}

// A text longer than 500 units is shown cut to 500 units; the walk goes on after its NUL. The
// dialog has one Static item (helpID, exStyle, style, x 5, y 5, cx 10, cy 10, id 0x64) after it.
TEST(DialogDump, LongTextsAreCutAt500Units)
{
    // One long-text case: its label, the length of each long title in UTF-16 units (0 meaning an
    // empty title), and whether the data keeps the NUL.
    struct long_case {
        const char* what;
        u32 title_units;  // the dialog's title
        u32 item_units;   // the item's title
        bool nul;         // the long text ends with its NUL inside the data
    };
    const long_case cases[] = {
        {"dialog title of 600 units", 600, 0, true},
        {"dialog title of 501 units", 501, 0, true},
        {"item title of 600 units", 0, 600, true},
        {"dialog title of 600 units without its NUL", 600, 0, false},
    };
    for (const long_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an extended header with one item and a title of title_units 'A's.
        std::vector<u8> b = extended_dialog(std::string(c.title_units, 'A'), 1);
        std::ostringstream out;
        if (!c.nul) {  // the title runs to the end of the data
            // Dropping the NUL leaves the title with no end inside the data.
            b.resize(b.size() - 2);
            EXPECT_EQ(output_dialog_template(b.data(), static_cast<i32>(b.size()), out, 0), 0u);
            EXPECT_TRUE(has(out.str(), "out_metadata of boundary references in resource data\n"));
            continue;
        }
        // Rounds the header's end up to a multiple of 4, where the item starts.
        const u32 item = static_cast<u32>((b.size() + 3) & ~size_t{3});
        b.resize(item, 0);
        // The item's helpID, exStyle and a visible child style.
        for (u32 v : {0u, 0u, 0x50000000u}) put32(b, v);
        for (u16 v : {5, 5, 10, 10}) put16(b, v);
        // The 32-bit control ID, followed by the Static class ordinal 0x82.
        put32(b, 0x64);
        put16(b, 0xFFFF);
        put16(b, 0x82);
        if (c.item_units)
            put_text(b, std::string(c.item_units, 'B'));
        else
            put16(b, 0);
        put16(b, 0);  // no creation data
        const u32 result = output_dialog_template(b.data(), static_cast<i32>(b.size()), out, 0);
        const std::string text = out.str();
        // Although the long text is shown cut to 500 units, the walk reads on to its NUL and still
        // returns the whole length.
        EXPECT_EQ(result, b.size());
        const std::string cut(500, c.title_units ? 'A' : 'B');
        EXPECT_TRUE(has(text, "title name:    " + cut + "\n"));
        std::ostringstream id_line;
        // The control ID lies 20 bytes into the item, after helpID, exStyle, style and the four
        // coordinates. The line at that offset shows that the item was read from the right place
        // after the long text.
        id_line << "(0x" << std::hex << item + 20 << ") control ID:    0x00000064\n";
        EXPECT_TRUE(has(text, id_line.str())) << id_line.str();
        EXPECT_FALSE(has(text, "out_metadata"));
        EXPECT_FALSE(has(text, "not w/i"));
        // 0x42 is the low byte of a 'B' unit, so this line would appear if leftover title units
        // were dumped as creation data.
        EXPECT_FALSE(has(text, " 42 00 "));  // no part of a text is shown as creation data
    }
}
