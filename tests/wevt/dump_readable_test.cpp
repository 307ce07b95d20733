// Readable dump of template resources: the hand-checked sample, and what is left out for entries that do not fit.
#include "support/wevt_builder.h"
#include "wevt/wevt_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using namespace testwevt;

namespace {

std::string dump(const std::vector<u8>& r, i32* result = nullptr)
{
    std::ostringstream out;
    // Base 0x400 with readable true selects the readable form; result, when given, receives the
    // return value.
    const i32 n = output_wevt_template(r.data(), static_cast<i32>(r.size()), out, 0x400, true);
    if (result) *result = n;
    return out.str();
}

// Event 101's keyword has no matching named entry and is printed by value only; event 102 has no
// template, so only its level follows its id.
const char* const sample_text =
    "Provider: 01234567-89ab-cdef-0123-456789abcdef\n"
    "Levels\n----------\nwin:Error\nwin:Informational\n\n"
    "Tasks\n----------\nStartup\n\n"
    "Opcodes\n----------\nBegin\n\n"
    "Keywords\n----------\nNetwork\nDisk\n\n"
    "Events\n----------\n"
    "Event id:        100\n"
    "Template:        aaaaaaaa-0000-0000-0000-000000000001\n"
    "<EventData>\n"
    "<Data Name=\"Path\">[0/1]</Data>\n"
    "<Data Name=\"Count\">[1/8]</Data></EventData>\n"
    "Opcode:          name=\"Begin\", value=\"10\"\n"
    "Level:           name=\"win:Informational\", value=\"4\"\n"
    "Task:            name=\"Startup\", value=\"1\"\n"
    "Keyword:         name=\"Network\", mask=\"0x00000010\"\n"
    "Channel:         Sample-Provider/Operational\n"
    "\n"
    "Event id:        101\n"
    "Template:        bbbbbbbb-0000-0000-0000-000000000002\n"
    "<EventData>\n"
    "<Data Name=\"Value\">[0/15]</Data></EventData>\n"
    "Level:           name=\"win:Error\", value=\"2\"\n"
    "Keyword:         value=\"0x8000000000000000\"\n"
    "Channel:         Sample-Provider/Debug\n"
    "\n"
    "Event id:        102\n"
    "Level:           name=\"win:Informational\", value=\"4\"\n"
    "\n\n"
    "Channels\n----------\nSample-Provider/Operational\nSample-Provider/Debug\n\n"
    "Maps\n----------\n\n\n"
    "Templates\n----------\n"
    "aaaaaaaa-0000-0000-0000-000000000001\n"
    "<EventData>\n"
    "<Data Name=\"Path\">[0/1]</Data>\n"
    "<Data Name=\"Count\">[1/8]</Data></EventData>\n\n"
    "bbbbbbbb-0000-0000-0000-000000000002\n"
    "<EventData>\n"
    "<Data Name=\"Value\">[0/15]</Data></EventData>\n\n"
    "\n--------------------------------------\n";

} // namespace

TEST(WevtReadableDump, SampleResource)
{
    const std::vector<u8> r = sample_resource();
    i32 n = 0;
    EXPECT_EQ(sample_text, dump(r, &n));
    // On success the return value is the whole resource size.
    EXPECT_EQ(static_cast<i32>(r.size()), n);
}

TEST(WevtReadableDump, RefusedResourceWritesNothing)
{
    std::vector<u8> r = sample_resource();
    // Offset 12 is the provider count; with zero providers nothing is written and 0 is returned,
    // as for null data or a negative size.
    set32(r, 12, 0);
    i32 n = -1;
    EXPECT_EQ("", dump(r, &n));
    EXPECT_EQ(0, n);
    std::ostringstream out;
    EXPECT_EQ(0, output_wevt_template(nullptr, 100, out, 0, true));
    EXPECT_EQ(0, output_wevt_template(r.data(), -5, out, 0, true));
}

TEST(WevtReadableDump, RefusedBlocksAndLists)
{
    provider_spec a;
    a.guid[0] = 1;
    a.levels = {{1, "L1"}};
    a.tasks = {{1, "T1"}};
    provider_spec b = a;
    b.guid[0] = 2;
    resource_layout lay;
    std::vector<u8> r = build_resource({a, b}, &lay);
    // Each provider's readable output ends with a blank line and the dashed rule.
    const std::string one = "Levels\n----------\nL1\n\nTasks\n----------\nT1\n\n\n--------------------------------------\n";
    EXPECT_EQ("Provider: 00000001-0000-0000-0000-000000000000\n" + one +
                  "Provider: 00000002-0000-0000-0000-000000000000\n" + one,
              dump(r));

    // The second block not signed "WEVT": its provider line with nothing under it.
    std::vector<u8> c = r;
    // Spoils the first signature byte of the second provider's block.
    c[lay.providers[1].block] = 'X';
    EXPECT_EQ("Provider: 00000001-0000-0000-0000-000000000000\n" + one +
                  "Provider: 00000002-0000-0000-0000-000000000000\n",
              dump(c));

    // A level list under the opcode index is still headed "Levels"; a refused list ends its block, and
    // what was written before it stays.
    c = r;
    // Block + 16 is the first descriptor's type field, now 2; its list is still printed under
    // "Levels".
    set32(c, lay.providers[0].block + 16, 2);
    // Spoils the task list's signature, so Tasks and everything after it in the first block are
    // missing while the second provider prints in full.
    c[lay.providers[0].lists[1]] = 'X';
    EXPECT_EQ("Provider: 00000001-0000-0000-0000-000000000000\nLevels\n----------\nL1\n\n"
              "\n--------------------------------------\n"
              "Provider: 00000002-0000-0000-0000-000000000000\n" + one,
              dump(c));
}

TEST(WevtReadableDump, EventLinesThatDoNotFit)
{
    resource_layout lay;
    std::vector<u8> r = sample_resource(&lay);
    const u32 e100 = lay.providers[0].events[0];
    // Event entry fields: +24 opcode, +28 level, +32 task, +40 keyword indirection and +44
    // channel.
    set32(r, e100 + 24, static_cast<u32>(r.size()));      // opcode entry past the end
    set32(r, e100 + 28, static_cast<u32>(r.size() - 6));  // level entry cut by the end
    set32(r, e100 + 32, 0);                               // no task
    set32(r, e100 + 40, static_cast<u32>(r.size() - 2));  // keyword indirection cut by the end
    set32(r, e100 + 44, 0);
    const std::string text = dump(r);
    const size_t at = text.find("Event id:        100\n");
    const size_t next = text.find("Event id:        101\n");
    ASSERT_NE(std::string::npos, at);
    // Cut at the next event so that event 101's lines cannot satisfy the checks.
    const std::string event = text.substr(at, next - at);
    EXPECT_NE(std::string::npos, event.find("Template:        aaaaaaaa-"));
    for (const char* line : {"Opcode:", "Level:", "Task:", "Keyword:", "Channel:"})
        EXPECT_EQ(std::string::npos, event.find(line)) << line;

    // A template whose body does not decode is shown as a hex dump of its body, positioned after its header.
    r = sample_resource(&lay);
    const u32 t1 = lay.providers[0].templates[1];
    // The body starts 40 bytes into the TEMP header (0x110a after 0x10e2 in the raw dump); 0x07
    // there stops it from decoding.
    r[t1 + 40] = 0x07;
    const std::string t = dump(r);
    const size_t in_table = t.find("Templates\n");
    ASSERT_NE(std::string::npos, in_table);
    const size_t b = t.find("bbbbbbbb-0000-0000-0000-000000000002", in_table);
    ASSERT_NE(std::string::npos, b);
    char address[32];
    // The hex dump prints the address as two four-digit halves, the high and low 16 bits.
    std::snprintf(address, sizeof(address), "%04x %04x:  ", (t1 + 40) >> 16, (t1 + 40) & 0xffff);
    const std::string want = "bbbbbbbb-0000-0000-0000-000000000002" + std::string(address) + "07 01 01 00";
    EXPECT_EQ(want, t.substr(b, want.size()));
}

TEST(WevtReadableDump, AttributeWriters)
{
    std::ostringstream out;
    // The fourth argument picks hex (eight digits, sixteen in the 64-bit form) and the third adds
    // a newline after; names are written as given, so the leading space of " b" is part of the
    // name.
    output_xml_attribute(out, "a", 16, false, true);
    output_xml_attribute(out, " b", 16, true, false);
    output_xml_attribute64(out, "c", 0x10, true, true);
    output_xml_element(out, "t", "x", true);
    output_xml_element_uint(out, "n", 7, false);
    EXPECT_EQ("a=\"0x00000010\" b=\"16\"\nc=\"0x0000000000000010\"\n<t>x</t>\n<n>7</n>", out.str());
}
