// The timestamp scanner over the chunks of an open file.
#pragma once
#include "base/types.h"
#include "uni/fileio.h"

#include <ostream>

namespace uni {

// State of one chunk walk: where hits go (null: counted only), the window, the kinds and the count.
struct time_scan_context {
    std::ostream* out = nullptr;
    u64 upper = 0;
    u64 lower = 0;
    u32 kinds = 0;
    u32 hits = 0;
    u64 scanned_to = 0;  // window starts below this file offset were tested by an earlier chunk

    void clear() { *this = time_scan_context(); }
};

// The chunk callback: sweeps the chunk and adds the number of tests that found something to the
// context. Window starts in the chunk's last `overlap` bytes are left to the next chunk, which
// reads them again, and starts an earlier chunk tested are not tested again, so every hit is
// reported once. 0; -1 for a null buffer or context or an empty chunk.
int scan_chunk_for_times(fileio* handle, void* context, const u8* buffer, i32 length, u64 overlap, u64 offset);

// Sweeps the whole open file in chunks that overlap by the widest window less one byte; the hit
// count, or -1 when the file is not open.
i64 scan_file_for_times(fileio& file, std::ostream* out, u64 upper, u64 lower, u32 kinds, u32 chunk);

}  // namespace uni
