// The program's options record and its parser.
#include "driver/user_params.h"

#include "common/option_lookup.h"
#include "common/status_line.h"
#include "driver/options.h"
#include "driver/signatures.h"
#include "host/host.h"
#include "nv/nv_number.h"
#include "nv/nv_string.h"
#include "nv/nv_time.h"

#include <cstdio>

namespace {

// Reads the clock once through nv::time and returns its filetime field; the constructor passes
// this value to cmd_params as its first argument.
u64 run_start_filetime()
{
    nv::time t;
    t.now();
    return t.filetime;
}

// Upper bound for -dump_entrypt, in bytes: a request of 200 is lowered to 80, while 0 or an
// unparsable value stays 0.
const u32 max_entry_point_bytes = 80;

} // namespace

const char* const user_params::export_option_name = "-wevtdefs";
const char* const user_params::export_plain_option_name = "-wevtraw";

// The base record is built first, then reset_user_params sets every program field, so a new record
// and a reset record start from the same values.
user_params::user_params() : cmd_params(run_start_filetime(), true)
{
    reset_user_params(*this);
}

user_params::~user_params() = default;

// parse_user_params calls this right after load_peid_file, even when the load reported a problem,
// so the indexes match whatever the load left in the sets.
void prepare_signature_indexes(user_params& params)
{
    params.peid_ep_only_index.prepare(params.peid_ep_only);
    params.peid_not_ep_only_index.prepare(params.peid_not_ep_only);
    params.peid_unmarked_index.prepare(params.peid_unmarked);
}

// Matches by address, not by content: a copy of peid_ep_only holding the same patterns still gets
// null.
const signature_index* signature_index_for(const user_params& params, const std::vector<extended_pattern>& set)
{
    if (&set == &params.peid_ep_only) return &params.peid_ep_only_index;
    if (&set == &params.peid_not_ep_only) return &params.peid_not_ep_only_index;
    if (&set == &params.peid_unmarked) return &params.peid_unmarked_index;
    return nullptr;
}

// Sets and their indexes are cleared together, so no index is left built from patterns that are
// gone.
void reset_user_params(user_params& p)
{
    p.clear();
    // str("") drops the buffered text; clear() then resets the stream's error flags, which str
    // alone leaves as they were.
    p.work_text.str(std::string());
    p.work_text.clear();
    p.params_ready = 1;
    p.file_path.clear();
    p.peid_ep_only.clear();
    p.peid_not_ep_only.clear();
    p.peid_unmarked.clear();
    p.peid_ep_only_index.clear();
    p.peid_not_ep_only_index.clear();
    p.peid_unmarked_index.clear();
    p.peid_path.clear();
    p.spare_flag = 0;
    p.string_resource = p.msg_table = p.wevt_temp = p.wevt_stats = 0;
    p.template_stats.clear_all();
    p.peid = p.peid_section = p.peid_full = p.peid_header_set = 0;
    p.md5 = p.sha1 = p.appid = p.anomalies = 0;
    p.min_rating = 0;
    p.dump_entrypt = 0;
    p.dump_entrypt_bytes = 0;
    p.spare_text.clear();
    p.strings = 0;
    p.strings_min = 0;
    p.lib_mode = p.lib_summary = 0;
    // These are the plain export's separators. Without -wevtraw, parse_user_params replaces them.
    p.export_sep_1 = " ! ";
    p.export_sep_2 = "$";
    p.export_sep_3 = "L";
    p.export_sep_4 = ", ";
    p.export_templates = p.export_plain = 0;
    p.livescan = 0;
}

bool parse_user_params(user_params& p, std::vector<std::string>& args, const std::string& version_text)
{
    // Starting from a reset means a second parse never keeps options from an earlier one. A
    // failure in the common options ends the parse before any program option is read.
    reset_user_params(p);
    if (!parse_common_options(p, args)) return false;
    p.source_label = "PEFILE";
    p.version_text = version_text;
    // capture_sink points at a member of this same record. The record cannot be copied, so no copy
    // can end up pointing back at the original.
    p.capture_sink = &p.capture_target;

    std::string v;
    if (option_flag("-msg_table", args)) p.msg_table = 1;
    if (option_flag("-appid", args)) p.appid = 1;
    if (option_value("-strings", v, args)) {
        // This is only a warning: without -csv the option is still recorded and the length is
        // still required.
        if (!p.csv_output) {
            FILE* err = console_err();
            std::fputs("only works for -csv option\n", err);
            std::fflush(err);
        }
        p.strings = 1;
        // A word that is not a length is most likely the next option: taking it would drop that option.
        const size_t digit = v.find_first_not_of(' ');
        const bool number = digit != std::string::npos && v[digit] >= '0' && v[digit] <= '9';
        if (!number || !parse_uint32_str(v, &p.strings_min)) {
            p.strings_min = 0;
            FILE* err = console_err();
            std::fprintf(err, "-strings needs a minimum length, not: %s\n", escaped_control_chars(v).c_str());
            std::fflush(err);
            return false;
        }
    }
    if (option_value("-file", v, args)) p.file_path = expand_env_vars(v, true);
    // -wevtraw is looked at only when -wevtdefs is present. Without it, the first separator
    // becomes the common separator, the fourth becomes ":", and the middle two become empty.
    if (option_flag(user_params::export_option_name, args)) {
        p.export_templates = 1;
        if (option_flag(user_params::export_plain_option_name, args)) {
            p.export_plain = 1;
        } else {
            p.export_sep_1 = p.separator;
            p.export_sep_4 = ":";
            p.export_sep_2.clear();
            p.export_sep_3.clear();
        }
    }
    if (option_flag("-wevt_stats", args)) p.wevt_stats = 1;
    if (option_flag("-wevt_temp", args)) p.wevt_temp = 1;
    if (option_flag("-string_resource", args)) p.string_resource = 1;
    if (option_flag("-md5", args)) p.md5 = 1;
    if (option_flag("-sha1", args)) p.sha1 = 1;

    // csv output wants a header, csvl2t output does not, and any other output becomes multiline
    // with a pending header and no separator-collision replacement.
    if (p.csv_output) {
        p.header_pending = 1;
    } else if (p.csvl2t_output) {
        p.header_pending = 0;
    } else {
        option_flag("-v", args);
        p.multiline_output = 1;
        p.header_pending = 1;
        p.sep_collision_char = 0;
        p.sep_replacement_char = 0;
    }

    if (option_value("-dump_entrypt", v, args)) {
        p.dump_entrypt = 1;
        if (!string_to_uint32_str(v, &p.dump_entrypt_bytes)) p.dump_entrypt_bytes = 0;
        if (p.dump_entrypt_bytes > max_entry_point_bytes) p.dump_entrypt_bytes = max_entry_point_bytes;
    }
    if (option_flag("-livescan", args)) p.livescan = 1;
    // -full and -section are looked at only alongside -peid, and either one makes keep_all true. A
    // failed load only prints a warning, and the parse goes on.
    if (option_value("-peid", v, args)) {
        p.peid_path = expand_env_vars(v, false);
        p.peid = 1;
        if (option_flag("-full", args)) p.peid_full = 1;
        if (option_flag("-section", args)) p.peid_section = 1;
        const bool keep_all = p.peid_full || p.peid_section;
        if (!load_peid_file(p.peid_ep_only, p.peid_not_ep_only, p.peid_unmarked, p.peid_path, keep_all, false)) {
            FILE* err = console_err();
            std::fprintf(err, "prob loading peid file: %s\n", escaped_control_chars(p.peid_path).c_str());
            std::fflush(err);
        }
        prepare_signature_indexes(p);
    }
    // Only a parsable rating sets min_rating and turns anomalies on; an unparsable value changes
    // neither.
    if (option_value("-rating", v, args)) {
        u32 rating = 0;
        if (parse_uint32_str(v, &rating)) {
            p.min_rating = rating;
            p.anomalies = 1;
        }
    }
    if (option_flag("-anomalies", args)) p.anomalies = 1;

    // The checks run in this order. Input from a pipe or a folder needs no file. -file with -nogui
    // is enough. A live scan needs none. Otherwise args[1], if present, becomes the file path and
    // replaces any -file value; with no such argument, the result is whether -passthru was given.
    if (p.pipe_input || p.enum_dir_given) return true;
    if (!p.file_path.empty() && option_flag("-nogui", args)) return true;
    if (p.livescan) return true;
    const bool passthru = option_flag("-passthru", args);
    if (args.size() > 1) {
        p.file_path = expand_env_vars(args[1], false);
        return true;
    }
    return passthru;
}
