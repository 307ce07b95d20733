// The joint MD5 and SHA-1 update: both block compressions interleaved over whole blocks.
#include "hash/md5_sha1.h"

#include "hash/cpu_features.h"
#include "hash/md5_block.h"
#include "hash/sha1_block.h"

namespace {

#if BINSIFT_SHA1_X86
__attribute__((target("sha,sse4.1"))) void joint_blocks(u32 md5_state[4], u32 sha1_state[5], const u8* p, u64 nblocks)
{
    for (; nblocks; --nblocks, p += 64) {
        md5_detail::md5_blocks(md5_state, p, 1);
        sha1_detail::sha1_compress_shani(sha1_state, p, 1);
    }
}
#endif

}  // namespace

void md5_sha1_update(authlib::MD5_CTX* md5, authlib::SHA1_CTX* sha1, const u8* data, u32 len)
{
    if (!md5 || !sha1 || !data || len == 0) return;
#if BINSIFT_SHA1_X86
    const bool at_boundary = ((md5->count[0] >> 3) & 0x3F) == 0 && (sha1->count[0] & 63) == 0;
    const u32 whole = len / 64;
    if (at_boundary && whole && sha1_uses_cpu_extensions()) {
        joint_blocks(md5->state, sha1->state, data, whole);
        // The lengths as the two updates keep them: MD5 counts bits, SHA-1 bytes, each over two words.
        const u32 bytes = whole * 64;
        const u32 md5_before = md5->count[0];
        md5->count[0] += bytes << 3;
        if (md5->count[0] < md5_before) md5->count[1] += 1;
        md5->count[1] += bytes >> 29;
        const u32 sha1_before = sha1->count[0];
        sha1->count[0] += bytes;
        if (sha1->count[0] < sha1_before) sha1->count[1] += 1;
        data += bytes;
        len -= bytes;
        if (len == 0) return;
    }
#endif
    md5_update(md5, data, len);
    sha1_update(sha1, data, len);
}
