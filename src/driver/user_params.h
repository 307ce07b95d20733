// The program's options record: the common options plus the scanner's own analyses, signature sets and export separators.
#pragma once
#include "common/cmd_params.h"
#include "driver/extended_pattern.h"
#include "driver/signature_match.h"
#include "wevt/wevt_format.h"

#include <sstream>
#include <string>
#include <vector>

class user_params : public cmd_params {
public:
    // Names of the two hidden options of the event-template definition export.
    static const char* const export_option_name;
    static const char* const export_plain_option_name;

    u64 capture_target = 0;  // where the common record's capture_sink points
    std::ostringstream work_text;
    u8 params_ready = 1;
    std::string file_path;
    std::vector<extended_pattern> peid_ep_only;
    std::vector<extended_pattern> peid_not_ep_only;
    std::vector<extended_pattern> peid_unmarked;
    // The signature sets made ready for searching; prepare_signature_indexes after any change to
    // the sets above, or the searches keep using what was made of the old sets.
    signature_index peid_ep_only_index;
    signature_index peid_not_ep_only_index;
    signature_index peid_unmarked_index;
    std::string peid_path;
    u8 spare_flag = 0;
    u8 string_resource = 0;
    u8 msg_table = 0;
    u8 wevt_temp = 0;
    u8 wevt_stats = 0;
    wevt_template_adt template_stats;  // templates of the whole run, by digest
    u8 peid = 0;
    u8 peid_section = 0;
    u8 peid_full = 0;
    u8 peid_header_set = 0;
    u8 md5 = 0;
    u8 sha1 = 0;
    u8 appid = 0;
    u8 anomalies = 0;
    u32 min_rating = 0;
    u8 dump_entrypt = 0;
    u32 dump_entrypt_bytes = 0;
    std::string spare_text;
    u8 strings = 0;
    u32 strings_min = 0;
    u8 lib_mode = 0;
    u8 lib_summary = 0;
    std::string export_sep_1;
    std::string export_sep_2;
    std::string export_sep_3;
    std::string export_sep_4;
    u8 export_templates = 0;
    u8 export_plain = 0;
    u8 livescan = 0;

    user_params();
    ~user_params() override;
    user_params(const user_params&) = delete;
    user_params& operator=(const user_params&) = delete;
};

// Every program option back to its default, the common record cleared too.
void reset_user_params(user_params& params);

// Makes each signature set ready for searching, as the sets are now.
void prepare_signature_indexes(user_params& params);
// The index kept for one of the record's signature sets; null for any other set.
const signature_index* signature_index_for(const user_params& params, const std::vector<extended_pattern>& set);

// Takes the common and the program options out of `args`; true when the run can go on
// (a file, a list or a folder to scan, or a mode that needs none).
bool parse_user_params(user_params& params, std::vector<std::string>& args, const std::string& version_text);
