#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lineshift::cli {

struct Streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;
};

// Runs lineshift-cli with `args` (without the program name). Returns the exit status:
// 0 when every file converted, 1 when any failed, 2 for a usage error.
int Run(const std::vector<std::string>& args, Streams streams);

}  // namespace lineshift::cli
