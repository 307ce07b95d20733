// Fills the per-file record from an image object.
#include "driver/metadata.h"

int fill_metadata_from_path(metadata&, const std::string& path)
{
    if (path.empty()) return 0;
    return 0;
}
