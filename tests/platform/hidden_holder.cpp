// A writer for the clean-up tests, run in a PID namespace of its own. Two ways to call it:
//
//   hidden_holder at PID PROGRAM [ARG...]
//     Run as the first process of a fresh PID namespace (unshare --pid --fork), starts
//     PROGRAM with the id PID in that namespace, waits for it and exits as it did. The ids
//     below PID go to children that end at once. PID 0 starts PROGRAM with the next id.
//   hidden_holder hold TARGET
//     Begins a replacement of TARGET through a named temporary file and writes "held\n" to
//     it, writes one byte to standard output once the hidden name stands, and commits once a
//     byte arrives on standard input (at the end of standard input it abandons instead).
//     Exits 0 when the commit succeeds.
//
// Without arguments it exits with status 2.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fileio.h"

namespace {

int ExitStatusOf(int wait) {
    if (WIFEXITED(wait)) return WEXITSTATUS(wait);
    return 128 + (WIFSIGNALED(wait) ? WTERMSIG(wait) : 0);
}

int WaitFor(pid_t child) {
    int wait = 0;
    while (::waitpid(child, &wait, 0) < 0) {
        if (errno != EINTR) return 125;
    }
    return ExitStatusOf(wait);
}

int RunAt(pid_t wanted, char** program) {
    for (;;) {
        const pid_t child = ::fork();
        if (child < 0) return 125;
        if (child == 0) {
            if (wanted == 0 || ::getpid() == wanted) {
                ::execv(program[0], program);
                ::_exit(127);
            }
            ::_exit(0);
        }
        const int status = WaitFor(child);
        if (wanted == 0 || child == wanted) return status;
        if (child > wanted) return 124;  // the id was taken: the namespace is not a fresh one
    }
}

int Hold(const char* target) {
    using lineshift::platform::WriteStatus;
    lineshift::platform::testing::UseNamedTemporaryFiles(true);
    lineshift::platform::FileReplacement replacement;
    if (replacement.Begin(target) != WriteStatus::Ok) return 1;
    if (replacement.Write("held\n") != WriteStatus::Ok) return 1;
    char byte = 'r';
    if (::write(STDOUT_FILENO, &byte, 1) != 1) return 1;
    ssize_t n = 0;
    while ((n = ::read(STDIN_FILENO, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1) return 3;
    return replacement.Commit() == WriteStatus::Ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "at") == 0) {
        return RunAt(static_cast<pid_t>(std::strtol(argv[2], nullptr, 10)), argv + 3);
    }
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) return Hold(argv[2]);
    return 2;
}
