// The common option parser: output forms, separators, results file, folder walk, filters, time window, formats.
#include "driver/options.h"

#include "common/option_lookup.h"
#include "common/status_line.h"
#include "driver/filters.h"
#include "host/host.h"
#include "nv/nv_number.h"
#include "nv/nv_string.h"
#include "nv/nv_time.h"
#include "nv/nv_time_convert.h"
#include "uni/fileio.h"
#include "nv/unicode.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// settle_datetime_formats compares against these defaults to decide which given format to retry
// and reset.
const char default_date_format[] = "yyyy-mm-dd";
const char default_time_format[] = "hh:mm:ss.xxx";

// The parser's own messages go straight to standard error, each on its own line.
void parser_message(const std::string& text)
{
    FILE* err = console_err();
    // The flush makes each message appear at once, ahead of later output.
    std::fprintf(err, "%s\n", text.c_str());
    std::fflush(err);
}

void output_forms_off(cmd_params& p)
{
    // Each output option calls this before setting its own flag. Among these five forms, the
    // option parsed later in parse_common_options wins, whatever order the user gave them in.
    p.xml_output = p.csv_output = p.csvl2t_output = p.bodyfile_output = p.multiline_output = 0;
}

std::string lowered(std::string s)
{
    string_to_lower(s);
    return s;
}

void drop_one_trailing_slash(std::string& s)
{
    // Only one slash goes: "a//" becomes "a/".
    if (!s.empty() && s.back() == '/') s.pop_back();
}

// -alias / -aliaspath: pairs written "a|b|c|d". False (after the message) for an unbalanced list.
bool parse_alias_list(const std::string& value, bool path_form, std::map<std::string, std::string>& into)
{
    // An empty -aliaspath maps "*" to the expanded empty value instead of being refused.
    if (value.empty() && path_form) {
        into.insert(std::make_pair(std::string("*"), expand_env_vars(value, false)));
        return true;
    }
    std::vector<std::string> pieces;
    split_string(value, '|', pieces, true, false, false);
    // An empty -alias list or an odd count is refused. For example, "a|b|c" splits into 3 pieces
    // and aborts the parse.
    if (value.empty() || pieces.size() % 2 != 0) {
        parser_message("imbalanced alias to true pathfiles, aborting");
        return false;
    }
    // Keys are lowercased and values keep their case. map::insert keeps the first pair given for a
    // key. The path form also strips one trailing slash from both sides and every quote from the
    // target.
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        std::string from = lowered(expand_env_vars(pieces[i], false));
        std::string to = expand_env_vars(pieces[i + 1], false);
        if (path_form) {
            drop_one_trailing_slash(from);
            remove_char(to, '"');
            drop_one_trailing_slash(to);
        }
        into.insert(std::make_pair(from, to));
    }
    return true;
}

// Test-opens the results file without ever truncating or deleting what is already there.
bool test_open_results_file(const std::string& path)
{
    uni::fileio existing;
    // The existing file is opened without truncation, so its contents survive the test.
    if (existing.open(path, true, false, false)) {
        existing.close();
        return true;
    }
    std::wstring wide = utf8_to_wide(path);
    // A path that does not convert to wide text fails the test.
    if (wide.empty()) return false;
    // Create it exclusively, so only a file this test made is removed again.
    i32 fd = uni::open_descriptor(wide, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    ::close(fd);
    // The file made for the test is removed, so a test that succeeds leaves no new file behind.
    std::remove(path.c_str());
    return true;
}

bool parse_results_file(cmd_params& p, const std::string& value, std::vector<std::string>& args)
{
    // Environment names are expanded and backslashes become slashes before the open test.
    p.out_path = expand_env_vars(value, false);
    replace_char(p.out_path, '\\', '/', false);
    p.out_given = 1;
    // -append is only looked for when a results file is named.
    if (option_flag("-append", args)) p.append_output = 1;
    if (!test_open_results_file(p.out_path)) {
        parser_message("prob opening file " + p.out_path + " for output, aborting");
        return false;
    }
    return true;
}

// -filter / -filter_skip, each given any number of times; a -filter_path found after a list
// applies to every record collected so far.
void parse_name_lists(const char* option, std::vector<filename_filter>& into, std::vector<std::string>& args)
{
    std::string list;
    while (option_value(option, list, args)) {
        std::vector<filename_filter> parsed;
        parse_filter_list(parsed, list);
        // Records of every occurrence are appended. A -filter_path then sets its lowered prefix on
        // all records in into, including those from earlier lists.
        into.insert(into.end(), parsed.begin(), parsed.end());
        std::string prefix;
        if (!into.empty() && option_value("-filter_path", prefix, args)) {
            string_to_lower(prefix);
            std::wstring wide = utf8_to_wide(prefix);
            for (filename_filter& f : into) {
                f.path_prefix = wide;
                f.path_prefix_len = static_cast<u32>(prefix.size());
            }
        }
    }
}

void parse_signature_filter(const std::string& value, std::vector<filename_filter>& into)
{
    std::vector<std::string> pieces;
    // The value is "bytes|offset" or "bytes,offset". With neither separator, the whole value is
    // the byte list.
    if (value.find('|') != std::string::npos) split_string(value, '|', pieces, true, false, false);
    if (value.find(',') != std::string::npos) split_string(value, ',', pieces, true, false, false);
    if (pieces.empty()) pieces.push_back(value);

    std::vector<u8> bytes;
    parse_byte_list(bytes, pieces[0], ' ', true);
    u64 offset = 0;
    // The offset is read only when there are exactly two pieces. An unreadable offset becomes 0.
    if (pieces.size() == 2 && !string_to_uint64_str(pieces[1], &offset)) offset = 0;
    // A byte list that parses to nothing adds no record.
    if (bytes.empty()) return;
    filename_filter f;
    f.sig_bytes = bytes;
    f.sig_offset = offset;
    into.push_back(f);
}

void clear_start_bound(cmd_params& p)
{
    p.start_time_set = 0;
    p.start_filetime = 0;
    p.start_unix_time = 0;
}

void clear_stop_bound(cmd_params& p)
{
    p.stop_time_set = 0;
    p.stop_filetime = 0;
    p.stop_unix_time = 0;
}

// Unix seconds of a bound (a FILETIME) as the 32-bit form files are compared with. Instants
// outside the 32-bit range are pinned to its ends so that a bound before 1970 or after 2106
// keeps its place relative to the files' times.
u32 unix_bound(u64 filetime)
{
    // A FILETIME before 1970 gives 0. One whose seconds exceed 0xFFFFFFFF gives 0xFFFFFFFF.
    if (filetime < nv::FT_EPOCH_1970) return 0;
    const u64 seconds = (filetime - nv::FT_EPOCH_1970) / nv::TICKS_PER_SECOND;
    return seconds > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<u32>(seconds);
}

// Date and time formats: a format that the compiler refuses is reported and the default kept.
void settle_datetime_formats(cmd_params& p, const std::string& given_date, const std::string& given_time)
{
    // If the pair compiles, nothing changes. Otherwise the date is tried with the default time,
    // then the time with the date as settled. Each one that fails is reset, and the final pair is
    // compiled into datetime_spec.
    if (compile_datetime_format(p.datetime_spec, p.date_format, p.time_format, p.pair_datetime != 0)) return;
    nv::datetime_format_spec probe;
    if (p.date_format != default_date_format &&
        !compile_datetime_format(probe, p.date_format, default_time_format, p.pair_datetime != 0)) {
        parser_message("invalid " + given_date + ", using default format");
        p.date_format = default_date_format;
    }
    probe.clear();
    if (p.time_format != default_time_format &&
        !compile_datetime_format(probe, p.date_format, p.time_format, p.pair_datetime != 0)) {
        parser_message("invalid " + given_time + ", using default format");
        p.time_format = default_time_format;
    }
    compile_datetime_format(p.datetime_spec, p.date_format, p.time_format, p.pair_datetime != 0);
}

} // namespace

bool parse_time_bound(cmd_params& params, const std::string& text, bool is_start)
{
    // The bound is cleared first, so a parse that fails leaves it unset.
    if (is_start) clear_start_bound(params);
    else clear_stop_bound(params);

    // Without a blank, a start bound has no time part and a stop bound gets 23:59:59, so a stop
    // date covers its whole day.
    std::string date = text, time_part = is_start ? "" : "23:59:59";
    std::string::size_type blank = text.find(' ');
    if (blank != std::string::npos) {
        date = text.substr(0, blank);
        time_part = text.substr(blank + 1);
    }
    // This is the only false return, and it aborts option parsing. Every other bad bound is
    // reported and ignored.
    if (date.empty() || (date.find('/') == std::string::npos && date.find('-') == std::string::npos)) return false;
    // When both separators appear, '/' is used.
    const char sep = date.find('/') != std::string::npos ? '/' : '-';

    nv::SYSTEMTIME st;
    if (parse_date_time(date.c_str(), time_part.c_str(), "YMD", sep, &st)) {
        u64 ft = 0;
        if (nv::systemtime_to_filetime(&ft, &st)) {
            nv::time t(ft, static_cast<u32>(nv::TK_FILETIME));
            if (t.valid) {
                if (is_start) {
                    params.start_filetime = ft;
                    params.start_unix_time = unix_bound(ft);
                    params.start_time_set = 1;
                } else {
                    params.stop_filetime = ft;
                    params.stop_unix_time = unix_bound(ft);
                    params.stop_time_set = 1;
                }
            }
        }
    }

    if (is_start) {
        if (params.start_time_set) {
            // A valid start gives an open-ended stop at the largest values. A -cmd_stop_time,
            // parsed after it, replaces that stop.
            params.stop_filetime = 0xFFFFFFFFFFFFFFFFULL;
            params.stop_unix_time = 0xFFFFFFFFu;
            params.stop_time_set = 1;
        } else {
            // An invalid start also clears any stop bound.
            clear_stop_bound(params);
            parser_message("invalid start time, ignoring");
        }
    } else if (!params.stop_time_set || (params.start_time_set && params.stop_filetime < params.start_filetime)) {
        clear_stop_bound(params);
        parser_message("invalid stop time, ignoring");
    }
    return true;
}

void parse_system_version_text(cmd_params& params, const std::string& text)
{
    static const std::string key = ">ProductVersion<";
    static const std::string open_tag = "<string>";
    std::string::size_type k = text.find(key);
    if (k == std::string::npos) return;
    // The value is the text after the first "<string>" that follows the key, up to the next "</s",
    // or to the end when none follows.
    std::string::size_type s = text.find(open_tag, k + key.size());
    if (s == std::string::npos) return;
    s += open_tag.size();
    std::string::size_type e = text.find("</s", s);
    std::string value = text.substr(s, e == std::string::npos ? std::string::npos : e - s);
    params.os_version_text = value;
    if (value.empty()) return;
    std::vector<std::string> parts;
    // "x.y" sets only major and minor; a third part sets patch.
    split_string(value, '.', parts, true, false, false);
    if (parts.empty()) return;
    string_to_uint32_str(parts[0], &params.os_version_major);
    if (parts.size() >= 2) string_to_uint32_str(parts[1], &params.os_version_minor);
    if (parts.size() >= 3) string_to_uint32_str(parts[2], &params.os_version_patch);
}

bool parse_common_options(cmd_params& p, std::vector<std::string>& args)
{
    if (args.empty()) return false;
    // The command line and program name are taken only once. The name is args[0] without its
    // folder or its last extension.
    if (p.command_line.empty()) join_arguments(p.command_line, args, '"');
    if (p.program_name.empty()) {
        std::string name = args[0];
        std::string::size_type slash = name.rfind('/');
        if (slash != std::string::npos) name.erase(0, slash + 1);
        std::string::size_type dot = name.rfind('.');
        if (dot != std::string::npos) name.erase(dot);
        p.program_name = name;
    }

    std::string v;
    // -pair_datetime is read first because -csv below depends on it.
    if (option_flag("-pair_datetime", args)) p.pair_datetime = 1;
    if (option_value("-diags", v, args) && p.create_diags(v)) {
        // -l2 and -l3 are only looked at when the diagnostics were created.
        if (option_flag("-l2", args)) p.diags_level = 2;
        else if (option_flag("-l3", args)) p.diags_level = 3;
    }
    if (option_flag("-csv", args)) {
        output_forms_off(p);
        p.csv_output = 1;
        set_csv_separator(p, ",", false);
        // -csv keeps whitespace when paired date-time output is on.
        p.no_whitespace = p.pair_datetime ? 0 : 1;
    }
    if (option_flag("-csvgen", args)) {
        output_forms_off(p);
        p.csvgen_output = 1;
        set_csv_separator(p, ",", false);
        p.no_whitespace = 1;
    }
    if (option_flag("-csvl2t", args)) {
        output_forms_off(p);
        p.csvl2t_output = 1;
        p.header_pending = 1;
        set_csv_separator(p, ",", false);
    }
    if (option_flag("-bodyfile", args)) {
        output_forms_off(p);
        p.bodyfile_output = 1;
        p.header_pending = 1;
        set_csv_separator(p, "|", false);
    }
    if (option_flag("-xml", args)) {
        output_forms_off(p);
        p.xml_output = 1;
        p.header_pending = 0;
        set_csv_separator(p, "", false);
    }
    if (option_flag("-multiline", args)) {
        output_forms_off(p);
        p.multiline_output = 1;
        p.header_pending = 1;
        p.separator.clear();
        p.sep_collision_char = 0;
        p.sep_replacement_char = 0;
    }
    if (option_value("-alias", v, args) && !parse_alias_list(v, false, p.aliases)) return false;
    if (option_value("-aliaspath", v, args) && !parse_alias_list(v, true, p.alias_paths)) return false;
    if (option_flag("-gzip", args)) p.compress_output = p.gzip_output = 1;
    if (option_flag("-zlib", args)) p.compress_output = p.zlib_output = 1;
    // An unreadable -threads value becomes 0.
    if (option_value("-threads", v, args) && !parse_uint32_str(v, &p.threads)) p.threads = 0;
    if (option_value("-zlibex", v, args)) {
        p.compress_output = p.zlibex_output = 1;
        p.zlibex_arg = v;
    }
    // Either sqlite option ends the parse as a failure.
    if (option_value("-sqlite_log", v, args) || option_value("-sqlite", v, args)) {
        parser_message("This option is not offered in this build");
        return false;
    }
    if (option_value("-signal", v, args)) p.signal_text = v;
    if (option_value("-hostname", v, args)) {
        p.host_name = v;
        p.host_name_given = 1;
    }
    if (option_flag("-split_pathfile", args)) p.split_pathfile = 1;
    if (option_value("-username", v, args)) {
        p.user_name = v;
        p.user_name_given = 1;
    }
    if (option_value("-cpuinst", v, args) && !string_to_uint32_str(v, &p.cpu_inst)) p.cpu_inst = 0;
    if (option_value("-cpu", v, args) && !string_to_uint32_str(v, &p.cpu)) p.cpu = 0;
    if (option_value("-fragment_files", v, args)) {
        if (!string_to_uint32_str(v, &p.fragment_files)) p.fragment_files = 0;
        // -fragment_files turns on separate files even when its count does not parse.
        p.separate_files = 1;
    }
    if (option_flag("-separate_files", args)) p.separate_files = 1;
    // -outfile is only looked at when -out is absent. A results file that fails its open test
    // aborts the parse.
    if ((option_value("-out", v, args) || option_value("-outfile", v, args)) && !parse_results_file(p, v, args))
        return false;
    if (option_value("-outdir", v, args)) {
        p.out_dir = expand_env_vars(v, false);
        p.out_dir_given = 1;
    }
    if (option_value("-enumdir", v, args)) {
        p.enum_dir = expand_env_vars(v, false);
        p.enum_dir_given = 1;
    }
    // An unreadable value becomes 0, which limits a -enumdir walk to the root's own files.
    if (option_value("-num_subdirs", v, args) && !string_to_uint32_str(v, &p.num_subdirs)) p.num_subdirs = 0;
    if (option_flag("-profile", args)) p.profile = 1;
    if (option_flag("-pipe", args)) p.pipe_input = 1;
    // Skip lists are parsed first, so a -filter_path met there applies to the skip records.
    // Signature records are appended after the name lists and never get a prefix.
    parse_name_lists("-filter_skip", p.skip_filters, args);
    parse_name_lists("-filter", p.filters, args);
    while (option_value("-filter_sig", v, args)) parse_signature_filter(v, p.filters);
    // Start must be parsed before stop, because the stop test compares against the start.
    if (option_value("-cmd_start_time", v, args) && !parse_time_bound(p, v, true)) return false;
    if (option_value("-cmd_stop_time", v, args) && !parse_time_bound(p, v, false)) return false;
    if (option_flag("-base10", args)) p.hex_numbers = 0;
    // -base16 wins when both are given.
    if (option_flag("-base16", args)) p.hex_numbers = 1;
    // A given separator replaces the one the output form set, since this option is parsed after
    // the forms.
    if (option_value("-csv_separator", v, args)) set_csv_separator(p, v, false);
    if (option_flag("-enable_quoted_csv_fields", args)) {
        p.quote_fields = 1;
        // The separator is trimmed unless it holds a tab.
        if (p.separator.find('\t') == std::string::npos) trim_string(p.separator);
        p.time_column_blank = 0;
        p.sep_collision_char = 0;
    }
    if (option_flag("-no_whitespace", args)) {
        p.no_whitespace = 1;
        p.time_column_blank = 0;
        remove_char(p.separator, ' ');
    }

    std::string given_date, given_time;
    if (option_value("-dateformat", given_date, args)) {
        // A date format of 8 or 10 characters is lowercased and kept. Any other length keeps the
        // previous format.
        if (given_date.size() == 8 || given_date.size() == 10) p.date_format = lowered(given_date);
        else parser_message("invalid " + given_date + ", using default format");
    }
    if (option_value("-timeformat", given_time, args)) {
        const size_t n = given_time.size();
        // A time format must hold ':' and be 8 characters long or 12 to 18.
        if ((n == 8 || (n >= 12 && n <= 18)) && given_time.find(':') != std::string::npos)
            p.time_format = lowered(given_time);
        else parser_message("invalid " + given_time + ", using default format");
    }
    if (option_flag("-verbose", args) || option_flag("-v", args)) p.verbose = 1;
    if (option_flag("-quiet", args)) p.status_display = 0;

    // The formats are settled after both options so that a fallback message names the text the
    // user gave.
    settle_datetime_formats(p, given_date, given_time);

    std::vector<u8> plist;
    // A missing or empty plist leaves the version fields as they were, and the parse still
    // succeeds.
    if (uni::read_file_bytes(plist, "/System/Library/CoreServices/SystemVersion.plist", 0xFFFFFFFF) &&
        !plist.empty())
        parse_system_version_text(p, std::string(plist.begin(), plist.end()));
    return true;
}
