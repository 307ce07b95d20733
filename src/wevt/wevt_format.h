// On-disk layout of WEVT_TEMPLATE resources, their acceptance rules, and the template records shared with the decoder.
#pragma once
#include "base/le_reader.h"
#include "base/types.h"
#include "nv/nv_string_basic.h"
#include "nv/nv_utf16.h"

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

// The header structures below are plain copies of the bytes: readers take them out of the
// resource with bin::le_reader::object_at (never by casting a pointer onto file bytes), and the
// members that need more than the header's own bytes are handed the whole resource view.
// Every offset stored in a resource counts from the first byte of the resource (the CRIM header).

class binxml_parse_record_params;
class wevt_budget;

// Smallest resource any reader accepts: the CRIM header and one provider entry.
const u32 wevt_min_resource_size = 36;

// The four bytes of a binary-XML substitution token as stored: token, slot index, value type.
#pragma pack(push, 1)
struct OPTIONAL_SUBSTITUTION_TAG {
    u8 token;
    u16 index;
    u8 value_type;
};
#pragma pack(pop)
static_assert(sizeof(OPTIONAL_SUBSTITUTION_TAG) == 4, "substitution token is 4 bytes");

struct CRIM_PROVIDER_ENTRY {
    GUID provider;
    u32 offset;  // resource offset of the provider's WEVT block
};
static_assert(sizeof(CRIM_PROVIDER_ENTRY) == 20, "provider entry is 20 bytes");

struct CRIM_HDR {
    char signature[4];
    u32 size;
    u16 m_major_ver;
    u16 m_minor_ver;
    u32 m_num_providers;

    // Signature, at least one provider, size >= 36, and a first provider block that lies
    // after the provider table and inside the CRIM size; `res` supplies the table.
    bool valid(const bin::le_reader& res) const;
    // Raw field lines and the provider table; returns 36.
    u32 output(const bin::le_reader& res, std::ostream& out, u32 position) const;
};
static_assert(sizeof(CRIM_HDR) == 16, "CRIM header is 16 bytes");

struct WEVT_TYPE_HDR {
    u32 type;
    u32 offset;  // resource offset of the list

    static std::string type_to_string(u32 type);
    u32 output(std::ostream& out, u32 position) const;
};
static_assert(sizeof(WEVT_TYPE_HDR) == 8, "list descriptor is 8 bytes");

struct WEVT_HDR {
    char signature[4];
    u32 size;
    u32 m_msg_table_id;
    u32 num_types;

    void output(const bin::le_reader& res, u32 block_offset, std::ostream& out, u32 position) const;
};
static_assert(sizeof(WEVT_HDR) == 16, "WEVT header is 16 bytes");

// List kinds, by the descriptor's type index.
enum wevt_list_type : u32 {
    WEVT_LEVL = 0, WEVT_TASK = 1, WEVT_OPCO = 2, WEVT_KEYW = 3,
    WEVT_EVNT = 4, WEVT_CHAN = 5, WEVT_MAPS = 6, WEVT_TTBL = 7
};

// The 12 bytes every list starts with.
struct WEVT_LIST_HDR {
    char signature[4];
    u32 size;
    u32 count;
};
static_assert(sizeof(WEVT_LIST_HDR) == 12, "list header is 12 bytes");

struct UNI_STRING_W_SIZE {
    u32 size;  // bytes of the record, size field included
    // UTF-16LE text ended by a 0 unit follows

    // The text at resource offset `at` (after the size), NUL-ended, at most 500 units, never past the resource.
    static std::string text_at(const bin::le_reader& res, u64 at);
    u32 output(const bin::le_reader& res, u32 at, std::ostream& out, u32 position) const;
    u32 output_readable(const bin::le_reader& res, u32 at, std::ostream& out) const;
    u32 output_readable(const bin::le_reader& res, u32 at, std::ostream& out, const std::string& name,
                        bool end_line) const;
};
static_assert(sizeof(UNI_STRING_W_SIZE) == 4, "string size field is 4 bytes");

struct OPCO_LEVL_STRING_HDR {
    u16 value1;  // a level's number
    u16 value2;  // an opcode's number
    u16 unk3;
    u16 unk4;
    u32 string_offset;
    u32 output(std::ostream& out, u32 position) const;
};
static_assert(sizeof(OPCO_LEVL_STRING_HDR) == 12, "level/opcode entry is 12 bytes");

struct TASK_STRING_HDR {
    u32 index;
    u32 unk1;
    u32 unk2;
    u32 unk3;
    u32 unk4;
    u32 unk5;
    u32 string_offset;
    u32 output(std::ostream& out, u32 position) const;
};
static_assert(sizeof(TASK_STRING_HDR) == 28, "task entry is 28 bytes");

struct KEYW_STRING_HDR {
    u32 mask;
    u32 unk2;
    u32 flags;
    u32 string_offset;
    u32 output(std::ostream& out, u32 position) const;
};
static_assert(sizeof(KEYW_STRING_HDR) == 16, "keyword entry is 16 bytes");

struct CHAN_STRING_HDR {
    u32 unk1;
    u32 string_offset;
    u32 unk2;
    u32 unk3;
    u32 output(std::ostream& out, u32 position) const;
};
static_assert(sizeof(CHAN_STRING_HDR) == 16, "channel entry is 16 bytes");

struct EVNT_HDR_ID {
    u16 event_id;
    u16 unk1;
    u16 unk2;
    u16 task_value;
    u64 keyword_value;
    u32 unk6;
    u32 template_offset;  // a TEMP_HDR, or 0
    u32 opcode_offset;    // an OPCO_LEVL_STRING_HDR, or 0
    u32 level_offset;     // an OPCO_LEVL_STRING_HDR, or 0
    u32 task_offset;      // a TASK_STRING_HDR, or 0
    u32 unk8;
    u32 keyword_offset;   // a u32 holding the offset of a KEYW_STRING_HDR, or 0
    u32 channel_offset;   // a CHAN_STRING_HDR, or 0
    u32 output(std::ostream& out, u32 position) const;
};
static_assert(sizeof(EVNT_HDR_ID) == 48, "event definition is 48 bytes");

struct OPCO_LEVL_HDR {
    char signature[4];  // "OPCO" or "LEVL"
    u32 size;
    u32 num_strings;
    bool valid() const;
    u32 output(const bin::le_reader& res, std::ostream& out, u32 list_offset) const;
    u32 output_readable(const bin::le_reader& res, std::ostream& out, u32 list_offset) const;
};
static_assert(sizeof(OPCO_LEVL_HDR) == 12, "level/opcode list header is 12 bytes");

struct TASK_HDR {
    char signature[4];
    u32 size;
    u32 num_entries;
    u32 output(const bin::le_reader& res, std::ostream& out, u32 list_offset) const;
    u32 output_readable(const bin::le_reader& res, std::ostream& out, u32 list_offset) const;
};
static_assert(sizeof(TASK_HDR) == 12, "task list header is 12 bytes");

struct KEYW_HDR {
    char signature[4];
    u32 size;
    u32 num_entries;
    u32 output(const bin::le_reader& res, std::ostream& out, u32 list_offset) const;
    u32 output_readable(const bin::le_reader& res, std::ostream& out, u32 list_offset) const;
};
static_assert(sizeof(KEYW_HDR) == 12, "keyword list header is 12 bytes");

struct CHAN_HDR {
    char signature[4];
    u32 size;
    u32 num_names;
    // The channel names in entry order; true when at least one was collected.
    bool get_names(const bin::le_reader& res, std::vector<std::string>& names, u32 list_offset) const;
    u32 output(const bin::le_reader& res, std::ostream& out, u32 list_offset) const;
    u32 output_readable(const bin::le_reader& res, std::ostream& out, u32 list_offset) const;
};
static_assert(sizeof(CHAN_HDR) == 12, "channel list header is 12 bytes");

struct EVNT_HDR {
    char signature[4];
    u32 size;
    u32 num_entries;
    u32 pad;
    u32 output(const bin::le_reader& res, std::ostream& out, u32 list_offset) const;
    u32 output_readable(const bin::le_reader& res, std::ostream& out, u32 list_offset,
                        wevt_budget* budget = nullptr) const;
    u32 pull_slot_event_data(const bin::le_reader& res, u32 list_offset,
                             std::multimap<u32, std::map<std::string, OPTIONAL_SUBSTITUTION_TAG>>& events,
                             wevt_budget* budget = nullptr) const;
};
static_assert(sizeof(EVNT_HDR) == 16, "event list header is 16 bytes");

struct VMAP_HDR {
    char signature[4];
    u32 size;
    u32 string_offset;
    u32 output(std::ostream& out, u32 position) const;
};
static_assert(sizeof(VMAP_HDR) == 12, "value map header is 12 bytes");

struct MAPS_HDR {
    char signature[4];
    u32 size;
    u32 unk;
    u32 vmap_offset;
    u32 output(const bin::le_reader& res, std::ostream& out, u32 list_offset) const;
    u32 output_readable(std::ostream& out) const;
};
static_assert(sizeof(MAPS_HDR) == 16, "value-map list header is 16 bytes");

struct TTBL_HDR {
    char signature[4];
    u32 size;
    u32 num_templates;
    u32 output(std::ostream& out, u32 position) const;
};
static_assert(sizeof(TTBL_HDR) == 12, "template table header is 12 bytes");

struct TEMP_HDR {
    char signature[4];  // "TEMP"
    u32 size;           // bytes of the record, binary XML included
    u32 unk1;
    u32 unk2;
    u32 end_of_valid;
    u32 num_templates;
    GUID template_guid;
    // binary XML of (size - 40) bytes follows

    // Decoder results of the template at resource offset `at`, which must lie whole inside `res`.
    u32 output_readable(const bin::le_reader& res, u32 at, std::ostream& out, binxml_parse_record_params& params,
                        u32 position) const;
    u32 output(const bin::le_reader& res, u32 at, std::ostream& out, binxml_parse_record_params& params,
               u32 position, u64 base) const;
    u32 pull_slot_event_data(const bin::le_reader& res, u32 at,
                             std::map<std::string, OPTIONAL_SUBSTITUTION_TAG>& slots) const;
};
static_assert(sizeof(TEMP_HDR) == 40, "template header is 40 bytes");
const u32 wevt_template_header_size = 40;

// One rendered field of a decode result.
class _binxml_frag_data {
public:
    u16 type = 0;
    std::string text;
    _binxml_frag_data() = default;
    _binxml_frag_data(const std::string& t, u16 value_type) : type(value_type), text(t) {}
};

// One registered event template: where it lies, its slots, and the digest that identifies its shape.
class wevt_template_data {
public:
    u64 offset = 0;
    u32 size = 0;
    std::vector<u8> types;
    std::vector<std::string> names;
    GUID provider{};
    GUID template_guid{};
    _16_byte_block digest;
    std::map<u64, std::map<std::string, _binxml_frag_data>> fragments;

    wevt_template_data() { clear(); }
    void clear();
};

// The templates of a run told apart by digest (the program options hold one for the whole run).
class wevt_template_adt {
public:
    std::vector<wevt_template_data> templates;
    std::map<_16_byte_block, u64> digests;
    std::string text;

    wevt_template_adt() { clear_all(); }
    void clear_all();
};

// ---- Walking a resource by the acceptance rules --------------------------------------------------

// The resource accepted as a whole: non-null, at least 36 bytes, a valid CRIM header whose size fits.
// Sizes are compared as unsigned 64-bit numbers, so a size that a signed test would take as negative is refused.
bool wevt_accept_resource(const bin::le_reader& res, CRIM_HDR& crim);

// Provider entry i; false when the table entry is not present.
bool wevt_provider_entry(const bin::le_reader& res, u32 i, CRIM_PROVIDER_ENTRY& entry);

// The provider block at `offset`, taken when its header lies inside, it is signed "WEVT" and its size fits.
bool wevt_accept_block(const bin::le_reader& res, u32 offset, WEVT_HDR& block);

// Outcome of looking at one list descriptor of an accepted block.
enum wevt_list_check {
    WEVT_LIST_OK = 0,       // the list's header is in `list` and its whole size lies inside the resource
    WEVT_LIST_SKIP = 1,     // offset 0 or outside, unknown type, header outside, or no such descriptor
    WEVT_LIST_REFUSED = 2,  // wrong signature for its type, or its size runs past the resource
};

// Descriptor j of the block at `block_offset`, checked by the list walk rules.
wevt_list_check wevt_check_list(const bin::le_reader& res, u32 block_offset, u32 j, WEVT_TYPE_HDR& descriptor,
                                WEVT_LIST_HDR& list);

// Number of descriptors of a block that are present in the resource (the stored count bounded by the bytes).
u32 wevt_descriptor_count(const bin::le_reader& res, u32 block_offset, const WEVT_HDR& block);

// Number of fixed-size entries of a list that lie inside both the list and the resource.
u32 wevt_entry_count(const bin::le_reader& res, u32 list_offset, u32 list_size, u32 count, u32 first, u32 entry_size);

// The template chain of a table: calls `visit(template_offset, header)` for each template that lies whole inside
// the table and the resource, stopping at the first one that does not (or whose size is below its header), or
// when `visit` answers false.
template <typename Visit>
u32 wevt_for_each_template(const bin::le_reader& res, u32 table_offset, const WEVT_LIST_HDR& table, Visit visit)
{
    u64 end = static_cast<u64>(table_offset) + table.size;
    if (end > res.size()) end = res.size();
    u64 at = static_cast<u64>(table_offset) + sizeof(TTBL_HDR);
    u32 visited = 0;
    for (u32 i = 0; i < table.count; ++i) {
        TEMP_HDR t;
        if (!bin::range_ok(end, at, sizeof(TEMP_HDR)) || !res.object_at(at, t)) break;
        if (t.size < sizeof(TEMP_HDR) || !bin::range_ok(end, at, t.size)) break;
        if (!visit(static_cast<u32>(at), t)) break;
        ++visited;
        at += t.size;
    }
    return visited;
}
