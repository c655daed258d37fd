/*
 * Runs the command line in this process on string streams, so a test reads its exit status, output
 * and messages as plain strings.
 */
#include "tests/cli/run_cli.h"

#include <sstream>

#include "cli/cli.h"

namespace lineshift::test {

CliResult RunCli(const std::vector<std::string>& args, const std::string& input, bool terminal) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::Run(args, {in, out, err, terminal, {}});
    return {status, out.str(), err.str()};
}

}  // namespace lineshift::test
