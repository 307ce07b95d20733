// Escaped forms of outside text for output: control characters written as "\xNN".
#pragma once
#include "base/types.h"

#include <string>

// Appends the byte as "\xNN" (lower-case hexadecimal).
void append_byte_escape(std::string& out, u8 byte);
// The text with every control character (below 0x20, and 0x7F) as "\xNN", so one value stays on one line.
std::string escape_controls(const std::string& text);
