// Start-up preamble: the banner lines (program, run time, host and system, command line) and the usage text.
#pragma once
#include <sstream>
#include <string>
#include <vector>

// The program line: "binsift" until the preamble sets "binsift ver: 0.66".
std::string& program_title();

extern const char* const program_version_text;  // "ver: 0.66"

// What the preamble decided: go on with the run, or end the process with `status`.
enum class preamble_result { run, exit };

// The preamble without ending the process: the usage text for a help request or a bare program path
// (status 0), nothing for an empty argument list (status -1), else the banner lines in `banner`.
preamble_result startup_preamble(const std::vector<std::string>& args, std::ostringstream& banner, int& status);

// The preamble as main runs it: ends the process where the preamble says so.
void startup_banner(const std::vector<std::string>& args, std::ostringstream& banner);

// The usage text on standard error; the program path is not printed.
void usage(const std::string& program_path);
