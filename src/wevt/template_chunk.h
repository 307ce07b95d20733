// Template definitions inside event-log chunks: entry dumps and renderings, record values, per-template logs.
#pragma once
#include "base/types.h"
#include "wevt/binxml.h"
#include "wevt/template_register.h"

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class cmd_params;

class chunk_template_entry {
public:
    u64 elf_address = 0;   // where the definition lies in the event-log file (messages only)
    u64 chnk_address = 0;  // file position of the chunk; base of printed positions
    u32 chnk_offset = 0;   // definition header offset inside the chunk
    i64 index = 0;
    u32 num_template_entries = 0;
    GUID guid_id{};
    u32 size_record = 0;   // the definition's data size as listed

    chunk_template_entry() { clear(); }
    void clear();
    void output(std::ostream& out) const;
    // These two take a whole chunk buffer of chunk_buffer_size bytes.
    void output_hex(const u8* chunk, std::ostream& out) const;
    void definition_bytes(const u8* chunk, std::vector<u8>& out) const;
};

// The chunk functions below take the chunk and its size; a definition that does not lie inside is not read.
void output_chunk_template(const chunk_template_entry& e, const u8* chunk, u64 size,
                           std::vector<TEMPLATE_SLOT_TYPE>* values, std::ostream& out);
void output_chunk_template_plain(const chunk_template_entry& e, const u8* chunk, u64 size, std::ostream& out);
i32 output_chunk_template_diags(const chunk_template_entry& e, const u8* chunk, u64 size,
                                std::vector<TEMPLATE_SLOT_TYPE>* values,
                                std::map<std::string, _binxml_frag_data>& results, std::ostream& out,
                                cmd_params* opts);
void output_chunk_template_trace(const chunk_template_entry& e, const u8* chunk, u64 size, std::ostream& out);
// The path of the next per-template diagnostics file: the first base name seen, "_", a 4-digit number, ".txt".
std::string next_template_diags_path(const std::string& diags_path);

bool extract_record_values(u32* template_id, u32* nested_template_id, wevt_template_data& tmpl,
                           wevt_template_data& nested_tmpl, std::vector<TEMPLATE_SLOT_TYPE>& values,
                           const u8* record, u32 size);
i32 check_slot_values(u32* out, const void* record, u64 flag, const std::vector<TEMPLATE_SLOT_TYPE>* values);
