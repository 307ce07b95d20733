// AppID source strings: a path below a known folder is also known by the folder's GUID.
#include "driver/appid.h"

#include "nv/nv_string_case.h"
#include "nv/nv_utf16.h"
#include "nv/unicode.h"

#include <map>

namespace {

// Keyed by a lower-case folder prefix ending in a backslash. A multimap is needed because "program
// files\" and "program files\common files\" each map to two GUIDs (default and x64 views), and
// every match yields its own candidate.
typedef std::multimap<std::string, guid_comment> folder_table;

// Known-folder identifiers of the program files and system folders (x86, x64 and default views).
const GUID common_files_x86 = {0xde974d24, 0xd9c6, 0x4d3e, {0xbf, 0x91, 0xf4, 0x45, 0x51, 0x20, 0xb9, 0x17}};
const GUID common_files = {0xf7f1ed05, 0x9f6d, 0x47a2, {0xaa, 0xae, 0x29, 0xd3, 0x17, 0xc6, 0xf0, 0x66}};
const GUID common_files_x64 = {0x6365d5a7, 0x0f0d, 0x45e5, {0x87, 0xf6, 0x0d, 0xa5, 0x6b, 0x6a, 0x4f, 0x7d}};
const GUID system_folder = {0x1ac14e77, 0x02e7, 0x4e5d, {0xb7, 0x44, 0x2e, 0xb1, 0xae, 0x51, 0x98, 0xb7}};
const GUID system_x86 = {0xd65231b0, 0xb2f1, 0x4857, {0xa4, 0xce, 0xa8, 0xe7, 0xc6, 0xea, 0x7d, 0x27}};
const GUID program_files_x86 = {0x7c5a40ef, 0xa0fb, 0x4bfc, {0x87, 0x4a, 0xc0, 0xf2, 0xe0, 0xb9, 0xfa, 0x8e}};
const GUID program_files = {0x905e63b6, 0xc1bf, 0x494e, {0xb2, 0x9c, 0x65, 0xb7, 0x32, 0xd3, 0xd2, 0x1a}};
const GUID program_files_x64 = {0x6d809377, 0x6af0, 0x444b, {0x89, 0x57, 0xa3, 0x77, 0x3f, 0x02, 0x20, 0x0e}};
const GUID windows_folder = {0xf38bf404, 0x1d43, 0x42f2, {0x93, 0x05, 0x67, 0xde, 0x0b, 0x28, 0xfc, 0x23}};

// The guid_comment constructor wraps the GUID text in braces, so each entry stores "{...}" ready
// to be joined with the rest of the path.
void add(folder_table& table, const std::string& prefix, const char* label, const GUID& guid)
{
    table.emplace(prefix, guid_comment(guid_to_string(&guid), label));
}

// Table A holds the deeper folders and is searched first; table B only when A gives nothing.
// A multimap keeps the byte order of the prefixes and, within one prefix, the order added.
struct folder_tables {
    folder_table a;
    folder_table b;

    // Prefixes carry no drive letter and may be found anywhere in the lowered path. "program
    // files\common files\" does not occur inside "program files (x86)\common files\", so an x86
    // path matches only the x86 entry.
    folder_tables()
    {
        const std::string sep = "\\";
        const std::string windows = "windows";
        const std::string program_files_dir = "program files";
        const std::string x86 = " (x86)";
        const std::string common = "common files";
        add(a, program_files_dir + x86 + sep + common + sep, "x86-n", common_files_x86);
        add(a, program_files_dir + sep + common + sep, "def-n", common_files);
        add(a, program_files_dir + sep + common + sep, "x64-n", common_files_x64);
        add(a, windows + sep + "system32" + sep, "def-n", system_folder);
        add(a, windows + sep + "syswow64" + sep, "x86-n", system_x86);
        add(b, program_files_dir + x86 + sep, "x86-n", program_files_x86);
        add(b, program_files_dir + sep, "def-n", program_files);
        add(b, program_files_dir + sep, "x64-n", program_files_x64);
        add(b, windows + sep, "def-n", windows_folder);
    }
};

// A function-local static: the tables are built on the first call and shared by every later one.
const folder_tables& tables()
{
    static const folder_tables built;
    return built;
}

// The text as UTF-16LE bytes without a terminator; empty when it is not valid UTF-8.
std::vector<u8> utf16le_bytes(const std::string& text)
{
    std::vector<u16> units;
    std::vector<u8> bytes;
    if (!utf8_to_utf16(units, text)) return bytes;
    // Two bytes per unit, low byte first: 'A' (0x0041) becomes 41 00.
    bytes.reserve(units.size() * 2);
    for (u16 u : units) {
        bytes.push_back(static_cast<u8>(u & 0xFF));
        bytes.push_back(static_cast<u8>(u >> 8));
    }
    return bytes;
}

size_t add_folder_candidates(const folder_table& table, const std::string& lowered,
                             std::vector<std::vector<u8>>& sources, std::vector<std::string>& labels,
                             bool label_with_text)
{
    size_t added = 0;
    for (const auto& entry : table) {
        // Finds the first occurrence of the prefix anywhere in the path. For "c:\program
        // files\common files\x\a.exe" both "program files\common files\" entries match, giving
        // "{GUID}\X\A.EXE" once per GUID, labelled def-n and then x64-n in insertion order.
        const size_t at = lowered.find(entry.first);
        if (at == std::string::npos) continue;
        std::string candidate = entry.second.guid + "\\" + lowered.substr(at + entry.first.size());
        // Upper-casing also covers the GUID's hex letters; braces and backslashes are unchanged.
        string_to_upper(candidate);
        sources.push_back(utf16le_bytes(candidate));
        labels.push_back(label_with_text ? candidate : entry.second.comment);
        ++added;
    }
    return added;
}

}  // namespace

guid_comment::guid_comment(std::string guid_text, std::string label)
    : guid("{" + guid_text + "}"), comment(std::move(label))
{
}

bool appid_sources(std::vector<std::vector<u8>>& sources, std::vector<std::string>& labels, const std::string& path,
                   bool label_with_text)
{
    sources.clear();
    labels.clear();
    // An empty path yields no sources and false.
    if (path.empty()) return false;
    std::string lowered = path;
    string_to_lower(lowered);

    const folder_tables& t = tables();
    // Table B is consulted only when A produced nothing, so a path under common files or system32
    // is not also offered under the plain program files or windows GUID.
    if (add_folder_candidates(t.a, lowered, sources, labels, label_with_text) == 0)
        add_folder_candidates(t.b, lowered, sources, labels, label_with_text);

    // The raw form is the whole path, drive letter included, in upper case, added after any folder
    // forms.
    std::string raw = lowered;
    string_to_upper(raw);
    std::vector<u8> raw_bytes = utf16le_bytes(raw);
    // Every converted unit gives two bytes, so this holds just when the path was valid UTF-8.
    if (raw_bytes.size() > 1) {
        sources.push_back(std::move(raw_bytes));
        labels.push_back(label_with_text ? raw : "raw");
    }
    // With an invalid UTF-8 path and no folder match, both lists stay empty and the result is
    // false.
    return !sources.empty();
}
