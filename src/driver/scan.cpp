// The per-file scan: from a path to a filled record, with the option-driven passes.
#include "driver/scan.h"

#include "common/status_line.h"
#include "driver/metadata.h"
#include "driver/record_fill.h"
#include "driver/resource_facts.h"
#include "driver/scan_internal.h"
#include "driver/appid.h"
#include "driver/signature_match.h"
#include "driver/user_params.h"
#include "hash/crc.h"
#include "hash/hex_text.h"
#include "hash/md5_sha1.h"
#include "image/msg_table.h"
#include "image/ne_reader.h"
#include "image/pe_file_util.h"
#include "image/whole_file_tally.h"
#include "nv/nv_search.h"
#include "wevt/wevt_dump.h"
#include "wevt/wevt_stats.h"
#include "nv/nv_string_lines.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <sstream>

namespace {

constexpr u32 hash_window = 0x100000;      // 1 MiB
constexpr i32 signature_window = 0x1000000;  // 16 MiB
constexpr u32 signature_overlap = 256;
constexpr u32 max_entry_bytes = 80;

// The one read of the whole file: each window goes to the image object's tally and, when asked for,
// to the digests and the string extractors.
struct file_pass {
    cb_context* hashes = nullptr;
    whole_file_tally tally;
    u64 delivered = 0;  // bytes handed on, which is where the next window must start
    bool in_order = true;
};

int file_pass_adapter(uni::fileio* file, void* context, const u8* buffer, i32 length, u64 overlap, u64 offset)
{
    if (length <= 0) return 0;
    file_pass& pass = *static_cast<file_pass*>(context);
    const u32 n = static_cast<u32>(length);
    if (offset != pass.delivered) pass.in_order = false;
    pass.delivered += n;
    pass.tally.add(buffer, n, offset);
    if (pass.hashes) hash_strings_callback(file, pass.hashes, buffer, n, overlap, offset);
    return 0;
}

// The pass's window, kept for every file of the run: allocated once and never zero-filled.
u8* pass_window()
{
    static std::unique_ptr<u8[]> window(new (std::nothrow) u8[hash_window]);
    return window.get();
}

// A signature pass: its context and the options record whose prepared indexes its sets have.
struct signature_pass {
    peid_callback_context* context;
    const user_params* params;
};

u32 match_pass(const signature_pass& pass, const u8* buffer, u32 length, u64 offset);

void peid_walk_adapter(FILE_STATS*, void* pass, u8* buffer, u32 length, u64, u64 offset)
{
    match_pass(*static_cast<signature_pass*>(pass), buffer, length, offset);
}

// Adds each string found in one window at its file offset; an offset's first string stays.
void add_strings(string_spool& out, const std::vector<std::string>& strings, const std::vector<u64>& offsets, u64 base)
{
    const size_t n = std::min(strings.size(), offsets.size());
    for (size_t i = 0; i < n; ++i) out.add(base + offsets[i], strings[i]);
}

void match_set(const signature_pass& pass, const std::vector<extended_pattern>* set, u32 tag, const u8* buffer,
               u32 length, u64 offset)
{
    if (!set || set->empty()) return;
    peid_callback_context& context = *pass.context;
    const signature_index* index = pass.params ? signature_index_for(*pass.params, *set) : nullptr;
    std::vector<u32> offsets, indexes;
    if (!match_patterns(buffer, length, offset, context.entry_offset, *set, index, offsets, indexes)) return;
    const size_t n = std::min(offsets.size(), indexes.size());
    for (size_t i = 0; i < n; ++i)
        context.matches.emplace(offset + offsets[i], (static_cast<u64>(tag) << 32) + indexes[i]);
}

// The list joint of the AppID texts: the replacement character of the column separator,
// or "; " where that character is a blank or none at all.
std::string appid_joint(const user_params& params)
{
    const char c = static_cast<char>(params.sep_replacement_char);
    if (c == ' ' || c == '\0') return "; ";
    return std::string(1, c);
}

void appid_step(metadata& record, const std::string& path, const user_params& params)
{
    std::vector<std::vector<u8>> sources;
    std::vector<std::string> labels;
    if (!appid_sources(sources, labels, path, false)) return;
    const std::string joint = appid_joint(params);
    std::string values, names;
    char hex[24];
    for (size_t i = 0; i < sources.size(); ++i) {
        if (i) {
            values += joint;
            names += joint;
        }
        const std::vector<u8>& s = sources[i];
        const u64 crc = crc64_appid(s.data(), static_cast<i32>(std::min<size_t>(s.size(), 0x7FFFFFFF)));
        std::snprintf(hex, sizeof(hex), "%llx", static_cast<unsigned long long>(crc));
        values += hex;
        if (i < labels.size()) names += labels[i];
    }
    record.appid_values = values;
    record.appid_labels = names;
}

}  // namespace

void whole_file_pass(metadata& record, uni::fileio& file, FILE_STATS* image, PE_FILE_UTIL* pe,
                     const user_params& params, const std::string& path)
{
    // Only the delimited reports print the extracted strings: no other report makes them worth finding.
    const bool strings = params.strings && (params.csv_output || params.csvl2t_output || params.bodyfile_output);
    const bool hashing = params.md5 || params.sha1 || strings;
    if (!hashing && !image) return;
    std::unique_ptr<cb_context> hashes;
    if (hashing) {
        hashes.reset(new cb_context());
        hashes->md5_on = params.md5 != 0;
        hashes->sha1_on = params.sha1 != 0;
        if (strings) {
            hashes->strings_on = true;
            hashes->min_string_length = params.strings_min;
            hashes->ascii_out = &record.ascii_strings;
            hashes->unicode_out = &record.unicode_strings;
        }
    }
    file_pass pass;
    pass.hashes = hashes.get();
    // The size the file had when it was opened: a file that shrinks or grows under the scan is not read whole.
    const u64 expected = file.stored_size();
    pass.tally.begin(image && image->size == expected ? image : nullptr, pe && pe->size == expected ? pe : nullptr,
                     expected);
    u8* window = pass_window();
    const bool walked = window ? file.scan_chunks(file_pass_adapter, &pass, hash_window, 0, 0, window, hash_window)
                               : file.scan_chunks(file_pass_adapter, &pass, hash_window, 0, 0);
    const bool complete = walked && pass.in_order && pass.delivered == expected;
    pass.tally.finish(complete);
    if (!hashing) return;
    if (!complete) {
        if (hashes->md5_on) record.md5 = "n/a";
        if (hashes->sha1_on) record.sha1 = "n/a";
        print_message("prob reading file: %s whole (it changed while read), digests not available\n", path.c_str());
        return;
    }
    if (hashes->md5_on && md5_final(hashes->md5_digest, &hashes->md5_ctx))
        bytes_to_hex_string(record.md5, hashes->md5_digest, 16, false);
    if (hashes->sha1_on && sha1_final(hashes->sha1_digest, &hashes->sha1_ctx))
        bytes_to_hex_string(record.sha1, hashes->sha1_digest, 20, false);
}

namespace {

// Reads one listed resource into the reused buffer; false when it is skipped.
bool read_listed_resource(PE_FILE_UTIL& pe, const metadata& record, const string_offset_size& entry,
                          std::vector<u8>& buffer)
{
    return entry.offset != 0 && read_resource_bytes(pe, record.file_size, entry.offset, entry.size, buffer);
}

void region_count(metadata& record, const PE_FILE_UTIL& pe)
{
    for (const string_offset_size& r : pe.regions) {
        if (r.name.find("[entropy high]") != std::string::npos) ++record.high_entropy_regions;
        if (r.name.find("gap") != std::string::npos) ++record.gap_regions;
    }
}

// Resource sizes handed to the dump readers, which take them as signed 32-bit counts.
bool dump_size(const string_offset_size& entry, i32& size)
{
    if (entry.size > 0x7FFFFFFFull) return false;
    size = static_cast<i32>(entry.size);
    return true;
}

// A block named by several entries is dumped once (its text would be the same), and all dumps of
// one file share one work budget.
bool dump_worth_reading(const string_offset_size& entry, const string_offset_size*& last, resource_work_budget& budget)
{
    if (last && last->offset == entry.offset && last->size == entry.size) return false;
    last = &entry;
    return budget.take(entry.size);
}

void dump_steps(metadata& record, PE_FILE_UTIL& pe, user_params& params)
{
    std::vector<u8> buffer;  // one buffer for every dumped resource
    i32 size = 0;
    resource_work_budget budget(record.file_size);
    const string_offset_size* last = nullptr;
    if (params.msg_table)
        for (const string_offset_size& entry : record.message_tables) {
            if (!dump_worth_reading(entry, last, budget)) continue;
            if (!dump_size(entry, size) || !read_listed_resource(pe, record, entry, buffer)) continue;
            std::ostringstream text;
            output_message_table(buffer.data(), size, text, 0, false);
            record.message_table_text = text.str();
        }
    last = nullptr;
    if (params.wevt_temp && !record.event_templates.empty()) {
        for (const string_offset_size& entry : record.event_templates) {
            if (!dump_worth_reading(entry, last, budget)) continue;
            if (!dump_size(entry, size) || !read_listed_resource(pe, record, entry, buffer)) continue;
            std::ostringstream text;
            output_wevt_template(buffer.data(), size, text, static_cast<u32>(entry.offset), true);
            record.event_template_text = text.str();
        }
    } else if (params.wevt_stats) {
        for (const string_offset_size& entry : record.event_templates)
            // A refused resource can leave an earlier resource's templates in the list: only an accepted one adds.
            if (dump_worth_reading(entry, last, budget) && dump_size(entry, size) &&
                read_listed_resource(pe, record, entry, buffer) &&
                collect_template_stats(params.template_stats, buffer.data(), size, static_cast<u32>(entry.offset)))
                append_template_stats_text(params.template_stats);
    }
}

void entry_bytes_step(metadata& record, PE_FILE_UTIL& pe, const user_params& params)
{
    if (record.entry_file_offset == 0) return;
    record.entry_bytes.clear();
    u64 n = std::min<u64>(params.dump_entrypt_bytes, max_entry_bytes);
    // Near the end of the file the bytes that are there are the dump.
    if (record.entry_file_offset >= record.file_size) return;
    n = std::min<u64>(n, record.file_size - record.entry_file_offset);
    if (n == 0) return;
    pe.FILE_STATS::read(record.entry_bytes, static_cast<u32>(n), record.entry_file_offset, true);
}

// The bytes of the entry section that the file holds: its raw data, which the loader maps in full,
// cut at the end of the file. Entry stubs sit at the end of their code and signatures run on into
// the zero padding past VirtualSize; VirtualSize only decides which section holds the entry point.
u64 entry_section_span(const metadata& record, const PE_FILE_UTIL& pe)
{
    IMAGE_SECTION_HEADER h{};
    if (!entry_section_header(pe, record.entry_rva, h)) return 0;
    if (record.entry_section_offset >= record.file_size) return 0;
    return std::min<u64>(h.SizeOfRawData, record.file_size - record.entry_section_offset);
}

void signature_passes(metadata& record, PE_FILE_UTIL& pe, const user_params& params)
{
    if (params.peid_ep_only.empty() && params.peid_not_ep_only.empty() && params.peid_unmarked.empty()) return;
    peid_callback_context context;
    signature_pass pass{&context, &params};
    context.entry_offset = record.entry_file_offset;
    context.section_offset = record.entry_section_offset;
    context.section_size = record.entry_section_size;

    // An entry point at the first byte of its section is inside it.
    if (!params.peid_ep_only.empty() && record.entry_file_offset != 0 &&
        record.entry_file_offset >= record.entry_section_offset) {
        const u64 span = entry_section_span(record, pe);
        const u64 section_end = record.entry_section_offset + span;
        std::vector<u8> bytes;
        bool read = false;
        u64 from = 0;
        if (params.peid_section) {
            context.ep_count = static_cast<u32>(params.peid_ep_only.size());
            context.ep_set = &params.peid_ep_only;
            context.any_count = static_cast<u32>(params.peid_not_ep_only.size());
            context.any_set = &params.peid_not_ep_only;
            context.mode = 2;
            from = record.entry_section_offset;
            read = span != 0 && pe.FILE_STATS::read(bytes, static_cast<u32>(span), from, true);
        } else if (params.peid) {
            context.ep_count = static_cast<u32>(params.peid_ep_only.size());
            context.ep_set = &params.peid_ep_only;
            context.mode = 1;
            from = record.entry_file_offset;
            read = from < section_end && pe.FILE_STATS::read(bytes, static_cast<u32>(section_end - from), from, true);
        }
        if (read && !bytes.empty())
            match_pass(pass, bytes.data(), static_cast<u32>(bytes.size()), from);
        record.signature_matches.insert(context.matches.begin(), context.matches.end());
        context.ep_count = 0;
        context.ep_set = nullptr;
    }
    if (params.peid_full && !params.peid_not_ep_only.empty()) {
        context.any_count = static_cast<u32>(params.peid_not_ep_only.size());
        context.any_set = &params.peid_not_ep_only;
        context.mode = 3;
        if (pe.walk_chunks(peid_walk_adapter, &pass, signature_window, signature_overlap))
            record.signature_matches.insert(context.matches.begin(), context.matches.end());
        context.any_count = 0;
        context.any_set = nullptr;
    }
}

// A file the PE reader refused, taken as an NE executable: 1 with the record filled.
int scan_ne_file(metadata& record, const std::string& path)
{
    std::unique_ptr<DOS_NEW_EXE> ne;
    try {
        ne.reset(new DOS_NEW_EXE(path));
    } catch (...) {
        return 0;
    }
    if (!ne->is_valid()) return 0;
    if (!fill_metadata(record, nullptr, nullptr, ne.get(), path)) {
        std::printf("prob parsing file: %s as PE file\n", escaped_control_chars(path).c_str());
        return 0;
    }
    return 1;
}

}  // namespace

u32 hash_strings_callback(uni::fileio* file, cb_context* context, const u8* buffer, u32 length, u64, u64 offset)
{
    if (!file || !context || !buffer || length == 0) return 0;
    if (context->md5_on && context->sha1_on) {
        md5_sha1_update(&context->md5_ctx, &context->sha1_ctx, buffer, length);
    } else {
        if (context->md5_on) md5_update(&context->md5_ctx, buffer, length);
        if (context->sha1_on) sha1_update(&context->sha1_ctx, buffer, length);
    }
    if (!context->strings_on) return 0;
    const i32 min = static_cast<i32>(std::min<u32>(context->min_string_length, 0x7FFFFFFF));
    std::vector<std::string> strings;
    std::vector<u64> offsets;
    if (context->ascii_out && length <= 0x7FFFFFFFu &&
        extract_ascii_strings(buffer, static_cast<i32>(length), min, strings, offsets, false, true))
        add_strings(*context->ascii_out, strings, offsets, offset);
    if (context->unicode_out && extract_unicode_strings(buffer, length, min, strings, offsets, false, true))
        add_strings(*context->unicode_out, strings, offsets, offset);
    return 0;
}

u32 peid_match_callback(FILE_STATS*, peid_callback_context* context, const u8* buffer, u32 length, u64, u64 offset)
{
    if (!context) return 0xFFFFFFFFu;
    return match_pass({context, nullptr}, buffer, length, offset);
}

namespace {

u32 match_pass(const signature_pass& pass, const u8* buffer, u32 length, u64 offset)
{
    peid_callback_context* context = pass.context;
    if (!buffer || length == 0) return 0;
    switch (context->mode) {
    case 4:
        if (offset == 0 && context->header_count) match_set(pass, context->header_set, peid_tag_header, buffer, length, offset);
        break;
    case 3:
        if (context->any_count) match_set(pass, context->any_set, peid_tag_full_anywhere, buffer, length, offset);
        break;
    case 1:
        if (context->ep_count && offset <= context->entry_offset && context->entry_offset < offset + length)
            match_set(pass, context->ep_set, peid_tag_entry_point, buffer, length, offset);
        break;
    case 2:
        if (context->ep_count) match_set(pass, context->ep_set, peid_tag_entry_point, buffer, length, offset);
        if (context->any_count)
            match_set(pass, context->any_set, peid_tag_section_anywhere, buffer, length, offset);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

metadata* create_metadata() { return new metadata(); }
void destroy_metadata(metadata* record) { delete record; }
void clear_metadata(metadata& record) { record.clear(); }

int scan_file(metadata& record, user_params& params) { return scan_pe_file(record, params.file_path, params); }

int scan_pe_file(metadata& record, std::string path, user_params& params)
{
    record.clear();
    params.template_stats.text.clear();  // the report shows the templates this file added to the run
    if (path.empty()) return 0;
    uni::fileio file(path, false, true);
    if (!file.is_valid()) return 0;
    u8 head[64];
    u32 got = sizeof(head);
    if (!file.read_at(head, &got, 0) || got < sizeof(head)) return 0;
    if (params.appid) appid_step(record, path, params);
    if (head[0] != 'M' || head[1] != 'Z') return 0;

    std::unique_ptr<PE_FILE_UTIL> pe;
    try {
        // Its whole-file statistics come from the one read below, not from a read of its own.
        pe.reset(new PE_FILE_UTIL(path, false));
    } catch (...) {
        return 0;
    }
    PE_FILE_UTIL* image = pe->is_valid() ? pe.get() : nullptr;
    whole_file_pass(record, file, image, image, params, path);
    file.close();

    if (!pe->is_valid()) {
        pe.reset();
        record.collect_string_resources = params.string_resource != 0;
        return scan_ne_file(record, path);
    }
    record.collect_string_resources = params.string_resource != 0;
    if (!fill_metadata(record, pe.get(), nullptr, nullptr, path)) {
        std::printf("prob parsing file: %s as PE file\n", escaped_control_chars(path).c_str());
        return 0;
    }
    region_count(record, *pe);
    dump_steps(record, *pe, params);
    entry_bytes_step(record, *pe, params);
    signature_passes(record, *pe, params);
    return 1;
}
