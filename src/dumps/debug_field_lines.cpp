// Debug field lines and the wrappers that format bytes, DOS and FILETIME stamps, or write to a dump sink.
#include "dumps/debug_field_lines.h"
#include "dumps/dump_lines.h"
#include "nv/nv_time.h"

#include <iomanip>
#include <sstream>

namespace {

// A sink is written to only when its switch is on and a stream is present. Otherwise each _to_sink
// wrapper writes nothing and returns 0.
bool sink_open(const dump_sink& sink) { return sink.enabled != 0 && sink.stream != nullptr; }

// Example: offset 0x1c, name "Size" and name_width 8 give "0000001c : Size    : ". A name longer
// than name_width is not cut.
std::ostream& field_head(std::ostream& os, const char* name, u64 offset, int name_width)
{
    os << std::hex << std::right << std::setfill('0') << std::setw(8) << offset << " : ";
    return os << std::left << std::setfill(' ') << std::setw(name_width) << escape_control_chars(name) << ": ";
}

void field_tail(std::ostream& os, const char* comment)
{
    if (comment) os << " [" << escape_control_chars(comment) << "]";
    // std::endl flushes the stream after every field line.
    os << std::endl;
}

template <typename T>
u32 number_line(std::ostream& os, const char* name, T value, u64 offset, int name_width, const char* comment,
                size_t size)
{
    if (!name) return 0;
    // Example: an unsigned int 0x1f with size 0 prints "0000001f", and with size 2 prints "001f".
    // setw only pads, so a value wider than 2 * width prints in full. The value comes out in
    // hexadecimal because field_head left the stream in hex mode.
    const size_t width = size ? size : sizeof(T);
    field_head(os, name, offset, name_width);
    os << std::right << std::setfill('0') << std::setw(static_cast<int>(2 * width)) << value;
    field_tail(os, comment);
    return static_cast<u32>(width);
}

std::string time_comment(const nv::time& t)
{
    std::ostringstream text;
    nv::output_time_ms(text, t);
    return text.str();
}

}  // namespace

template <>
u32 debug_output<std::string>(std::ostream& os, const char* name, std::string value, u64 offset, int name_width,
                              const char* comment, size_t size)
{
    if (!name) return 0;
    field_head(os, name, offset, name_width);
    os << std::left << escape_control_chars(value);
    field_tail(os, comment);
    // A text has no natural size, so size 0 reports 8.
    return static_cast<u32>(size ? size : 8);
}

template <>
u32 debug_output<unsigned long long>(std::ostream& os, const char* name, unsigned long long value, u64 offset,
                                     int name_width, const char* comment, size_t size)
{
    return number_line(os, name, value, offset, name_width, comment, size);
}

template <>
u32 debug_output<unsigned int>(std::ostream& os, const char* name, unsigned int value, u64 offset, int name_width,
                               const char* comment, size_t size)
{
    return number_line(os, name, value, offset, name_width, comment, size);
}

u32 dump_byte_line(std::ostream& os, const char* name, u8 value, u64 offset, int name_width, const char* comment)
{
    if (!name) return 0;
    static const char digits[] = "0123456789abcdef";
    // Two lower-case digits, high nibble first: 0xA7 becomes "a7", and the line reports one byte.
    const std::string text{digits[value >> 4], digits[value & 15]};
    debug_output<std::string>(os, name, text, offset, name_width, comment, 1);
    return 1;
}

u32 dump_byte_line_to_sink(dump_sink& sink, const char* name, u8 value, u64 offset, int name_width,
                           const char* comment)
{
    return sink_open(sink) ? dump_byte_line(*sink.stream, name, value, offset, name_width, comment) : 0;
}

u32 dump_dos_time_line(std::ostream& os, const char* name, u32 value, u64 offset, int name_width)
{
    if (!name) return 0;
    // The low half is passed as the date word and the high half as the time word. The converted
    // time becomes the bracketed comment, while the raw value prints as eight hex digits.
    const std::string comment =
        time_comment(nv::time(static_cast<u16>(value & 0xFFFF), static_cast<u16>(value >> 16), true));
    debug_output<unsigned int>(os, name, value, offset, name_width, comment.c_str(), 0);
    return 4;
}

u32 dump_dos_time_line_to_sink(dump_sink& sink, const char* name, u32 value, u64 offset, int name_width)
{
    return sink_open(sink) ? dump_dos_time_line(*sink.stream, name, value, offset, name_width) : 0;
}

u32 dump_filetime_line(std::ostream& os, const char* name, u64 filetime, u64 offset, int name_width)
{
    if (!name) return 0;
    // The value is converted as a FILETIME count for the comment and printed raw as sixteen hex
    // digits; the line reports 8 bytes.
    const std::string comment = time_comment(nv::time(filetime, static_cast<u32>(nv::TK_FILETIME)));
    debug_output<unsigned long long>(os, name, filetime, offset, name_width, comment.c_str(), 0);
    return 8;
}

u32 dump_filetime_line_to_sink(dump_sink& sink, const char* name, u64 filetime, u64 offset, int name_width)
{
    return sink_open(sink) ? dump_filetime_line(*sink.stream, name, filetime, offset, name_width) : 0;
}

void dump_text_to_sink(dump_sink& sink, const char* text)
{
    if (!sink_open(sink)) return;
    *sink.stream << escape_control_chars(text ? text : "") << std::endl;
}

std::ostream& write_lines(std::ostream& os, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) os << line << std::endl;
    return os;
}

std::string& u64_to_hex_text(std::string& out, u64 value)
{
    static const char digits[] = "0123456789abcdef";
    out = "0x";
    // Sixteen nibbles are taken from the top down, so leading zeros are kept: 0x1234 gives
    // "0x0000000000001234".
    for (int shift = 60; shift >= 0; shift -= 4) out += digits[(value >> shift) & 15];
    return out;
}
