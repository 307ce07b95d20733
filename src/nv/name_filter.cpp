// Key-name annotation record: the common folder named by a number text.
#include "nv/name_filter.h"

#include "nv/nv_number.h"
#include "nv/nv_path.h"

std::string keyname_filter::get_common_path(const std::string& number_text)
{
    u64 flags = 0;
    if (!string_to_uint64_str(number_text, &flags)) return std::string();
    return common_path_from_flags(flags);
}
