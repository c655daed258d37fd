#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <new>

#include "cli/cli.h"
#include "cli/output.h"

int main(int argc, char** argv) {
    // A write to a closed pipe fails with EPIPE instead of killing the process halfway
    // through a file; once everything else is done, the run ends by SIGPIPE as a plain
    // writer to that pipe would, without a message.
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file size limit fails with EFBIG, reported as "File too large", instead
    // of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    std::ios::sync_with_stdio(false);

    lineshift::cli::FdOutputBuffer standardOutput(STDOUT_FILENO);
    int status = 1;
    try {
        std::ostream out(&standardOutput);
        std::vector<std::string> args(argv + 1, argv + argc);
        status = lineshift::cli::Run(args, {std::cin, out, std::cerr, isatty(STDERR_FILENO) == 1,
                                            [&] { return standardOutput.Close(); }});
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
