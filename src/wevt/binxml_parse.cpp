// The binary XML parse record and the decoder loop that dispatches tokens to their handlers.
#include "wevt/binxml.h"
#include "wevt/binxml_internal.h"

#include "common/cmd_params.h"

#include <cstdio>
#include <ostream>

using bin::le_reader;
using namespace binxml_detail;

// Resets the inputs as well as the per-parse state; opts, chunk_flag, chunk_id and reserved are
// left as they are, so the values given to the constructor survive.
void binxml_parse_record_params::clear_all()
{
    data = nullptr;
    size = 0;
    offset = 0;
    readable = 0;
    slot_values = nullptr;
    skip_values = 0;
    wevt_names = 0;
    subst_map.clear();
    kv_map.clear();
    fragment_header = binxml_fragment_header;
    clear_locals();
}

// Per-parse state only; binxml_parse calls this first, so data, size, offset, slot_values,
// subst_map and kv_map carry over between calls.
void binxml_parse_record_params::clear_locals()
{
    stream_start = nullptr;
    instance_view = nullptr;
    element_name.clear();
    text.clear();
    element_stack.clear();
    name_stack.clear();
    data_size = 0;
    inner_data_size = 0;
    in_start_tag = 0;
    lead_size = 0;
    data_counter = 0;
    data_index = 0;
    scratch1.clear();
    scratch2.clear();
    flag1 = flag2 = 0;
    in_data_section = 0;
    after_reference = 0;
    no_slot_values = 0;
    slot_named = 0;
    more = 0;
    last_token = 0;
    substitution_seen = 0;
    suffix_next.clear();
}

void binxml_parse_record_params::create_diags(const std::string& path)
{
    // Without options this does nothing.
    if (opts) opts->create_diags(path);
}

namespace {

bool is_data_section(const std::wstring& name)
{
    // While inside one of these elements, new pending names carry name_flag_data_section.
    return name == L"EventData" || name == L"UserData";
}

// Entries joined by a reference mark the entry they continue.
void mark_joined(std::deque<name_w_attribute>& stack)
{
    // The newest entry, when it has both bits of 0x5 set, is marked joined so the text before a
    // reference becomes part of the same run.
    if (!stack.empty() && (stack.front().flags & 0x5) == 0x5) stack.front().flags |= name_flag_joined;
}

// The loop's state for one parse, around the caller's record.
class decoder {
public:
    // All reads go through r, which sees at most the clamped size of the record's buffer.
    decoder(std::ostream& o, std::map<std::string, _binxml_frag_data>& res, binxml_parse_record_params& rec, u64 b)
        : out(o), results(res), p(rec), base(b), size(clamp_size(rec.size)), r(rec.data, size)
    {
    }

    std::ostream& out;
    std::map<std::string, _binxml_frag_data>& results;
    binxml_parse_record_params& p;
    u64 base;
    u32 size;
    le_reader r;
    // Bytes the decode may still consume; advance charges the full token size even when the
    // position is clamped.
    i64 budget = 0;
    bool stopped = false;
    bool ended = false;

    u32 pos() const { return static_cast<u32>(p.offset); }
    u16 section_flag() const { return p.in_data_section ? name_flag_data_section : 0; }
    // Moves past a token; a count that would run past the buffer leaves the position at its end.
    void advance(i32 n)
    {
        // Example: size 100, offset 98, n 5 leaves the offset at 100 and takes 5 from the budget.
        i64 next = static_cast<i64>(p.offset) + n;
        p.offset = static_cast<i32>(next > size ? size : next);
        budget -= n;
    }

    // One token; false when decoding stops.
    bool step();
    bool open_element(u8 token);
    bool substitution(u8 token);
};

bool decoder::open_element(u8 token)
{
    const u32 at = pos();
    // A new element flushes the previous element's pending names, unless a substitution has
    // already named a slot from them.
    if (!p.slot_named && p.name_stack.size() >= 2)
        flush_element_data(results, p.data_counter, p.data_index, p.name_stack, p.no_slot_values, &p.suffix_next);
    p.name_stack.clear();
    p.slot_named = 0;
    p.text.clear();
    const u16 flags = static_cast<u16>(token | section_flag());
    i32 n = 0;
    u32 elem = 0, ref = 0;
    if (!p.wevt_names) {
        int form = 0;
        // Three layouts are tried in turn: element size at +3 and name offset at +7, then the same
        // at +1 and +5, then an inline name with its unit count at +7 (open-element token only,
        // and only if the element size covers the 2 * count + 11 bytes). A name offset must leave
        // 10 bytes inside the buffer.
        if (r.u32_at(at + 3u, elem) && elem <= size && r.u32_at(at + 7u, ref) && static_cast<u64>(ref) + 10 <= size) {
            form = 1;
        } else if (r.u32_at(at + 1u, elem) && elem <= size && r.u32_at(at + 5u, ref) &&
                   static_cast<u64>(ref) + 10 <= size) {
            form = 2;
        } else {
            u16 count = 0;
            if (r.u32_at(at + 1u, elem) && r.u16_at(at + 7u, count) && (token & 0x1F) == 1 && elem <= size &&
                2u * count <= size && static_cast<u64>(elem) >= 2u * static_cast<u64>(count) + 11)
                form = 3;
        }
        if (form == 1 || form == 2) read_namestring(p.data, size, ref, p.text);
        else if (form == 3) read_namestring_wevt(p.data, size, at + 5, p.text);
        // The element sizes add up in data_size, which binxml_parse returns.
        if (form) p.data_size = static_cast<i32>(static_cast<u32>(p.data_size) + elem);
        // The flags were taken before the section test below, so an EventData or UserData name
        // itself has no data-section bit.
        if (!p.text.empty()) p.name_stack.emplace_front(p.text, flags);
        if (is_data_section(p.text)) p.in_data_section = 1;
        out << '\n';
        if (form == 1) n = output_open_element_id(p.data, size, p.offset, base, p.readable, out, p.element_name);
        else if (form == 2) n = output_open_element(p.data, size, p.offset, base, p.readable, out, p.element_name);
        else if (form == 3)
            n = output_open_element_inline(p.data, size, p.offset, base, p.readable, out, p.element_name);
    } else {
        // With wevt names, the size is at +3 and the name is read inline from +7.
        if (r.u32_at(at + 3u, elem)) p.data_size = static_cast<i32>(static_cast<u32>(p.data_size) + elem);
        read_namestring_wevt(p.data, size, at + 7, p.text);
        if (is_data_section(p.text)) p.in_data_section = 1;
        out << '\n';
        n = output_open_element_wevt(p.data, size, p.offset, base, p.readable, out, p.element_name);
    }
    // A handler that fails stops decoding without moving the position.
    if (n <= 0) return false;
    p.after_reference = 0;
    advance(n);
    // The element stack's front is the innermost open element; in_start_tag tells substitutions
    // they fall inside a start tag.
    p.element_stack.push_front(p.element_name);
    p.in_start_tag = 1;
    return true;
}

bool decoder::substitution(u8 token)
{
    const u32 at = pos();
    OPTIONAL_SUBSTITUTION_TAG tag{};
    if (!r.object_at(at, tag)) return false;
    if (!p.name_stack.empty()) {
        // The newest pending name names the value; when the oldest is "Provider" it is prefixed,
        // so "Name" under Provider becomes "Provider Name".
        if (p.name_stack.size() >= 2 && p.name_stack.back().name == L"Provider")
            p.text = L"Provider " + p.name_stack.front().name;
        else
            p.text = p.name_stack.front().name;
        p.name_stack.pop_front();
        // Only an index inside the slot list is named, and naming one stops the name stack from
        // being flushed later.
        if (p.slot_values && tag.index < p.slot_values->size()) {
            (*p.slot_values)[tag.index].name = p.text;
            p.slot_named = 1;
        }
        char number[16];
        std::snprintf(number, sizeof number, "%02u", static_cast<unsigned>(tag.index));
        // Keys look like "03:Name"; emplace keeps the first tag for a repeated key.
        p.subst_map.emplace(std::string(number) + ":" + to_utf8(p.text), tag);
    }
    p.after_reference = 0;
    // Low nibble 0xD selects the normal form, 0xE the optional one.
    i32 n = (token & 0x0F) == 0x0D
                ? output_normal_substitution(p.data, size, at, base, p.readable, out, p.slot_values, p.in_start_tag,
                                             p.skip_values)
                : output_optional_substitution(p.data, size, at, base, p.readable, out, p.slot_values,
                                               p.in_start_tag, p.skip_values);
    if (n <= 0) return false;
    p.substitution_seen = 1;
    advance(n);
    return true;
}

bool decoder::step()
{
    const u32 at = pos();
    u8 token = 0;
    if (!r.u8_at(at, token)) return false;
    if (p.substitution_seen && p.last_token == 0) {
        // The values of a template rendered in place follow the end of its fragment.
        p.substitution_seen = 0;
        if (!p.slot_values && !p.skip_values) {
            // This step reads no token: the slot values are decoded at the current offset, and
            // more set to 1 keeps the inner loop going; with slot values held or skipped, more is
            // cleared so the loop can end.
            i32 n = output_slot_data(p.data, size, p.offset, base, p.readable, out, false);
            if (n <= 0) return false;
            // The offset is set directly rather than through advance, so the budget is not charged
            // for the values.
            i64 next = static_cast<i64>(p.offset) + n;
            p.offset = static_cast<i32>(next > size ? size : next);
            p.more = 1;
        } else {
            p.more = 0;
        }
        p.last_token = token;
        return true;
    }
    i32 n = 0;
    // Dispatch uses the low nibble only; some cases also check the full byte with token_is.
    switch (token & 0x0F) {
    case 0x0:
        p.after_reference = 0;
        p.more = 0;
        advance(1);
        // End of fragment: ended stops the outer loop once the inner loop breaks, but a
        // substitution seen in this fragment keeps the inner loop running for its values.
        ended = true;
        break;
    case 0x1:
        if (!open_element(token)) return false;
        break;
    case 0x2:
        p.after_reference = 0;
        n = output_close_start_element(p.data, size, p.offset, base, p.readable, out);
        if (n <= 0) return false;
        advance(n);
        p.in_start_tag = 0;
        break;
    case 0x3:
        n = output_close_empty_element(p.data, size, p.offset, base, p.readable, out);
        if (n <= 0) return false;
        advance(n);
        if (!p.element_stack.empty()) p.element_stack.pop_front();
        p.in_start_tag = 0;
        // A single pending name is just the element's own name, which an empty element leaves
        // without a value.
        if (p.name_stack.size() == 1) p.name_stack.pop_front();
        break;
    case 0x4:
        if (!p.element_stack.empty()) {
            if (p.readable) {
                // The end tag's name is taken from the element stack only in readable mode;
                // otherwise the last element_name is passed on, and the data section is not left.
                p.element_name = p.element_stack.front();
                if (is_data_section(p.element_name)) p.in_data_section = 0;
            }
            p.element_stack.pop_front();
        }
        p.after_reference = 0;
        n = output_end_element(p.data, size, p.offset, base, p.readable, out, p.element_name);
        if (n <= 0) return false;
        advance(n);
        p.in_start_tag = 0;
        break;
    case 0x5: {
        u16 count = 0;
        p.text.clear();
        // Value text: u16 unit count at +2, units from +4; an empty or short text is still passed
        // to the handler but nothing is pushed.
        if (r.u16_at(at + 2u, count) && count && units_text(r, at + 4u, count, p.text)) {
            u16 flags = token;
            // A value text right after another one gets the continuation bit, giving the 0x15
            // flags that flush_element_data looks for.
            if (!p.name_stack.empty() && p.name_stack.front().flags == 5) flags |= name_flag_value_continuation;
            if (p.after_reference) flags |= name_flag_joined;
            p.name_stack.emplace_front(p.text, flags);
        }
        p.after_reference = 0;
        n = output_value_text(p.data, size, p.offset, base, p.readable, out);
        if (n <= 0) return false;
        advance(n);
        break;
    }
    case 0x6: {
        u32 ref = 0;
        // A name offset past the buffer means the name is inline, so the wevt attribute form is
        // used.
        const bool wevt_attr = token_is(token, 6) && r.u32_at(at + 1u, ref) && ref > size;
        if (!p.wevt_names && !wevt_attr) {
            // A name offset must leave more than 10 bytes after it in the buffer.
            if (token_is(token, 6) && r.u32_at(at + 1u, ref) && ref <= size && static_cast<u64>(ref) + 10 < size) {
                read_namestring(p.data, size, ref, p.text);
                if (!p.text.empty()) p.name_stack.emplace_front(p.text, static_cast<u16>(token | section_flag()));
            }
            n = output_attribute(p.data, size, p.offset, base, p.readable, out);
        } else {
            read_namestring_wevt(p.data, size, at + 1, p.text);
            if (!p.text.empty()) p.name_stack.emplace_front(p.text, token);
            n = output_attribute_wevt(p.data, size, p.offset, base, p.readable, out);
        }
        if (n <= 0) return false;
        advance(n);
        break;
    }
    case 0x8: {
        u16 code = 0;
        if (!token_is(token, 8) || !r.u16_at(at + 1u, code)) return false;
        // The code is written in decimal: 0x41 gives "&#65;".
        p.text = L"&#" + std::to_wstring(code) + L";";
        p.after_reference = 1;
        mark_joined(p.name_stack);
        p.name_stack.emplace_front(p.text, static_cast<u16>(token | section_flag() | name_flag_joined));
        n = output_char_reference(p.data, size, p.offset, base, p.readable, out);
        if (n <= 0) return false;
        advance(n);
        break;
    }
    case 0x9: {
        if (!token_is(token, 9) || !r.has(at, 5)) return false;
        std::wstring name;
        // When the upper half of the u32 at +1 is zero it is taken as a name offset; otherwise the
        // name is read inline, which needs more than 15 bytes after the token byte.
        if (r.u16_or(at + 3u) == 0) read_namestring(p.data, size, r.u32_or(at + 1u), name);
        else if (static_cast<u64>(size) - at - 1 > 15) read_namestring_wevt(p.data, size, at + 1, name);
        if (!name.empty()) {
            p.text = L"&" + name + L";";
            // Only the byte with the 0x40 flag marks the next value text as joined.
            if (token & 0x40) p.after_reference = 1;
            mark_joined(p.name_stack);
            p.name_stack.emplace_front(p.text, static_cast<u16>(token | section_flag() | name_flag_joined));
        }
        n = output_entity_reference(p.data, size, p.offset, base, p.readable, out);
        if (n <= 0) return false;
        advance(n);
        break;
    }
    case 0xC:
        // The instance's data size is stored in inner_data_size, not added to data_size.
        n = output_template_instance(p.data, size, at, base, &p.inner_data_size, p.readable, out, p.skip_values);
        p.after_reference = 0;
        if (n <= 0) return false;
        advance(n);
        break;
    case 0xD:
    case 0xE:
        if (!substitution(token)) return false;
        break;
    case 0xF: {
        u32 header = 0;
        // The whole 4-byte header must match; only then are its 4 bytes consumed.
        if (!r.u32_at(at, header) || header != binxml_fragment_header) return false;
        advance(4);
        break;
    }
    default:
        return false;
    }
    p.last_token = token;
    return true;
}

}  // namespace

i32 binxml_parse(std::ostream& out, std::map<std::string, _binxml_frag_data>& results, binxml_parse_record_params& p,
                 u64 base, u64 end_limit)
{
    // The guard enforces the nesting depth and the shared work count; a refused guard returns 0
    // like any refused start.
    nesting_guard guard;
    p.clear_locals();
    // With no slot list, flush_element_data adds the hex entries for Binary values.
    p.no_slot_values = p.slot_values ? 0 : 1;
    if (!guard.ok() || !p.data || p.offset < 0 || p.offset > p.size) return 0;
    decoder d(out, results, p, base);
    // The offset is checked again against the clamped size that all reads use.
    if (static_cast<u64>(p.offset) > d.size) return 0;
    p.stream_start = p.instance_view = p.data + p.offset;
    // The budget defaults to the record size; any end_limit other than binxml_budget_whole
    // replaces it, capped at INT64_MAX.
    d.budget = p.size;
    results.clear();
    if (end_limit != binxml_budget_whole) d.budget = end_limit > 0x7FFFFFFFFFFFFFFFull ? INT64_MAX : static_cast<i64>(end_limit);

    // How the stream starts decides whether it is a sequence of fragments.
    const u32 start = d.pos();
    const le_reader& r = d.r;
    u32 first_u32 = r.u32_or(start);
    const bool budget_room = d.budget > static_cast<i64>(p.offset) + 4;
    bool template_stream = true;
    i32 consumed = 0;
    u32 def = 0;
    u8 tok4 = 0;
    u32 elem = 0, ref = 0;
    // Six starts are told apart: header plus instance with a definition offset inside the buffer
    // (decoded unless wevt names); a bare instance with no header and budget room; a header
    // followed by an element; a plain header; a bare instance that failed those tests, refused
    // with 0; anything else, one raw pass with lead_size and skip_values cleared.
    if (fragment_instance_at(r, start) && r.u32_at(start + 10u, def) && def <= d.size) {
        if (!p.wevt_names) {
            u32 lead = static_cast<u32>(p.data_size);
            consumed = output_template_instance_fragment(p.data, d.size, start, base, &lead, p.readable, out,
                                                         p.skip_values);
            p.data_size = static_cast<i32>(lead);
            p.lead_size = consumed;
        }
    } else if (budget_room && first_u32 != binxml_fragment_header && bare_instance_at(r, start)) {
        u32 lead = static_cast<u32>(p.data_size);
        consumed = output_template_instance(p.data, d.size, start, base, &lead, p.readable, out, p.skip_values);
        p.data_size = static_cast<i32>(lead);
    } else if (r.u8_at(start + 4u, tok4) && (tok4 & 0x1F) == 1 && r.u32_at(start + 7u, elem) && elem <= d.size &&
               r.u32_at(start + 11u, ref) && static_cast<u64>(ref) + 10 <= d.size) {
        // a fragment header and an element: nothing consumed
    } else if (budget_room && first_u32 == binxml_fragment_header) {
        // a plain fragment
    } else if (bare_instance_at(r, start)) {
        return 0;
    } else {
        template_stream = false;
        p.lead_size = 0;
        p.skip_values = 0;
    }
    // Bytes used by the lead template are skipped without charging the budget.
    if (consumed > 0) p.offset += consumed;

    bool first_pass = true;
    // Each outer pass decodes one fragment; a template stream needs p.fragment_header at every
    // pass start, any other stream gets a single pass, and fewer than 5 budget bytes end it.
    while (!d.stopped && !d.ended && d.budget >= 5 && static_cast<u64>(p.offset) < d.size) {
        if (template_stream) {
            u32 header = 0;
            if (!r.u32_at(d.pos(), header) || header != p.fragment_header) break;
        } else if (!first_pass) {
            break;
        }
        first_pass = false;
        // more starts set for each fragment, and only the end token or the handling of slot values
        // clears it.
        p.more = 1;
        p.last_token = 0;
        p.substitution_seen = 0;
        while (static_cast<u64>(p.offset) < d.size) {
            // Running out of the shared work count, or a token that fails, stops all passes.
            if (!charge_work(1) || !d.step()) {
                d.stopped = true;
                break;
            }
            // The inner loop ends when the budget runs out or when more is cleared with no
            // substitution values still to come.
            if (d.budget <= 0 || (!p.more && !p.substitution_seen)) break;
        }
    }

    // Pending names are flushed unless a slot was named; otherwise, when not inside a data
    // section, the System values are read from the instance view.
    if (!p.slot_named && p.name_stack.size() >= 2)
        flush_element_data(results, p.data_counter, p.data_index, p.name_stack, p.no_slot_values, &p.suffix_next);
    else if (!p.in_data_section)
        extract_system_fields(out, results, p, d.budget);
    // The summed element sizes are returned, not the number of bytes consumed.
    return p.data_size;
}
