// Fuzzes the timestamp scanner (buffers, varints, file chunks, kind guessing, lists) and the packed time lists.
#include "base/le_reader.h"
#include "nv/nv_time_pack.h"
#include "nv/nv_time_scan.h"
#include "uni/time_scan_file.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Header: window (its first year counted from 1601, its length in days: narrow, so that each
    // run stays quick; wide windows are unit-tested), kind mask, chunk size, step.
    if (size < 12) return 0;
    const bin::le_reader head(data, 12);
    const u64 year_ticks = 315576000000000ULL;  // 365.25 days
    const u64 lower = static_cast<u64>(head.u16_or(0) % 1000) * year_ticks;
    const u64 upper = lower + static_cast<u64>(head.u16_or(2) % 1024) * 864000000000ULL;
    const u32 kinds = head.u32_or(4);
    const u32 chunk = 16 + head.u16_or(8) % 512;
    const i32 step = static_cast<i32>(head.u16_or(10) % 40);
    const u8* body = data + 12;
    const size_t n = size - 12 > 1024 ? 1024 : size - 12;
    const std::vector<u8> bytes(body, body + n);

    std::ostringstream whole;
    const i32 found = nv::scan_bytes_for_times(whole, bytes, upper, lower, 0, kinds);
    std::ostringstream vars;
    nv::scan_bytes_and_varints_for_times(vars, bytes, upper, lower, 0x100, kinds);

    // The chunk walk over the same bytes reports exactly the whole-buffer hits, once each.
    uni::fileio file;
    file.in_memory = true;
    file.image = bytes;
    file.file_size = bytes.size();
    std::ostringstream chunks;
    const i64 walked = uni::scan_file_for_times(file, &chunks, upper, lower, kinds, chunk);
    if (!bytes.empty() && (walked != found || chunks.str() != whole.str())) __builtin_trap();

    const bin::le_reader r(bytes);
    nv::time t;
    u32 kind;
    u64 ft;
    const u64 v = r.u64_or(0);
    double d = 0;
    r.bytes_at(0, &d, sizeof d);
    nv::guess_time_kind(t, kind, 2100, 1900, v, kinds);
    nv::guess_time_kind_of_double(t, kind, 2100, 1900, kinds, d);
    nv::guess_time_kind_and_order(ft, kind, v, 2100, 1990);
    std::vector<u64> offsets;
    nv::find_u64_in_range(offsets, bytes.data(), static_cast<i32>(n), 0, lower, upper, step);
    std::vector<nv::time> times;
    const size_t list_n = n > 256 ? 256 : n;  // each entry is a full time value
    nv::list_unix32_times(bytes.data(), list_n, times, offsets);
    nv::list_unix64_and_filetimes(bytes.data(), list_n, times, offsets);

    // Packed lists: any bytes read back within their length; values packed come back.
    std::vector<u64> values;
    nv::unpack_times(bytes.data(), static_cast<u32>(n), values);
    std::vector<u64> in;
    for (u64 at = 0; at + 8 <= n && in.size() < (kinds & 7) + 1; at += 8) in.push_back(r.u64_or(at) >> (kinds >> 28));
    std::vector<u8> packed;
    const bool ms = kinds & 0x08000000;
    const u16 len = nv::pack_times(in, packed, ms);
    if (len) {
        if (nv::unpack_times(packed.data(), len, values) != len || values.size() != in.size()) __builtin_trap();
        u64 base = 0;
        for (u64 x : in) base = x > base ? x : base;
        for (size_t i = 0; i < in.size(); ++i)
            if (values[i] != (ms ? base - (base - in[i]) / 10000 * 10000 : in[i])) __builtin_trap();
    }
    return 0;
}
