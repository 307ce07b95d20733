// What the record keeps of an image's resources: embedded executables, packed or random data, version strings, string tables.
#include "driver/resource_facts.h"

#include "base/le_reader.h"
#include "driver/metadata.h"
#include "host/host.h"
#include "image/pe_file_util.h"
#include "image/stats.h"
#include "image/version_node.h"
#include "nv/nv_search.h"
#include "nv/nv_string_case.h"
#include "nv/nv_utf16.h"
#include "nv/unicode.h"

#include <map>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr u32 tested_size = 4096;  // larger resources always get the randomness test
constexpr u64 reader_tested_max = 16777216;  // the image reader names larger ones too large to test
const char* const random_mark = "[entropy high]";

i64 align4(i64 position) { return (position + 3) & ~static_cast<i64>(3); }

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

void store_version_value(metadata& record, const std::wstring& key, std::string value)
{
    static const std::string cr = "\r", lf = "\n";
    std::string from = cr;
    replace_first(value, from, "<CR>", false);
    from = lf;
    replace_first(value, from, "<LF>", false);
    replace_char(value, ',', '-', false);
    if (key == L"CompanyName")
        record.company_name = value;
    else
        record.version_strings.emplace(wide_to_utf8(key), value);
}

}  // namespace

void walk_version_info(metadata& record, const u8* b, u32 size)
{
    const i64 S = size;
    if (!b || S - 6 <= 0) return;
    const bin::le_reader r(b, size);
    version_node node;
    read_version_node(r, 0, size, 0xFFFFFFFFu, node);
    const std::wstring& key = node.key;
    const i64 root_key = node.key_units;
    const u16 length = node.length, value_length = node.value_length, type = node.type;
    if (length < 8 || length > S || value_length == 0 || key.find(L"VS_VERSION_INFO") == std::wstring::npos) return;
    record.has_version_info = true;

    const i64 value_start = align4(6 + 2 * (root_key + 1));
    const i64 value_end = value_start + static_cast<i64>(value_length) * (type != 0 ? 2 : 1);
    i64 p = align4(value_end);
    i64 remaining = S - p;
    bool in_strings = false;
    while (remaining > 0 && p < S) {
        // A block whose header does not fit ends the walk; nothing is read past the resource.
        if (!read_version_node_header(r, static_cast<u64>(p), node)) break;
        const u16 len = node.length, vlen = node.value_length, vtype = node.type;
        if (len == 0 || len > remaining) break;
        read_version_node_key(r, static_cast<u64>(std::min<i64>(S, p + 6 + len)), 0xFFFFFFFFu, node);
        const i64 key_units = node.key_units;
        if (key == L"StringFileInfo") in_strings = true;
        const i64 next = align4(p + len);
        if (!in_strings || (vlen != 0 && vtype != 1)) {
            remaining -= next - p;
            p = next;
            continue;
        }
        const i64 h = align4(p + 6 + 2 * (key_units + 1)) - p;
        if (vlen == 0) {
            p += h;
            remaining -= h;
            continue;
        }
        const i64 v = static_cast<i64>(len) - 2 * key_units - 8;
        if (v < 0 || v + h > remaining || p + h + v > S) break;
        std::string value;
        utf16_to_utf8(b + p + h, value, static_cast<i32>(v), true);
        store_version_value(record, key, std::move(value));
        remaining -= next - p;
        p = next;
    }
}

void walk_string_table(metadata& record, const std::string& name, u64 offset, const u8* b, u32 size)
{
    std::vector<std::string> pieces;
    split_string(name, ':', pieces, true, false, false);
    if (pieces.size() < 2 || !b) return;
    _string_resource_adt entry;
    entry.offset = offset;
    string_to_uint32_str(pieces[1], &entry.block_id);
    const bin::le_reader r(b, size);
    u64 p = 0, remaining = size;
    for (u32 c = 0; remaining != 0; ++c) {
        entry.index = static_cast<u16>(c);
        u16 n = 0;
        if (!r.u16_at(p, n)) break;  // an odd last byte holds no length word
        if (n == 0) {
            entry.offset += 2;
            remaining -= 2;
            p += 2;
            continue;
        }
        const u64 bytes = 2ull * n;
        if (bytes + 2 > remaining) break;  // the length word and every unit must be there
        utf16_to_utf8(b + p + 2, entry.text, static_cast<i32>(bytes), true);
        record.string_resources.emplace(entry.string_number(), entry);
        entry.offset += bytes + 2;
        remaining -= bytes + 2;
        p += bytes + 2;
    }
}

bool read_resource_bytes(PE_FILE_UTIL& pe, u64 file_size, u64 offset, u64 size, std::vector<u8>& buffer)
{
    // Sizes come from the file: checked against its size before anything is allocated.
    if (size == 0 || size > 0xFFFFFFFFull || size > file_size || offset > file_size - size) return false;
    try {
        if (buffer.size() < size) buffer.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return pe.read_at(buffer.data(), static_cast<u32>(size), offset, true);
}

resource_work_budget::resource_work_budget(u64 file_size)
{
    const u64 constant = 64ull * 1024 * 1024;
    const u64 factor = 4;
    limit = file_size > (~0ull - constant) / factor ? ~0ull : factor * file_size + constant;
}

void resource_work_budget::clear()
{
    spent = 0;
    ran_out = false;
}

bool resource_work_budget::take(u64 bytes)
{
    if (bytes > limit - spent) {
        ran_out = true;
        return false;
    }
    spent += bytes;
    return true;
}

namespace {

// What the byte tests found in one block, kept so another entry naming the block reuses it.
struct block_verdict {
    bool mz = false;
    bool compressed = false;
    bool random_tested = false;
    bool random = false;
    bool filler = false;
    bool version_walked = false;  // the same bytes would store the same strings again
};

}  // namespace

void fill_resource_facts(metadata& record, PE_FILE_UTIL& pe, resource_work_budget* work)
{
    std::vector<string_offset_size> list;
    if (!pe.get_resource_list(list) || list.empty()) {
        record.no_resources = true;
        return;
    }
    resource_work_budget own(record.file_size);
    resource_work_budget& budget = work ? *work : own;
    // Reading a file, the image reader tests every resource above 4,096 bytes and up to its
    // size limit while its byte budget lasts, and marks the random ones in their names.
    u64 reader_bytes = 0;
    for (const string_offset_size& res : list)
        if (res.size > tested_size && res.size <= reader_tested_max) reader_bytes += res.size;
    const bool reader_tested_all = !pe.in_memory && reader_bytes <= PE_MAX_RESOURCE_BYTES_TESTED;

    std::vector<u8> buffer;  // reused from resource to resource
    u64 held_offset = 0, held_size = 0;  // the block the buffer holds; entries naming one block are adjacent
    std::map<std::pair<u64, u64>, block_verdict> verdicts;
    for (size_t i = 0; i < list.size(); ++i) {
        const string_offset_size& res = list[i];
        const i32 index = static_cast<i32>(i);
        if (res.size == 0 || res.size > record.file_size || res.offset > record.file_size - res.size) continue;
        // The lists need no bytes: they are kept whatever the budget says.
        if (contains(res.name, "MESSAGETABLE")) record.message_tables.emplace_back(res.name, res.offset, res.size);
        if (contains(res.name, "WEVT_TEMPLATE")) record.event_templates.emplace_back(res.name, res.offset, res.size);

        const std::pair<u64, u64> key(res.offset, res.size);
        auto known = verdicts.find(key);
        const bool seen = known != verdicts.end();
        const bool rcdata = contains(res.name, "RCDATA");
        const bool large = res.size > tested_size;
        const bool wants_version = contains(res.name, "VERSION") && !(seen && known->second.version_walked);
        const bool wants_strings = record.collect_string_resources && contains(res.name, "STRING : ");
        const bool wants_random = (rcdata || large) && res.size <= 0x7FFFFFFFu && !contains(res.name, random_mark) &&
                                  !(large && reader_tested_all && res.size <= reader_tested_max) &&
                                  !(seen && known->second.random_tested);
        const bool need_bytes = !seen || wants_version || wants_strings || wants_random;

        const u8* b = nullptr;
        if (need_bytes) {
            const bool held = !buffer.empty() && held_offset == res.offset && held_size == res.size;
            if (!held) {
                if (!budget.take(res.size)) continue;
                held_size = 0;
                if (!read_resource_bytes(pe, record.file_size, res.offset, res.size, buffer)) continue;
                held_offset = res.offset;
                held_size = res.size;
            }
            b = buffer.data();
        }
        block_verdict& v = verdicts[key];
        const u32 size = static_cast<u32>(res.size);
        if (!seen) {
            const bin::le_reader r(b, size);
            v.mz = r.u16_or(0) == 0x5A4D;                                             // "MZ"
            v.compressed = r.u32_or(0) == 0x4643534Du || r.u16_or(0) == 0x4B50u;     // "MSCF", "PK"
            u64 at = 0;
            v.filler = budget.take(res.size) && find_pattern(b, size, "PADDINGXX", 9, &at, true);
        }
        if (v.mz) {
            record.rsrc_has_mz = true;
            record.flagged_resources.push_back(index);
        }
        if (v.compressed) {
            record.rsrc_compressed = true;
            record.flagged_resources.push_back(index);
        }
        if (wants_version && budget.take(res.size)) {
            walk_version_info(record, b, size);
            v.version_walked = true;
        }
        if (wants_strings && budget.take(res.size)) walk_string_table(record, res.name, res.offset, b, size);

        // One verdict per block: an RCDATA resource above the size limit is listed twice, as the
        // two tests name it, but its bytes are measured once, and not at all when the image reader
        // has already measured them for its region names.
        if ((rcdata || large) && size <= 0x7FFFFFFFu) {
            bool random = false;
            if (contains(res.name, random_mark)) {
                random = true;
            } else if (v.random_tested) {
                random = v.random;
            } else if (wants_random && budget.take(res.size)) {
                v.random_tested = true;
                v.random = random = nv::stats(b, static_cast<i32>(size)).is_random();
            }
            for (int tests = (rcdata ? 1 : 0) + (large ? 1 : 0); random && tests > 0; --tests) {
                record.rsrc_high_entropy = true;
                record.flagged_resources.push_back(index);
            }
        }
        if (v.filler) record.rsrc_filler = true;
    }
}
