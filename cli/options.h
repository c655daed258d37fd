#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/report.h"
#include "build_info.h"
#include "convert/direction.h"
#include "convert/stream.h"

namespace lineshift::cli {

using batch::kProgram;

// What the command line asks for.
struct Options {
    Direction direction = Direction::HtmlToText;
    std::optional<std::string> output;
    std::string caption = build::kCaption;
    // The command line names UTF-8, what today's text files hold; the window keeps its own.
    std::string charset = "utf-8";
    OptionalSteps steps;
    bool detectCharset = false;
    bool recursive = false;
    unsigned jobs = 0;
    bool quiet = false;
    bool noClobber = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

// A command line that cannot be run; `message` says why.
struct UsageError {
    std::string message;
};

// The options of `args` (without the program name). Throws UsageError.
Options ParseOptions(const std::vector<std::string>& args);

// The text of --help: the usage lines, then the options and the notes.
std::string HelpText();

}  // namespace lineshift::cli
