// The PE image checksum over a descriptor, a file handle, a buffer, a stream or a path, and two dword sums.
#pragma once
#include "base/types.h"

#include <istream>

namespace uni {
class fileio;
}

// The checksum's word sum over consecutive pieces of a file, cut anywhere: the sum of its
// little-endian 16-bit words, an odd last byte counting as a word padded with zero.
class checksum_words {
public:
    void clear();
    void add(const u8* data, u64 n);
    u16 folded() const;

    u64 sum = 0;
    u64 length = 0;        // bytes added
    bool pending = false;  // the last piece ended inside a word
    u8 low = 0;            // that word's first byte
};

// The checksum from the word sum of the whole file: the stored value `stored` taken out, the length added.
u32 checksum_from_words(const checksum_words& words, u32 stored);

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
