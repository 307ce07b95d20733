// Program entry and main loop: options, the output, the list, single-file and empty modes, and the teardown.
#include "nv/file_stats.h"
#include "common/status_line.h"
#include "driver/banner.h"
#include "driver/filters.h"
#include "driver/input_stream.h"
#include "driver/scan.h"
#include "driver/user_params.h"
#include "host/host.h"
#include "nv/nv_string.h"
#include "uni/file_utils.h"
#include "uni/fileio.h"
#include "uni/nv_portable_dir.h"
#include "uni/output_stream.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// The finish callback handed to the run context: the signal text is not acted on.
int ignore_finish_signal(const std::string&) { return 0; }

// Kept in the driver's unit for callers outside this program.
bool running_as_root() { return ::getuid() == 0 || ::geteuid() == 0; }
bool driver_query_unused() { return false; }

namespace {

// A report is held whole up to this size; a longer one goes on to the output as it is written.
constexpr u64 report_hold_limit = 0x100000;

// The scan of one listed path. Any exception is caught here so one bad file never ends the run.
void handle_listed_path(const std::string& path, user_params& params, metadata& record, uni::report_stream& report,
                        long long& pe_files)
{
    try {
        params.file_path = path;
        params.diag_log_line(path);
        clear_metadata(record);
        if (scan_file(record, params)) {
            ++pe_files;
            if (output_text_report(record, report, params)) report.commit();
        }
    } catch (...) {
        print_message("exception handled: file %s\n", escaped_control_chars(path).c_str());
    }
}

// A listed path that %NAME% expansion changed and that cannot then be opened is named, not passed over.
bool expanded_path_opens(const std::string& listed, const std::string& expanded)
{
    if (listed == expanded) return true;
    uni::fileio probe;
    if (probe.open(expanded, false, false, false)) return true;
    print_message("prob opening file: %s (expanded from %s)\n", escaped_control_chars(expanded).c_str(),
                  escaped_control_chars(listed).c_str());
    return false;
}

void run_list_mode(user_params& params, metadata& record, std::ostream& out)
{
    nvportdir::stdin_stream_ex input(&params);
    const bool from_stdin = params.pipe_input != 0;
    const bool ready = from_stdin ? input.init_to_stdin(true)
                                  : input.init_to_enumdir(params.enum_dir, params.num_subdirs, params.filters);
    if (!ready) return;

    uni::report_stream report(out, report_hold_limit);
    report << "\n";
    std::string path;
    file_stats stats;
    long long processed = 0, pe_files = 0;
    while (input.read(path, true)) {
        if (input.refused != uni::stdin_stream::line_taken) {
            if (input.refused == uni::stdin_stream::line_holds_nul)
                print_message("prob reading path list: line %llu holds a NUL byte, skipped\n",
                              static_cast<unsigned long long>(input.line_number));
            else
                print_message("prob reading path list: line %llu is longer than %u bytes, skipped\n",
                              static_cast<unsigned long long>(input.line_number), uni::stdin_stream::max_line_bytes);
            continue;
        }
        if (path.empty()) continue;
        stats.modified = 0;  // makes the window test read this path's own times
        u8 not_opened = 0;
        if (!match_filename_filters_narrow(params, not_opened, path, params.filters, &stats, false)) {
            path.clear();
            continue;
        }
        ++processed;
        // Only paths the user wrote are expanded; a walked file called "%HOME%x" is scanned as itself.
        if (from_stdin) {
            const std::string expanded = expand_env_vars(path, true);
            const bool opens = expanded_path_opens(path, expanded);
            path = expanded;
            if (opens) handle_listed_path(path, params, record, report, pe_files);
        } else {
            handle_listed_path(path, params, record, report, pe_files);
        }
        report.reset();
        if (params.status_display) show_status_width(40, "analyzing file %lld", processed);
        path.clear();
    }
    print_message("analyzed %lld files; %lld were PE type files\n", processed, pe_files);
    if (input.walk_problems)
        print_message("prob walking folders: %llu entries could not be scanned\n",
                      static_cast<unsigned long long>(input.walk_problems));
}

void run_single_file(user_params& params, metadata& record, std::ostream& out)
{
    clear_metadata(record);
    uni::report_stream report(out, report_hold_limit);
    try {
        if (params.export_templates) {
            export_event_templates(params.file_path, out, true, params);
            report.commit();
        } else if (params.lib_mode) {
            output_library_archive(params.file_path, params.lib_summary != 0, report);
            report.commit();
        } else if (!scan_file(record, params)) {
            print_message("file: %s is not accessible\n", escaped_control_chars(params.file_path).c_str());
        } else if (output_text_report(record, report, params)) {
            report.commit();
        }
    } catch (...) {
        print_message("exception handled: file %s\n", escaped_control_chars(params.file_path).c_str());
    }
}

// Everything after the options: output, banner, the chosen mode, and the teardown of what it made.
int run_after_options(user_params& params, std::ostringstream& banner)
{
    int status = 0;
    std::unique_ptr<uni::fileio> results(new uni::fileio());
    std::ostream* out = &std::cout;
    const std::string& out_path = params.out_path;
    const bool list_mode = params.pipe_input || params.enum_dir_given;
    if (params.out_given && !out_path.empty() && !list_mode && uni::same_file(out_path, params.file_path)) {
        // Opening it for writing would truncate the file before it is read.
        print_message("prob results file: %s is the file to scan\n", escaped_control_chars(out_path).c_str());
        return -1;
    }
    if (params.out_given && !out_path.empty()) {
        // -append keeps what the file holds; a file that is not there yet is created either way.
        const bool truncate = !params.append_output || !file_exists(out_path);
        uni::fileio_output* stream = nullptr;
        if (results->open(out_path, true, false, truncate) && results->is_valid()) stream = results->create_output();
        if (!stream) {
            print_message("prob opening results file: %s for writing\n", escaped_control_chars(out_path).c_str());
            return -1;
        }
        out = stream;
    }

    *out << banner.str() << std::endl;

    metadata* record = create_metadata();
    if (list_mode)
        run_list_mode(params, *record, *out);
    else if (!params.file_path.empty())
        run_single_file(params, *record, *out);
    destroy_metadata(record);

    if (results->is_open() && !results->close()) {
        print_message("prob writing results file: %s\n", escaped_control_chars(out_path).c_str());
        status = -1;
    }
    // Standard output is held to the same test: a report that did not reach it is a failure.
    if (out == &std::cout) {
        std::cout.flush();
        if (!std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
            print_message("prob writing standard output\n");
            status = -1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // Redirected to a file, standard error gets the messages as plain lines and no status line.
    set_status_drawing(::isatty(STDERR_FILENO) == 1);
    nvportdir::walk_filter_test = nvportdir::name_filter_test;
    std::vector<std::string> args;
    argv_to_vector(args, static_cast<u32>(argc < 0 ? 0 : argc), const_cast<const char**>(argv));
    int status = 0;
    {
        cmdline_ctx context;
        std::unique_ptr<std::ostringstream> banner(new std::ostringstream());
        std::unique_ptr<wow64_redirect_adt> redirect_guard(new wow64_redirect_adt());
        startup_banner(args, *banner);

        std::unique_ptr<user_params> params(new user_params());
        if (!parse_user_params(*params, args, program_version_text)) {
            std::cout << banner->str() << std::endl;
            print_message("invalid cmd options, aborting\n");
            params.reset();
            banner.reset();
            return -1;
        }
        context.setup(*params, ignore_finish_signal);
        status = run_after_options(*params, *banner);
        redirect_guard.reset();
        params.reset();
        banner.reset();
    }
    return status;
}
