#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "batch/quote.h"
#include "convert/charset.h"

namespace lineshift::cli {
namespace {

using batch::QuoteName;

constexpr const char* kUsage =
    "usage: lineshift-cli [-t|--to-text] [-H|--to-html] [-o DIR|--output=DIR] [--caption=TEXT]\n"
    "                     [--charset=NAME] [-j N|--jobs=N] [-n|--no-clobber] [-q|--quiet]\n"
    "                     [-r|--recursive] [--decode-entities] [--drop-scripts] [--escape]\n"
    "                     [--readable] [--layout] [--to-utf8] [--from=LABEL]\n"
    "                     [--fallback-charset=LABEL] [--] FILE...\n"
    "       lineshift-cli --detect-charset [--from=LABEL] [--fallback-charset=LABEL] FILE...\n"
    "       lineshift-cli -h|--help|--version\n";

// The option table of --help: every description starts in one column, set by the longest
// option, and is wrapped to the line width, so that adding an option keeps the layout.
struct HelpOption {
    const char* names;
    const char* text;
};

constexpr HelpOption kHelpOptions[] = {
    {"    --readable",
     "with -t: text as a text browser shows the page, in UTF-8: --layout --to-utf8 "
     "--decode-entities --drop-scripts"},
    {"-t, --to-text", "HTML to text: strip the mark-up, write NAME.txt"},
    {"-H, --to-html", "text to HTML: wrap the lines into a page, write NAME.html"},
    {"-o, --output=DIR",
     "write the results into DIR, an existing folder (default: each file's own folder)"},
    {"    --caption=TEXT", "the caption named in generated pages"},
    {"    --charset=NAME",
     "the charset named in generated pages (default utf-8; the window's pages say "
     "windows-1251)"},
    {"-j, --jobs=N", "convert N files at a time, 1 to 9999 (default: the number of cores)"},
    {"-n, --no-clobber",
     "leave a result that already exists as it is, with a message (one written earlier in "
     "the same run is replaced)"},
    {"-q, --quiet", "show no progress; warnings and errors are still shown"},
    {"-r, --recursive",
     "a FILE that is a folder converts the files below it that the window would list: "
     "*.htm, *.html, *.shtm, *.shtml for -t, *.txt for -H (any letter case; hidden files and "
     "folders and links to folders are skipped); with -o the results mirror the tree inside "
     "DIR; a link that leads out of the folder (or out of DIR, for an existing result) is "
     "reported and not followed"},
    {"    --decode-entities",
     "with -t: character references become UTF-8 text (&amp; &eacute; &#8212; ...; &nbsp; "
     "becomes a space)"},
    {"    --drop-scripts", "with -t: remove <script> and <style> elements first"},
    {"    --escape", "with -H: write & < > of the text as &amp; &lt; &gt;"},
    {"    --layout",
     "with -t: read the page by HTML's rules and lay it out: one line per paragraph, heading, "
     "list item (with a bullet) or table row (cells apart by a tab); head, scripts, styles and "
     "comments give nothing; pre keeps its lines"},
    {"    --to-utf8",
     "with -t: write the text in UTF-8, decoded from the page's encoding: its byte-order "
     "mark, else the label of --from, else its <meta> charset in the first 1024 bytes, else the "
     "fallback"},
    {"    --from=LABEL",
     "with --to-utf8: the page's encoding when it has no byte-order mark (latin1, "
     "windows-1251, shift_jis...)"},
    {"    --fallback-charset=LABEL",
     "with --to-utf8: the encoding of a page that declares none (default auto: utf-8 when its "
     "first 64 KiB are valid UTF-8, else windows-1252)"},
    {"    --detect-charset",
     "print the encoding each FILE would be read in and why, as \"FILE: NAME "
     "(bom|option|meta|fallback)\"; convert nothing"},
    {"-h, --help", "show this help and exit"},
    {"    --version", "show the version and exit"},
};

constexpr const char* kHelpIntro =
    "Converts HTML files to plain text (the default) or text files to HTML pages.\n";

constexpr const char* kHelpNotes =
    "An option's value follows it as the next argument or joined to it (-oDIR,\n"
    "--output=DIR); short options can be bundled (-tq); \"--\" ends the options.\n"
    "NAME is the file's name up to its first dot: a name without a dot, or one that\n"
    "begins with a dot, gives a hidden result (.txt), and a warning says so. When two\n"
    "FILEs give the same result, the later one is kept, with a warning.\n"
    "FILE \"-\" reads standard input and writes the result to standard output.\n"
    "\n"
    "Exit status:\n"
    "  0  every file converted (or, with -n, was left alone because its result\n"
    "     exists)\n"
    "  1  a file could not be converted, an entry of a -r tree could not be read\n"
    "     or led outside it, the output folder is missing or not a folder, or\n"
    "     standard output could not be written\n"
    "  2  usage error\n";

// Lines of --help are at most this wide.
constexpr size_t kHelpWidth = 79;

std::string OptionTable() {
    size_t namesWidth = 0;
    for (const HelpOption& option : kHelpOptions) {
        namesWidth = std::max(namesWidth, std::strlen(option.names));
    }
    const size_t column = 2 + namesWidth + 2;
    const size_t textWidth = kHelpWidth > column + 20 ? kHelpWidth - column : 20;
    std::string help = std::string(kHelpIntro) + "\n";
    for (const HelpOption& option : kHelpOptions) {
        std::string line = "  " + std::string(option.names);
        line.resize(column, ' ');
        size_t used = 0;
        const std::string_view text = option.text;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find(' ', pos);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view word = text.substr(pos, end - pos);
            if (used > 0 && used + 1 + word.size() > textWidth) {
                help += line + "\n";
                line.assign(column, ' ');
                used = 0;
            }
            if (used > 0) {
                line += ' ';
                ++used;
            }
            line += word;
            used += word.size();
            pos = end + 1;
        }
        help += line + "\n";
    }
    return help + "\n" + kHelpNotes;
}

// Option parsing. getopt_long gives the usual forms (-oDIR, -o DIR, --output=DIR,
// --output DIR, bundled short options, "--", unambiguous abbreviations of long options);
// a value is always taken as a value, even when it looks like an option.
enum LongOnlyOption {
    kOptCaption = 256,
    kOptCharset,
    kOptVersion,
    kOptDecodeEntities,
    kOptDropScripts,
    kOptEscape,
    kOptReadable,
    kOptLayout,
    kOptToUtf8,
    kOptFrom,
    kOptFallbackCharset,
    kOptDetectCharset
};

constexpr const char* kShortOptions = ":tHo:j:nqhr";

const option kLongOptions[] = {
    {"to-text", no_argument, nullptr, 't'},
    {"to-html", no_argument, nullptr, 'H'},
    {"output", required_argument, nullptr, 'o'},
    {"caption", required_argument, nullptr, kOptCaption},
    {"charset", required_argument, nullptr, kOptCharset},
    {"jobs", required_argument, nullptr, 'j'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kOptVersion},
    {"recursive", no_argument, nullptr, 'r'},
    {"decode-entities", no_argument, nullptr, kOptDecodeEntities},
    {"drop-scripts", no_argument, nullptr, kOptDropScripts},
    {"escape", no_argument, nullptr, kOptEscape},
    {"readable", no_argument, nullptr, kOptReadable},
    {"layout", no_argument, nullptr, kOptLayout},
    {"to-utf8", no_argument, nullptr, kOptToUtf8},
    {"from", required_argument, nullptr, kOptFrom},
    {"fallback-charset", required_argument, nullptr, kOptFallbackCharset},
    {"detect-charset", no_argument, nullptr, kOptDetectCharset},
    {nullptr, 0, nullptr, 0},
};

// An argument inside a usage message: in single quotes, or quoted as a name when it holds
// bytes a terminal would act on (a file name taken for an option can).
std::string QuotedWord(const std::string& word) {
    const std::string quoted = QuoteName(word);
    return quoted == word ? "'" + word + "'" : quoted;
}

// The message for a long option that getopt_long refused; `arg` is the argument as given.
std::string LongOptionProblem(const std::string& arg, bool missingValue) {
    if (!arg.starts_with("--")) return "invalid option " + QuotedWord(arg);
    const size_t equals = arg.find('=');
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::vector<const option*> matches;
    for (const option* o = kLongOptions; o->name; ++o) {
        if (name == o->name) {
            matches.assign(1, o);
            break;
        }
        if (std::string_view(o->name).starts_with(name)) matches.push_back(o);
    }
    if (matches.empty()) return "unrecognized option " + QuotedWord("--" + name);
    if (matches.size() > 1) return "option " + QuotedWord("--" + name) + " is ambiguous";
    const std::string full = std::string("--") + matches.front()->name;
    if (missingValue) return "option '" + full + "' requires a value";
    if (equals != std::string::npos && matches.front()->has_arg == no_argument) {
        return "option '" + full + "' takes no value";
    }
    return "unrecognized option " + QuotedWord(arg);
}

bool IsShortOption(int c) {
    return c > 0 && c < 256 && c != ':' && std::strchr(kShortOptions, c) != nullptr;
}

std::string MissingValueProblem(const std::string& arg) {
    if (arg.starts_with("--")) return LongOptionProblem(arg, true);
    return std::string("option -") + static_cast<char>(optopt) + " requires a value";
}

// getopt_long refused an option: an unknown short one (optopt names it; it may sit inside
// a bundle), or a long one, which is then always the last argument read.
std::string RefusedOptionProblem(const std::string& lastArg) {
    if (optopt != 0 && optopt < 256 && !IsShortOption(optopt)) {
        return "invalid option -" + QuoteName(std::string(1, static_cast<char>(optopt)));
    }
    return LongOptionProblem(lastArg, false);
}

unsigned ParseJobs(const std::string& value) {
    const bool digits =
        !value.empty() && value.size() <= 4 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    const unsigned jobs = digits ? static_cast<unsigned>(std::stoul(value)) : 0;
    if (jobs < 1) throw UsageError{"invalid number of jobs " + QuotedWord(value) + " (1 to 9999)"};
    return jobs;
}

// The steps belong to one direction each.
void CheckSteps(const Options& opts) {
    const bool toText = opts.direction == Direction::HtmlToText;
    if (!toText && opts.steps.decodeEntities) throw UsageError{"--decode-entities needs -t"};
    if (!toText && opts.steps.dropScripts) throw UsageError{"--drop-scripts needs -t"};
    if (toText && opts.steps.escape) throw UsageError{"--escape needs -H"};
    if (!toText && opts.steps.layout) throw UsageError{"--layout needs -t"};
    if (!toText && opts.steps.toUtf8) throw UsageError{"--to-utf8 needs -t"};
    const bool labels = !opts.steps.fromCharset.empty() || opts.steps.fallbackCharset != "auto";
    if (labels && !opts.steps.toUtf8 && !opts.detectCharset) {
        throw UsageError{"--from and --fallback-charset need --to-utf8 or --detect-charset"};
    }
}

// A label names an encoding the way browsers read it; "auto" is a fallback of its own.
std::string CheckedLabel(const std::string& option, const std::string& label, bool autoAllowed) {
    if ((autoAllowed && label == "auto") || IsKnownCharsetLabel(label)) return label;
    throw UsageError{"unknown charset label '" + label + "' for --" + option +
                     " (labels such as utf-8, windows-1252, latin1, shift_jis" +
                     (autoAllowed ? ", or auto)" : ")")};
}

// The steps an option turns on; false when `c` is no such option.
bool ApplyStep(int c, const char* value, OptionalSteps& steps) {
    switch (c) {
        case kOptDecodeEntities:
            steps.decodeEntities = true;
            return true;
        case kOptDropScripts:
            steps.dropScripts = true;
            return true;
        case kOptEscape:
            steps.escape = true;
            return true;
        case kOptReadable:
            steps.layout = true;
            steps.toUtf8 = true;
            steps.decodeEntities = true;
            steps.dropScripts = true;
            return true;
        case kOptLayout:
            steps.layout = true;
            return true;
        case kOptToUtf8:
            steps.toUtf8 = true;
            return true;
        case kOptFrom:
            steps.fromCharset = CheckedLabel("from", value, false);
            return true;
        case kOptFallbackCharset:
            steps.fallbackCharset = CheckedLabel("fallback-charset", value, true);
            return true;
        default:
            return false;
    }
}

// Applies an option other than a step, -h and --version. Throws UsageError for one that
// getopt_long refused; `arg` is the last argument it read.
void ApplyOption(int c, const char* value, const char* arg, Options& opts,
                 std::optional<Direction>& direction) {
    auto setDirection = [&](Direction d) {
        if (direction && *direction != d) throw UsageError{"choose one of -t and -H"};
        direction = d;
    };
    switch (c) {
        case 't':
            return setDirection(Direction::HtmlToText);
        case 'H':
            return setDirection(Direction::TextToHtml);
        case 'o':
            if (value[0] == '\0') throw UsageError{"the output folder's name is empty"};
            opts.output = value;
            return;
        case kOptCaption:
            opts.caption = value;
            return;
        case kOptCharset:
            opts.charset = value;
            return;
        case 'j':
            opts.jobs = ParseJobs(value);
            return;
        case 'n':
            opts.noClobber = true;
            return;
        case 'q':
            opts.quiet = true;
            return;
        case 'r':
            opts.recursive = true;
            return;
        case kOptDetectCharset:
            opts.detectCharset = true;
            return;
        case ':':
            // A value is missing only at the very end, so the last argument read holds the
            // option.
            throw UsageError{MissingValueProblem(arg)};
        default:
            throw UsageError{RefusedOptionProblem(arg)};
    }
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
    // getopt_long wants a writable argv with the program's name first; it reorders the
    // pointers so that the files come last.
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(kProgram);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    Options opts;
    std::optional<Direction> direction;
    optind = 0;  // a fresh scan: Run may be called more than once in a process
    opterr = 0;  // messages are ours
    for (int c; (c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr)) != -1;) {
        if (c == 'h' || c == kOptVersion) {
            (c == 'h' ? opts.help : opts.version) = true;
            return opts;
        }
        if (!ApplyStep(c, optarg, opts.steps)) {
            ApplyOption(c, optarg, argv[static_cast<size_t>(optind) - 1], opts, direction);
        }
    }
    for (int i = optind; i < argc; ++i) opts.files.emplace_back(argv[static_cast<size_t>(i)]);
    if (opts.files.empty()) throw UsageError{"no input files"};
    opts.direction = direction.value_or(Direction::HtmlToText);
    CheckSteps(opts);
    return opts;
}

std::string HelpText() {
    return std::string(kUsage) + "\n" + OptionTable();
}

}  // namespace lineshift::cli
