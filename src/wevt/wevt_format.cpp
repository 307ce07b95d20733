// Acceptance rules of WEVT_TEMPLATE resources, list walking, channel names and the template records.
#include "wevt/wevt_format.h"
#include "nv/nv_string_lines.h"

#include <algorithm>
#include <cstring>

namespace {

const u32 max_text_units = 500;

// Compares exactly four bytes with no NUL, so `want` must point to at least four characters.
bool sig_is(const char (&sig)[4], const char* want) { return std::memcmp(sig, want, 4) == 0; }

// Byte length for the UTF-16 conversions: what is present from `at`, at most `cap`, and within i32.
i32 bounded_length(const bin::le_reader& res, u64 at, u64 cap)
{
    // When `at` is at or past the end of the resource nothing is present, and 0 tells the callers
    // to skip the conversion.
    if (at >= res.size()) return 0;
    u64 n = std::min<u64>(res.size() - at, cap);
    // Takes what is present or the cap, whichever is smaller, then clamps it so the cast to i32
    // stays positive; e.g. size 100, at 90, cap 1000 gives 10.
    return static_cast<i32>(std::min<u64>(n, 0x7ffffffe));
}

} // namespace

bool CRIM_HDR::valid(const bin::le_reader& res) const
{
    // The cheap header checks come first; the provider table is read only after they pass.
    if (!sig_is(signature, "CRIM") || m_num_providers == 0 || size < wevt_min_resource_size) return false;
    u32 first = 0;
    // Reads the offset field of provider entry 0, which lies after the 16-byte header and that
    // entry's 16-byte GUID; this fails on a resource shorter than 36 bytes.
    if (!res.u32_at(sizeof(CRIM_HDR) + 16, first)) return false;
    if (first > size) return false;
    // The first block must start at or after the end of the provider table; e.g. 2 providers put
    // the table end at 16 + 2*20 = 56. The product is taken in 64 bits so a huge provider count
    // cannot wrap.
    return static_cast<u64>(first) >= sizeof(CRIM_HDR) + static_cast<u64>(sizeof(CRIM_PROVIDER_ENTRY)) * m_num_providers;
}

std::string WEVT_TYPE_HDR::type_to_string(u32 type)
{
    static const char* const names[] = {"LEVL", "TASK", "OPCO", "KEYW", "EVNT", "CHAN", "MAPS", "TTBL"};
    // The indexes follow the order of wevt_list_type; wevt_check_list skips types above TTBL
    // before it calls this.
    return type < 8 ? names[type] : "unk";
}

bool OPCO_LEVL_HDR::valid() const { return sig_is(signature, "OPCO") || sig_is(signature, "LEVL"); }

std::string UNI_STRING_W_SIZE::text_at(const bin::le_reader& res, u64 at)
{
    std::string out;
    // The text starts after the 4-byte size field. The stored size is not used here: only the
    // 500-unit cap (1000 bytes) and the end of the resource limit the length.
    const u64 text = at + sizeof(UNI_STRING_W_SIZE);
    const i32 n = bounded_length(res, text, 2 * max_text_units);
    if (n > 0) utf16_to_utf8(res.data() + text, out, n, false);
    return escape_control_chars(out);
}

bool CHAN_HDR::get_names(const bin::le_reader& res, std::vector<std::string>& names, u32 list_offset) const
{
    names.clear();
    // Entries start after the 12-byte CHAN_HDR and are counted only as far as both the list size
    // and the resource reach.
    const u32 n = wevt_entry_count(res, list_offset, size, num_names, sizeof(CHAN_HDR), sizeof(CHAN_STRING_HDR));
    for (u32 j = 0; j < n; ++j) {
        CHAN_STRING_HDR e;
        if (!res.object_at(static_cast<u64>(list_offset) + sizeof(CHAN_HDR) + static_cast<u64>(j) * sizeof(e), e))
            break;
        UNI_STRING_W_SIZE s;
        // string_offset counts from the start of the resource; an entry whose size field is
        // missing is skipped alone.
        if (!res.object_at(e.string_offset, s)) continue;
        const u64 text = static_cast<u64>(e.string_offset) + sizeof(s);
        // Here the length comes from the record's own size field, clamped to the end of the
        // resource.
        const i32 n_bytes = bounded_length(res, text, s.size);
        if (n_bytes <= 0) continue;
        std::string name;
        // Only conversions that return non-zero are kept, so `names` can be shorter than the entry
        // count and its indexes need not match the entries.
        if (utf16_to_utf8(res.data() + text, name, n_bytes, true) != 0) names.push_back(escape_control_chars(name));
    }
    return !names.empty();
}

void wevt_template_data::clear()
{
    offset = 0;
    size = 0;
    types.clear();
    names.clear();
    // The GUIDs are plain data, so zeroing their bytes resets them.
    std::memset(&provider, 0, sizeof(provider));
    std::memset(&template_guid, 0, sizeof(template_guid));
    digest.clear();
    fragments.clear();
}

void wevt_template_adt::clear_all()
{
    templates.clear();
    text.clear();
    digests.clear();
}

bool wevt_accept_resource(const bin::le_reader& res, CRIM_HDR& crim)
{
    if (!res.data() || res.size() < wevt_min_resource_size) return false;
    if (!res.object_at(0, crim) || !crim.valid(res)) return false;
    // The stored CRIM size is compared with the full length of the view as unsigned numbers.
    return crim.size <= res.size();
}

bool wevt_provider_entry(const bin::le_reader& res, u32 i, CRIM_PROVIDER_ENTRY& entry)
{
    // Entry i lies at 16 + 20*i; the product is taken in 64 bits so a large i cannot wrap.
    return res.object_at(sizeof(CRIM_HDR) + static_cast<u64>(i) * sizeof(CRIM_PROVIDER_ENTRY), entry);
}

bool wevt_accept_block(const bin::le_reader& res, u32 offset, WEVT_HDR& block)
{
    if (!res.object_at(offset, block)) return false;
    return sig_is(block.signature, "WEVT") && block.size <= res.size();
}

u32 wevt_descriptor_count(const bin::le_reader& res, u32 block_offset, const WEVT_HDR& block)
{
    const u64 first = static_cast<u64>(block_offset) + sizeof(WEVT_HDR);
    if (first >= res.size()) return 0;
    // Descriptors follow the 16-byte header at 8 bytes each; e.g. resource 100 and block at 60
    // give first 76 and fit 3, so a stored num_types of 10 yields 3.
    const u64 fit = (res.size() - first) / sizeof(WEVT_TYPE_HDR);
    return static_cast<u32>(std::min<u64>(block.num_types, fit));
}

u32 wevt_entry_count(const bin::le_reader& res, u32 list_offset, u32 list_size, u32 count, u32 first, u32 entry_size)
{
    // A zero entry size would divide by zero below.
    if (entry_size == 0) return 0;
    // The end is the smaller of the list end and the resource end; e.g. a list at 200 of size 100
    // in a 250-byte resource, with first 12 and entry size 16, gives start 212 and 2 entries.
    const u64 end = std::min<u64>(static_cast<u64>(list_offset) + list_size, res.size());
    const u64 start = static_cast<u64>(list_offset) + first;
    if (start >= end) return 0;
    return static_cast<u32>(std::min<u64>(count, (end - start) / entry_size));
}

wevt_list_check wevt_check_list(const bin::le_reader& res, u32 block_offset, u32 j, WEVT_TYPE_HDR& descriptor,
                                WEVT_LIST_HDR& list)
{
    const u64 at = static_cast<u64>(block_offset) + sizeof(WEVT_HDR) + static_cast<u64>(j) * sizeof(WEVT_TYPE_HDR);
    if (!res.object_at(at, descriptor)) return WEVT_LIST_SKIP;
    // Offset 0 marks an absent list, and types above 7 have no name to check the signature
    // against.
    if (descriptor.offset == 0 || descriptor.offset > res.size() || descriptor.type > WEVT_TTBL) return WEVT_LIST_SKIP;
    if (!res.object_at(descriptor.offset, list)) return WEVT_LIST_SKIP;
    bool sig_ok;
    // LEVL and OPCO lists share one layout, so either signature is accepted for either type.
    if (descriptor.type == WEVT_LEVL || descriptor.type == WEVT_OPCO)
        sig_ok = sig_is(list.signature, "LEVL") || sig_is(list.signature, "OPCO");
    else
        sig_ok = std::memcmp(list.signature, WEVT_TYPE_HDR::type_to_string(descriptor.type).data(), 4) == 0;
    // A refusal is stronger than a skip; the stats walk abandons the whole block on it.
    if (!sig_ok) return WEVT_LIST_REFUSED;
    if (!bin::range_ok(res.size(), descriptor.offset, list.size)) return WEVT_LIST_REFUSED;
    return WEVT_LIST_OK;
}
