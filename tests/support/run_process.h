// Runs a program as a child process with given standard input and captures its output and exit status.
#pragma once
#include <string>
#include <vector>

namespace testsupport {

struct process_result {
    int status = -1;  // exit status as the shell sees it (0..255); -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// `args` excludes the program path (argv[0] is `program`). `env` entries "NAME=value" are set in the child;
// `cwd` (when not empty) becomes the child's working directory.
process_result run_process(const std::string& program, const std::vector<std::string>& args,
                           const std::string& stdin_text = std::string(),
                           const std::vector<std::string>& env = std::vector<std::string>(),
                           const std::string& cwd = std::string());

// Where the child's standard output and standard error go when not to the captured files.
struct process_streams {
    std::string stdout_path;     // when not empty, standard output is this path (e.g. "/dev/full"); `out` stays empty
    bool stderr_terminal = false;  // standard error is a pseudo-terminal in raw mode; `err` holds what it received
};

process_result run_process(const std::string& program, const std::vector<std::string>& args,
                           const std::string& stdin_text, const std::vector<std::string>& env,
                           const process_streams& streams);

}  // namespace testsupport
