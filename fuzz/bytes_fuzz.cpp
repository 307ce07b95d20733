// Fuzzes the byte-buffer writers and decoders: hex views and dumps, Base64 and n-gram counting.
#include "base/le_reader.h"
#include "nv/nv_base64.h"
#include "nv/nv_byterun.h"
#include "nv/nv_hex_view.h"
#include "nv/nv_number.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Input is capped at 0x10000 (65,536) bytes, so that 16 formats and every dump stay quick.
    // Bytes past the cap are ignored.
    const u32 n = static_cast<u32>(size > 0x10000 ? 0x10000 : size);
    const std::vector<u8> bytes(data, data + n);
    bin::le_reader r(bytes);
    // start, count and base are drawn from the input itself through the little-endian reader, so
    // the fuzzer steers both the bytes and the ranges.
    const u32 start = r.u32_or(0), count = r.u32_or(4);
    const u64 base = r.u64_or(8);

    std::ostringstream os;
    // A new non-owning view is made for each of the 16 format values.
    for (u16 format = 0; format < 16; ++format) {
        nv::binary_data view(data, n, false);
        view.set_format(format);
        // start % (n + 2) falls in 0..n+1, which is inside the buffer, at its end, or one past it.
        // For example, n = 10 gives 0..11. n + 2 is never zero because n is at most 0x10000.
        view.output_range(os, start % (n + 2), count, base);
        os << view;
    }
    hex_dump(bytes, os, start % (n + 2), base);
    hex_dump_compact(bytes, os, start % (n + 2), base);
    hex_dump_to_string(data, n, os, start % (n + 2), base);
    hex_dump_crlf(data, n, os, start % (n + 2), base);
    std::string text;
    hex_dump_text(data, n, text, start % (n + 2), base);
    hex_dump_append(text, data, static_cast<i32>(n), true);

    nv::binary_data owned(bytes, true);
    owned.erase(start % (n + 2), count);
    owned.append(data, n);

    std::vector<u8> decoded;
    base64_decode(data, static_cast<i32>(n), decoded);
    std::vector<char> encoded;
    // The low three bits of start choose the encoder's three flags.
    base64_encode(data, static_cast<i32>(n), encoded, (start & 1) != 0, (start & 2) != 0, (start & 4) != 0);

    // N-gram counting grows repeated windows; keep the buffer small enough for its quadratic pass.
    const i32 small = static_cast<i32>(n > 512 ? 512 : n);
    // The n-gram length is 1 to 4, taken as count % 4 + 1.
    ngram_array grams(data, small, static_cast<i32>(1 + count % 4));
    grams.extend_matches();
    // Bit 3 of count picks write's flag.
    grams.write(os, (count & 8) != 0);
    return 0;
}
