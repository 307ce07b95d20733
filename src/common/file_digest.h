// Whole-file digests and checksums addressed by path, with an optional progress line.
#pragma once
#include "base/types.h"

#include <string>

// The wide-path forms read in chunks of at most 16 MiB and return 0 for an empty, unopenable or
// short-read file. The narrow forms convert a UTF-8 path and call them.
i32 sha1_file_w(const std::wstring& path, u8 digest[20], bool progress);
i32 md5_file_w(const std::wstring& path, u8 digest[16], bool progress);
i32 crc32_file_w(const std::wstring& path, u32* crc, bool progress);
i32 adler32_file_w(const std::wstring& path, u32* adler, bool progress);
i32 sha1_file(const std::string& path, u8 digest[20], bool progress);
i32 md5_file(const std::string& path, u8 digest[16], bool progress);
i32 crc32_file(const char* path, u32* crc, bool progress);
i32 adler32_file(const char* path, u32* adler);
// Reads through std::ifstream in chunks and prints a message to stdout on bad arguments, open
// failure or allocation failure.
i32 sha256_file(const char* path, u8 digest[32]);
