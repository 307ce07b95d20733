// Line reader over standard input (paths for the list mode) and an unbuffered writer to standard output.
#pragma once
#include "base/types.h"

#include <cstdio>
#include <string>
#include <vector>

namespace uni {

class stdin_stream {
public:
    explicit stdin_stream(bool flag = true);
    // Reads from another C stream that the caller keeps open (tests feed it a temporary file).
    stdin_stream(std::FILE* source, bool flag);
    virtual ~stdin_stream();
    stdin_stream(const stdin_stream&) = delete;
    stdin_stream& operator=(const stdin_stream&) = delete;

    // One whole line per call, never a part of one. A line holding a NUL byte or longer than
    // max_line_bytes is consumed and handed back empty, with `refused` saying why.
    virtual bool read(std::string& line, bool strip);
    virtual bool read(std::wstring& line, bool strip);

    enum : u32 { line_taken = 0, line_too_long = 1, line_holds_nul = 2 };
    static const u32 max_line_bytes = 0x8000;

    bool read_line();
    bool read_bytes(std::vector<u8>& line, bool strip);
    bool read_chars(char* buffer, u32* length);
    bool can_read() const;
    bool input_ready();
    bool is_valid() const;
    void release();
    void reset();

    char* line_buffer;
    std::FILE* stream;
    bool valid;
    bool flag;
    u32 line_size;
    u32 reserved;
    u32 refused = line_taken;  // of the last line read
    u64 line_number = 0;       // lines read so far
};

class stdout_stream {
public:
    explicit stdout_stream(bool flag = true);
    virtual ~stdout_stream();

    bool write(const void* data, u32 length);
    bool write(const std::string& text);
    bool write(const std::vector<u8>& bytes);
    // Writes the text's UTF-8 form.
    bool write(const std::wstring& text);
    void reset();

    i32 fd;
    std::FILE* stream;
    bool valid;
    bool flag;
    u32 reserved;
};

}  // namespace uni
