#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch/report.h"
#include "build_info.h"
#include "convert/direction.h"
#include "convert/stream.h"
#include "warc/convert_warc.h"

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
    // Each file is a web archive whose HTML pages are converted (--warc), into WET or JSON
    // Lines (--warc-format).
    bool warc = false;
    warc::TextFormat warcFormat = warc::TextFormat::Wet;
    bool warcFormatGiven = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

// A command line that cannot be run; `message` says why.
struct UsageError {
    std::string message;
};

// Where the usage lines of --help name an option.
enum class UsageLine {
    Convert,           // among the options of a conversion
    ConvertAndDetect,  // there, and among those of --detect-charset
    Detect,            // at the head of the line of --detect-charset
    Alone,             // in the last line, of the options given alone (-h, --version)
};

// A parse of the command line under way (options.cpp).
struct OptionParse;

// One option of the command line. getopt_long's tables, the usage lines and the option table
// of --help are all made from the list of these, so that an option is described once.
struct CliOption {
    char letter = '\0';               // the short option; '\0' for none
    const char* name = nullptr;       // the long option, without its "--"
    const char* valueName = nullptr;  // the value it takes, as --help names it; null for none
    const char* help = nullptr;       // its description in --help
    UsageLine usage = UsageLine::Convert;
    bool helpFirst = false;  // --help lists it first, before the table's order
    // What it sets; `value` is its value, or null for an option that takes none.
    void (*apply)(OptionParse& parse, const char* value) = nullptr;
};

// Every option, in the order of the usage lines.
std::span<const CliOption> CliOptions();

// The options of `args` (without the program name). Throws UsageError.
Options ParseOptions(const std::vector<std::string>& args);

// The text of --help: the usage lines, then the options and the notes.
std::string HelpText();

}  // namespace lineshift::cli
