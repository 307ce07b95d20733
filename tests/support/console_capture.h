// Captures what the console writers send to standard output and standard error, through temporary files.
#pragma once
#include "common/status_line.h"

#include <cstdio>
#include <string>

namespace testsupport {

class console_capture {
public:
    // Both temporary files act as the console targets for the object's lifetime. If tmpfile fails,
    // that handle is null and its capture reads as empty.
    console_capture() : out_(std::tmpfile()), err_(std::tmpfile()) { set_console_files(out_, err_); }
    ~console_capture()
    {
        // Unregisters the files before closing them, so the writers are never left holding closed
        // files.
        set_console_files(nullptr, nullptr);
        if (out_) std::fclose(out_);
        if (err_) std::fclose(err_);
    }
    // Copying is deleted because two copies would each close the same handles.
    console_capture(const console_capture&) = delete;
    console_capture& operator=(const console_capture&) = delete;

    std::string out() const { return read_all(out_); }
    std::string err() const { return read_all(err_); }

private:
    static std::string read_all(FILE* f)
    {
        std::string s;
        if (!f) return s;
        // Flushes, reads from the start, then restores the position, so reads can repeat while
        // writes keep appending.
        std::fflush(f);
        long end = std::ftell(f);
        std::rewind(f);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fseek(f, end, SEEK_SET);
        return s;
    }
    FILE* out_;
    FILE* err_;
};

}  // namespace testsupport
