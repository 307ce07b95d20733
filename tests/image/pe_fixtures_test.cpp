// Checks the PE reader on the cross-built fixture executables against the values an independent reader recorded.
#include "image/pe_file_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Fixture paths are rooted at BINSIFT_SOURCE_DIR, which the build defines. The test reads
// expected.md and each executable it names from this directory.
const std::string fixtures = std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/";

// Splits text at every occurrence of sep and always returns at least one piece. An empty text
// gives {""}, and "a; ; b" split on "; " gives {"a", "", "b"}, so an empty record compares as one
// empty string rather than as no items.
std::vector<std::string> split(const std::string& text, const std::string& sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    // After each match, start moves past the whole separator, so separators never overlap and the
    // text between them is kept exactly.
    for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + sep.size())
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

// Formats in lower-case hex with a 0x prefix and no padding, for example 0x0 and 0x1000. The
// section and export lines rebuilt below must match the record's text in this exact form.
std::string hex(u64 v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

// The recorded lines of each fixture, keyed by file name.
std::map<std::string, std::vector<std::string>> recorded()
{
    // A "## name" heading starts a fixture, and each later "- " line is stored under that name
    // with the dash removed. Lines before the first heading and lines of any other form are
    // dropped. A missing expected.md gives an empty map, which the size check in the test catches.
    std::map<std::string, std::vector<std::string>> out;
    std::ifstream in(fixtures + "expected.md");
    std::string line, current;
    while (std::getline(in, line)) {
        // rfind(prefix, 0) only matches at position 0, so it serves as a starts-with test.
        if (line.rfind("## ", 0) == 0)
            current = line.substr(3);
        else if (!current.empty() && line.rfind("- ", 0) == 0)
            out[current].push_back(line.substr(2));
    }
    return out;
}

// Maps one part of a recorded resource path to the reader's naming. A non-numeric part stays as
// written. A numeric type goes through resource_type_name. A numeric name or language becomes four
// hex digits of its low 16 bits, so "1033" gives "0x0409".
std::string resource_key(const std::string& part, bool type)
{
    // The empty check comes first because all_of is true on an empty string and stoul would throw
    // on it.
    if (part.empty() || !std::all_of(part.begin(), part.end(), ::isdigit)) return part;
    const u32 id = static_cast<u32>(std::stoul(part));
    if (type) {
        std::string name;
        resource_type_name(static_cast<i32>(id), name);
        return name;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04x", id & 0xFFFF);
    return buf;
}

}  // namespace

// Each recorded line is checked against the reader for its fixture, chosen by its prefix. Lines
// with any other prefix are skipped.
TEST(PeFixtures, AgreeWithTheRecordedValues)
{
    const auto files = recorded();
    // At least five fixtures must be recorded, so an unreadable or truncated expected.md fails
    // instead of passing with nothing checked.
    ASSERT_GE(files.size(), 5u) << "expected.md not found or empty";
    for (const auto& file : files) {
        SCOPED_TRACE(file.first);
        PE_FILE_UTIL pe(fixtures + file.first);
        ASSERT_TRUE(pe.is_valid());
        for (const std::string& line : file.second) {
            if (line.rfind("size ", 0) == 0) {
                unsigned long long size = 0, base = 0;
                unsigned machine = 0, magic = 0, entry = 0, lfanew = 0;
                // All six fields must parse. The assertion ends this fixture's checks at a
                // malformed size line.
                ASSERT_EQ(std::sscanf(line.c_str(), "size %llu, machine %x, magic %x, entry %x, image base %llx, e_lfanew %x",
                                      &size, &machine, &magic, &entry, &base, &lfanew), 6);
                EXPECT_EQ(pe.size, size);
                EXPECT_EQ(pe.file_header.Machine, machine);
                // The record gives the optional-header magic, and 0x20B marks PE32+, so the magic
                // is compared through is64.
                EXPECT_EQ(pe.is64, magic == 0x20B);
                EXPECT_EQ(pe.entry_rva, entry);
                EXPECT_EQ(pe.image_base, base);
                EXPECT_EQ(static_cast<u32>(pe.dos_header.e_lfanew), lfanew);
                // The stub runs from the end of the 64-byte DOS header up to e_lfanew. With
                // e_lfanew 0x80, the stub is 64 bytes.
                EXPECT_EQ(pe.dos_stub.size(), lfanew - 64);
            } else if (line.rfind("sections: ", 0) == 0) {
                std::vector<std::string> ours;
                for (const auto& s : pe.sections) {
                    const IMAGE_SECTION_HEADER& h = s.second;
                    // Each section is rebuilt in the record's wording, in the reader's section
                    // order, and the two lists are compared in order.
                    ours.push_back(s.first + " rva " + hex(h.VirtualAddress) + " vsize " + hex(h.VirtualSize) + " raw " +
                                   hex(h.PointerToRawData) + "+" + hex(h.SizeOfRawData) + " flags " + hex(h.Characteristics));
                }
                EXPECT_EQ(ours, split(line.substr(10), "; "));
            } else if (line.rfind("imports ", 0) == 0) {
                // The line has the form "imports DLL: f1, f2", so the DLL name runs from offset 8
                // up to the colon.
                const size_t colon = line.find(": ");
                const std::string dll = line.substr(8, colon - 8);
                std::vector<std::string> expect = split(line.substr(colon + 2), ", "), names;
                std::vector<i32> ordinals;
                ASSERT_TRUE(pe.get_import_names(dll.c_str(), names, ordinals)) << dll;
                // Both lists are sorted, so the names and their counts must agree but their order
                // may differ.
                std::sort(expect.begin(), expect.end());
                std::sort(names.begin(), names.end());
                EXPECT_EQ(names, expect) << dll;
                std::vector<std::string> dlls;
                ASSERT_TRUE(pe.get_import_dll_names(dlls));
                EXPECT_NE(std::find(dlls.begin(), dlls.end(), dll), dlls.end());
            } else if (line.rfind("exports of ", 0) == 0) {
                const size_t colon = line.find(": ");
                std::vector<uint32_uint32_string> list;
                std::vector<std::pair<std::string, std::string>> forwarders;
                ASSERT_TRUE(pe.get_export_list(list, forwarders, false));
                std::vector<std::string> ours;
                for (const auto& e : list) {
                    // The independent record leaves an ordinal-only name empty and lists forwarders apart.
                    std::string name = e.name == "<ordinal>" ? "" : e.name.substr(0, e.name.find(" (forwarder->"));
                    // Each export becomes name@ordinal=address with the address in hex.
                    // Ordinal-only exports keep an empty name here.
                    ours.push_back(name + "@" + std::to_string(e.ordinal) + "=" + hex(e.address));
                }
                EXPECT_EQ(ours, split(line.substr(colon + 2), ", "));
                u32 off = 0;
                IMAGE_EXPORT_DIRECTORY ed{};
                std::string module, section;
                ASSERT_TRUE(pe.get_export_directory(&off, &ed, module, section));
                // The line has the form "exports of MODULE: ...". The module name read from the
                // export directory must equal the text between offset 11 and the colon.
                EXPECT_EQ(module, line.substr(11, colon - 11));
            } else if (line.rfind("forwarders: ", 0) == 0) {
                std::vector<uint32_uint32_string> list;
                std::vector<std::pair<std::string, std::string>> forwarders;
                ASSERT_TRUE(pe.get_export_list(list, forwarders, false));
                std::vector<std::string> ours;
                // Forwarders are compared in the reader's order, each written as "name -> target".
                for (const auto& f : forwarders) ours.push_back(f.first + " -> " + f.second);
                EXPECT_EQ(ours, split(line.substr(12), "; "));
            } else if (line.rfind("resources: ", 0) == 0) {
                std::vector<std::string> expect;
                // Each resource item has five space-separated words. Word 0 is a
                // type/name/language path. Words 2 and 4 are copied unchanged as the offset and
                // size, so the record must already write them as the reader does: offset in hex,
                // size in decimal.
                for (const std::string& item : split(line.substr(11), "; ")) {
                    std::vector<std::string> words = split(item, " ");
                    ASSERT_EQ(words.size(), 5u) << item;
                    std::vector<std::string> path = split(words[0], "/");
                    ASSERT_EQ(path.size(), 3u) << item;
                    expect.push_back(resource_key(path[0], true) + " : " + resource_key(path[1], false) + " : " +
                                     resource_key(path[2], false) + " at " + words[2] + " size " + words[4]);
                }
                std::vector<std::string> ours;
                for (const auto& r : pe.resources) ours.push_back(r.name + " at " + hex(r.offset) + " size " + std::to_string(r.size));
                std::sort(expect.begin(), expect.end());
                std::sort(ours.begin(), ours.end());
                EXPECT_EQ(ours, expect);
            }
        }
    }
}
