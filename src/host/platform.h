// The platform layer below the file handle: block-device sizes and file birth times.
#pragma once
#include "base/types.h"

namespace host {
// Total size in bytes of the block device open on fd; false when fd is no block device or the query fails.
bool block_device_size(int fd, u64& size);
// Birth time of a path in Unix seconds when the file system records one; false (and 0) otherwise.
bool birth_time(const char* path, u64& seconds);
}  // namespace host
