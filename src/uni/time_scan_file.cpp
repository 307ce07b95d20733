// The timestamp scanner over file chunks: each window start tested once across overlapping chunks.
#include "uni/time_scan_file.h"

#include "nv/nv_time_scan.h"

#include <algorithm>

namespace uni {

namespace {

// The widest window (a GUID or a SYSTEMTIME) less one byte: a window that starts before a chunk's
// overlap still fits that chunk whole.
const u32 SCAN_OVERLAP = 15;

}  // namespace

int scan_chunk_for_times(fileio* handle, void* context, const u8* buffer, i32 length, u64 overlap, u64 offset)
{
    time_scan_context* ctx = static_cast<time_scan_context*>(context);
    if (!buffer || !ctx || length <= 0) return -1;
    const u64 n = static_cast<u64>(length);
    // The last chunk keeps its tail: no chunk follows to read it again. Without the handle every
    // chunk is taken as the last (a repeat is possible, a miss is not).
    const bool last = !handle || offset + n >= handle->size();
    const u64 limit = (!last && overlap < n) ? n - overlap : n;
    const u64 first = ctx->scanned_to > offset ? ctx->scanned_to - offset : 0;
    const u64 found =
        nv::scan_buffer_range_for_times(ctx->out, buffer, n, first, limit, ctx->upper, ctx->lower, offset, ctx->kinds);
    ctx->hits = static_cast<u32>(std::min<u64>(0xFFFFFFFFULL, static_cast<u64>(ctx->hits) + found));
    ctx->scanned_to = std::max(ctx->scanned_to, offset + limit);
    return 0;
}

i64 scan_file_for_times(fileio& file, std::ostream* out, u64 upper, u64 lower, u32 kinds, u32 chunk)
{
    if (!file.is_open()) return -1;
    time_scan_context ctx;
    ctx.out = out;
    ctx.upper = upper;
    ctx.lower = lower;
    ctx.kinds = kinds;
    if (chunk <= SCAN_OVERLAP) chunk = SCAN_OVERLAP + 1;
    if (!file.scan_chunks(scan_chunk_for_times, &ctx, chunk, SCAN_OVERLAP, 0)) return -1;
    return ctx.hits;
}

}  // namespace uni
