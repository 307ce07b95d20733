// Tests of the version-information dumps and the flat version map, on a windres-built fixture and built nodes.
#include "dumps/version_dump.h"
#include "support/dumpres_expected.h"
#include "support/resource_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

using testsupport::build_version_node;
using testsupport::version_node_spec;

namespace {

// Checks the version-resource dumpers and the flat key map against two sources: the type-16
// resource cut from a fixture executable, whose expected strings and offsets are in the dumpres
// tables, and resources built in memory with build_version_node. fixture_resource and
// fixture_offset look up the same resource, so the bytes and the base passed to the dumpers line
// up and printed positions become file offsets. Map keys are lowercased container, table and
// string names joined by underscores. Several tests work out expected offsets by hand from the
// node layout: a six-byte header, a NUL-ended UTF-16 key, and padding to 4 bytes before each value
// and child.
std::vector<u8> fixture_resource(u32 type)
{
    // If the fixture cannot be opened, the stream fails, the vector below stays empty, no resource
    // fits, and callers see an empty result that their ASSERT_FALSE catches.
    std::ifstream in(std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/dumpres64.exe", std::ios::binary);
    const std::vector<u8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Takes the first entry of the wanted type whose whole range lies inside the file, so a table
    // entry past the end is never copied.
    for (const dumpres::resource& r : dumpres::resources)
        if (r.type == type && r.offset + r.size <= file.size())
            return std::vector<u8>(file.begin() + r.offset, file.begin() + r.offset + r.size);
    return {};
}

// Returns the file offset of the first entry of that type, or 0 when there is none; tests pass it
// as the base so dumped positions match the table's offsets.
u32 fixture_offset(u32 type)
{
    for (const dumpres::resource& r : dumpres::resources)
        if (r.type == type) return r.offset;
    return 0;
}

// The dumpers take UTF-16 units, but every length passed alongside stays a byte count, as the
// calls below show.
const u16* units(const std::vector<u8>& b) { return reinterpret_cast<const u16*>(b.data()); }

// Formats a position the way the dumps prefix each line, e.g. 0x46 becomes "(0x000046) ".
std::string hex6(u32 v)
{
    std::ostringstream s;
    s << "(0x" << std::hex;
    // The width is set after "(0x" has been written, so only the number is zero-padded to six
    // digits.
    s.width(6);
    s.fill('0');
    s << v << ") ";
    return s.str();
}

// Builds a root with a fixed part, a StringFileInfo holding one table 040904b0 with
// CompanyName=Acme, and a VarFileInfo with one Translation. The second field of each spec is the
// node type: 1 for text, 0 for binary.
std::vector<u8> sample_version()
{
    VS_FIXEDFILEINFO f{};
    // 0xFEEF04BD is the standard VS_FIXEDFILEINFO signature.
    f.dwSignature = 0xFEEF04BD;
    f.dwFileVersionMS = 0x00010002;
    f.dwFileVersionLS = 0x00030004;
    // High word 4 and low word 4, which the dumps render as "nt, win32".
    f.dwFileOS = 0x40004;
    f.dwFileType = 2;
    const u8* p = reinterpret_cast<const u8*>(&f);
    // The root's children are filled in later because the containers are built after it;
    // StringFileInfo comes first.
    version_node_spec root{"VS_VERSION_INFO", 0, "", std::vector<u8>(p, p + sizeof f), {}};
    version_node_spec table{"040904b0", 1, "", {}, {{"CompanyName", 1, "Acme", {}, {}}}};
    version_node_spec sfi{"StringFileInfo", 1, "", {}, {table}};
    // Bytes 09 04 b0 04 read as a little-endian u32 give 0x04b00409: language 0x0409, code page
    // 0x04b0.
    version_node_spec vfi{"VarFileInfo", 1, "", {}, {{"Translation", 0, "", {0x09, 0x04, 0xb0, 0x04}, {}}}};
    root.children = {sfi, vfi};
    return build_version_node(root);
}

// Empty strings stored as their NUL alone and a language-neutral Translation, the way resource
// compilers and .NET assemblies write them; .NET assemblies also put VarFileInfo first.
std::vector<u8> neutral_version(bool var_first)
{
    // A zeroed fixed part of the full 52 bytes; only the layout matters here, not its fields.
    const std::vector<u8> fixed(52, 0);
    version_node_spec root{"VS_VERSION_INFO", 0, "", fixed, {}};
    // Language 0000 with code page 04b0, matching the Translation bytes 00 00 b0 04, which read as
    // 0x04b00000.
    version_node_spec table{"000004b0", 1, "", {}, {}};
    table.children = {{"CompanyName", 1, "Acme", {}, {}},
                      {"InternalName", 1, "", {}, {}, true},
                      {"OLESelfRegister", 1, "", {}, {}, true}};
    version_node_spec sfi{"StringFileInfo", 1, "", {}, {table}};
    version_node_spec vfi{"VarFileInfo", 1, "", {}, {{"Translation", 0, "", {0x00, 0x00, 0xb0, 0x04}, {}}}};
    root.children = var_first ? std::vector<version_node_spec>{vfi, sfi} : std::vector<version_node_spec>{sfi, vfi};
    return build_version_node(root);
}

}  // namespace

TEST(VersionDump, FixtureDumpShowsEveryStringAtPefilesOffsets)
{
    // 16 is the Windows RT_VERSION resource type.
    const std::vector<u8> res = fixture_resource(16);
    ASSERT_FALSE(res.empty());
    // Passing the resource's file offset as the base makes every printed position a file offset,
    // comparable with the dumpres tables.
    const u32 base = fixture_offset(16);
    std::ostringstream raw, keys;
    const i32 used = output_version_info(units(res), static_cast<u32>(res.size()), raw, keys, base);
    EXPECT_GT(used, 0);
    // The bytes used never pass the resource's end.
    EXPECT_LE(static_cast<size_t>(used), res.size());
    for (const dumpres::version_string& s : dumpres::strings) {
        // The key is printed six bytes into its node, after the length, value_length and type
        // words.
        EXPECT_NE(raw.str().find(hex6(s.node_offset + 6) + "key:          " + s.key), std::string::npos) << s.key;
        // The trailing newline makes the match cover the whole value, not only a prefix of it.
        EXPECT_NE(raw.str().find(hex6(s.value_offset) + "value:        " + s.value + "\n"), std::string::npos)
            << s.value;
        EXPECT_NE(keys.str().find(s.value), std::string::npos);
    }
    // dwFileVersionMS lies 8 bytes into the fixed part, after dwSignature and dwStrucVersion.
    EXPECT_NE(raw.str().find(hex6(dumpres::fixed_offset + 8) + "dwFileVersionMS    0x00060001 [6.1]"),
              std::string::npos);
    EXPECT_NE(keys.str().find("FileVersion      : 6.1.7601.0\n"), std::string::npos);
    EXPECT_NE(keys.str().find("ProductVersion   : 6.1.7601.17514\n"), std::string::npos);
    // Flags 0x21 = debug (0x1) | special_build (0x20).
    EXPECT_NE(keys.str().find("File Flags       : debug, special_build\n"), std::string::npos);
    EXPECT_NE(keys.str().find("File OS          : nt, win32\n"), std::string::npos);
    EXPECT_NE(keys.str().find("File Type        : dll\n"), std::string::npos);
    // VarFileInfo lies after the StringFileInfo node and is not part of this dump.
    EXPECT_EQ(raw.str().find("Translation"), std::string::npos);
}

TEST(VersionMap, FixtureEntriesMatchPefile)
{
    const std::vector<u8> res = fixture_resource(16);
    ASSERT_FALSE(res.empty());
    const u32 base = fixture_offset(16);
    std::map<std::string, string_offset_size> map;
    // The map overload takes the byte count and base as i32, unlike the u32 dump functions.
    ASSERT_TRUE(get_version_info_map(map, units(res), static_cast<i32>(res.size()), static_cast<i32>(base)));
    const u32* f = dumpres::fixed;
    EXPECT_EQ(map["fileversion"].value, "6.1.7601.0");
    // number holds MS in the high 32 bits and LS in the low; f indexes the fixed part as u32s, so
    // f[2] and f[3] are dwFileVersionMS and dwFileVersionLS.
    EXPECT_EQ(map["fileversion"].number, (u64{f[2]} << 32) | f[3]);
    EXPECT_EQ(map["fileversion"].offset, dumpres::fixed_offset + 8);
    EXPECT_EQ(map["productversion"].value, "6.1.7601.17514");
    // The map prints the flags in decimal before the names: 0x21 is 33.
    EXPECT_EQ(map["fileflags"].value, "33 [debug, special_build]");
    EXPECT_EQ(map["fileos"].value, "nt, win32");
    EXPECT_EQ(map["filetype"].value, "dll");
    EXPECT_EQ(map["filesubtype"].value, "");
    EXPECT_EQ(map["filedate"].value, "0x0");
    // The first table's strings one by one, with pefile's node offsets and the table's language.
    for (const dumpres::version_string& s : dumpres::strings) {
        // The dumpres table spells the table key in upper case; the map key is lowercased below.
        if (std::string(s.table) != "040904B0") continue;
        std::string key = std::string("stringfileinfo_040904b0_") + s.key;
        // The cast to unsigned char keeps tolower defined for bytes above 0x7F.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ASSERT_EQ(map.count(key), 1u) << key;
        EXPECT_EQ(map[key].value, s.value);
        EXPECT_EQ(map[key].offset, s.node_offset);
        // size counts UTF-16 bytes including the NUL, e.g. "Acme" gives 2 * (4 + 1) = 10.
        EXPECT_EQ(map[key].size, 2 * (std::string(s.value).size() + 1));
        // number2 carries the language taken from the table key, 0409 here.
        EXPECT_EQ(map[key].number2, 0x409u);
    }
    EXPECT_EQ(map["stringfileinfo_040904b0"].offset, dumpres::strings[0].table_offset);
    // The second table is one ordinary node; its strings are not listed.
    EXPECT_EQ(map.count("stringfileinfo_040904b0_040704b0"), 1u);
    EXPECT_EQ(map.count("varfileinfo_varfileinfo"), 1u);
    // Two Translation pairs read as one little-endian u64: 09 04 b0 04 07 04 b0 04 gives
    // 0x04b0040704b00409, printed without a leading zero.
    EXPECT_EQ(map["varfileinfo_translation"].value, "0x4b0040704b00409");
    // Only the first pair's language, 0x409, goes into number2.
    EXPECT_EQ(map["varfileinfo_translation"].number2, 0x409u);
}

TEST(VersionMap, BuiltResourceKeysAndFirstRecordKept)
{
    const std::vector<u8> res = sample_version();
    std::map<std::string, string_offset_size> map;
    ASSERT_TRUE(get_version_info_map(map, units(res), static_cast<i32>(res.size()), 0x100));
    std::vector<std::string> keys;
    // std::map iterates in key order, so the expected list is sorted.
    for (const auto& e : map) keys.push_back(e.first);
    // Eight keys name no node (the same eight a fixed part alone gives); the other five come from
    // the nodes.
    EXPECT_EQ(keys, (std::vector<std::string>{"filedate", "fileflags", "fileos", "filesubtype", "filetype",
                                              "fileversion", "productversion", "stringfileinfo",
                                              "stringfileinfo_040904b0", "stringfileinfo_040904b0_companyname",
                                              "varfileinfo_translation", "varfileinfo_varfileinfo", "version"}));
    EXPECT_EQ(map["fileversion"].value, "1.2.3.4");
    EXPECT_EQ(map["fileversion"].number, 0x0001000200030004u);
    // The version spans two u32 fields, 8 bytes.
    EXPECT_EQ(map["fileversion"].size, 8u);
    // The root header is 6 bytes plus "VS_VERSION_INFO" and its NUL, 32 bytes, padded from 38 to
    // 40; dwFileVersionMS is 8 bytes into the fixed part.
    EXPECT_EQ(map["fileversion"].offset, 0x100u + 40 + 8);
    // Flags 0 print as "0 [none]".
    EXPECT_EQ(map["fileflags"].value, "0 [none]");
    EXPECT_EQ(map["stringfileinfo_040904b0_companyname"].value, "Acme");
    const u64 first = map["fileversion"].offset;
    // A second walk into the same map with a different base leaves existing entries alone, so the
    // offset stays 0x100 + 48 rather than 0x900 + 48.
    ASSERT_TRUE(get_version_info_map(map, units(res), static_cast<i32>(res.size()), 0x900));
    EXPECT_EQ(map["fileversion"].offset, first);
}

// Node positions from the layout rules: root header 40 and fixed part 52, StringFileInfo at 92,
// its table at 128, the strings at 152, 196 and 232, VarFileInfo at 276, Translation at 308.
TEST(VersionMap, EmptyValuesAndNeutralTranslationKeepTheirKeys)
{
    const std::vector<u8> res = neutral_version(false);
    std::map<std::string, string_offset_size> map;
    ASSERT_TRUE(get_version_info_map(map, units(res), static_cast<i32>(res.size()), 0x1000));
    struct entry_case {
        const char* key;
        const char* name;
        const char* value;
        u64 number, offset, size;
    };
    const entry_case cases[] = {
        {"stringfileinfo_000004b0_companyname", "CompanyName", "Acme", 0, 0x1000 + 152, 10},
        {"stringfileinfo_000004b0_internalname", "InternalName", "", 0, 0x1000 + 196, 2},
        {"stringfileinfo_000004b0_oleselfregister", "OLESelfRegister", "", 0, 0x1000 + 232, 2},
        {"varfileinfo_translation", "Translation", "0x4b00000", 0x4b00000, 0x1000 + 308, 4},
    };
    for (const entry_case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(map.count(c.key), 1u);
        const string_offset_size& e = map[c.key];
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.value, c.value);
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(e.offset, c.offset);
        EXPECT_EQ(e.size, c.size);
    }
    // A key ending in '_' would have an empty last part; empty values must still keep their name
    // in the key.
    for (const auto& e : map) EXPECT_NE(e.first.back(), '_') << e.first;
}

// Strings keyed StringFileInfo and VarFileInfo inside a table are strings: the containers are the root's
// children. Positions from the layout rules: root header 40 and fixed part 52, StringFileInfo at 92, its
// table at 128, the first string at 152; an empty value stored as its NUL alone takes 4 bytes more.
TEST(VersionMap, StringsKeyedAsContainersStayStrings)
{
    struct layout_case {
        const char* what;
        bool nul_stored;
        u64 company, sfi_string, vfi_string, product, vfi, translation;
    };
    // The layouts differ only from the first empty string on: each NUL-only value adds 2 bytes,
    // which padding makes 4, so the later offsets drift by 4 and then by 8.
    for (const layout_case& c : {layout_case{"empty values as their NUL", true, 152, 196, 236, 272, 316, 348},
                                 layout_case{"empty values with no unit", false, 152, 196, 232, 264, 308, 340}}) {
        SCOPED_TRACE(c.what);
        version_node_spec root{"VS_VERSION_INFO", 0, "", std::vector<u8>(52, 0), {}};
        version_node_spec table{"040904b0", 1, "", {}, {}};
        table.children = {{"CompanyName", 1, "Acme", {}, {}},
                          {"StringFileInfo", 1, "", {}, {}, c.nul_stored},
                          {"VarFileInfo", 1, "", {}, {}, c.nul_stored},
                          {"ProductName", 1, "Tool", {}, {}}};
        version_node_spec sfi{"StringFileInfo", 1, "", {}, {table}};
        version_node_spec vfi{"VarFileInfo", 1, "", {}, {{"Translation", 0, "", {0x09, 0x04, 0xb0, 0x04}, {}}}};
        root.children = {sfi, vfi};
        const std::vector<u8> res = build_version_node(root);
        std::map<std::string, string_offset_size> map;
        ASSERT_TRUE(get_version_info_map(map, units(res), static_cast<i32>(res.size()), 0x1000));
        const struct {
            const char* key;
            const char* value;
            u64 offset;
        } entries[] = {
            {"stringfileinfo", "", 0x1000 + 92},  // met before the table, so without its language
            {"stringfileinfo_040904b0", "", 0x1000 + 128},
            {"stringfileinfo_040904b0_companyname", "Acme", 0x1000 + c.company},
            {"stringfileinfo_040904b0_stringfileinfo", "", 0x1000 + c.sfi_string},
            {"stringfileinfo_040904b0_varfileinfo", "", 0x1000 + c.vfi_string},
            {"stringfileinfo_040904b0_productname", "Tool", 0x1000 + c.product},
            {"varfileinfo_varfileinfo", "", 0x1000 + c.vfi},
            {"varfileinfo_translation", "0x4b00409", 0x1000 + c.translation},
        };
        for (const auto& e : entries) {
            SCOPED_TRACE(e.key);
            ASSERT_EQ(map.count(e.key), 1u);
            EXPECT_EQ(map[e.key].value, e.value);
            EXPECT_EQ(map[e.key].offset, e.offset);
            // Every entry here except the StringFileInfo container, the only one at 0x1000 + 92,
            // carries language 0x409 in number2.
            EXPECT_EQ(map[e.key].number2, e.offset == 0x1000 + 92 ? 0u : 0x409u);
        }
        EXPECT_EQ(map.size(), 8u + 8u);  // the fixed entries and the nodes above, nothing else
    }
}

TEST(VersionMap, RefusedRoots)
{
    std::vector<u8> lower = sample_version();
    // Byte 6 is the low byte of the key's first UTF-16 unit.
    lower[6] = 'v';  // vS_VERSION_INFO is accepted
    std::map<std::string, string_offset_size> map;
    EXPECT_TRUE(get_version_info_map(map, units(lower), static_cast<i32>(lower.size()), 0));
    std::vector<u8> no_value = sample_version();
    // Zeroing value_length removes the fixed part; both the map and the dump then refuse the root.
    no_value[2] = no_value[3] = 0;
    map.clear();
    EXPECT_FALSE(get_version_info_map(map, units(no_value), static_cast<i32>(no_value.size()), 0));
    std::ostringstream raw, keys;
    EXPECT_EQ(output_version_info(units(no_value), static_cast<u32>(no_value.size()), raw, keys, 0), 0);
    EXPECT_EQ(raw.str(), "");
    std::vector<u8> wrong = sample_version();
    // Key letter i sits at 6 + 2 * i, so 6 + 28 is the fifteenth and last letter of
    // VS_VERSION_INFO.
    wrong[6 + 28] = 'X';  // the key's last letter
    EXPECT_EQ(output_version_info(units(wrong), static_cast<u32>(wrong.size()), raw, keys, 0), 0);
    // Only the fixed part: nothing after it is walked.
    const std::vector<u8> whole = sample_version();
    // 40 header + 52 fixed bytes, plus the first 8 bytes of the next node.
    const std::vector<u8> fixed_only(whole.begin(), whole.begin() + 92 + 8);
    map.clear();
    EXPECT_TRUE(get_version_info_map(map, units(fixed_only), static_cast<i32>(fixed_only.size()), 0));
    // Only the eight fixed-part entries come out.
    EXPECT_EQ(map.size(), 8u);
}

// The strings are found by StringFileInfo's key in either order: after VarFileInfo (at 92, 68 bytes)
// StringFileInfo starts at 160 and CompanyName at 220 instead of 152.
TEST(VersionDump, StringFileInfoAfterVarFileInfo)
{
    struct order_case {
        const char* what;
        bool var_first;
        u32 company;  // position of the CompanyName node
        i32 used;
    };
    for (const order_case& c : {order_case{"StringFileInfo first", false, 152, 92 + 184},
                                order_case{"VarFileInfo first", true, 220, 160 + 184}}) {
        SCOPED_TRACE(c.what);
        const std::vector<u8> res = neutral_version(c.var_first);
        std::ostringstream raw, keys;
        EXPECT_EQ(output_version_info(units(res), static_cast<u32>(res.size()), raw, keys, 0), c.used);
        EXPECT_NE(raw.str().find(hex6(c.company + 6) + "key:          CompanyName\n"), std::string::npos);
        // The value follows the 6-byte header and the 24-byte "CompanyName" key, 30 bytes padded
        // to 32.
        EXPECT_NE(raw.str().find(hex6(c.company + 32) + "value:        Acme\n"), std::string::npos);
        EXPECT_NE(raw.str().find(hex6(c.company + 44 + 6) + "key:          InternalName\n"), std::string::npos);
        EXPECT_NE(keys.str().find("CompanyName      : Acme\n"), std::string::npos);
        // VarFileInfo is skipped even when it comes first.
        EXPECT_EQ(raw.str().find("VarFileInfo"), std::string::npos);
        EXPECT_EQ(raw.str().find("Translation"), std::string::npos);
    }
}

// Every cut of a real and a built resource, and a child that claims more than its parent holds:
// the walks stay inside the bytes and end.
TEST(VersionDump, TruncatedAndOverlongNodesStayInside)
{
    for (const std::vector<u8>& whole : {fixture_resource(16), sample_version()}) {
        for (size_t cut = 0; cut <= whole.size(); ++cut) {
            const std::vector<u8> part(whole.begin(), whole.begin() + cut);
            std::ostringstream raw, keys;
            const i32 used = output_version_info(units(part), static_cast<u32>(cut), raw, keys, 0);
            // Bytes used may pass the cut by up to 3, since a node's end is rounded up to a
            // multiple of 4.
            EXPECT_LE(static_cast<size_t>(used), cut + 3);
            std::map<std::string, string_offset_size> map;
            // Results are ignored here; these calls only have to stay inside the cut bytes and
            // return.
            get_version_info_map(map, units(part), static_cast<i32>(cut), 0);
            string_offset_size record;
            parse_version_string_node(record, units(part), static_cast<u32>(cut), 0);
        }
    }
    std::vector<u8> res = sample_version();
    // 40 root header + 52 fixed bytes + 36 StringFileInfo header = 128.
    const size_t table = 40 + 52 + 36;  // StringFileInfo's first child
    // Only the low byte of the table's length word is set, so the length becomes at least 0xF0,
    // more than StringFileInfo's 104 bytes.
    res[table] = 0xF0;                  // the table claims far more than StringFileInfo holds
    std::ostringstream raw, keys;
    output_version_info(units(res), static_cast<u32>(res.size()), raw, keys, 0);
    EXPECT_NE(raw.str().find("StringFileInfo"), std::string::npos);
    // The oversized table is left out of the dump, while its parent is still shown.
    EXPECT_EQ(raw.str().find("040904b0"), std::string::npos);
}

TEST(VersionNodeHeader, LengthsAndKeys)
{
    std::ostringstream raw, keys;
    std::vector<u8> four = {4, 0, 0, 0, 1, 0};
    // A length of 4 does not reach the key; the three header words are printed and 0 is returned.
    EXPECT_EQ(output_version_node_header(units(four), 6, raw, keys, 0), 0);
    EXPECT_EQ(raw.str(), "(0x000000) length:       0x0004\n(0x000002) value_length: 0x0000\n"
                         "(0x000004) type:         0x0001\n");
    std::vector<u8> zero = {0, 0, 0, 0, 0, 0};
    raw.str("");
    // For a zero length the test expects 8 and no output.
    EXPECT_EQ(output_version_node_header(units(zero), 6, raw, keys, 0), 8);
    EXPECT_EQ(raw.str(), "");
    const std::vector<u8> company = build_version_node({"CompanyName", 1, "Acme", {}, {}});
    raw.str("");
    // 32 is the offset of the value: 6 header bytes plus 24 key bytes, padded from 30 to 32.
    EXPECT_EQ(output_version_node_header(units(company), static_cast<i32>(company.size()), raw, keys, 0x40), 32);
    EXPECT_NE(raw.str().find("(0x000046) key:          CompanyName\n"), std::string::npos);
    // The keys stream gets the bare key with no label or newline.
    EXPECT_EQ(keys.str(), "CompanyName");
    // A control character in a key is written escaped.
    const std::vector<u8> odd = build_version_node({"Bad\nKey", 1, "x", {}, {}});
    raw.str("");
    output_version_node_header(units(odd), static_cast<i32>(odd.size()), raw, keys, 0);
    EXPECT_NE(raw.str().find("key:          Bad\\x0aKey\n"), std::string::npos);
    raw.str("");
    // Without a base, positions start at 0.
    write_version_node_header(raw, units(company));
    EXPECT_EQ(raw.str().substr(0, 12), "(0x000000) l");
}

TEST(VersionString, ValuesAndRecords)
{
    const std::vector<u8> bin = build_version_node({"Translation", 0, "", {0x09, 0x04, 0xb0, 0x04}, {}});
    std::ostringstream raw, summary;
    const u32 used = output_version_string(units(bin), static_cast<u32>(bin.size()), raw, summary, 0);
    EXPECT_EQ(used, bin.size());
    // A binary value prints as hex bytes, each followed by a space.
    EXPECT_NE(raw.str().find("value:        09 04 b0 04 \n"), std::string::npos);
    EXPECT_EQ(summary.str(), "Translation      : 09 04 b0 04 \n");
    string_offset_size record;
    EXPECT_EQ(parse_version_string_node(record, units(bin), static_cast<u32>(bin.size()), 0x20),
              static_cast<i32>(bin.size()));
    EXPECT_EQ(record.name, "Translation");
    // For binary values, number is the little-endian u32 and value is its hex text; offset is the
    // node's base.
    EXPECT_EQ(record.value, "0x4b00409");
    EXPECT_EQ(record.number, 0x4b00409u);
    EXPECT_EQ(record.size, 4u);
    EXPECT_EQ(record.offset, 0x20u);

    const std::vector<u8> text = build_version_node({"FileVersion", 1, "1.0", {}, {}});
    EXPECT_GT(parse_version_string_node(record, units(text), static_cast<u32>(text.size()), 0), 0);
    EXPECT_EQ(record.value, "1.0");
    // "1.0" and its NUL are 4 UTF-16 units, 8 bytes.
    EXPECT_EQ(record.size, 8u);
    // A value that does not fit the node leaves the value empty; the key and the step are still the node's.
    std::vector<u8> overlong = text;
    // Sets value_length to 40 units, far beyond the node.
    overlong[2] = 40;
    EXPECT_EQ(parse_version_string_node(record, units(overlong), static_cast<u32>(overlong.size()), 0),
              static_cast<i32>(overlong.size()));
    EXPECT_EQ(record.name, "FileVersion");
    EXPECT_EQ(record.value, "");
    EXPECT_EQ(record.size, 0u);
    // A length of zero consumes nothing.
    EXPECT_EQ(parse_version_string_node(record, units(text), 0, 0), 0);
}

TEST(VersionStringTable, HeaderOnlyWhenNoRoomForChildren)
{
    const std::vector<u8> table = build_version_node({"040904b0", 1, "", {}, {{"CompanyName", 1, "Acme", {}, {}}}});
    std::ostringstream raw, summary;
    // 24 is exactly the table header (6 + "040904b0" and its NUL, 18), so no child fits.
    output_version_string_table(units(table), 24, raw, summary, 0);
    EXPECT_NE(raw.str().find("key:          040904b0"), std::string::npos);
    EXPECT_EQ(raw.str().find("CompanyName"), std::string::npos);
    raw.str("");
    // The return is the size rounded up to 4, e.g. (66 + 3) & ~3 = 68.
    EXPECT_EQ(output_version_string_table(units(table), static_cast<u32>(table.size()), raw, summary, 0),
              (table.size() + 3) & ~size_t{3});
    EXPECT_NE(raw.str().find("value:        Acme\n"), std::string::npos);
}

TEST(FixedFileInfo, LinesAndTexts)
{
    VS_FIXEDFILEINFO f{};
    f.dwFileVersionMS = 0x00060001;
    // High word 0x1DB1 is 7601, so the version reads 6.1.7601.0.
    f.dwFileVersionLS = 0x1DB10000;
    // Flags 0x3 = debug (0x1) | pre_release (0x2).
    f.dwFileFlags = 0x3;
    // High word 0 prints as "unk", low word 4 as "win32".
    f.dwFileOS = 0x00000004;
    f.dwFileType = 3;
    f.dwFileSubtype = 2;
    std::ostringstream raw, summary;
    // Setting dec and a '*' fill lets the checks at the end show that the function gives the
    // stream its state back.
    raw << std::dec << std::setfill('*');
    u32 position = 0x12;
    // From 0x12 the 52 bytes end at 0x46; 2 more bytes of padding reach 0x48, giving 54, and
    // position moves by that.
    EXPECT_EQ(output_fixed_file_info(raw, summary, &f, position), 54u);
    EXPECT_EQ(position, 0x12u + 54);
    EXPECT_NE(summary.str().find("FileVersion      : 6.1.7601.0\n"), std::string::npos);
    // The printed offsets are not shifted by the padding: 0x12 + 8 = 0x1a.
    EXPECT_NE(raw.str().find("(0x00001a) dwFileVersionMS    0x00060001 [6.1]\n"), std::string::npos);
    EXPECT_NE(raw.str().find("0x1db10000 [7601.0]"), std::string::npos);
    EXPECT_NE(raw.str().find("[debug, pre_release]"), std::string::npos);
    EXPECT_NE(raw.str().find("[unk, win32]"), std::string::npos);
    EXPECT_NE(summary.str().find("File SubType     : font_vector\n"), std::string::npos);
    EXPECT_EQ(raw.fill(), '*');
    EXPECT_TRUE(raw.flags() & std::ios::dec);
    position = 0x10;
    // 0x10 + 52 = 0x44 is already a multiple of 4, so no padding is added.
    EXPECT_EQ(output_fixed_file_info(raw, summary, &f, position), 52u);

    struct os_case {
        u32 os;
        const char* text;
    };
    for (const os_case& c : {os_case{0x00040004, "[nt, win32]"}, os_case{0x00010001, "[dos, win16]"}}) {
        f.dwFileOS = c.os;
        std::ostringstream r, s;
        const std::vector<u8> bytes(reinterpret_cast<const u8*>(&f), reinterpret_cast<const u8*>(&f) + 52);
        EXPECT_EQ(output_fixed_file_info_buffer(bytes.data(), 52, r, s, 0), 52);
        EXPECT_NE(r.str().find(c.text), std::string::npos);
        std::ostringstream r51, s51;
        // One byte short of a full fixed part: nothing is written and 0 is returned.
        EXPECT_EQ(output_fixed_file_info_buffer(bytes.data(), 51, r51, s51, 0), 0);
        EXPECT_EQ(r51.str() + s51.str(), "");
    }
}

TEST(VersionWide, NodeHeaderAndFixedForms)
{
    const std::vector<u8> var = build_version_node(
        {"VarFileInfo", 1, "", {}, {{"Translation", 0, "", {0x09, 0x04, 0xb0, 0x04}, {}}}});
    std::wostringstream out;
    u32 offset = 0x10;
    // 0x20 is the key's end: 6 + "VarFileInfo" and its NUL (24) = 30, padded to 32; offset
    // advances by it.
    EXPECT_EQ(output_version_node_w(out, units(var), static_cast<u32>(var.size()), offset), 0x20u);
    EXPECT_EQ(offset, 0x30u);
    // Length 0x44 = 68: the 32-byte header plus a 36-byte Translation node (30 padded to 32, plus
    // 4 value bytes).
    EXPECT_EQ(out.str(), L"(0x000010) length:       0x0044\n"
                         L"(0x000012) value_length: 0x0000\n(0x000014) type:         0x0001\n"
                         L"(0x000016) key:          VarFileInfo\n");
    std::vector<u8> short_node = {8, 0, 0, 0, 1, 0, 0, 0};
    out.str(L"");
    offset = 0x10;
    // A length of 8 is refused: nothing is printed and offset is left alone.
    EXPECT_EQ(output_version_node_w(out, units(short_node), 8, offset), 0u);
    EXPECT_EQ(offset, 0x10u);
    EXPECT_EQ(out.str(), L"");
    write_version_node_header_w(out, units(var));
    EXPECT_EQ(out.str().substr(0, 27), L"(0x000000) length:       0x");

    VS_FIXEDFILEINFO f{};
    f.dwFileVersionMS = 0x00010002;
    std::wostringstream raw, summary;
    u32 position = 0;
    // A zeroed fixed part still takes 52 bytes, and MS 0x00010002 gives 1.2.0.0.
    EXPECT_EQ(output_fixed_file_info_w(raw, summary, &f, position), 52u);
    EXPECT_NE(summary.str().find(L"FileVersion      : 1.2.0.0\n"), std::wstring::npos);
}
