// Fuzz target over the binary XML decoder, substitution arrays, event record values and chunk templates.
#include "wevt/binxml.h"
#include "wevt/template_chunk.h"
#include "wevt/template_register.h"

#include <cstring>
#include <sstream>
#include <vector>

// The first byte picks the decoder's modes; the rest is the buffer, copied to its exact size.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1 || size > chunk_buffer_size) return 0;
    const u8 mode = data[0];
    std::vector<u8> b(data + 1, data + size);
    const u32 n = static_cast<u32>(b.size());

    binxml_parse_record_params p;
    p.data = b.data();
    p.size = n;
    p.offset = (mode >> 4) & 0x3;
    p.readable = mode & 1;
    p.wevt_names = (mode >> 1) & 1;
    p.skip_values = (mode >> 2) & 1;
    std::vector<TEMPLATE_SLOT_TYPE> values;
    if (mode & 8) {
        parse_substitution_values(b.data(), static_cast<i32>(n), 0, values, nullptr);
        p.slot_values = &values;
    }
    std::ostringstream out;
    std::map<std::string, _binxml_frag_data> results;
    binxml_parse(out, results, p, 0x1000, (mode & 0x40) ? n / 2 : binxml_budget_whole);

    std::vector<TEMPLATE_SLOT_TYPE> record_values;
    u32 id = 0, nested = 0;
    wevt_template_data t, nt;
    extract_record_values(&id, &nested, t, nt, record_values, b.data(), n);
    output_slot_data(b.data(), n, 0, 0, (mode & 1) != 0, out, false);

    if (mode & 0x80) {
        // the record at the end of a chunk, so it can reach the chunk's edge
        std::vector<u8> chunk(chunk_buffer_size, 0);
        const u32 at = chunk_buffer_size - n;
        if (n) std::memcpy(chunk.data() + at, b.data(), n);
        register_chunk_template(&id, t, chunk.data(), at);
        chunk_template_entry e;
        e.chnk_offset = at + 14;
        e.size_record = n >= 38 ? n - 38 : 0;
        output_chunk_template_trace(e, chunk.data(), chunk.size(), out);
    }
    return 0;
}
