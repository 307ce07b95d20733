// Start-up preamble: banner lines, command-line echo and the usage text.
#include "driver/banner.h"

#include "common/option_lookup.h"
#include "host/host.h"
#include "nv/nv_time.h"
#include "nv/nv_string_lines.h"

#include <cstdio>
#include <cstdlib>

const char* const program_version_text = "ver: 0.66";

std::string& program_title()
{
    // Built on first use, so no static initialiser of this unit can throw.
    static std::string title("binsift");
    return title;
}

namespace {

// Fixed labels of the banner's run line. The banner's time format is always hh:mm:ss, whatever
// -timeformat says.
const char* const kRunLabel = "run";
const char* const kZoneLabel = "UTC";
const char* const kHostLabel = "host";
const char* const kSystemLabel = "system";
const char* const kCommandLabel = "cmd";
const char* const kBannerTimeFormat = "hh:mm:ss";

// A bare program path (one argument) counts as a help request. option_flag gets a copy, so
// whatever it does to its list leaves args as given to the rest of the preamble.
bool help_requested(const std::vector<std::string>& args)
{
    if (args.size() == 1) return true;
    std::vector<std::string> copy = args;
    for (const char* name : {"-h", "-help", "/?", "--help"})
        if (option_flag(name, copy)) return true;
    return false;
}

}  // namespace

// The program path argument is ignored. The title printed is whatever program_title holds at the
// call, which is the versioned one when usage is reached from the preamble.
void usage(const std::string&)
{
    std::FILE* err = stderr;
    std::fputs("-----------------------------------------------------------------------------\n\n", err);
    std::fprintf(err, "%s\n\n", program_title().c_str());
    std::fputs("Usage\n\n", err);
    static const char* const lines[] = {
        "  binsift <pefile> [options]\n",
        "  binsift <pefile> -peid <peid file>  > results.txt\n",
        "  binsift <pefile> -anomalies > results.txt  \n",
        "  find /home -name *.exe -type f | ./binsift -pipe -csv > results.csv\n",
        "  binsift -enumdir <folder> -num_subdirs <#> [options]\n",
        "\n",
        " Basic options\n",
        "  -csv                      = output in comma separated value format\n",
        "  -out <results file>       = send output to a file\n",
        "  -peid <peid file>         = use this PEiD file during scan (see readme)\n",
        "\n",
        " Additional options\n",
        "  -pipe                     = use stdin to pipe in files to parse\n",
        "  -hostname <name>          = display hostname in output\n",
        "  -base10                   = output in base10 vice hex [only with -csv]\n",
        "  -string_resource          = extract string resources [not avail w/ -csv]\n",
        "  -msg_table                = extract any msg tables [not avail w/ -csv]\n",
        "  -wevt_temp                = extract eventlog templates [not avail w/ -csv]\n",
        "  -dump_entrypt <# bytes>   = dump the bytes at entrypoint [up 0x50 bytes]\n",
        "  -md5                      = output MD5 hash of binary\n",
        "  -sha1                     = output SHA1 hash of binary\n",
        "  -appid                    = compute AppID [one of several possible ones]\n",
        "  -dateformat mm/dd/yyyy    = \"yyyy-mm-dd\" is the default\n",
        "  -timeformat hh:mm:ss      = \"hh:mm:ss\" is the default\n",
        "  -pair_datetime            = combine date/time into 1 field for csv\n",
        "  -no_whitespace            = remove whitespace between csv delimiter\n",
        "  -quiet                    = don't display status during run\n",
        "  -csv_separator \"|\"        = use a pipe char for csv separator\n",
        "  -anomalies                = enum PE attributes differing from norm\n",
        "  -rating <min rating>      = display results for ratings at or above\n",
        "  -filter <*partial*|*.ext> = filters stdin data from -pipe option\n",
        "\n",
    };
    // Each entry already ends in its own newline. The flush puts the text out before the caller
    // exits or writes anything further.
    for (const char* line : lines) std::fputs(line, err);
    std::fflush(err);
}

preamble_result startup_preamble(const std::vector<std::string>& args, std::ostringstream& banner, int& status)
{
    // Status is 0 for every exit except the empty argument list, which cannot even name the
    // program.
    status = 0;
    if (args.empty()) {
        status = -1;
        return preamble_result::exit;
    }
    // The run time is taken before the help check and the system queries, so the banner shows the
    // start moment.
    nv::time run_time;
    run_time.now();
    // This is set before usage can run, so the help text also shows the version.
    program_title() = std::string("binsift ") + program_version_text;

    // Help returns before anything is written to banner, leaving it empty.
    if (help_requested(args)) {
        usage(args[0]);
        return preamble_result::exit;
    }

    banner << program_title() << "\n";

    std::string date_format = "mm/dd/yyyy";
    std::string given;
    // Only a non-empty -dateformat value replaces the default; an absent or empty one keeps
    // mm/dd/yyyy.
    if (peek_option_value("-dateformat", given, args, true) && !given.empty()) date_format = given;
    std::string date_text, time_text;
    format_date_time(date_text, time_text, run_time, date_format, kBannerTimeFormat);

    // System details come from the running executable's path, with fields joined by ";" and " ".
    // The marker "<~>" is appended when is_nonlocal_volume reports true.
    os_version_info info;
    get_os_version_info(info, get_executable_path());
    std::ostringstream system;
    output_os_version_info(info, system, ";", " ", false, false);
    if (is_nonlocal_volume()) system << ";" << " " << "<~>";

    // Builds one line of the form "run: <date> <time> UTC; host: <name>; system: <details>".
    banner << kRunLabel << ":" << " " << date_text << " " << time_text << " " << kZoneLabel;
    banner << ";" << " " << kHostLabel << ":" << " " << get_host_name();
    banner << ";" << " " << kSystemLabel << ":" << " " << system.str() << "\n";

    std::string joined;
    // The arguments are joined with the single-quote character passed to join_arguments, and the
    // whole command is then wrapped in double quotes.
    join_arguments(joined, args, '\'');
    banner << '"' << kCommandLabel << ":" << " ";
    // With -pipe the file names arrive on stdin, so a placeholder shows them piped into the
    // command.
    if (has_option("-pipe", args, true)) banner << "<filelist> ... | ";
    // The arguments are the user's text: a line end in one must not start a line of its own.
    banner << escape_control_chars(joined) << '"' << "\n";
    return preamble_result::run;
}

void startup_banner(const std::vector<std::string>& args, std::ostringstream& banner)
{
    int status = 0;
    // On exit, ends the process with the preamble's status after flushing both streams. Otherwise
    // it returns with banner filled for the caller to print.
    if (startup_preamble(args, banner, status) == preamble_result::exit) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(status);
    }
}
