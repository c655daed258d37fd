#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace lineshift::test {

// How a child program is started.
struct ChildOptions {
    std::vector<std::string> environment = {};  // "NAME=value" entries added to ours
    std::optional<rlim_t> fileSizeLimit = {};   // RLIMIT_FSIZE in bytes
    bool unprivileged = false;                  // as user and group 65534 when we are root
    std::string output = {};                    // file that receives its standard output and error
    bool noCoreDump = false;  // RLIMIT_CORE 0: a signal that dumps core writes none
};

// Starts `argv` (argv[0] a path) as a child process; returns its id, -1 when it cannot start.
pid_t StartChild(const std::vector<std::string>& argv, const ChildOptions& options);

// Waits for the child: its wait status.
int WaitChild(pid_t pid);

// True when a child can run as user 65534: we are not root (then we are an ordinary user
// already), or `setpriv` can switch to that user and run `probe` (a program that must exit
// with status 2 when given no arguments).
bool CanRunUnprivileged(const std::string& probe);

}  // namespace lineshift::test
