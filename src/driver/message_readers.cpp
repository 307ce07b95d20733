// Single-purpose readers of the message-table resources of one file, by path.
#include "driver/message_readers.h"

#include "driver/resource_facts.h"
#include "hash/md5.h"
#include "image/msg_table.h"
#include "image/pe_file_util.h"
#include "nv/nv_string_lines.h"
#include "uni/fileio.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

bool is_message_table(const string_offset_size& res) { return res.name.find("MESSAGETABLE") != std::string::npos; }

// The image of a file that begins with "MZ", with its resource list; null when any step fails.
std::unique_ptr<PE_FILE_UTIL> open_image(const std::string& path, std::vector<string_offset_size>& resources)
{
    if (path.empty()) return nullptr;
    {
        uni::fileio file(path, false, true);
        if (!file.is_valid()) return nullptr;
        u8 head[64];
        u32 got = sizeof head;
        if (!file.read_at(head, &got, 0) || got < sizeof head || head[0] != 'M' || head[1] != 'Z') return nullptr;
    }
    std::unique_ptr<PE_FILE_UTIL> pe;
    try {
        pe.reset(new PE_FILE_UTIL(path));
    } catch (...) {
        return nullptr;
    }
    if (!pe->get_resource_list(resources)) return nullptr;
    return pe;
}

}  // namespace

bool dump_first_message_table(const std::string& path, std::ostream& out)
{
    std::vector<string_offset_size> resources;
    std::unique_ptr<PE_FILE_UTIL> pe = open_image(path, resources);
    if (!pe) return false;
    std::vector<u8> buffer;
    for (const string_offset_size& res : resources) {
        // The dump takes a signed 32-bit size.
        if (res.size > 0x7FFFFFFFull || !is_message_table(res)) continue;
        if (!read_resource_bytes(*pe, pe->file_size(), res.offset, res.size, buffer)) continue;
        out << "File selected:  " << escaped_control_chars(path) << '\n';
        output_message_table(buffer.data(), static_cast<i32>(res.size), out, 0, false);
        return true;
    }
    return false;
}

bool collect_message_tables(u8 digest[16], std::map<u64, std::string>& messages, const std::string& path)
{
    messages.clear();
    std::memset(digest, 0, 16);
    std::vector<string_offset_size> resources;
    std::unique_ptr<PE_FILE_UTIL> pe = open_image(path, resources);
    if (!pe) return false;
    // The table parser starts each table with an empty map: each table's texts are merged here, so the
    // messages of every table are kept and the first text of an id stays.
    std::map<u32, std::string> texts;
    std::vector<_range> ranges;
    std::vector<u8> buffer;
    for (const string_offset_size& res : resources) {
        if (!is_message_table(res)) continue;
        if (!read_resource_bytes(*pe, pe->file_size(), res.offset, res.size, buffer)) continue;
        const u32 size = static_cast<u32>(res.size);
        md5_buffer(buffer.data(), size, digest);
        parse_message_table(texts, ranges, buffer.data(), size);
        for (const auto& t : texts) messages.emplace(t.first, t.second);
    }
    return !messages.empty();
}
