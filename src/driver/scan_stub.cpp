// The mode entries main calls besides the scan: the event-template export, and the library-archive listing, which no reader serves yet.
#include "driver/scan.h"

#include "driver/wevt_export.h"

bool export_event_templates(std::string path, std::ostream& out, bool definitions, user_params& params)
{
    return write_event_template_export(path, out, definitions, params);
}

void output_library_archive(const std::string&, bool, std::ostream&) {}
