// The run context: tidies the console and reports the elapsed time when the run ends.
#include "common/cmd_params.h"
#include "common/status_line.h"
#include "nv/nv_time.h"
#include "uni/fileio.h"

#include <cstdio>
#include <sstream>

cmdline_ctx::cmdline_ctx() = default;

cmdline_ctx::~cmdline_ctx()
{
    finish();
}

void cmdline_ctx::setup(const cmd_params& params, finish_fn callback)
{
    erase_status_on_exit = params.status_display ? 1 : 0;
    if (params.diags_on && params.diags_stream && params.diags_stream->good()) log_path = params.diags_path;
    print_elapsed = params.profile;
    if (params.profile || !log_path.empty()) nv::store_ntp_now(&start_stamp);
    if (callback && !params.signal_text.empty()) {
        finish_callback = callback;
        finish_signal = params.signal_text;
    }
}

void cmdline_ctx::finish()
{
    if (finished_) return;
    finished_ = true;
    if (erase_status_on_exit) clear_status_line();
    if (start_stamp != 0) {
        std::ostringstream text;
        text << "->" << nv::ntp_diff_seconds(start_stamp, nv::get_ntp_now()) << " secs";
        if (print_elapsed) {
            FILE* err = console_err();
            std::fprintf(err, "%s\n", text.str().c_str());
            std::fflush(err);
        }
        if (!log_path.empty()) {
            // The log's own stream is closed by now; the text goes at the end of the finished file.
            uni::fileio log;
            if (log.open_ex(log_path, true, false, false)) {
                log.append_stream(text);
                log.close();
            }
        }
    }
    if (finish_callback && !finish_signal.empty()) finish_callback(finish_signal);
}
