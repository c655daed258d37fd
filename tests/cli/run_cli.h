#pragma once

#include <string>
#include <vector>

namespace lineshift::test {

// What a run of the command line in this process gave back.
struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// Runs lineshift-cli with `args` (without the program name) in this process, `input` as its
// standard input and its output and messages kept. With `terminal` it takes its message
// stream for a terminal.
CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                 bool terminal = false);

}  // namespace lineshift::test
