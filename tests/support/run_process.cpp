// Runs a program as a child process with given standard input and captures its output and exit status.
#include "support/run_process.h"

#include "support/temp_tree.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Standard input comes from a file, and standard output and standard error go to files in a
// temporary tree, or standard error goes to a pseudo-terminal when asked. Any failure before the
// child runs returns the default result, with status -1 and empty text.
process_result run_child(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdin_text, const std::vector<std::string>& env, const std::string& cwd,
                         const process_streams& streams)
{
    process_result result;
    temp_tree io;
    // The input file is written before forking so the child can open it as descriptor 0. An empty
    // stdin_text gives an empty file, so the child reads end of input at once.
    const std::string in_path = io.file("stdin", stdin_text);
    const std::string out_path = io.path("stdout"), err_path = io.path("stderr");

    std::vector<std::string> argv_text;
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into argv_text's strings, which live until run_child returns, so they
    // stay valid through execv. The final null ends the list, as execv requires.
    for (std::string& a : argv_text) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    int master = -1;
    std::string terminal;
    if (streams.stderr_terminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        // If any pseudo-terminal step fails, the master is closed and no child is started.
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || !::ptsname(master)) {
            if (master >= 0) ::close(master);
            return result;
        }
        terminal = ::ptsname(master);
    }
    const std::string out_target = streams.stdout_path.empty() ? out_path : streams.stdout_path;
    const std::string err_target = terminal.empty() ? err_path : terminal;

    const pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        const int in = ::open(in_path.c_str(), O_RDONLY);
        const int out = ::open(out_target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The terminal already exists, so it is opened without O_CREAT or O_TRUNC. O_NOCTTY keeps
        // it from becoming the child's controlling terminal.
        const int err = ::open(err_target.c_str(), O_WRONLY | (terminal.empty() ? O_CREAT | O_TRUNC : O_NOCTTY), 0600);
        // Exit code 127 from a failed setup looks the same in result.status as a program that
        // exits with 127 itself.
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        if (!terminal.empty()) {
            struct termios raw;
            // cfmakeraw turns off output processing, so `err` receives the bytes exactly as the
            // child wrote them, with no newline translation.
            if (::tcgetattr(err, &raw) == 0) {
                ::cfmakeraw(&raw);
                ::tcsetattr(err, TCSANOW, &raw);
            }
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Entries without '=' are skipped. An entry that names an inherited variable replaces it,
        // and only the child's environment changes.
        for (const std::string& e : env) {
            const size_t eq = e.find('=');
            if (eq != std::string::npos) ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        // The directory changes only after the redirection files are opened, so their paths are
        // resolved from the parent's working directory.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    if (master >= 0) {
        // The terminal's buffer is small: drain it while the child runs, and what is left once it has ended.
        bool ended = false;
        // Each successful read loops straight back to poll. Once the child has been reaped, a 20
        // ms poll timeout, or a read that returns 0 or fails, ends the loop.
        for (;;) {
            struct pollfd pfd = {master, POLLIN, 0};
            if (::poll(&pfd, 1, 20) > 0) {
                char buf[4096];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) {
                    result.err.append(buf, static_cast<size_t>(n));
                    continue;
                }
                if (ended) break;
            } else if (ended) {
                break;
            }
            if (!ended) {
                // WNOHANG lets the loop keep draining the terminal. Once the child is reaped,
                // wstatus holds its status and the remaining passes only empty the buffer.
                const pid_t w = ::waitpid(pid, &wstatus, WNOHANG);
                if (w == pid) ended = true;
                else if (w < 0 && errno != EINTR) break;
            }
        }
        ::close(master);
    } else {
        // The wait is retried after an interruption by a signal. Any other failure returns status
        // -1 without reading the output files.
        while (::waitpid(pid, &wstatus, 0) < 0) {
            if (errno != EINTR) return result;
        }
    }
    // A child ended by a signal leaves status at -1.
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    // When standard output went to the caller's path, `out` stays empty. With a terminal, `err`
    // was already filled by the drain loop.
    if (streams.stdout_path.empty()) result.out = read_text(out_path);
    if (master < 0) result.err = read_text(err_path);
    return result;
}

}  // namespace

process_result run_process(const std::string& program, const std::vector<std::string>& args,
                           const std::string& stdin_text, const std::vector<std::string>& env, const std::string& cwd)
{
    return run_child(program, args, stdin_text, env, cwd, process_streams());
}

process_result run_process(const std::string& program, const std::vector<std::string>& args,
                           const std::string& stdin_text, const std::vector<std::string>& env,
                           const process_streams& streams)
{
    return run_child(program, args, stdin_text, env, std::string(), streams);
}

}  // namespace testsupport
