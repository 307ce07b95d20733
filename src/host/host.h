// Host and path helpers: executable path, host name, OS description, volume tests, %NAME% expansion.
#pragma once
#include "host/platform.h"
#include "base/types.h"
#include "nv/file_stats.h"
#include "nv/nv_locale.h"

#include <map>
#include <ostream>
#include <sstream>
#include <string>

// Held across the run by main; file-system redirection does not exist on this platform.
class wow64_redirect_adt {
public:
    virtual ~wow64_redirect_adt() {}
};

// Executable and volume
std::string get_executable_path();
std::wstring get_executable_path_w();
bool is_nonlocal_volume();
bool is_removable_media();

// Host and system
std::string get_host_name();
bool get_os_version_info(os_version_info& info, const std::string& program_path);
void output_os_version_info(const os_version_info& info, std::ostringstream& out, const std::string& separator,
                            const std::string& replacement, bool with_node_name, bool with_program_path);
i32 windows_version_code_from_name(std::string& name);
int get_errno();

// Path texts
std::string expand_env_vars(std::string text, bool expand_vss);
std::wstring expand_env_vars_w(std::wstring& path, bool unused);
void replace_char(std::string& text, char from, char to, bool both_cases);
void replace_wchar(std::wstring& text, wchar_t from, wchar_t to, bool both_cases);
std::string shadow_copy_prefix(bool lower_case, bool global_root);
void strip_long_path_prefix(std::string& path, bool keep_drive_form, bool keep_long_non_global);
bool normalize_service_image_path(const char* image_path, std::string& out, const char* system_root);
bool normalize_path_dots(std::string& path, bool expand);
void output_zone_info(std::ostream& out, const std::map<std::string, std::string>& entries, bool zone_names);

namespace host {
// True when the file-system type number names a network file system.
bool is_network_fs_type(u64 fs_type);
}  // namespace host
