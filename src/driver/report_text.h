// Text report of one scanned file (labelled lines and free-form blocks), and helpers both reports share.
#pragma once
#include "base/types.h"

#include <ostream>
#include <string>

class metadata;
class user_params;

// Writes the report of one file and returns 1; 0 (nothing written) when the file is rated below
// -rating. With -csv, -csvl2t or -bodyfile the delimited report is written instead.
int output_text_report(metadata& record, std::ostream& out, user_params& params);

// Windows version name of an operating-system version pair with the server alternative, e.g.
// 6.1 gives "Win7 or Win2008/R2"; "<unk>" for a pair the table lacks.
std::string get_os_version_name(u32 major, u32 minor);

// Shared by both reports.
namespace report {

// The optional-header numbers the reports print (the same offsets in PE32 and PE32+).
struct header_numbers {
    u32 linker_major = 0;
    u32 linker_minor = 0;
    u32 code_size = 0;
    u32 init_data_size = 0;
    u32 uninit_data_size = 0;
    u32 os_major = 0;
    u32 os_minor = 0;
    u32 image_major = 0;
    u32 image_minor = 0;
    u32 subsys_major = 0;
    u32 subsys_minor = 0;
    u32 checksum = 0;
    u64 image_base = 0;
};
header_numbers read_header_numbers(const metadata& record);

// "native", "dll", "rsrc dll", ".net dll", ".net rsrc dll", "exe" or ".net exe".
std::string image_kind_text(const metadata& record);
// Two numbers joined by a dot, in decimal.
std::string version_text(u32 major, u32 minor);
// "major.minor [name]" of the minimum operating-system version.
std::string min_os_text(const header_numbers& numbers);
// The name of the signature a match refers to; false (and an empty name) for an unknown tag or index.
bool signature_name(u64 match, const user_params& params, std::string& name);

}  // namespace report
