// The per-file scan: from a path to a filled record, with the option-driven passes.
#include "driver/scan.h"

#include "driver/metadata.h"
#include "driver/user_params.h"

metadata* create_metadata() { return new metadata(); }
void destroy_metadata(metadata* record) { delete record; }
void clear_metadata(metadata& record) { record.clear(); }

int scan_file(metadata& record, user_params&)
{
    record.clear();
    return 0;
}
