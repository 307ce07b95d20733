// Escaped forms of outside text for output: control characters written as "\xNN".
#include "nv/nv_escape.h"

void append_byte_escape(std::string& out, u8 byte)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

std::string escape_controls(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const u8 c = static_cast<u8>(ch);
        if (c < 0x20 || c == 0x7F)
            append_byte_escape(out, c);
        else
            out += ch;
    }
    return out;
}
