// Buffered output streams: a fixed buffer handed to a file handle (or a byte sum) only when full or destroyed.
#pragma once
#include "base/types.h"

#include <ostream>
#include <streambuf>
#include <string>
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

class fileio_stats;

// What a buffered stream hands its bytes to: a file handle appends them, a byte-sum target adds them up.
bool output_target_ready(const fileio* target);
bool output_target_take(fileio* target, const char* data, u32 length);
bool output_target_ready(const fileio_stats* target);
bool output_target_take(fileio_stats* target, const char* data, u32 length);

// A buffer whose pending bytes go to its target when it fills and when it is destroyed. A standard flush
// writes nothing.
template <typename Target>
class target_ostream : public streambuf_generic_output {
public:
    target_ostream(Target* handle, int size)
        : streambuf_generic_output(size > 0 ? static_cast<u64>(size) : 0), target(nullptr), usable(false)
    {
        if (valid) {
            target = handle;
            usable = output_target_ready(handle);
        }
    }
    ~target_ostream() override { flush(); }

    u32 generic_write(const char* data, u32 length) override
    {
        if (!target || !output_target_take(target, data, length)) return 0xFFFFFFFFu;
        return length;
    }

    Target* target;
    bool usable;

protected:
    int sync() override { return 0; }
};

// An output stream that owns such a buffer; without a usable buffer every output sets its bad state.
template <typename Buffer, typename Target>
class target_output : public std::ostream {
public:
    target_output(Target* target, int size) : std::ostream(nullptr), buf(target, size), open(false)
    {
        if (buf.usable) {
            rdbuf(&buf);
            open = true;
        }
    }
    ~target_output() override { close(); }

    // Flushes through the standard stream, which writes nothing; the bytes go when the stream is destroyed.
    void close()
    {
        if (!open) return;
        std::ostream::flush();
        open = false;
    }

    Buffer buf;
    bool open;
};

class fileio_ostream : public target_ostream<fileio> {
public:
    using target_ostream<fileio>::target_ostream;
};

class fileio_output : public target_output<fileio_ostream, fileio> {
public:
    using target_output<fileio_ostream, fileio>::target_output;
};

// Holds the text of one report until it is committed to the output. A report that outgrows the limit
// (one row per extracted string can make it as long as the file) goes on to the output as it is
// written, so no report is ever held whole.
class report_buf : public std::streambuf {
public:
    report_buf(std::ostream& target, u64 limit) : target_(target), limit_(limit) {}
    void commit();
    void reset();
    const std::string& held() const { return held_; }

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    std::ostream& target_;
    u64 limit_;
    std::string held_;
    bool passing_ = false;
};

class report_stream : public std::ostream {
public:
    report_stream(std::ostream& target, u64 limit) : std::ostream(nullptr), buf(target, limit) { rdbuf(&buf); }
    // Writes what is held to the output.
    void commit() { buf.commit(); }
    // Drops what is held; the next report is held again.
    void reset()
    {
        buf.reset();
        clear();
    }
    std::string str() const { return buf.held(); }

    report_buf buf;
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

class fileio_stats_ostream : public target_ostream<fileio_stats> {
public:
    using target_ostream<fileio_stats>::target_ostream;
};

class fileio_stats_output : public target_output<fileio_stats_ostream, fileio_stats> {
public:
    using target_output<fileio_stats_ostream, fileio_stats>::target_output;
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
