// Stand-in for the per-file scan and reports until they land: no file is scanned, nothing is reported.
#include "driver/scan.h"

class metadata {
public:
    void clear() {}
};

metadata* create_metadata() { return new metadata(); }
void destroy_metadata(metadata* record) { delete record; }
void clear_metadata(metadata& record) { record.clear(); }

int scan_file(metadata& record, user_params&)
{
    record.clear();
    return 0;
}

int output_text_report(metadata&, std::ostream&, user_params&) { return 0; }

bool export_event_templates(std::string, std::ostream&, bool, user_params&) { return false; }

void output_library_archive(const std::string&, bool, std::ostream&) {}
