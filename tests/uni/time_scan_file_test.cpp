// The timestamp scanner over file chunks: the same hits, once each, as over the whole file in memory.
#include "uni/time_scan_file.h"

#include "nv/nv_time_scan.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

const u64 T1 = 133563204000000000ULL;  // 2024-03-31 01:00:00 UTC
const u64 Y1990 = 118691136000000000ULL, Y2030 = 135379296000000000ULL;

TEST(TimeScanFile, ChunksGiveTheWholeBufferHits)
{
    // Pseudo-random bytes with a FILETIME placed across the boundary of every chunk size tried.
    std::mt19937 gen(7);
    std::string content(3000, '\0');
    for (char& c : content) c = static_cast<char>(gen());
    const u8 ft[8] = {0x00, 0xa8, 0x7b, 0xc1, 0x06, 0x83, 0xda, 0x01};
    for (size_t at : {60, 95, 250, 1020, 2990})
        for (size_t i = 0; i < 8 && at + i < content.size(); ++i) content[at + i] = static_cast<char>(ft[i]);

    testsupport::temp_tree tree;
    const std::string path = tree.file("stamps.bin", content);
    std::ostringstream whole;
    const i32 expected = nv::scan_buffer_for_times(whole, reinterpret_cast<const u8*>(content.data()),
                                                   static_cast<i32>(content.size()), Y2030, Y1990, 0, 0xFFFFF);
    ASSERT_GT(expected, 100);  // a wide window over random bytes: many hits, many near chunk edges

    for (u32 chunk : {16u, 64u, 100u, 1000u, 1u << 20}) {
        SCOPED_TRACE(chunk);
        uni::fileio file(path, false, false);
        std::ostringstream os;
        EXPECT_EQ(uni::scan_file_for_times(file, &os, Y2030, Y1990, 0xFFFFF, chunk), expected);
        EXPECT_EQ(os.str(), whole.str());
    }
    // Counting only, no stream.
    uni::fileio file(path, false, false);
    EXPECT_EQ(uni::scan_file_for_times(file, nullptr, T1, T1, 0x1, 64), 5);
}

TEST(TimeScanFile, RefusedCalls)
{
    uni::time_scan_context ctx;
    const u8 byte = 0;
    EXPECT_EQ(uni::scan_chunk_for_times(nullptr, &ctx, nullptr, 1, 0, 0), -1);
    EXPECT_EQ(uni::scan_chunk_for_times(nullptr, nullptr, &byte, 1, 0, 0), -1);
    EXPECT_EQ(uni::scan_chunk_for_times(nullptr, &ctx, &byte, 0, 0, 0), -1);
    EXPECT_EQ(uni::scan_chunk_for_times(nullptr, &ctx, &byte, 1, 0, 0), 0);
    uni::fileio closed;
    EXPECT_EQ(uni::scan_file_for_times(closed, nullptr, T1, T1, 0x1, 64), -1);
}

}  // namespace
