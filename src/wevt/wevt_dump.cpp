// Readable dump of WEVT_TEMPLATE resources (providers, their lists, events and templates) and its line writers.
#include "wevt/wevt_dump.h"

#include "nv/nv_hex_view.h"
#include "wevt/binxml.h"
#include "wevt/wevt_reader.h"

#include <iomanip>
#include <ostream>

namespace {

// This line of dashes goes under every section heading of the readable dump.
const char* const dashes = "----------";

void heading(std::ostream& out, const std::string& title) { out << title << '\n' << dashes << '\n'; }

// The string of a list entry as its own line; an entry whose string is not in the resource gives an empty line.
void name_line(const bin::le_reader& res, u32 string_offset, std::ostream& out)
{
    // The string is read at the entry's string offset and printed without a label.
    UNI_STRING_W_SIZE s;
    if (res.object_at(string_offset, s)) s.output_readable(res, string_offset, out);
    out << '\n';
}

template <typename Entry>
void name_lines(const bin::le_reader& res, std::ostream& out, u32 list_offset, u32 list_size, u32 count)
{
    // wevt_entry_count bounds the claimed count by the list and the resource. Entries follow the
    // 12-byte list header. For example, 28-byte task entry 2 is read at list_offset+12+56.
    const u32 n = wevt_entry_count(res, list_offset, list_size, count, 12, sizeof(Entry));
    for (u32 j = 0; j < n; ++j) {
        Entry e;
        res.object_at(static_cast<u64>(list_offset) + 12 + static_cast<u64>(sizeof(Entry)) * j, e);
        name_line(res, e.string_offset, out);
    }
}

// A fixed entry reached through an offset held by an event: present only when it lies whole inside the resource.
template <typename Entry>
bool entry_inside(const bin::le_reader& res, u32 offset, Entry& e)
{
    // An offset of 0 means the event has no such entry. The offset must also lie inside the
    // resource, and the whole entry must be readable there.
    return offset != 0 && offset < res.size() && res.object_at(offset, e);
}

// The name="..." part of an event line, for a string offset that lies inside the resource.
bool named(const bin::le_reader& res, u32 string_offset, std::ostream& out)
{
    if (string_offset >= res.size()) return false;
    UNI_STRING_W_SIZE s{};
    res.object_at(string_offset, s);
    s.output_readable(res, string_offset, out, "name", false);
    return true;
}

// A list in either mode; a header the resource cuts short reads as zeros past what was checked.
template <typename List>
void list_lines(const bin::le_reader& res, std::ostream& out, u32 offset, bool readable)
{
    // The header is zero-initialised, so fields that cannot be read stay 0 instead of holding
    // stack garbage.
    List h{};
    res.object_at(offset, h);
    // The readable form prints a heading and names. The raw form prints every field with its
    // position.
    if (readable) {
        h.output_readable(res, out, offset);
        out << '\n';
    } else {
        h.output(res, out, offset);
    }
}

// name="value", the value in decimal or as 0x and `digits` hexadecimal digits; the stream keeps the base used.
void attribute(std::ostream& out, const std::string& name, u64 value, bool end_line, bool hex, int digits)
{
    out << name << "=\"";
    if (hex)
        out << "0x" << std::hex << std::setfill('0') << std::setw(digits) << value;
    else
        out << std::dec << value;
    out << '"';
    if (end_line) out << '\n';
}

} // namespace

void output_xml_attribute(std::ostream& out, const std::string& name, u32 value, bool end_line, bool hex)
{
    // 32-bit values take 8 hex digits and 64-bit values take 16.
    attribute(out, name, value, end_line, hex, 8);
}

void output_xml_attribute64(std::ostream& out, const std::string& name, u64 value, bool end_line, bool hex)
{
    attribute(out, name, value, end_line, hex, 16);
}

void output_xml_element(std::ostream& out, const std::string& tag, const std::string& text, bool end_line)
{
    out << '<' << tag << '>' << text << "</" << tag << '>';
    if (end_line) out << '\n';
}

void output_xml_element_uint(std::ostream& out, const std::string& tag, u32 value, bool end_line)
{
    out << '<' << tag << '>' << value << "</" << tag << '>';
    if (end_line) out << '\n';
}

// The size field is returned so a caller can step past the string.
u32 UNI_STRING_W_SIZE::output_readable(const bin::le_reader& res, u32 at, std::ostream& out) const
{
    out << text_at(res, at);
    return size;
}

u32 UNI_STRING_W_SIZE::output_readable(const bin::le_reader& res, u32 at, std::ostream& out, const std::string& name,
                                       bool end_line) const
{
    out << name << "=\"" << text_at(res, at) << '"';
    if (end_line) out << '\n';
    return size;
}

u32 OPCO_LEVL_HDR::output_readable(const bin::le_reader& res, std::ostream& out, u32 list_offset) const
{
    const std::string sig(signature, 4);
    // A signature other than LEVL or OPCO is printed as its own heading text.
    heading(out, sig == "LEVL" ? "Levels" : sig == "OPCO" ? "Opcodes" : sig);
    name_lines<OPCO_LEVL_STRING_HDR>(res, out, list_offset, size, num_strings);
    return size;
}

u32 TASK_HDR::output_readable(const bin::le_reader& res, std::ostream& out, u32 list_offset) const
{
    heading(out, "Tasks");
    name_lines<TASK_STRING_HDR>(res, out, list_offset, size, num_entries);
    return size;
}

u32 KEYW_HDR::output_readable(const bin::le_reader& res, std::ostream& out, u32 list_offset) const
{
    heading(out, "Keywords");
    name_lines<KEYW_STRING_HDR>(res, out, list_offset, size, num_entries);
    return size;
}

u32 CHAN_HDR::output_readable(const bin::le_reader& res, std::ostream& out, u32 list_offset) const
{
    heading(out, "Channels");
    name_lines<CHAN_STRING_HDR>(res, out, list_offset, size, num_names);
    return size;
}

u32 MAPS_HDR::output_readable(std::ostream& out) const
{
    heading(out, "Maps");
    out << '\n';
    return size;
}

u32 EVNT_HDR::output_readable(const bin::le_reader& res, std::ostream& out, u32 list_offset,
                              wevt_budget* budget) const
{
    heading(out, "Events");
    // Without a caller's budget, a local one sized to the resource bounds this list alone.
    wevt_budget own(res.size());
    if (!budget) budget = &own;
    const u32 n = wevt_entry_count(res, list_offset, size, num_entries, sizeof(EVNT_HDR), sizeof(EVNT_HDR_ID));
    for (u32 j = 0; j < n; ++j) {
        const u64 at = static_cast<u64>(list_offset) + sizeof(EVNT_HDR) + static_cast<u64>(sizeof(EVNT_HDR_ID)) * j;
        EVNT_HDR_ID e;
        res.object_at(at, e);
        // Each event costs its 48-byte entry; its template is charged separately inside
        // output_event_summary. When the budget runs out, the remaining events are dropped.
        if (!budget->take(sizeof(e))) break;
        output_event_summary(e, out, static_cast<u32>(at), res, budget);
        out << '\n';
    }
    return size;
}

u32 TEMP_HDR::output_readable(const bin::le_reader& res, u32 at, std::ostream& out,
                              binxml_parse_record_params& params, u32 position) const
{
    out << guid_to_string(&template_guid);
    std::string text;
    // Decoding is tried first. On failure the body after the header is hex dumped, with positions
    // offset by `position` plus the header size.
    if (wevt_decode_template(res, at, *this, params, text, static_cast<u64>(position) + wevt_template_header_size)) {
        out << text << '\n';
    } else {
        const u64 body = static_cast<u64>(at) + wevt_template_header_size;
        const u32 n = size - wevt_template_header_size;
        hex_dump_to_string(res.ptr(body, n), n, out, 0, static_cast<u64>(position) + wevt_template_header_size);
    }
    return size;
}

u32 output_event_summary(const EVNT_HDR_ID& event, std::ostream& out, u32 /*position*/, const bin::le_reader& res,
                         wevt_budget* budget)
{
    out << "Event id:        " << std::dec << event.event_id << '\n';
    // The stream is left in hex with '0' fill; attribute sets the base again for each value.
    out << std::hex << std::setfill('0');

    TEMP_HDR t;
    // The template line appears only when the budget can pay the template's full size. Each event
    // gets fresh parse parameters.
    if (event.template_offset != 0 && wevt_template_at(res, event.template_offset, t) &&
        (!budget || budget->take(t.size))) {
        out << "Template:        ";
        binxml_parse_record_params params;
        t.output_readable(res, event.template_offset, out, params, 0);
    }
    OPCO_LEVL_STRING_HDR o;
    if (entry_inside(res, event.opcode_offset, o) && o.string_offset < res.size()) {
        out << "Opcode:          ";
        named(res, o.string_offset, out);
        // The value printed for an opcode is value2, and for a level it is value1.
        output_xml_attribute(out, ", value", o.value2, true, false);
    }
    OPCO_LEVL_STRING_HDR l;
    if (entry_inside(res, event.level_offset, l) && l.string_offset < res.size()) {
        out << "Level:           ";
        named(res, l.string_offset, out);
        output_xml_attribute(out, ", value", l.value1, true, false);
    }
    TASK_STRING_HDR k;
    if (entry_inside(res, event.task_offset, k) && k.string_offset < res.size()) {
        out << "Task:            ";
        named(res, k.string_offset, out);
        output_xml_attribute(out, ", value", event.task_value, true, false);
    }
    u32 keyword_entry = 0;
    // keyword_offset leads to a u32 that holds the keyword entry's offset, one step further than
    // the other offsets. The raw keyword value is printed only when that offset is 0 or outside
    // the resource. An inside offset whose entry cannot be read prints nothing.
    if (event.keyword_offset != 0 && event.keyword_offset < res.size()) {
        KEYW_STRING_HDR w;
        if (res.u32_at(event.keyword_offset, keyword_entry) && entry_inside(res, keyword_entry, w) &&
            w.string_offset < res.size()) {
            out << "Keyword:         ";
            named(res, w.string_offset, out);
            output_xml_attribute(out, ", mask", w.mask, true, true);
        }
    } else if (event.keyword_value != 0) {
        out << "Keyword:         ";
        output_xml_attribute64(out, "value", event.keyword_value, true, true);
    }
    CHAN_STRING_HDR c;
    if (entry_inside(res, event.channel_offset, c) && c.string_offset < res.size())
        out << "Channel:         " << UNI_STRING_W_SIZE::text_at(res, c.string_offset) << '\n';
    return sizeof(EVNT_HDR_ID);
}

i32 output_wevt_provider(const bin::le_reader& res, u32 block_offset, std::ostream& out, u32 block_position,
                         bool readable, wevt_budget* budget)
{
    // When no budget is passed in, a local one covers this block only.
    wevt_budget own(res.size());
    if (!budget) budget = &own;
    WEVT_HDR block;
    if (!wevt_accept_block(res, block_offset, block)) return 0;
    if (!readable) block.output(res, block_offset, out, block_position);

    // 104 is returned when no descriptor is handled.
    i32 result = 104;
    const u32 n = wevt_descriptor_count(res, block_offset, block);
    for (u32 j = 0; j < n; ++j) {
        WEVT_TYPE_HDR d{};
        WEVT_LIST_HDR l{};
        // Every descriptor costs 8 bytes of budget, even one that is then skipped.
        if (!budget->take(sizeof(d))) return 0;
        const wevt_list_check check = wevt_check_list(res, block_offset, j, d, l);
        // In the raw dump the separator is written before the list check, so a refused list still
        // leaves its separator behind.
        if (!readable && d.offset != 0 && d.offset <= res.size())
            out << '\n' << " ------------------------------- " << '\n';
        if (check == WEVT_LIST_REFUSED) return 0;
        if (check == WEVT_LIST_SKIP) continue;
        // A template table is paid for template by template.
        if (d.type != WEVT_TTBL && !budget->take(l.size)) return 0;
        result = static_cast<i32>(d.offset);
        switch (d.type) {
        case WEVT_LEVL:
        case WEVT_OPCO: list_lines<OPCO_LEVL_HDR>(res, out, d.offset, readable); break;
        case WEVT_TASK: list_lines<TASK_HDR>(res, out, d.offset, readable); break;
        case WEVT_KEYW: list_lines<KEYW_HDR>(res, out, d.offset, readable); break;
        case WEVT_EVNT:
            if (readable) {
                EVNT_HDR h{};
                res.object_at(d.offset, h);
                h.output_readable(res, out, d.offset, budget);
                out << '\n';
            } else {
                list_lines<EVNT_HDR>(res, out, d.offset, false);
            }
            break;
        case WEVT_CHAN: list_lines<CHAN_HDR>(res, out, d.offset, readable); break;
        case WEVT_MAPS: {
            MAPS_HDR h{};
            res.object_at(d.offset, h);  // a list cut after 12 bytes has no value map (offset 0)
            if (readable) h.output_readable(out);
            else h.output(res, out, d.offset);
            out << '\n';
            break;
        }
        case WEVT_TTBL: {
            binxml_parse_record_params params;
            if (readable) {
                out << "Templates" << '\n' << dashes << '\n';
            } else {
                TTBL_HDR h;
                res.object_at(d.offset, h);
                h.output(out, d.offset);
                out << "------------------------------- " << '\n';
                hex_dump_to_string(res.ptr(d.offset, sizeof(TTBL_HDR)), sizeof(TTBL_HDR), out, 0, d.offset);
            }
            // `end` starts right after the 12-byte table header, so an empty table returns that
            // position.
            u32 end = d.offset + static_cast<u32>(sizeof(TTBL_HDR));
            bool spent = false;
            // The callback returns false to stop the walk once a template cannot be paid for.
            // `spent` then makes the whole block return 0.
            wevt_for_each_template(res, d.offset, l, [&](u32 at, const TEMP_HDR& t) {
                if (!budget->take(t.size)) {
                    spent = true;
                    return false;
                }
                if (readable) {
                    t.output_readable(res, at, out, params, at);
                    out << '\n';
                } else {
                    out << '\n' << " ------------------------------- " << '\n';
                    // Printed positions are the template's resource offset plus block_position -
                    // 36.
                    t.output(res, at, out, params, at, static_cast<u64>(block_position) - 36);
                }
                end = at + t.size;
                return true;
            });
            if (spent) return 0;
            result = static_cast<i32>(end);
            break;
        }
        default:
            break;
        }
    }
    return result;
}

i32 output_wevt_template(const u8* resource, i32 size, std::ostream& out, u32 base, bool readable)
{
    // A null resource or a size of 0 or less is refused before anything is read.
    if (!resource || size <= 0) return 0;
    const bin::le_reader res(resource, static_cast<u64>(size));
    CRIM_HDR crim;
    if (!wevt_accept_resource(res, crim)) return 0;
    if (!readable) {
        crim.output(res, out, base);
        out << '\n' << " ------------------------------- " << '\n';
    }
    // One budget sized to the resource is shared by all providers. It bounds the total work, and
    // the loop stops once it is used up.
    wevt_budget budget(res.size());
    for (u32 i = 0; i < crim.m_num_providers && budget.left != 0; ++i) {
        CRIM_PROVIDER_ENTRY e;
        if (!wevt_provider_entry(res, i, e)) break;
        // The provider line is written before its block is checked, so a refused block still
        // leaves that line.
        if (readable) out << "Provider: " << guid_to_string(&e.provider) << '\n';
        WEVT_HDR block;
        if (!wevt_accept_block(res, e.offset, block)) continue;
        output_wevt_provider(res, e.offset, out, e.offset + base, readable, &budget);
        out << '\n' << "--------------------------------------" << '\n';
    }
    // The CRIM size is returned however many providers were dumped.
    return static_cast<i32>(crim.size);
}
