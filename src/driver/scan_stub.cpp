// Stand-ins for the event-template export and the library-archive listing until they land.
#include "driver/scan.h"

bool export_event_templates(std::string, std::ostream&, bool, user_params&) { return false; }

void output_library_archive(const std::string&, bool, std::ostream&) {}
