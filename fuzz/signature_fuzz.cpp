// Fuzzes the signature-file parser and the matchers: the input is parsed as a signature file and then searched with its own patterns.
#include "driver/signature_match.h"
#include "driver/signatures.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20)) return 0;
    const u32 len = static_cast<u32>(size);
    std::vector<extended_pattern> set;
    parse_peid_text(data, len, (data[0] & 1) != 0, set);

    // Patterns that the text builders make from the same bytes join the set.
    extended_pattern p;
    const std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    if (pattern_from_hex_text(text, true, p)) set.push_back(p);
    if (pattern_from_string(text, p)) set.push_back(p);
    if (set.size() > 64) set.resize(64);

    // The set search must give each pattern what the search of that pattern alone gives.
    const u64 entry = data[size / 2];
    std::vector<u32> offsets, indices;
    match_patterns(data, len, 0, entry, set, offsets, indices);
    size_t k = 0;
    for (size_t i = 0; i < set.size(); ++i) {
        const u32 kind = set[i].kind;
        if (kind == extended_pattern::kind_buffer_start || kind == extended_pattern::kind_entry_point) {
            while (k < indices.size() && indices[k] == i) ++k;
            continue;
        }
        u32 o = 0;
        const bool alone = match_pattern(data, len, set[i], o);
        const bool in_set = k < indices.size() && indices[k] == i;
        if (alone != in_set || (alone && offsets[k] != o)) std::abort();
        if (in_set) ++k;
    }

    u32 offset = 0, index = 0, ep = 0;
    match_first_pattern(data, len, set, offset, index);
    pe::get_pe_entrypoint(data, len, ep);
    std::vector<u64> all;
    for (const extended_pattern& q : set) match_all_offsets(data, len, q, all, 0);
    longest_pattern_size(set);
    return 0;
}
