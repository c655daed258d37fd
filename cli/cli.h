#pragma once

#include <exception>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "convert/stream.h"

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

// Converting files from a program: the command line's run of many files, without its
// messages.
struct BatchSettings {
    Direction direction = Direction::HtmlToText;
    // The folder the results are written into; none: each file's own folder.
    std::optional<std::string> output;
    std::string caption;
    std::string charset = "utf-8";
    OptionalSteps steps;
    // Files converted at a time; 0: the number of cores.
    unsigned jobs = 0;
};

// The command line's default caption for generated pages.
std::string DefaultCaption();

struct BatchFile {
    std::string path;
    // A folder below the output folder that the result goes into (made when missing); ""
    // for the output folder itself.
    std::string subfolder{};
};

struct FileFailure {
    std::string path;  // the file the failure is about, as the user would name it
    int errorNumber;   // the system's, or one that fits
    std::string reason;
};

struct BatchOutcome {
    std::string target;  // the result's path
    std::optional<FileFailure> failure{};
};

// Converts `files` the way the command line converts them, in parallel: files that share a
// result are converted in the given order, the later one kept. One outcome per file, in order.
std::vector<BatchOutcome> ConvertBatch(const BatchSettings& settings,
                                       const std::vector<BatchFile>& files);

}  // namespace lineshift::cli
