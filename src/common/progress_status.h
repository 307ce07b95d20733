// The status line as the progress display of the file handle's long jobs.
#pragma once
#include "uni/fileio.h"

class cmd_params;

// A display that shows each progress text on the status line and erases the line when the job ends;
// it shows nothing when the options switch the status line off. `params` must outlive the job.
uni::progress_display status_line_progress(const cmd_params& params);
