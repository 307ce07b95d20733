// The common options record: construction, reset and copies.
#include "common/cmd_params.h"

cmd_params::cmd_params(u64 run_start, bool with_diag_buffer)
{
    clear();
    run_start_time = run_start;
    if (with_diag_buffer) diag_buffer.reset(new std::ostringstream());
    reset_output_state();
}

cmd_params::cmd_params(const cmd_params& other) : cmd_params_settings()
{
    copy_from(other);
}

cmd_params& cmd_params::operator=(const cmd_params& other)
{
    if (this != &other) copy_from(other);
    return *this;
}

cmd_params::~cmd_params()
{
    close_diags();
    // The stream of a record cleared while its log was open is still owned here and goes with it.
}

void cmd_params::clear()
{
    static_cast<cmd_params_settings&>(*this) = cmd_params_settings();
}

void cmd_params::reset_output_state()
{
    if (diag_buffer) {
        diag_buffer->str(std::string());
        diag_buffer->clear();
    }
    current_record.clear();
}

void cmd_params::clear_current_record()
{
    current_record.clear();
}

void cmd_params::copy_fields(const cmd_params& other)
{
    // A copy never shares the source's streams: it starts without them.
    diags_stream.reset();
    diag_buffer.reset();
    clear();
    reset_output_state();
    static_cast<cmd_params_settings&>(*this) = static_cast<const cmd_params_settings&>(other);
    run_start_time = other.run_start_time;
    diags_on = 0;
    diags_level = 0;
    capture_sink = nullptr;
    current_record.clear();
}

void cmd_params::copy_from(const cmd_params& other)
{
    copy_fields(other);
    if (other.diags_stream && other.diags_on && !other.diags_path.empty()) {
        diags_stream.reset(new std::ofstream(other.diags_path, std::ios::out | std::ios::trunc));
        if (diags_stream->good()) {
            diags_on = 1;
            diag_log_line(command_line);
            diags_level = other.diags_level;
        } else {
            diags_stream.reset();
            diags_on = 0;
            diags_path.clear();
        }
    }
    if (other.diag_buffer) diag_buffer.reset(new std::ostringstream());
}
