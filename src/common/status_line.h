// Console lines on the terminal: the in-place status line, messages, window title, the run context and a discarding stream.
#pragma once
#include "base/types.h"

#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "base/printf_check.h"

class cmd_params;

// Byte-exact console texts.
extern const char status_erase_seq[];   // ESC "[2K" CR, 27 blanks, CR
extern const char status_prefix_seq[];  // ESC "[2K" CR, 4 blanks, CR
extern const char status_short_erase[]; // ESC "[2K" CR

// Longest message print_message writes; longer ones are cut to this.
const u32 console_message_max = 4096;

// Where console writers send their bytes. Null means the process's own stderr/stdout;
// tests point these at temporary files to read back exactly what was written.
void set_console_files(FILE* out, FILE* err);
FILE* console_out();
FILE* console_err();

// Whether the in-place status line and its erase sequences are drawn on standard error. On by default;
// the program turns it off when standard error is not a terminal, so logs get plain lines only.
void set_status_drawing(bool on);
bool status_drawing();

// Erases the status line, then writes the formatted message. Result: characters written.
int print_message(const char* format, ...) BINSIFT_PRINTF(1, 2);
int vprint_message(const char* format, va_list args);

// One status line: prefix, the text cut to `width` with LFs removed, CR.
// `unused_width` is accepted and ignored. Result: characters kept.
int print_status_line(bool to_stderr, u32 width, u32 unused_width, const char* format, va_list args, bool no_prefix);

int show_status(const char* format, ...) BINSIFT_PRINTF(1, 2);
int show_status_width(u32 width, const char* format, ...) BINSIFT_PRINTF(2, 3);
int print_stdout_line(const char* format, ...) BINSIFT_PRINTF(1, 2);
// The stream's text is written as it stands (it is never taken as a format).
int print_stdout_line_stream(const std::ostringstream& text);
int show_status_text(u32 width, const std::string& text);
int show_percent_done(u32 width, u64 current, u64 total, u32 step_percent);

void clear_status_line();
void clear_status_line_if_shown(const cmd_params& params);
void clear_status_line_safe(const cmd_params* params);
void write_status_prefix();
void show_status_line_end(const std::string& text);
void show_offset_progress(u64 position, u64 total);

int set_console_title(const char* text);
int title_percent_complete(u64 current, u64 total);
int set_console_titlef(const char* format, ...) BINSIFT_PRINTF(1, 2);
int set_console_title_cut(u32 width, const std::string& text);
int set_console_title_stream(u32 width, const std::ostringstream& text);
int print_colored(int foreground, int background, int stream_selector, const char* format, ...) BINSIFT_PRINTF(4, 5);

// A configurable console line (window title, status line, diagnostics log, percent mode).
class console_line {
public:
    enum : u64 {
        to_title = 1,
        status_form = 2,
        to_diags = 4,
        percent_mode = 8,
        on_stderr = 16,
        on_stdout = 32,
    };
    u32 width = 0;
    u64 flags = 0;
    u64 total = 0;
    u32 last_percent = 0;
    u32 step_percent = 0;
    cmd_params* params = nullptr;

    void clear();
    int printf(const char* format, ...) BINSIFT_PRINTF(2, 3);
    int write_stream(const std::ostringstream& text);
    int write_string(const std::string& text);
    int percent(u64 current);

private:
    int emit(const std::string& body, bool prefix_short, bool cut_line);
};

// Tidies the console and reports elapsed time when the run ends (built first, destroyed last).
class cmdline_ctx {
public:
    typedef int (*finish_fn)(const std::string& signal);

    u8 erase_status_on_exit = 0;
    u64 start_stamp = 0;
    u8 print_elapsed = 0;
    std::string log_path;
    std::string finish_signal;
    finish_fn finish_callback = nullptr;

    cmdline_ctx();
    virtual ~cmdline_ctx();
    void setup(const cmd_params& params, finish_fn callback);
    void finish();

private:
    bool finished_ = false;
};

// A stream buffer that discards everything and reports every write as done.
class null_out_buf : public std::streambuf {
public:
    ~null_out_buf() override;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int_type overflow(int_type c) override;
};

class null_out_stream : public std::ostream {
public:
    null_out_stream();
    ~null_out_stream() override;

private:
    null_out_buf buf_;
};

// Process-wide discarding stream and scratch in-memory stream.
null_out_stream& global_null_out_stream();
std::ostringstream& global_scratch_stream();
