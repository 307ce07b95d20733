// Base64 encoding and decoding, and random bytes, numbers and texts.
#pragma once
#include "base/types.h"

#include <string>
#include <vector>

bool base64_encode(const u8* data, i32 len, std::vector<char>& out, bool wrap, bool add_nul,
                   bool crlf);
bool base64_decode(const u8* text, i32 len, std::vector<u8>& out);
// The value of a character's low byte in the alphabet; '+' is 62 and anything else outside it 63.
u8 base64_char_value(u32 c);
// A length and padding test (by the length mod 3), and with check_chars an alphabet test of the unpadded part.
bool is_base64_text(const u8* text, u32 len, bool check_chars);

u8 random_number(u8 a, u8 b);
u32 random_uint32();
// May hold '/', '*', '?' and the like: never build a file name from it.
std::string random_printable_string(i32 n);
std::string random_upper_string(i32 n);
std::string random_hex_string(i32 n);
// Safe for file names.
std::string random_alnum_string(i32 n);
std::string random_digit_string(i32 n);

// Forms that fill a caller's string.
void random_printable_string(std::string& out, i32 n);
void random_alnum_string(std::string& out, i32 n);
void random_digit_string(std::string& out, i32 n);
