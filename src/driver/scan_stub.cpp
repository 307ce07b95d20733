// The mode entries main calls besides the scan: the event-template export and the library-archive listing.
#include "driver/scan.h"

#include "common/status_line.h"
#include "driver/wevt_export.h"
#include "dumps/coff_archive_dump.h"
#include "image/coff_archive.h"

#include <cstdio>
#include <sstream>

bool export_event_templates(std::string path, std::ostream& out, bool definitions, user_params& params)
{
    return write_event_template_export(path, out, definitions, params);
}

void output_library_archive(const std::string& path, bool summary, std::ostream& out)
{
    const LIBRARY_METADATA library(path);
    if (library.has_invalid_member) {
        // The member that ended the walk goes to standard error whole, past the message length limit.
        std::ostringstream text;
        library.output_invalid_member(text);
        FILE* err = console_err();
        std::fputs(text.str().c_str(), err ? err : stderr);
    }
    if (summary)
        library.output_summary(out);
    else
        library.output(out, true);
}
