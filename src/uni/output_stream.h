// Buffered output streams: a fixed buffer handed to a file handle (or a byte sum) only when full or destroyed.
#pragma once
#include "common/types.h"

#include <ostream>
#include <streambuf>
#include <vector>

namespace uni {

class fileio;

class streambuf_generic_output : public std::streambuf {
public:
    explicit streambuf_generic_output(u64 size);
    ~streambuf_generic_output() override;

    // Writes every pending byte; 0 on success (or when there is no buffer), -1 when a write failed.
    virtual int flush();
    // Returns the count written, or 0xFFFFFFFF on failure.
    virtual u32 generic_write(const char* data, u32 length) = 0;

    u64 buffer_size;
    std::vector<char> buffer;
    bool valid;

protected:
    int overflow(int c) override;
    int sync() override;
};

class fileio_ostream : public streambuf_generic_output {
public:
    fileio_ostream(fileio* handle, int size);
    ~fileio_ostream() override;
    u32 generic_write(const char* data, u32 length) override;

    fileio* target;
    bool usable;

protected:
    // A standard flush must not write: bytes reach the file only when the buffer fills or the stream goes away.
    int sync() override;
};

class fileio_output : public std::ostream {
public:
    fileio_output(fileio* handle, int size);
    ~fileio_output() override;
    void close();

    fileio_ostream buf;
    bool open;
};

class fileio_stats_output;

// Adds the values of the bytes written to it to a running sum.
class fileio_stats {
public:
    fileio_stats();
    virtual ~fileio_stats();
    fileio_stats(const fileio_stats&) = delete;
    fileio_stats& operator=(const fileio_stats&) = delete;

    fileio_stats_output* create_output();
    void flush();
    void close();
    bool add_bytes(const void* data, u64 length);
    void reset();

    u64 sum;
    u64 reserved1;
    u64 reserved2;
    fileio_stats_output* output;
};

class fileio_stats_ostream : public streambuf_generic_output {
public:
    fileio_stats_ostream(fileio_stats* target, int size);
    ~fileio_stats_ostream() override;
    u32 generic_write(const char* data, u32 length) override;

    fileio_stats* target;
    bool usable;

protected:
    int sync() override;
};

class fileio_stats_output : public std::ostream {
public:
    fileio_stats_output(fileio_stats* target, int size);
    ~fileio_stats_output() override;
    void close();

    fileio_stats_ostream buf;
    bool open;
};

// Kept for the layout of the file unit; nothing reads it.
class utf8_locale {
public:
    utf8_locale() : a(0), b(0) {}
    virtual ~utf8_locale() = default;
    u32 a;
    u32 b;
};

}  // namespace uni
