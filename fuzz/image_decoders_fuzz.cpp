// Fuzz target over the image decoders that take raw bytes: Rich header, checksum forms, flag texts and statistics.
#include "image/file_stats_base.h"
#include "image/pe_checksum.h"
#include "image/rich_header.h"
#include "image/section_flags.h"
#include "image/stats.h"

#include <cstring>
#include <sstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // Inputs over 16 MiB (0x1000000) are skipped, which also keeps the size in range for the u32
    // and i32 casts below.
    if (size > 0x1000000) return 0;
    const u32 n = static_cast<u32>(size);
    // The decoders read from a heap copy of exactly the input's size rather than from the fuzzer's
    // buffer.
    std::vector<u8> bytes(data, data + size);

    std::vector<u8> decoded;
    u32 dans = 0, length = 0, count = 0, key = 0;
    decode_rich_signature(bytes.data(), static_cast<i32>(n), &dans, &length, &count, &key, decoded);
    rich_header record(bytes.data(), n);
    std::ostringstream dump;
    output_rich_signature(dump, bytes.data(), n, 64);

    u32 sum = 0;
    pe_image_checksum_mapped(bytes.data(), n, &sum, true);
    // The checksum is taken a second time from a stream over the same bytes, so both the mapped
    // form and the stream form see every input.
    std::istringstream in(std::string(data, data + size));
    pe_image_checksum_stream(in, &sum);

    if (size >= 4) {
        u32 word = 0;
        // The first four bytes are copied, not cast, so an unaligned input is read safely; the
        // word serves as section characteristics and its low 16 bits as file characteristics.
        std::memcpy(&word, data, 4);
        std::string text;
        bool reserved = false, write_exec = false;
        get_section_characteristics(word, text, reserved, write_exec);
        output_file_characteristics(static_cast<u16>(word), text);
    }
    if (size >= sizeof(_IMAGE_SECTION_HEADER)) {
        _IMAGE_SECTION_HEADER h;
        std::memcpy(&h, data, sizeof(h));
        std::ostringstream out;
        output_section_header(out, &h, 0);
    }

    nv::stats s(bytes.data(), static_cast<i32>(n));
    std::ostringstream out;
    s.output(out, true);
    // The bucket argument is the first byte plus one, so it runs 1..256 and is never zero (first
    // byte 0x0F gives 16); the low bit of the second byte picks the flag.
    s.output_histogram(out, size ? static_cast<int>(data[0]) + 1 : 1, size > 1 && (data[1] & 1));
    s.is_random();

    FILE_STATS mem(bytes);
    std::vector<pattern_byte> pattern;
    for (size_t i = 0; i < size && i < 6; ++i) {
        pattern_byte pb;
        pb.byte = data[i];
        // At most six pattern bytes are taken, and a byte whose low two bits are both zero becomes
        // a wildcard, about one byte in four.
        pb.wild = (data[i] & 3) == 0;
        pattern.push_back(pb);
    }
    u32 at = 0;
    mem.find_pattern(pattern, &at);
    std::vector<u8> chunk;
    // Eight bytes are required before reading; the first two bytes give the two numeric arguments.
    if (size >= 8) mem.read(chunk, data[0], data[1], false);
    return 0;
}
