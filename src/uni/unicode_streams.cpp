// File streams opened by encoded names.
#include "uni/unicode_streams.h"

namespace {

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

// An embedded NUL turns the name into an empty one, so the stream is never opened on just the part
// before the NUL, which is all a C-style path would keep.
std::string checked_name(const std::string& s) { return has_nul(s) ? std::string() : s; }

}  // namespace

namespace uni {

// Both constructors go through open, so the NUL check applies to them as well.
ofstream::ofstream(const std::string& name, std::ios_base::openmode mode) { open(name, mode); }
ofstream::ofstream(const std::vector<u8>& name, std::ios_base::openmode mode) { open(name, mode); }
ofstream::ofstream(const std::wstring& name, std::ios_base::openmode mode)
{
    // The wide form relies on path_utf8_or_empty alone; checked_name is not applied on this path.
    std::ofstream::open(path_utf8_or_empty(name), mode);
}
ofstream::ofstream(utf16le_name, const std::vector<u8>& name, std::ios_base::openmode mode)
{
    // The UTF-16LE bytes are converted to UTF-8 first, and the converted text is what gets the NUL
    // check.
    std::ofstream::open(checked_name(utf16le_vector_to_utf8_string(name)), mode);
}

void ofstream::open(const std::string& name, std::ios_base::openmode mode)
{
    std::ofstream::open(checked_name(name), mode);
}
void ofstream::open(const std::vector<u8>& name, std::ios_base::openmode mode)
{
    // The bytes are taken unchanged as the name; the only check is for an embedded NUL.
    std::ofstream::open(checked_name(bytes_to_string(name)), mode);
}
void ofstream::open(const std::wstring& name)
{
    // This overload takes no mode: it always opens for writing and truncates.
    std::ofstream::open(path_utf8_or_empty(name), std::ios_base::out | std::ios_base::trunc);
}
void ofstream::open_utf16le(const std::vector<u8>& name)
{
    std::ofstream::open(checked_name(utf16le_vector_to_utf8_string(name)), std::ios_base::out | std::ios_base::trunc);
}

ifstream::ifstream(const std::vector<u8>& name, std::ios_base::openmode mode) { open(name, mode); }
ifstream::ifstream(const std::wstring& name, std::ios_base::openmode mode)
{
    std::ifstream::open(path_utf8_or_empty(name), mode);
}
ifstream::ifstream(utf16le_name, const std::vector<u8>& name, std::ios_base::openmode mode)
{
    open_utf16le(name, mode);
}
void ifstream::open(const std::vector<u8>& name, std::ios_base::openmode mode)
{
    std::ifstream::open(checked_name(bytes_to_string(name)), mode);
}
void ifstream::open_utf16le(const std::vector<u8>& name, std::ios_base::openmode mode)
{
    std::ifstream::open(checked_name(utf16le_vector_to_utf8_string(name)), mode);
}

}  // namespace uni
