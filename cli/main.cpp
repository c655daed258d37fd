#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
#include <thread>

#include "cli/cli.h"
#include "cli/fd_streams.h"
#include "platform/fileio.h"

namespace {

// A standard descriptor that the caller closed is opened on /dev/null the wrong way round:
// no file the program opens can then take its number (a result file must never receive what
// was meant for standard output), and using it still fails as it would have.
void ReserveStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ReserveStandardDescriptors();
    // A write to a closed pipe fails with EPIPE instead of killing the process halfway
    // through a file; once everything else is done, the run ends by SIGPIPE as a plain
    // writer to that pipe would, without a message.
    std::signal(SIGPIPE, SIG_IGN);
    // Interrupted runs leave no temporary files; a write past the file size limit fails with
    // EFBIG, reported as "File too large", instead of killing the process.
    lineshift::platform::RemoveTemporaryFilesOnSignals();
    std::ios::sync_with_stdio(false);  // standard error is the only C++ stream used
    // Each malloc arena reserves 64 MiB of address space, and glibc makes up to eight per
    // core as threads start: under an address-space limit, hundreds of workers would spend
    // it on arenas and fail to allocate what their files need. More arenas than cores buy
    // nothing, since no more threads than cores run at once.
    ::mallopt(M_ARENA_MAX, static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));

    lineshift::cli::FdInputBuffer standardInput(STDIN_FILENO);
    lineshift::cli::FdOutputBuffer standardOutput(STDOUT_FILENO);
    int status = 1;
    try {
        std::istream in(&standardInput);
        std::ostream out(&standardOutput);
        std::vector<std::string> args(argv + 1, argv + argc);
        status = lineshift::cli::Run(args, {in, out, std::cerr, isatty(STDERR_FILENO) == 1,
                                            [&] { return standardOutput.Close(); },
                                            [&] { return standardInput.ErrorNumber(); }});
    } catch (const std::bad_alloc&) {
        std::cerr << "lineshift-cli: " << std::strerror(ENOMEM) << "\n";
        status = 1;
    }
    if (standardOutput.ErrorNumber() == EPIPE) {
        std::cerr.flush();
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    return status;
}
