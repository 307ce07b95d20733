// Binary XML decoder: the parse record, the token loop and handlers, substitution values and template registration.
#pragma once
#include "base/types.h"
#include "nv/nv_utf16.h"
#include "wevt/wevt_format.h"

#include <deque>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class cmd_params;

// ---- Records ---------------------------------------------------------------------------------------

// One substitution value.
class TEMPLATE_SLOT_TYPE {
public:
    u32 offset = 0;  // position of the value in its buffer
    u16 size = 0;
    u16 type = 0;    // EvtVarType code
    std::vector<u8> data;
    std::string text;
    u64 reserved = 0;  // never set
    std::vector<TEMPLATE_SLOT_TYPE> values;  // nested values of a binary XML value
    std::wstring name;
    u32 flags = 0;  // 0x2: cut short at the end of its buffer
    u16 index = 0;

    TEMPLATE_SLOT_TYPE() { clear(); }
    // `bytes` must hold `size` bytes (or be null, leaving the 0xAA filler).
    TEMPLATE_SLOT_TYPE(u16 value_size, u16 value_type, const u8* bytes, const std::string& value_text, u32 value_offset,
                       u16 slot_index);
    void clear();
};

const u32 slot_value_cut = 0x2;

// The rendered fields of one chunk template.
class key_value_adt {
public:
    std::vector<std::pair<std::string, std::string>> pairs;
    u64 id = 0;
    u32 template_id = 0;
};

// A chunk name record held in memory.
class namestring_record {
public:
    u64 position = 0;
    u32 unused = 0;
    u32 prev_offset = 0;
    u16 hash = 0;
    u16 count = 0;
    std::wstring name;

    void clear();
    void to_bytes(std::vector<u8>& out) const;
    void output_hex(std::ostream& out) const;
    void output(std::ostream& out) const;
};

// One entry of the pending-name stack.
class name_w_attribute {
public:
    std::wstring name;
    u16 flags = 0;
    name_w_attribute() = default;
    name_w_attribute(const std::wstring& n, u16 f) : name(n), flags(f) {}
};

// Flag bits of pending-name entries (the low byte is the token byte).
const u16 name_flag_data_section = 0x100;
const u16 name_flag_value_continuation = 0x10;
const u16 name_flag_joined = 0x200;

const u32 binxml_fragment_header = 0x0001010F;
const u64 binxml_budget_whole = ~0ull;

// ---- The parse record ------------------------------------------------------------------------------

class binxml_parse_record_params {
public:
    cmd_params* opts = nullptr;  // only used to open diagnostics logs
    const u8* data = nullptr;
    i64 size = 0;
    i32 offset = 0;
    u8 readable = 0;
    std::vector<TEMPLATE_SLOT_TYPE>* slot_values = nullptr;
    u8 skip_values = 0;
    u8 wevt_names = 0;
    std::map<std::string, OPTIONAL_SUBSTITUTION_TAG> subst_map;
    u8 chunk_flag = 0;
    u64 chunk_id = 0;
    u64 reserved = 0;
    std::map<u64, key_value_adt> kv_map;
    u32 fragment_header = binxml_fragment_header;
    const u8* stream_start = nullptr;
    const u8* instance_view = nullptr;
    std::wstring element_name;
    std::deque<std::wstring> element_stack;
    std::deque<name_w_attribute> name_stack;
    std::wstring text;
    i32 data_size = 0;
    u32 inner_data_size = 0;
    u8 in_start_tag = 0;
    i32 lead_size = 0;
    u32 data_counter = 0;
    u32 data_index = 0;
    std::string scratch1;
    std::string scratch2;
    u8 flag1 = 0;
    u8 flag2 = 0;
    u8 in_data_section = 0;
    u8 after_reference = 0;
    u8 no_slot_values = 0;
    u8 slot_named = 0;
    u8 more = 0;
    u8 last_token = 0;
    u8 substitution_seen = 0;
    // Next " [n]" suffix to try per field key, so repeated names are numbered in linear time.
    std::map<std::string, u32> suffix_next;

    binxml_parse_record_params() { clear_all(); }
    binxml_parse_record_params(u64 id, u8 flag) : chunk_flag(flag), chunk_id(id) { clear_all(); }
    void clear_all();
    void clear_locals();
    void create_diags(const std::string& path);
};

// Decodes p.data[p.offset .. p.size); returns the summed element sizes (0 for a refused start).
i32 binxml_parse(std::ostream& out, std::map<std::string, _binxml_frag_data>& results, binxml_parse_record_params& p,
                 u64 base, u64 end_limit);

// Limits on nested binary XML: how deep values may nest, and the token steps one top-level decode may take.
const u32 binxml_max_depth = 16;
const u64 binxml_max_work = 1u << 20;

// ---- Token handlers (bytes of the token, 0 when it is not one or does not fit) ------------------------

u16 binxml_name_hash(const u16* units, u32 count);
u16 binxml_name_hash(const std::wstring& name);
i32 output_open_element_id(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out,
                           std::wstring& element_name);
i32 output_open_element(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out,
                        std::wstring& element_name);
i32 output_open_element_inline(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out,
                               std::wstring& element_name);
i32 output_open_element_wevt(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out,
                             std::wstring& element_name);
i32 output_close_start_element(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out);
i32 output_close_empty_element(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out);
i32 output_end_element(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out,
                       const std::wstring& element_name);
i32 output_value_text(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out);
i32 output_value_string(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out);
i32 output_attribute(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out);
i32 output_attribute_wevt(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out);
i32 output_char_reference(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out);
i32 output_entity_reference(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream& out);
i32 output_namestring(const u8* data, u32 size, u32 pos, u64 base, bool readable, std::ostream& out);
i32 output_namestring_wevt(const u8* data, u32 size, u32 pos, u64 base, bool readable, std::ostream& out);
void read_namestring(const u8* data, u32 size, u32 pos, std::wstring& out);
void read_namestring_wevt(const u8* data, u32 size, u32 pos, std::wstring& out);

// ---- Template instances and substitutions -----------------------------------------------------------

i32 output_template_definition_header(const u8* data, u32 size, i32 pos, u64 base, bool readable, std::ostream* out);
i32 output_template_instance_fragment(const u8* data, u64 size, u32 pos, u64 base, u32* data_size_out, bool readable,
                                      std::ostream& out, bool skip_values);
i32 output_template_instance(const u8* data, i64 size, u32 pos, u64 base, u32* data_size_out, bool readable,
                             std::ostream& out, bool skip_values);
i32 output_normal_substitution(const u8* data, u64 size, u64 pos, u64 base, bool readable, std::ostream& out,
                               std::vector<TEMPLATE_SLOT_TYPE>* slot_values, bool in_start_tag, bool skip_values);
i32 output_optional_substitution(const u8* data, u64 size, u64 pos, u64 base, bool readable, std::ostream& out,
                                 std::vector<TEMPLATE_SLOT_TYPE>* slot_values, bool in_start_tag, bool skip_values);
i32 output_slot_data(const u8* data, i64 size, i32 pos, u64 base, bool readable, std::ostream& out, bool skip_values);
void output_slot_value(const TEMPLATE_SLOT_TYPE& value, std::ostream& out, bool with_name, u32 binary_mode);
u32 output_slot_hex(const u8* bytes, i32 count, u64 position, std::ostream& out);
void output_slot_record(const TEMPLATE_SLOT_TYPE& value, std::ostream& out);

// ---- Result fields ----------------------------------------------------------------------------------

bool extract_system_fields(std::ostream& out, std::map<std::string, _binxml_frag_data>& results,
                           binxml_parse_record_params& p, i64 budget);
void flush_element_data(std::map<std::string, _binxml_frag_data>& results, u32& data_counter, u32& data_index,
                        std::deque<name_w_attribute>& stack, bool no_slot_values,
                        std::map<std::string, u32>* suffix_next = nullptr);

// ---- Value types and value lists --------------------------------------------------------------------

const char* evt_var_type_name(u32 code);
std::string evt_value_to_string(u16 type, u16 size, const u8* value, const cmd_params* opts);
bool parse_substitution_values(const u8* data, i32 size, i32 pos, std::vector<TEMPLATE_SLOT_TYPE>& out,
                               const cmd_params* opts);
