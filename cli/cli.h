#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace lineshift::cli {

struct Streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;
    // Writes out what is left for `out` and closes it; returns 0, or the system's error
    // number of the first write or close that failed. Without it the run only flushes `out`
    // and checks its state.
    std::function<int()> closeOut;
    // The system's error number of a read of `in` that failed, 0 when none did. Without it a
    // failed read (a bad `in`) is reported as an input/output error.
    std::function<int()> inErrorNumber{};
};

// Runs lineshift-cli with `args` (without the program name). Returns the exit status:
// 0 when every file converted, 1 when any failed (standard output included), 2 for a usage
// error. A closed pipe on standard output is not reported: the caller learns of it from
// `closeOut` (EPIPE) and ends the way a writer to a closed pipe ends.
int Run(const std::vector<std::string>& args, Streams streams);

}  // namespace lineshift::cli
