// Tests of the COFF library archive reader: committed fixtures checked against ar and nm, crafted damage.
#include "image/coff_archive.h"
#include "support/archive_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

std::string fixture(const std::string& name) { return std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/archives/" + name; }

struct recorded {
    std::vector<std::string> members;
    std::vector<std::pair<std::string, std::string>> index;  // symbol, member
};

// What make_archives.py recorded from `ar t` and `nm --print-armap`.
recorded expected_for(const std::string& archive)
{
    std::ifstream in(fixture("expected_archives.txt"));
    recorded r;
    bool mine = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("archive ", 0) == 0) mine = line.substr(8) == archive;
        if (!mine) continue;
        if (line.rfind("member ", 0) == 0) r.members.push_back(line.substr(7));
        if (line.rfind("index ", 0) == 0) {
            const size_t in_at = line.find(" in ");
            r.index.emplace_back(line.substr(6, in_at - 6), line.substr(in_at + 4));
        }
    }
    return r;
}

// The member's name as ar shows it: a short name without its slash and blanks, or the long name.
std::string shown_name(const LIBRARY_METADATA& lib, const COFF_LINKER_MEMBER& m)
{
    std::string name = m.name.substr(0, m.name.find_last_not_of(' ') + 1);
    if (name.size() > 1 && name[0] == '/') {
        const size_t at = std::stoul(name.substr(1));
        return std::string(reinterpret_cast<const char*>(lib.longnames.data.data() + at));
    }
    if (!name.empty() && name.back() == '/') name.pop_back();
    return name;
}

TEST(CoffArchive, FixturesMatchArAndNm)
{
    for (const char* file : {"fixlib.lib", "kernel32_slice.lib"}) {
        SCOPED_TRACE(file);
        const recorded want = expected_for(file);
        ASSERT_FALSE(want.members.empty());
        const LIBRARY_METADATA lib(fixture(file));
        ASSERT_TRUE(lib.parsed);
        EXPECT_FALSE(lib.has_invalid_member);
        EXPECT_EQ(fixture(file), lib.path);
        EXPECT_EQ(std::string("!<arch>\n"), lib.signature);
        ASSERT_EQ(want.members.size(), lib.members.size());
        std::map<u32, std::string> by_offset;
        for (size_t i = 0; i < lib.members.size(); ++i) {
            EXPECT_EQ(want.members[i], shown_name(lib, lib.members[i])) << i;
            by_offset[lib.members[i].member_offset] = want.members[i];
        }
        // First linker member: symbols in file order, each naming its member by offset.
        ASSERT_EQ(want.index.size(), lib.first.symbol_count);
        ASSERT_EQ(want.index.size(), lib.first.offsets.size());
        ASSERT_EQ(want.index.size(), lib.first.names.size());
        for (size_t i = 0; i < want.index.size(); ++i) {
            EXPECT_EQ(want.index[i].first, lib.first.names[i]);
            EXPECT_EQ(want.index[i].second, by_offset[lib.first.offsets[i]]);
        }
        // Second linker member: the same symbols, sorted, with 1-based member indices.
        EXPECT_EQ(lib.members.size(), lib.second.member_count);
        ASSERT_EQ(want.index.size(), lib.second.names.size());
        std::multimap<std::string, std::string> sorted;
        for (const auto& s : want.index) sorted.emplace(s.first, s.second);
        size_t i = 0;
        for (const auto& s : sorted) {
            EXPECT_EQ(s.first, lib.second.names[i]);
            const u16 index = lib.second.indices[i];
            ASSERT_GE(index, 1);
            EXPECT_EQ(s.second, by_offset[lib.second.offsets[index - 1u]]);
            ++i;
        }
    }
}

TEST(CoffArchive, ImportLibraryMembersAreClassified)
{
    const LIBRARY_METADATA lib(fixture("fixlib.lib"));
    ASSERT_EQ(7u, lib.members.size());
    // The import descriptor and the two terminators are COFF objects; then one short import per export.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(COFF_MEMBER_OBJECT, lib.members[i].kind) << i;
    const std::vector<std::string> exports = {"fixture_add", "fixture_mul", "fixture_counter",
                                              "a_rather_long_exported_function_name_for_the_fixture"};
    for (size_t i = 0; i < exports.size(); ++i) {
        const COFF_LINKER_MEMBER& m = lib.members[3 + i];
        EXPECT_EQ(COFF_MEMBER_SHORT_IMPORT, m.kind);
        EXPECT_EQ((std::vector<std::string>{exports[i], "fixlib.dll"}), m.names);
    }
    // llvm-dlltool's descriptor object: 0x8664 with sections named as in any import library.
    EXPECT_EQ(0x8664, lib.members[0].file_header.Machine);
    EXPECT_EQ(lib.members[0].file_header.NumberOfSections, lib.members[0].sections.size());
    EXPECT_EQ(std::string(".idata$2", 8), lib.members[0].names[0]);
}

using testarchive::member;

// Two empty linker tables are enough for the reader to reach the object members.
std::vector<member> base_members()
{
    return {{"/", "1700000000", testarchive::first_linker(0, {}, {})},
            {"/", "1700000000", testarchive::second_linker(0, {}, 0, {}, {})}};
}

TEST(CoffArchive, MemberWalkEndsAtDamage)
{
    const std::vector<u8> object = testarchive::coff_object(1, 1, 0x5f5e1000, {});
    struct walk_case {
        const char* what;
        member second;  // the member after a sound first object member
        size_t members;
        bool invalid;
    };
    const walk_case cases[] = {
        {"sound", {"b.obj/", "1700000000", object}, 2, false},
        {"size not a number", {"b.obj/", "1700000000", object, "6a"}, 1, true},
        {"size past the file", {"b.obj/", "1700000000", object, "4000"}, 1, true},
        {"size that wraps a signed count", {"b.obj/", "1700000000", object, "4294967380"}, 1, true},
        {"size 0", {"b.obj/", "1700000000", {}, "0"}, 1, true},
        {"dated 0", {"b.obj/", "0", object}, 1, true},
        {"dated -1", {"b.obj/", "-1", object}, 1, true},
    };
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<member> ms = base_members();
        // Three line feeds after the first object besides its pad byte are stepped over.
        ms.push_back({"a.obj/", "1700000000", testarchive::coff_object(1, 1, 0, {}), "", 3});
        ms.push_back(c.second);
        const std::vector<u8> bytes = testarchive::archive(ms);
        const LIBRARY_METADATA lib(bytes.data(), static_cast<u32>(bytes.size()));
        EXPECT_TRUE(lib.parsed);
        EXPECT_EQ(c.members, lib.members.size());
        EXPECT_EQ(c.invalid, lib.has_invalid_member);
        if (c.invalid) {
            EXPECT_EQ(std::string("b.obj/          "), lib.invalid_member.name);
        }
    }
}

TEST(CoffArchive, RefusedFiles)
{
    // Two one-byte linker members: 132 bytes.
    std::vector<member> small = base_members();
    small[0].data = {0};
    small[1].data = {0};
    std::vector<u8> sound = testarchive::archive(small);
    EXPECT_TRUE(LIBRARY_METADATA(sound.data(), static_cast<u32>(sound.size())).parsed);
    EXPECT_FALSE(LIBRARY_METADATA(sound.data(), 127).parsed);
    std::vector<u8> foreign = sound;
    foreign[1] = 'X';
    EXPECT_FALSE(LIBRARY_METADATA(foreign.data(), static_cast<u32>(foreign.size())).parsed);
    // A first linker member dated 0, as deterministic GNU and LLVM archivers write it.
    small[0].date = "0";
    std::vector<u8> reproducible = testarchive::archive(small);
    EXPECT_FALSE(LIBRARY_METADATA(reproducible.data(), static_cast<u32>(reproducible.size())).parsed);
    EXPECT_FALSE(LIBRARY_METADATA("/nonexistent/x.lib").parsed);
    EXPECT_FALSE(LIBRARY_METADATA(static_cast<const char*>(nullptr)).parsed);
}

TEST(CoffArchive, CountsCheckedAgainstTheirMembers)
{
    // Forged counts: the lists hold what the member's bytes have room for.
    std::vector<member> ms = {
        {"/", "1700000000", testarchive::first_linker(0xFFFFFFFF, {0x100}, {"sym"})},
        {"/", "1700000000", testarchive::second_linker(0x40000000, {0x100, 0x200}, 0xFFFFFFFF, {}, {})},
        {"//              ", "1700000000", {'l', 'o', 'n', 'g', 0, 'x', 0, 0, 'z', 0}},
        {"/0", "1700000000", testarchive::short_import(0xFFFFFFF0, {"func", "dll.dll"})},
        {"c.obj/", "1700000000", testarchive::coff_object(0xFFFF, 2, 0, {})},
    };
    const std::vector<u8> bytes = testarchive::archive(ms);
    const LIBRARY_METADATA lib(bytes.data(), static_cast<u32>(bytes.size()));
    ASSERT_TRUE(lib.parsed);
    EXPECT_EQ(0xFFFFFFFFu, lib.first.symbol_count);
    EXPECT_EQ(2u, lib.first.offsets.size());  // the name's bytes read as the second offset
    EXPECT_EQ(0u, lib.first.names.size());
    EXPECT_EQ(0x40000000u, lib.second.member_count);
    EXPECT_EQ(3u, lib.second.offsets.size());  // the second offset and the symbol count read as offsets
    EXPECT_TRUE(lib.second.indices.empty());
    // The long-names list ends at its first empty name.
    EXPECT_TRUE(lib.longnames.valid);
    EXPECT_EQ((std::vector<std::string>{"long", "x"}), lib.longnames.names);
    EXPECT_EQ("<unk>", get_long_name(lib.longnames, 2));
    EXPECT_EQ("x", get_long_name(lib.longnames, 1));
    ASSERT_EQ(2u, lib.members.size());
    EXPECT_EQ(COFF_MEMBER_SHORT_IMPORT, lib.members[0].kind);
    EXPECT_EQ((std::vector<std::string>{"func", "dll.dll"}), lib.members[0].names);
    EXPECT_EQ(COFF_MEMBER_OBJECT, lib.members[1].kind);
    EXPECT_EQ(2u, lib.members[1].sections.size());
    EXPECT_EQ(nullptr, member_data_at(lib.members[1], lib.members[1].size));
    EXPECT_EQ(lib.members[1].data.data(), member_data_at(lib.members[1], 0));
}

TEST(CoffArchive, WithoutLongNamesTheNextMemberIsAnObject)
{
    std::vector<member> ms = base_members();
    ms.push_back({"a.obj/", "1700000000", testarchive::coff_object(0, 0, 0, {})});
    const std::vector<u8> bytes = testarchive::archive(ms);
    const LIBRARY_METADATA lib(bytes.data(), static_cast<u32>(bytes.size()));
    EXPECT_FALSE(lib.longnames.valid);
    ASSERT_EQ(1u, lib.members.size());
    EXPECT_EQ(std::string("a.obj/          "), lib.members[0].name);
}

TEST(CoffArchive, BuildStampAndAnonymousObjects)
{
    // "@comp.id" first in the symbol table, or found further on; 0xA2 in the third byte gives 10.02.
    std::vector<u8> direct = {'@', 'c', 'o', 'm', 'p', '.', 'i', 'd', 0x09, 0x78, 0xA2, 0x00};
    std::vector<u8> searched = {'x', 'x', '@', 'c', 'o', 'm', 'p', '.', 'i', 'd', 0x09, 0x78, 0x00, 0x09};
    std::vector<u8> anon1(32, 0), anon2(44, 0);
    for (std::vector<u8>* a : {&anon1, &anon2}) {
        (*a)[2] = (*a)[3] = 0xFF;
        (*a)[4] = a == &anon1 ? 1 : 2;
    }
    std::vector<member> ms = base_members();
    ms.push_back({"a.obj/", "1700000000", testarchive::coff_object(1, 1, 1262304000, direct)});
    ms.push_back({"b.obj/", "1700000000", testarchive::coff_object(0, 0, 0, searched)});
    ms.push_back({"c.obj/", "1700000000", anon1});
    ms.push_back({"d.obj/", "1700000000", anon2});
    const std::vector<u8> bytes = testarchive::archive(ms);
    LIBRARY_METADATA lib(bytes.data(), static_cast<u32>(bytes.size()));
    ASSERT_EQ(4u, lib.members.size());
    EXPECT_EQ(0x00A27809u, lib.members[0].comp_id);
    std::ostringstream version;
    output_comp_id_version(lib.members[0], version);
    EXPECT_EQ("10.02.30729", version.str());
    EXPECT_EQ("10.02.30729-2010-01-01-", lib.members[0].summary);
    EXPECT_EQ(0x09007809u, lib.members[1].comp_id);
    EXPECT_EQ(COFF_MEMBER_ANON, lib.members[2].kind);
    EXPECT_EQ(COFF_MEMBER_ANON_V2, lib.members[3].kind);
    EXPECT_EQ(0, lib.members[2].comp_id);
    // The summary grows with every call; a member without a stamp has none.
    EXPECT_STREQ("10.02.30729-2010-01-01-x.lib", lib.members[0].append_summary_name("x.lib"));
    EXPECT_STREQ("10.02.30729-2010-01-01-x.libx.lib", lib.members[0].append_summary_name("x.lib"));
    EXPECT_EQ(nullptr, lib.members[2].append_summary_name("x.lib"));
}

}  // namespace
