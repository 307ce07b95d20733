// The platform layer below the file handle: block-device sizes and file birth times (Linux and macOS forms).
#include "host/platform.h"

#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#if defined(__APPLE__)
#include <sys/disk.h>
#elif defined(__linux__)
#include <linux/fs.h>
#endif

namespace host {

bool block_device_size(int fd, u64& size)
{
    // size is set to 0 first, so a false return leaves it 0.
    size = 0;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) return false;
#if defined(__APPLE__)
    u64 count = 0;
    u32 block = 0;
    if (ioctl(fd, DKIOCGETBLOCKCOUNT, &count) != 0 || ioctl(fd, DKIOCGETBLOCKSIZE, &block) != 0) return false;
    // macOS reports a block count and a block size; their product is the size in bytes.
    size = count * block;
    return true;
#elif defined(BLKGETSIZE64)
    unsigned long long bytes = 0;
    // Linux reports the byte count directly.
    if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) return false;
    size = static_cast<u64>(bytes);
    return true;
#else
    return false;
#endif
}

bool birth_time(const char* path, u64& seconds)
{
    seconds = 0;
    if (!path || !*path) return false;
#if defined(__APPLE__)
    struct stat st;
    if (stat(path, &st) != 0) return false;
    seconds = static_cast<u64>(st.st_birthtime);
    return true;
#elif defined(STATX_BTIME)
    struct statx sx;
    std::memset(&sx, 0, sizeof(sx));
    // statx can succeed without a birth time, so the returned mask must include STATX_BTIME; times
    // before 1970 are refused.
    if (statx(AT_FDCWD, path, 0, STATX_BTIME, &sx) != 0) return false;
    if (!(sx.stx_mask & STATX_BTIME) || sx.stx_btime.tv_sec < 0) return false;
    seconds = static_cast<u64>(sx.stx_btime.tv_sec);
    return true;
#else
    return false;
#endif
}

}  // namespace host
