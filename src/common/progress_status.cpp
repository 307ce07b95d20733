// The status line as the progress display of the file handle's long jobs.
#include "common/progress_status.h"

#include "common/cmd_params.h"
#include "common/status_line.h"

namespace {

const u32 progress_width = 60;

void show_on_status_line(void* context, const char* text)
{
    const cmd_params* params = static_cast<const cmd_params*>(context);
    if (!params || !params->status_display) return;
    if (text)
        show_status_text(progress_width, text);
    else
        clear_status_line();
}

}  // namespace

uni::progress_display status_line_progress(const cmd_params& params)
{
    uni::progress_display display;
    display.show = show_on_status_line;
    display.context = const_cast<cmd_params*>(&params);
    return display;
}
