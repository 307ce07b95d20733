// Line reader over standard input and an unbuffered writer to standard output.
#include "uni/stdin_stream.h"

#include "nv/nv_string_basic.h"
#include "uni/fileio.h"
#include "nv/unicode.h"

#include <climits>
#include <cstring>
#include <new>
#include <sys/select.h>
#include <unistd.h>

namespace uni {

stdin_stream::stdin_stream(bool f) : stdin_stream(stdin, f) {}

// The 4096-byte line buffer serves read_line only. If it cannot be allocated, valid stays false
// and every read returns false.
stdin_stream::stdin_stream(std::FILE* source, bool f)
    : line_buffer(nullptr), stream(source), valid(false), flag(false), line_size(4096), reserved(0)
{
    if (!stream) return;
    line_buffer = new (std::nothrow) char[line_size];
    if (!line_buffer) return;
    line_buffer[0] = 0;
    flag = f;
    valid = true;
}

stdin_stream::~stdin_stream() { release(); }

// The stream is only forgotten, not closed, since it is stdin or the caller's.
void stdin_stream::release()
{
    delete[] line_buffer;
    line_buffer = nullptr;
    stream = nullptr;
    valid = false;
    flag = false;
}

void stdin_stream::reset()
{
    line_buffer = nullptr;
    stream = nullptr;
    valid = false;
    flag = false;
    line_size = 0;
    reserved = 0;
}

// fgets stores at most line_size - 1 bytes, so a longer line comes back over several calls.
bool stdin_stream::read_line()
{
    if (!valid || !line_buffer || !stream) return false;
    return std::fgets(line_buffer, static_cast<int>(line_size), stream) != nullptr;
}

bool stdin_stream::read(std::string& line, bool strip)
{
    line.clear();
    // refused is reset before any check, so a failed read leaves line_taken.
    refused = line_taken;
    if (!valid || !line_buffer || !stream) return false;
    // Byte by byte: a fixed buffer would cut a long line into two paths, and a C string would end at a NUL.
    bool any = false;
    int c;
    while ((c = getc_unlocked(stream)) != EOF) {
        any = true;
        // A NUL is never stored and overrides line_too_long. Bytes past the limit are still read
        // up to the newline, and a line end there is not counted as excess. Example: 32768 bytes
        // followed by \r\n keep all 32768 bytes, while 32769 bytes before \n are refused.
        if (c == 0) refused = line_holds_nul;
        else if (line.size() < max_line_bytes) line.push_back(static_cast<char>(c));
        else if (c != '\n' && c != '\r' && refused == line_taken) refused = line_too_long;
        if (c == '\n') break;
    }
    // Only end of input with no byte read returns false; a last line without a newline is still a
    // line.
    if (!any) return false;
    ++line_number;
    // A refused line still returns true and is counted in line_number. The caller tells it from an
    // empty line by refused.
    if (refused != line_taken) line.clear();
    else if (strip) strip_line_end(line);
    return true;
}

bool stdin_stream::read(std::wstring& line, bool strip)
{
    std::string text;
    const bool ok = stdin_stream::read(text, strip);
    line.clear();
    if (!ok) return false;
    // A malformed sequence keeps the characters decoded before it.
    if (!text.empty()) utf8_decode(line, text);
    return true;
}

bool stdin_stream::read_bytes(std::vector<u8>& line, bool strip)
{
    std::string text;
    if (!stdin_stream::read(text, strip)) return false;
    line.assign(text.begin(), text.end());
    return true;
}

// On entry length is the buffer size, and on return it is the byte count. It is capped at INT_MAX
// for fgets, and strlen stops at the first NUL.
bool stdin_stream::read_chars(char* buffer, u32* length)
{
    if (!valid || !stream || !buffer || !length || *length == 0) return false;
    const int n = *length > static_cast<u32>(INT_MAX) ? INT_MAX : static_cast<int>(*length);
    if (!std::fgets(buffer, n, stream)) return false;
    *length = static_cast<u32>(std::strlen(buffer));
    return true;
}

bool stdin_stream::can_read() const { return true; }

bool stdin_stream::input_ready()
{
    if (!valid || !stream) return false;
    const int fd = fileno(stream);
    // FD_SET on a descriptor at or past FD_SETSIZE is undefined, so such a descriptor is refused.
    // Bytes already buffered inside the C stream are not seen by select.
    if (fd < 0 || fd >= FD_SETSIZE) return false;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    // Two seconds, written as whole seconds: a microsecond field of a million or more is refused by select.
    struct timeval wait;
    wait.tv_sec = 2;
    wait.tv_usec = 0;
    const int r = select(fd + 1, &set, nullptr, nullptr, &wait);
    return r > 0 && FD_ISSET(fd, &set);
}

bool stdin_stream::is_valid() const { return valid; }

stdout_stream::stdout_stream(bool f) : fd(-1), stream(stdout), valid(false), flag(false), reserved(0)
{
    if (!stream) return;
    fd = fileno(stream);
    if (fd < 0) return;
    flag = f;
    valid = true;
}

stdout_stream::~stdout_stream()
{
    stream = nullptr;
    valid = false;
    flag = false;
}

void stdout_stream::reset()
{
    fd = -1;
    stream = nullptr;
    valid = false;
    flag = false;
    reserved = 0;
}

bool stdout_stream::write(const void* data, u32 length)
{
    if (!valid || !data || length == 0) return false;
    // Writes go to the descriptor directly, past any bytes buffered in the C stream stdout.
    return write_fully(fd, data, length);
}

bool stdout_stream::write(const std::string& text)
{
    // Lengths that do not fit the 32-bit count are refused rather than cut; empty text fails in
    // the inner write.
    if (text.size() > 0xFFFFFFFFull) return false;
    return write(text.data(), static_cast<u32>(text.size()));
}

bool stdout_stream::write(const std::vector<u8>& bytes)
{
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFull) return false;
    return write(bytes.data(), static_cast<u32>(bytes.size()));
}

bool stdout_stream::write(const std::wstring& text) { return write(wide_to_utf8(text)); }

}  // namespace uni
