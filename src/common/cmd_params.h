// The common command-line options record shared by every tool, with its diagnostics log.
#pragma once
#include "base/types.h"
#include "common/log_record.h"
#include "nv/name_filter.h"
#include "common/nv_variant_lite.h"
#include "base/printf_check.h"
#include "nv/nv_time_types.h"

#include <cstdarg>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>


// The caller-installed text callback (external log sink): (context, name, text or null, value or null,
// record or null, kind code or null).
typedef i32 (*log_sink_callback)(void* context, const std::string& name, std::string* text, u64* value,
                                  log_record* record, u32* kind);

// The plain settings of the record; their default values are the values clear() gives.
struct cmd_params_settings {
    std::string command_line;
    std::string program_name;
    std::string version_text;
    std::string out_path;
    std::string out_dir;
    std::string user_name;
    std::string host_name;
    std::string source_label;
    std::string format_name;  // set by programs that name their output format; empty here
    std::map<std::string, std::string> alias_paths;
    std::map<std::string, std::string> aliases;
    std::string date_format = "yyyy-mm-dd";
    std::string time_format = "hh:mm:ss.xxx";
    nv::datetime_format_spec datetime_spec;
    u8 sep_collision_char = '|';
    u8 sep_replacement_char = ';';
    std::string separator = " | ";
    u8 no_whitespace = 0;
    u8 time_column_blank = 1;
    u8 hex_numbers = 1;
    u8 user_name_given = 0;
    u8 host_name_given = 0;
    u8 split_pathfile = 0;
    u8 quote_fields = 0;
    u8 compress_output = 0;
    u8 gzip_output = 0;
    u8 zlib_output = 0;
    u8 zlibex_output = 0;
    std::string zlibex_arg;
    u32 threads = 0;
    u8 capture_on = 0;
    void* capture_sink = nullptr;
    void* aux_pointer = nullptr;
    u8 out_dir_given = 0;
    u8 out_given = 0;
    u8 append_output = 0;  // -append: the results file keeps its content
    u32 cpu_inst = 0xFFFFFFFF;
    u32 cpu = 0;
    u8 separate_files = 0;
    u32 fragment_files = 0;
    u8 log_sink_on = 0;
    log_sink_callback log_sink_fn = nullptr;
    void* log_sink_ctx = nullptr;
    log_record current_record;
    u8 xml_output = 0;
    u8 csv_output = 0;
    u8 csvl2t_output = 0;
    u8 csvgen_output = 0;
    u8 bodyfile_output = 0;
    u8 multiline_output = 0;
    u8 verbose = 1;
    u8 status_display = 1;
    u8 row_line_end = 1;
    u8 pair_datetime = 0;
    u8 header_pending = 1;
    std::vector<nv_variant_lite> header_cells;
    u8 diags_on = 0;
    i32 diags_level = 0;
    std::string diags_path;
    u8 profile = 0;
    std::string signal_text;
    std::vector<filename_filter> filters;
    std::vector<filename_filter> skip_filters;
    u8 pipe_input = 0;
    std::string enum_dir;
    u32 num_subdirs = 0;
    u8 enum_dir_given = 0;
    std::string os_version_text;
    u32 os_version_major = 0;
    u32 os_version_minor = 0;
    u32 os_version_patch = 0;
    u8 start_time_set = 0;
    u64 start_filetime = 0;
    u32 start_unix_time = 0;
    u8 stop_time_set = 0;
    u64 stop_filetime = 0;
    u32 stop_unix_time = 0;
};

class cmd_params : public cmd_params_settings {
public:
    u64 run_start_time = 0;
    // Owned by the record; diags_on is 1 only while diags_stream holds a stream that opened well.
    std::unique_ptr<std::ostringstream> diag_buffer;
    std::unique_ptr<std::ofstream> diags_stream;

    explicit cmd_params(u64 run_start = 0, bool with_diag_buffer = true);
    cmd_params(const cmd_params& other);
    cmd_params& operator=(const cmd_params& other);
    virtual ~cmd_params();

    // Every setting back to its default; the run start and both streams are kept.
    void clear();
    void reset_output_state();
    void clear_current_record();
    void copy_fields(const cmd_params& other);
    void copy_from(const cmd_params& other);

    // Diagnostics log (every entry is "->", its text and a line end, flushed at once).
    bool create_diags(const std::string& path);
    bool close_diags();
    void flush_diags();
    void clear_diags_state();
    bool diags_ready() const { return diags_on && diags_stream; }

    void diag_log_line(const std::string& text);
    void diag_log_line_level(i32 level, const std::string& text);
    // Logs a copy of the text with every `from` replaced by `to` (no replacement for an empty `from`).
    static void diag_log_line_replaced(const cmd_params* params, const std::string& text, const std::string& from,
                                       const std::string& to);
    void diag_log_stream(const std::ostringstream& text);
    void diag_log_stream_level(i32 level, const std::ostringstream& text);
    void diag_log_list(const std::vector<std::string>& items);
    void diag_log_args(const std::vector<std::string>& args);
    void diag_log_value(const char* label, u64 value, u64 second, u32 count);
    void diag_log_hex(const u8* bytes, u64 length, u64 base_offset);
    void diag_log_hex_level(i32 level, const u8* bytes, u64 length, u64 base_offset);
    void diag_logf(const char* format, ...) BINSIFT_PRINTF(2, 3);
    void diag_logf_level(i32 level, const char* format, ...) BINSIFT_PRINTF(3, 4);
    void diag_logf_tagged(const char* tag, const char* suffix, const char* format, ...) BINSIFT_PRINTF(4, 5);
    void diag_logf_list(const std::vector<std::string>& items, const char* format, ...) BINSIFT_PRINTF(3, 4);

    // Diagnostics buffer.
    std::ostream& diag_stream();
    std::ostringstream& diag_buffer_or_global();
    void reset_diag_buffer();

    // External log sink (nothing in this program installs one: 0xFFFFFFFF then).
    u32 log_sink_flush();
    u32 log_sink_write(const std::string& text, u64 number);
    u32 log_sink_write_2(const std::string& text, u64 number);
    u32 log_sink_write_record(const std::string& text, u64 number, u64 value);
    // The callback with a named wide text (as UTF-8) and a value; -1 for an empty name or no enabled callback.
    static i32 call_text_callback(const cmd_params& params, const std::string& name, const std::wstring& text,
                                  u64 value);
};

// Null-safe diagnostics writers.
void diag_log_line(cmd_params* params, const std::string& text);
void diag_log_stream(cmd_params* params, const std::ostringstream& text);
void diag_log_args(cmd_params* params, const std::vector<std::string>& args);
void diag_log_value(cmd_params* params, const char* label, u64 value, u64 second, u32 count);
void diag_log(cmd_params& params, const char* tag, const char* suffix, const char* format, va_list args);
void diag_log_raw(cmd_params& params, const char* tag, const char* suffix, const char* format, va_list args);
void diag_logf(cmd_params* params, const char* format, ...) BINSIFT_PRINTF(2, 3);
