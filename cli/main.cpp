#include <unistd.h>

#include <iostream>

#include "cli/cli.h"
#include "platform/fileio.h"

int main(int argc, char** argv) {
    lineshift::platform::RemoveTemporaryFilesOnSignals();
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    return lineshift::cli::Run(args, {std::cin, std::cout, std::cerr, isatty(2) == 1});
}
