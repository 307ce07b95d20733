// Fuzz target over the NE and DOS readers held in memory, their dumps and the NE signature test.
#include "dumps/ne_header_dump.h"
#include "image/dos_reader.h"
#include "image/ne_reader.h"

#include <sstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 0x400000) return 0;
    std::vector<u8> bytes(data, data + size);
    const u8* p = bytes.empty() ? nullptr : bytes.data();
    const u32 n = static_cast<u32>(size);

    DOS_NEW_EXE ne(p, n);
    std::ostringstream out;
    if (ne.is_valid()) {
        UINT32_PAIR pair;
        ne.get_segment_table(&pair);
        ne.get_non_resident_name_table(&pair);
        output_ne_header_at(out, &ne.ne_header, pair.offset, ne.dos_checksum);
    }
    NE_SEGMENTED_HEADER::is_ne(reinterpret_cast<const char*>(p), n);
    output_ne_header(out, p, n, 1);

    DOS_16BIT dos(p, n);
    if (dos.is_valid()) dos.output(out);
    u16 sum = 0;
    compute_mz_checksum(p, n, &sum);
    return 0;
}
