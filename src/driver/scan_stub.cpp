// Stand-in for the reports until they land: nothing is reported.
#include "driver/scan.h"

int output_text_report(metadata&, std::ostream&, user_params&) { return 0; }

bool export_event_templates(std::string, std::ostream&, bool, user_params&) { return false; }

void output_library_archive(const std::string&, bool, std::ostream&) {}
