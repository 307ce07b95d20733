// Header and data-directory dumps of the mingw-built fixtures against values python3-pefile and objdump recorded.
#include "dumps/data_directory_dump.h"
#include "dumps/debug_record_dump.h"
#include "dumps/optional_header_dump.h"
#include "image/pe_file_util.h"
#include "support/fixture_expected.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

std::string fixture_path(const std::string& name) { return std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/" + name; }

// Returns the whole file, or an empty vector if it cannot be opened.
std::vector<u8> file_bytes(const std::string& name)
{
    std::ifstream in(fixture_path(name), std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "file key value" lines of dump_expected.txt, by file.
std::map<std::string, std::map<std::string, std::string>> recorded()
{
    // Reads one "file key value" line at a time, skipping empty lines and '#' comments. A repeated
    // key keeps its last value.
    std::map<std::string, std::map<std::string, std::string>> all;
    std::ifstream in(fixture_path("dump_expected.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string file, key, value;
        fields >> file >> key >> value;
        all[file][key] = value;
    }
    return all;
}

// Parses base-16 text. std::stoull throws on text with no hex digits.
u64 hex(const std::string& text) { return std::stoull(text, nullptr, 16); }

// Every "label 0x value" pair of a dump, first occurrence kept; labels lose their trailing colons.
std::map<std::string, u64> labelled_values(const std::string& dump)
{
    // On each line the first label, optionally followed by a colon and then spaces and a 0x
    // number, is recorded. emplace keeps the value from the earliest line that has that label.
    std::map<std::string, u64> out;
    static const std::regex field(R"(([A-Za-z][A-Za-z0-9/]*):?\s+0x([0-9a-f]+))");
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, field)) out.emplace(m[1].str(), hex(m[2].str()));
    }
    return out;
}

size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Searching again from at + 1 counts overlapping matches as well.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct table {
    u32 rva = 0, size = 0, offset = 0;
    const u8* data = nullptr;
    // Its size, or zero for a missing directory, since every field stays at its default then.
    u32 available = 0;  // bytes from the table to the end of the file
};

// Returns an all-zero table when the directory is missing, has zero size, or has an RVA that maps
// to no file offset. Otherwise data points into bytes at the mapped offset.
table directory(PE_FILE_UTIL& pe, const std::vector<u8>& bytes, u32 index)
{
    table t;
    IMAGE_DATA_DIRECTORY d;
    u64 offset = 0;
    if (!pe.data_directory(index, d) || d.Size == 0 || !pe.rva_to_file_offset(d.VirtualAddress, offset)) return t;
    t.rva = d.VirtualAddress;
    t.size = d.Size;
    t.offset = static_cast<u32>(offset);
    t.data = bytes.data() + offset;
    t.available = static_cast<u32>(bytes.size() - offset);
    return t;
}

TEST(FixtureDumps, OptionalHeaderAndDirectoriesMatchTheRecord)
{
    for (const auto& file : recorded()) {
        SCOPED_TRACE(file.first);
        const auto& want = file.second;
        const std::vector<u8> bytes = file_bytes(file.first);
        const u32 at = static_cast<u32>(hex(want.at("optional_offset")));
        std::ostringstream out;
        // The recorded Magic chooses between the 32-bit and 64-bit header layouts.
        if (hex(want.at("opt.Magic")) == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
            IMAGE_OPTIONAL_HEADER32 h;
            std::memcpy(&h, bytes.data() + at, sizeof(h));
            output_optional_header32(out, h, at, 0, 0);
        } else {
            IMAGE_OPTIONAL_HEADER64 h;
            std::memcpy(&h, bytes.data() + at, sizeof(h));
            output_optional_header64(out, h, at, 0, 0);
        }
        const std::string dump = out.str();
        const std::map<std::string, u64> got = labelled_values(dump);
        size_t fields = 0;
        // Every "opt." key must show up in the dump under its name without the prefix and with the
        // same value.
        for (const auto& kv : want) {
            if (kv.first.rfind("opt.", 0) != 0) continue;
            ++fields;
            ASSERT_TRUE(got.count(kv.first.substr(4))) << kv.first;
            EXPECT_EQ(hex(kv.second), got.at(kv.first.substr(4))) << kv.first;
        }
        // Guards against a record that has lost most of its optional-header fields.
        EXPECT_GE(fields, 28u);
        std::ostringstream magic_position;
        // The dump must open with the Magic line at the header's offset, zero-filled to three hex
        // digits.
        magic_position << "(0x" << std::hex << std::setw(3) << std::setfill('0') << at << ") Magic ";
        EXPECT_EQ(0u, dump.find(magic_position.str()));
        // All 16 data directory lines must match the recorded address and size, each with a
        // two-digit index and eight hex digits.
        for (u32 i = 0; i < 16; ++i) {
            char key[16];
            std::snprintf(key, sizeof(key), "dir%02u.", i);
            std::ostringstream line;
            line << "DataDirectory[" << std::setw(2) << std::setfill('0') << i << "]:  VirtAddr: 0x" << std::hex
                 << std::setw(8) << hex(want.at(std::string(key) + "va")) << ", Size: 0x" << std::setw(8)
                 << hex(want.at(std::string(key) + "size"));
            EXPECT_NE(std::string::npos, dump.find(line.str())) << line.str();
        }
    }
}

TEST(FixtureDumps, DirectoryTablesMatchTheRecord)
{
    for (const auto& file : recorded()) {
        SCOPED_TRACE(file.first);
        const auto& want = file.second;
        const std::vector<u8> bytes = file_bytes(file.first);
        PE_FILE_UTIL pe(bytes);
        ASSERT_TRUE(pe.is_valid());

        if (want.count("export.Name")) {
            const table t = directory(pe, bytes, IMAGE_DIRECTORY_ENTRY_EXPORT);
            std::ostringstream out;
            // t.offset - t.rva is the difference the dump adds to an RVA to get a file offset.
            output_data_directory_entry(0, t.data, t.size, out, t.offset, t.rva, t.offset - t.rva, pe.image_base);
            const auto got = labelled_values(out.str());
            for (const auto& kv : want) {
                if (kv.first.rfind("export.", 0) != 0) continue;
                EXPECT_EQ(hex(kv.second), got.at(kv.first.substr(7))) << kv.first;
            }
        }

        {
            // The descriptors with the bytes after them, where mingw puts the library names.
            const table t = directory(pe, bytes, IMAGE_DIRECTORY_ENTRY_IMPORT);
            std::ostringstream out;
            // Passing the bytes to the end of the file rather than the directory size lets the
            // dump reach the DLL names.
            output_import_descriptors(t.data, t.available, out, static_cast<i32>(t.offset), t.offset - t.rva);
            const std::string dump = out.str();
            u32 k = 0;
            for (; want.count("import" + std::to_string(k) + ".dll"); ++k) {
                const std::string p = "import" + std::to_string(k) + ".";
                std::ostringstream descriptor;
                // Descriptors are 20 bytes each, so descriptor k's first line lies at the table
                // offset + 20*k.
                descriptor << std::hex << std::setfill('0') << "(0x" << t.offset + 20 * k
                           << ") Characteristics/OriginalFirstThunk  0x" << std::setw(8)
                           << hex(want.at(p + "OriginalFirstThunk"));
                EXPECT_NE(std::string::npos, dump.find(descriptor.str())) << descriptor.str();
                std::ostringstream name;
                name << "Name                                0x" << std::hex << std::setw(8) << std::setfill('0')
                     << hex(want.at(p + "Name")) << " ( " << want.at(p + "dll") << " ) ";
                EXPECT_NE(std::string::npos, dump.find(name.str())) << name.str();
            }
            // The wide padding keeps "OriginalFirstThunk" lines from matching. This counts one
            // FirstThunk line per recorded descriptor.
            EXPECT_EQ(k, count_of(dump, "FirstThunk                          0x"));
        }

        if (want.count("tls.AddressOfIndex")) {
            const table t = directory(pe, bytes, IMAGE_DIRECTORY_ENTRY_TLS);
            std::ostringstream out;
            output_data_directory_entry(9, t.data, t.size, out, t.offset, t.rva, 0, pe.image_base);
            const auto got = labelled_values(out.str());
            for (const char* f : {"StartAddressOfRawData", "EndAddressOfRawData", "AddressOfIndex", "AddressOfCallBacks",
                                  "SizeOfZeroFill", "Characteristics"})
                EXPECT_EQ(hex(want.at(std::string("tls.") + f)), got.at(f)) << f;
            std::ostringstream index_rva;
            // AddressOfIndex is recorded as a VA. The dump also shows it minus the image base.
            index_rva << " [va: 0x" << std::hex << std::setw(8) << std::setfill('0')
                      << hex(want.at("tls.AddressOfIndex")) - pe.image_base << "]";
            EXPECT_NE(std::string::npos, out.str().find(index_rva.str()));
        }

        if (want.count("reloc.first.SizeOfBlock")) {
            const table t = directory(pe, bytes, IMAGE_DIRECTORY_ENTRY_BASERELOC);
            std::ostringstream out;
            output_dir_entry_basereloc(t.data, t.size, out, static_cast<i32>(t.offset));
            const std::string dump = out.str();
            // One dwPageRVA line per block and one "offset: 0x" line per entry. The
            // first-occurrence rule of labelled_values then gives the first block's fields.
            EXPECT_EQ(hex(want.at("reloc.blocks")), count_of(dump, "dwPageRVA"));
            EXPECT_EQ(hex(want.at("reloc.entries")), count_of(dump, "offset: 0x"));
            const auto got = labelled_values(dump);
            EXPECT_EQ(hex(want.at("reloc.first.VirtualAddress")), got.at("dwPageRVA"));
            EXPECT_EQ(hex(want.at("reloc.first.SizeOfBlock")), got.at("dwBlockSize"));
        }

        if (want.count("debug.Type")) {
            const table t = directory(pe, bytes, IMAGE_DIRECTORY_ENTRY_DEBUG);
            std::ostringstream out;
            output_data_directory_entry(6, t.data, t.size, out, t.offset, t.rva, 0, pe.image_base);
            const auto got = labelled_values(out.str());
            for (const char* f : {"Characteristics", "TimeDateStamp", "Type", "SizeOfData", "AddressOfRawData",
                                  "PointerToRawData"})
                EXPECT_EQ(hex(want.at(std::string("debug.") + f)), got.at(f)) << f;
            const u32 raw = static_cast<u32>(hex(want.at("debug.PointerToRawData")));
            std::ostringstream record;
            // The debug record is dumped from its raw file position. It must start with the RSDS
            // signature at that offset and carry the recorded age and PDB path.
            output_debug_data(bytes.data() + raw, static_cast<u32>(hex(want.at("debug.SizeOfData"))), record, raw);
            const std::string text = record.str();
            std::ostringstream first;
            first << "(0x" << std::hex << raw << ") signature:    RSDS\n";
            EXPECT_EQ(0u, text.find(first.str()));
            std::ostringstream age;
            age << "age:          0x" << std::hex << std::setw(8) << std::setfill('0') << hex(want.at("debug.age"));
            EXPECT_NE(std::string::npos, text.find(age.str()));
            EXPECT_NE(std::string::npos, text.find("path/file:    " + want.at("debug.pdb") + "\n"));
        }
    }
}

TEST(FixtureDumps, ResourceSummaryFindsTheRecordedResources)
{
    const std::vector<u8> bytes = file_bytes("withres64.exe");
    PE_FILE_UTIL pe(bytes);
    const table t = directory(pe, bytes, IMAGE_DIRECTORY_ENTRY_RESOURCE);
    ASSERT_NE(nullptr, t.data);
    std::ostringstream out;
    // Index 2 is the resource directory. Its dump lists each resource's file address and size on a
    // "resource:" line.
    output_data_directory_entry(2, t.data, t.size, out, t.offset, t.rva, 0, pe.image_base);
    std::set<std::pair<u64, u64>> got;
    static const std::regex line(R"(resource: 0x[0-9a-f]+ : va: 0x[0-9a-f]+; file addr: 0x([0-9a-f]+); size: 0x([0-9a-f]+))");
    const std::string dump = out.str();
    for (std::sregex_iterator it(dump.begin(), dump.end(), line), end; it != end; ++it)
        got.emplace(hex((*it)[1].str()), hex((*it)[2].str()));
    std::set<std::pair<u64, u64>> want;
    for (const auto& image : fixture_expected::images())
        if (std::string(image.file) == "withres64.exe")
            for (const auto& r : image.resources) want.emplace(r.offset, r.size);
    // The pairs from the dump must equal the fixture's four recorded resources. The version
    // resource's type must be named.
    EXPECT_EQ(4u, want.size());
    EXPECT_EQ(want, got);
    EXPECT_NE(std::string::npos, dump.find(" [ VERSION ]"));
}

}  // namespace
