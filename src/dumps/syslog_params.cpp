// The syslog settings record, the non-zero and PE32+ magic tests and the time-stamped log prefix.
#include "dumps/syslog_params.h"
#include "dumps/dump_lines.h"
#include "image/pe_structs.h"
#include "nv/nv_path.h"
#include "nv/nv_time.h"

#include <cstring>

// clear() sets every field to zero or empty, the same state the member initialisers give.
syslog_params::syslog_params() { clear(); }

syslog_params::~syslog_params() = default;

void syslog_params::clear()
{
    on = 0;
    second_flag = 0;
    std::memset(settings, 0, sizeof(settings));
    text.clear();
    std::memset(further_settings, 0, sizeof(further_settings));
}

// Only the on flag is cleared; the settings are kept.
i32 syslog_params::turn_off()
{
    on = 0;
    return 0;
}

i32 syslog_params::open() { return 0; }

i32 syslog_params::send(const std::string&) { return 0; }

i32 syslog_params::close() { return 0; }

bool is_nonzero(u64 value) { return value != 0; }

// A null pointer gives false without a read.
bool is_pe32plus_magic(const u16* value) { return value && *value == IMAGE_NT_OPTIONAL_HDR64_MAGIC; }

void write_log_prefix(std::ostream& out, const char* path)
{
    if (!path) return;
    nv::time now;
    // The time is taken at the moment of the call.
    now.now();
    std::string dir, name;
    // When the path cannot be split, the whole path stands as the name.
    if (!split_path_cstr(path, dir, name)) name = path;
    out << "[";
    nv::output_time_ms(out, now) << " UTC] : " << escape_control_chars(name) << " ";
}
