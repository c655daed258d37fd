/*
 * Starts test child programs and waits for them. StartChild builds the argument and environment
 * arrays, forks, sends the child's standard output and error to a file, sets resource limits and
 * calls execve. WaitChild returns the raw wait status. CanRunUnprivileged checks that setpriv can
 * drop to user 65534 by running a probe. A child that fails before execve exits with 126, and a
 * failed execve exits with 127.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace lineshift::test {

pid_t StartChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    std::vector<std::string> full;
    // The setpriv prefix is used only when running as root. execve does not search PATH, so
    // argv[0] must be a path.
    if (options.unprivileged && ::geteuid() == 0) {
        full = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    // These pointers point into `full`, so `full` must outlive the execve call.
    for (std::string& a : full) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envStrings = options.environment;
    std::vector<char*> env;
    // The child inherits our whole environment, and options.environment is appended after it.
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (std::string& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);
    const std::string output = options.output.empty() ? "/dev/null" : options.output;

    pid_t pid = ::fork();
    // The parent gets the child's id here, or -1 when fork fails.
    if (pid != 0) return pid;
    // O_CLOEXEC closes fd itself at exec, but the dup2 copies on 1 and 2 survive it.
    int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
    if (options.fileSizeLimit) {
        struct rlimit limit {
            *options.fileSizeLimit, *options.fileSizeLimit
        };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (options.noCoreDump) {
        struct rlimit none {
            0, 0
        };
        if (::setrlimit(RLIMIT_CORE, &none) != 0) ::_exit(126);
    }
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
}

int WaitChild(pid_t pid) {
    int status = 0;
    // The wait is retried when a signal interrupts it, and any other error gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

bool CanRunUnprivileged(const std::string& probe) {
    if (::geteuid() != 0) return true;
    pid_t pid = StartChild({probe}, {.unprivileged = true});
    if (pid < 0) return false;
    const int status = WaitChild(pid);
    // Only exit status 2 counts as success: 126, 127 or a signal means the switch or the start
    // failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 2;
}

}  // namespace lineshift::test
