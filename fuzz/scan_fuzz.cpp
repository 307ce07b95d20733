// Fuzzes the whole road of one file: the scan with every analysis switched on, then the text and delimited reports.
#include "driver/extended_pattern.h"
#include "driver/metadata.h"
#include "driver/report_delimited.h"
#include "driver/report_text.h"
#include "driver/scan.h"
#include "driver/user_params.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& input_path()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/scan_fuzz_" + std::to_string(::getpid()) + ".bin";
    }();
    return path;
}

// A pattern is one chunk with the given skip, plus an optional tail chunk with no skip, named
// "sig" and marked valid.
extended_pattern pattern(u32 kind, const std::vector<u8>& bytes, i32 skip, const std::vector<u8>& tail)
{
    extended_pattern p;
    p.kind = kind;
    p.append_chunk(bytes, skip);
    if (!tail.empty()) p.append_chunk(tail, 0);
    p.name = "sig";
    p.valid = 1;
    return p;
}

// The options of a run, picked by the first byte so both forms of each pass are reached.
void set_options(user_params& params, u8 choice)
{
    params.md5 = params.sha1 = params.strings = 1;
    // The minimum string length runs from 4 to 7 by the low two bits of the choice.
    params.strings_min = 4 + (choice & 3);
    params.string_resource = params.msg_table = params.anomalies = 1;
    params.wevt_temp = (choice & 4) != 0;
    params.wevt_stats = 1;
    params.dump_entrypt = 1;
    params.dump_entrypt_bytes = 80;
    params.peid = 1;
    params.peid_section = (choice & 8) != 0;
    params.peid_full = 1;
    params.appid = (choice & 16) != 0;
    // Strings are gathered only for a report that prints them.
    params.csv_output = (choice & 32) != 0;
    // The parameters are static, so the four patterns are added only on the first run; without
    // this check every input would append four more.
    if (params.peid_ep_only.empty()) {
        // Two entry-point patterns and two that may match anywhere, the latter built from the "MZ"
        // and "PE\0\0" signatures.
        params.peid_ep_only.push_back(pattern(extended_pattern::kind_entry_point, {0x55}, 1, {0xEC}));
        params.peid_ep_only.push_back(pattern(extended_pattern::kind_entry_point, {0xE8}, 4, {}));
        params.peid_not_ep_only.push_back(pattern(extended_pattern::kind_anywhere, {'M', 'Z'}, 0, {}));
        params.peid_not_ep_only.push_back(pattern(extended_pattern::kind_anywhere, {'P', 'E', 0, 0}, 0, {}));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    std::FILE* f = std::fopen(input_path().c_str(), "wb");
    if (!f) return 0;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!ok) return 0;

    // Parameters and record live across inputs; set_options rewrites the options each run while
    // the file path is set again below.
    static user_params params;
    static metadata record;
    // The choice byte sits at offset 0x30 so it falls inside headers rather than the first bytes;
    // shorter inputs use 0.
    set_options(params, size > 0x30 ? data[0x30] : 0);
    params.file_path = input_path();
    // Reports are written only when the scan succeeds.
    if (scan_file(record, params)) {
        std::ostringstream text, csv;
        // Each report runs with csv_output forced to its own form, and the chosen value is
        // restored after the two reports.
        const u8 csv_chosen = params.csv_output;
        params.csv_output = 0;
        output_text_report(record, text, params);
        params.csv_output = 1;
        output_csv_report(record, csv, params);
        params.csv_output = csv_chosen;
    }
    return 0;
}
