// Windows version name of an image's operating-system version pair.
#include "image/pe_file_util.h"
#include "nv/nv_path.h"

namespace pe {

std::string get_os_version_name(u16 major, u16 minor)
{
    // NT platform, workstation product type: the plain name, no server alternative.
    std::string name;
    windows_version_name(name, 2, major, minor, false);
    return name.empty() ? std::string("<unk>") : name;
}

}  // namespace pe
