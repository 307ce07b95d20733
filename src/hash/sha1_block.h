// The SHA-1 block compression with the processor's SHA instructions, shared by the SHA-1 context and the
// joint MD5 and SHA-1 update.
#pragma once
#include "base/types.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Defined only for x86 targets; elsewhere the hardware compression is not compiled and callers use
// the portable one.
#define BINSIFT_SHA1_X86 1
#endif

#if BINSIFT_SHA1_X86
namespace sha1_detail {

// The caller must first confirm that the processor has the SHA extensions. sha1_blocks and
// md5_sha1_update both check before calling. Each loop pass runs 80 rounds as twenty four-round
// instructions.
__attribute__((target("sha,sse4.1"))) inline void sha1_compress_shani(u32 state[5], const u8* p, u64 nblocks)
{
    // Reverses all 16 bytes of a load. Each word becomes big-endian and word 0 moves to the high
    // lane, as the SHA instructions expect.
    const __m128i mask = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
    // 0x1B reverses the four 32-bit lanes, putting A in the top lane.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    // E lives in the top lane alone; the other lanes start as zero.
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    while (nblocks--) {
        // Kept for the feed-forward addition at the end of the block.
        const __m128i abcd_save = abcd;
        const __m128i e_save = e0;
        __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
        __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), mask);
        __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), mask);
        __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), mask);
        __m128i e = e0;
        __m128i prev;
        // The first group's E comes straight from the chaining value. Every later group's E is
        // derived by sha1nexte from the A of the state before the previous group.
        e = _mm_add_epi32(e, m0);
        prev = abcd;
        // The immediate picks the round function and constant: 0 for rounds 0-19, 1 for 20-39, 2
        // for 40-59 and 3 for 60-79. Each group covers four rounds, so each value appears in five
        // calls.
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        e = _mm_sha1nexte_epu32(prev, m1);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        e = _mm_sha1nexte_epu32(prev, m2);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        e = _mm_sha1nexte_epu32(prev, m3);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        // msg1, the xor and msg2 together produce the next four schedule words from the previous
        // sixteen. The result reuses the register that held the oldest four.
        m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
        e = _mm_sha1nexte_epu32(prev, m0);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        m1 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m1, m2), m3), m0);
        e = _mm_sha1nexte_epu32(prev, m1);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 1);
        m2 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m2, m3), m0), m1);
        e = _mm_sha1nexte_epu32(prev, m2);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 1);
        m3 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m3, m0), m1), m2);
        e = _mm_sha1nexte_epu32(prev, m3);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 1);
        m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
        e = _mm_sha1nexte_epu32(prev, m0);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 1);
        m1 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m1, m2), m3), m0);
        e = _mm_sha1nexte_epu32(prev, m1);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 1);
        m2 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m2, m3), m0), m1);
        e = _mm_sha1nexte_epu32(prev, m2);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 2);
        m3 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m3, m0), m1), m2);
        e = _mm_sha1nexte_epu32(prev, m3);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 2);
        m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
        e = _mm_sha1nexte_epu32(prev, m0);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 2);
        m1 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m1, m2), m3), m0);
        e = _mm_sha1nexte_epu32(prev, m1);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 2);
        m2 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m2, m3), m0), m1);
        e = _mm_sha1nexte_epu32(prev, m2);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 2);
        m3 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m3, m0), m1), m2);
        e = _mm_sha1nexte_epu32(prev, m3);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
        m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
        e = _mm_sha1nexte_epu32(prev, m0);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
        m1 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m1, m2), m3), m0);
        e = _mm_sha1nexte_epu32(prev, m1);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
        m2 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m2, m3), m0), m1);
        e = _mm_sha1nexte_epu32(prev, m2);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
        m3 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m3, m0), m1), m2);
        e = _mm_sha1nexte_epu32(prev, m3);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
        // Combining the A saved before the last group with the block's starting E gives the new E:
        // a rotated A plus the feed-forward.
        e0 = _mm_sha1nexte_epu32(prev, e_save);
        // Feed-forward for A to D.
        abcd = _mm_add_epi32(abcd, abcd_save);
        p += 64;
    }
    // Undoes the lane reversal so state[0] gets A again.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    // E is read back from the top lane, where it was placed on entry.
    state[4] = static_cast<u32>(_mm_extract_epi32(e0, 3));
}


}  // namespace sha1_detail
#endif
