// Raw dump of template resources: every header field at the position it was read from.
#include "support/wevt_builder.h"
#include "wevt/wevt_dump.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

using namespace testwevt;

namespace {

// One provider with a keyword list, one event, a value map and two templates (the second does not decode); its
// descriptors are KEYW, EVNT, MAPS, TTBL and an unknown type 12 that points at the keyword list.
std::vector<u8> raw_fixture(resource_layout* layout)
{
    provider_spec p;
    p.guid[0] = 0x11;
    p.msg_table_id = 0x1234;
    p.keywords = {{0x10, "Net"}, {0x20, "Disk"}};
    p.maps = true;
    template_spec t0;
    t0.guid[0] = 0xaa;
    t0.binxml = eventdata_template({{"A", 8}});
    template_spec t1;
    t1.guid[0] = 0xbb;
    t1.binxml = {0x07, 0x01, 0x02, 0x03};
    p.templates = {t0, t1};
    event_spec e;
    e.id = 5;
    e.keyword_value = 0x10;
    e.keyword_index = 0;
    e.template_index = 0;
    p.events = {e};
    // Descriptor types in the order they are written; 12 has no list of its own until it is
    // pointed at the keyword list below.
    p.order = {3, 4, 6, 7, 12};
    std::vector<u8> r = build_resource({p}, layout);
    // Block + 16 header bytes + 4 descriptors of 8 bytes + 4 past the type field is the fifth
    // descriptor's offset field (0x1058 with base 0x1000 in the expected text).
    set32(r, layout->providers[0].block + 16 + 8 * 4 + 4, layout->providers[0].lists[3]);
    return r;
}

// The CRIM header, the WEVT block and the TEMP headers carry the 0x1000 base in their positions,
// while the KEYW, EVNT, MAPS and TTBL sections print bare offsets; type 12 gets no section of its
// own, and the second template, which does not decode, appears only as hex.
const char* const raw_text =
    "00001000 : sig:            CRIM\n"
    "00001004 : size:           000001d4\n"
    "00001008 : m_major_ver:    0003\n"
    "0000100a : m_minor_ver     0001\n"
    "0000100c : m_num_providers:00000001\n"
    "00001010 : provider guid:  00000011-0000-0000-0000-000000000000\n"
    "00001020 : offset to data: 00000024\n"
    "\n"
    " ------------------------------- \n"
    "00001024 : sig:            WEVT\n"
    "00001028 : size to end:    000001b0\n"
    "0000102c : m_msg_table_id: 00001234\n"
    "00001030 : num types:      00000005\n"
    "00001034 : type:           00000003 [KEYW]\n"
    "00001038 : abs off type:   0000005c\n"
    "\n"
    "0000103c : type:           00000004 [EVNT]\n"
    "00001040 : abs off type:   00000190\n"
    "\n"
    "00001044 : type:           00000006 [MAPS]\n"
    "00001048 : abs off type:   000000a2\n"
    "\n"
    "0000104c : type:           00000007 [TTBL]\n"
    "00001050 : abs off type:   000000d6\n"
    "\n"
    "00001054 : type:           0000000c [unk]\n"
    "00001058 : abs off type:   0000005c\n"
    "\n"
    "\n"
    " ------------------------------- \n"
    "0000005c : sig:            KEYW\n"
    "00000060 : size :          00000046\n"
    "00000064 : num entries:    00000002\n"
    "\n"
    "00000068 : mask :          00000010\n"
    "0000006c : unk2:           00000000\n"
    "00000070 : flags:          00000000\n"
    "00000074 : str abs offset: 00000088\n"
    "\n"
    "00000078 : mask :          00000020\n"
    "0000007c : unk2:           00000000\n"
    "00000080 : flags:          00000000\n"
    "00000084 : str abs offset: 00000094\n"
    "\n"
    "00000088 : size:           0000000c\n"
    "0000008c : string:         Net\n"
    "\n"
    "00000094 : size:           0000000e\n"
    "00000098 : string:         Disk\n"
    "\n"
    "\n"
    " ------------------------------- \n"
    "00000190 : sig:            EVNT\n"
    "00000194 : size :          00000044\n"
    "00000198 : num entries:    00000001\n"
    "0000019c : pad:            00000000\n"
    "\n"
    "00\n"
    "000001a0 : event id:       0005\n"
    "000001a2 : unk1 :          0000\n"
    "000001a4 : unk2 :          0000\n"
    "000001a6 : task value:     0000\n"
    "000001a8 : keyword value : 0000000000000010\n"
    "000001b0 : unk6 :          00000000\n"
    "000001b4 : abs off temp:   000000e2\n"
    "000001b8 : abs_offset_opco:00000000\n"
    "000001bc : abs_offset_lev: 00000000\n"
    "000001c0 : abs_offset_task:00000000\n"
    "000001c4 : unk8:           00000000\n"
    "000001c8 : abs off keyw:   000001d0\n"
    "000001cc : abs off chan:   00000000\n"
    "\n"
    "0000 01d0:  68 00 00 00                                       h...\n"
    "\n"
    " ------------------------------- \n"
    "000000a2 : sig:            MAPS\n"
    "000000a6 : size :          00000034\n"
    "000000aa : unk:            00000001\n"
    "000000ae : abs off vmap:   000000b2\n"
    "000000b2 : sig:            VMAP\n"
    "000000b6 : size :          00000024\n"
    "000000ba : abs off string: 000000be\n"
    "\n"
    "\n"
    "\n"
    " ------------------------------- \n"
    "000000d6 : sig:            TTBL\n"
    "000000da : size_w_temps:   000000ba\n"
    "000000de : num_temps:      00000002\n"
    "------------------------------- \n"
    "0000 00d6:  54 54 42 4c ba 00 00 00  02 00 00 00              TTBL........\n"
    "\n"
    " ------------------------------- \n"
    "\n"
    "<EventData>\n"
    "<Data Name=\"A\">[0/8]</Data></EventData>\n"
    "------------------------------------\n"
    "000010e2 : sig:            TEMP\n"
    "000010e6 : size_avail:     00000082\n"
    "000010ea : unk1:           00000001\n"
    "000010ee : unk2:           00000002\n"
    "000010f2 : endof valid:    00000082\n"
    "000010f6 : num_templates:  00000001\n"
    "000010fa : template guid:  000000aa-0000-0000-0000-000000000000\n"
    "0000 110a:  0f 01 01 00 01 ff ff 4e  00 00 00 44 82 09 00 45  .......N...D...E\n"
    "0000 111a:  00 76 00 65 00 6e 00 74  00 44 00 61 00 74 00 61  .v.e.n.t.D.a.t.a\n"
    "0000 112a:  00 00 00 02 41 ff ff 2d  00 00 00 8a 6f 04 00 44  ....A..-....o..D\n"
    "0000 113a:  00 61 00 74 00 61 00 00  00 15 00 00 00 06 4b 95  .a.t.a........K.\n"
    "0000 114a:  04 00 4e 00 61 00 6d 00  65 00 00 00 05 01 01 00  ..N.a.m.e.......\n"
    "0000 115a:  41 00 02 0e 00 00 08 04  04 00                    A.........\n"
    "\n"
    " ------------------------------- \n"
    "00001164 : sig:            TEMP\n"
    "00001168 : size_avail:     0000002c\n"
    "0000116c : unk1:           00000001\n"
    "00001170 : unk2:           00000002\n"
    "00001174 : endof valid:    0000002c\n"
    "00001178 : num_templates:  00000001\n"
    "0000117c : template guid:  000000bb-0000-0000-0000-000000000000\n"
    "0000 118c:  07 01 02 03                                       ....\n"
    "\n"
    " ------------------------------- \n"
    "\n"
    "--------------------------------------\n";

std::string raw_dump(const std::vector<u8>& r)
{
    std::ostringstream out;
    // Base 0x1000 with readable false selects the raw form.
    output_wevt_template(r.data(), static_cast<i32>(r.size()), out, 0x1000, false);
    return out.str();
}

} // namespace

TEST(WevtRawDump, Fixture)
{
    resource_layout lay;
    const std::vector<u8> r = raw_fixture(&lay);
    // The expected text relies on the keyword list sitting at 0x5c.
    ASSERT_EQ(0x5cu, lay.providers[0].lists[3]);
    std::ostringstream out;
    // The return value matches the size field in the CRIM header line.
    EXPECT_EQ(0x1d4, output_wevt_template(r.data(), static_cast<i32>(r.size()), out, 0x1000, false));
    EXPECT_EQ(raw_text, out.str());
}

TEST(WevtRawDump, StringPositions)
{
    // Keyword strings are shown at running positions after the entries, wherever they are read from; channel
    // strings at their stored offsets.
    resource_layout lay;
    std::vector<u8> r = raw_fixture(&lay);
    // 0x5c + 12 (sig, size, count) + 12 (mask, unk2, flags) is the first entry's string offset;
    // both entries now read "Disk", shown at 0x88 and then 0x88 + 0x0e = 0x96.
    set32(r, 0x5c + 12 + 12, 0x94);  // the first keyword names the second one's string
    const std::string text = raw_dump(r);
    EXPECT_NE(std::string::npos, text.find("00000088 : size:           0000000e\n0000008c : string:         Disk\n\n"
                                           "00000096 : size:           0000000e\n0000009a : string:         Disk\n"));

    provider_spec p;
    p.channels = {"Chan-A", "Chan-B"};
    r = build_resource({p}, &lay);
    const u32 chan = lay.providers[0].lists[5];
    // Points the first channel entry's string at the second channel's string.
    set32(r, chan + 12 + 4, lay.providers[0].channel_strings[1]);
    std::ostringstream line;
    // The expected line sits 4 bytes past the stored offset, after the size field.
    line << std::hex << std::setfill('0') << std::setw(8) << lay.providers[0].channel_strings[1] + 4
         << " : string:         Chan-B\n";
    const std::string dumped = raw_dump(r);
    const size_t first = dumped.find(line.str());
    ASSERT_NE(std::string::npos, first);
    // Searching again after the first hit must find the same line, since both entries are printed
    // at the stored offset.
    EXPECT_NE(std::string::npos, dumped.find(line.str(), first + 1)) << "both entries at the stored offset";
}

TEST(WevtRawDump, OffsetsOutsideTheResource)
{
    // A string, a value map and a keyword indirection pointing past the end: their lines are left out.
    resource_layout lay;
    std::vector<u8> r = raw_fixture(&lay);
    // The first keyword's string offset is set exactly to the resource size, so "Net" is not
    // printed but "Disk" still is.
    set32(r, 0x5c + 12 + 12, static_cast<u32>(r.size()));
    // MAPS + 12 is the value-map offset field; 4 bytes before the end leaves no room for a VMAP
    // header, so no VMAP line appears.
    set32(r, lay.providers[0].lists[6] + 12, static_cast<u32>(r.size() - 4));
    const std::string text = raw_dump(r);
    EXPECT_EQ(std::string::npos, text.find("string:         Net"));
    EXPECT_EQ(std::string::npos, text.find("VMAP"));
    EXPECT_NE(std::string::npos, text.find("string:         Disk"));
}
