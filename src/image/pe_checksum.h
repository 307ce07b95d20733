// The PE image checksum over a descriptor, a file handle, a buffer, a stream or a path, and two dword sums.
#pragma once
#include "base/types.h"

#include <istream>

namespace uni {
class fileio;
}

bool pe_image_checksum(int fd, u32* out);
// The same computation read through an open file handle.
bool pe_image_checksum_file(uni::fileio& file, u32* out);
bool pe_image_checksum_buffer(const void* data, u32 size, u32* checksum);
u16 word_sum16(const u16* data, u32 size);
// `image` is writable because write_back stores the result into its CheckSum field.
bool pe_image_checksum_mapped(void* image, u32 size, u32* out, bool write_back);
bool pe_image_checksum_stream(std::istream& in, u32* out);
bool pe_image_checksum_path(const char* path, u32* out);
bool pe_image_checksum_fd_whole(int fd, u32* out);

u32 dword_sum(const u32* data, u32 size);
bool dword_sum_checksum(const u32* data, u32 size, u32* inout);
