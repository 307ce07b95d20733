// Digest bytes as hexadecimal text and little-endian word packing.
#pragma once
#include "common/types.h"

#include <string>

std::string& bytes_to_hex_string(std::string& out, const u8* data, i32 len, bool blank_between);
void decode_le_words(u32* out, const u8* in, u32 len);
void encode_le_words(u8* out, const u32* in, u32 len);
