#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "batch/quote.h"
#include "convert/charset.h"
#include "convert/steps.h"

namespace lineshift::cli {
namespace {

using batch::QuoteName;

// An argument inside a usage message: in single quotes, or quoted as a name when it holds
// bytes a terminal would act on (a file name taken for an option can).
std::string QuotedWord(const std::string& word) {
    const std::string quoted = QuoteName(word);
    return quoted == word ? "'" + word + "'" : quoted;
}

unsigned ParseJobs(const std::string& value) {
    const bool digits =
        !value.empty() && value.size() <= 4 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    const unsigned jobs = digits ? static_cast<unsigned>(std::stoul(value)) : 0;
    if (jobs < 1) throw UsageError{"invalid number of jobs " + QuotedWord(value) + " (1 to 9999)"};
    return jobs;
}

// A size in bytes: digits, then K, M or G for KiB, MiB or GiB; at least 1.
std::uint64_t ParseSize(const std::string& option, const std::string& value) {
    size_t digits = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
    const std::string unit = value.substr(digits);
    int shift = -1;
    if (unit.empty()) shift = 0;
    if (unit == "K" || unit == "k") shift = 10;
    if (unit == "M" || unit == "m") shift = 20;
    if (unit == "G" || unit == "g") shift = 30;
    std::uint64_t size = 0;
    const bool fits = digits > 0 && digits <= 12 && shift >= 0;
    if (fits) size = std::stoull(value.substr(0, digits)) << shift;
    if (!fits || size == 0) {
        throw UsageError{"invalid size " + QuotedWord(value) + " for --" + option +
                         " (bytes, or a number with K, M or G)"};
    }
    return size;
}

// A label names an encoding the way browsers read it; "auto" is a fallback of its own.
std::string CheckedLabel(const std::string& option, const std::string& label, bool autoAllowed) {
    if ((autoAllowed && label == "auto") || IsKnownCharsetLabel(label)) return label;
    throw UsageError{"unknown charset label '" + label + "' for --" + option +
                     " (labels such as utf-8, windows-1252, latin1, shift_jis" +
                     (autoAllowed ? ", or auto)" : ")")};
}

}  // namespace

// The options read so far, and the direction once an option has chosen one.
struct OptionParse {
    Options opts;
    std::optional<Direction> direction;

    void SetDirection(Direction chosen) {
        if (direction && *direction != chosen) throw UsageError{"choose one of -t and -H"};
        direction = chosen;
    }
};

namespace {

// Every option of the command line, in the order of the usage lines; the manual page and the
// bash completion list them in this order too (tests/cli/cli_docs_test.cpp compares them).
constexpr CliOption kCliOptions[] = {
    {.letter = 't',
     .name = "to-text",
     .help = "HTML to text: strip the mark-up, write NAME.txt",
     .apply = [](OptionParse& p, const char*) { p.SetDirection(Direction::HtmlToText); }},
    {.letter = 'H',
     .name = "to-html",
     .help = "text to HTML: wrap the lines into a page, write NAME.html",
     .apply = [](OptionParse& p, const char*) { p.SetDirection(Direction::TextToHtml); }},
    {.letter = 'o',
     .name = "output",
     .valueName = "DIR",
     .help = "write the results into DIR, an existing folder (default: each file's own folder)",
     .apply =
         [](OptionParse& p, const char* value) {
             if (value[0] == '\0') throw UsageError{"the output folder's name is empty"};
             p.opts.output = value;
         }},
    {.name = "caption",
     .valueName = "TEXT",
     .help = "the caption named in generated pages",
     .apply = [](OptionParse& p, const char* value) { p.opts.caption = value; }},
    {.name = "charset",
     .valueName = "NAME",
     .help = "the charset named in generated pages (default utf-8; the window's pages say "
             "windows-1251)",
     .apply = [](OptionParse& p, const char* value) { p.opts.charset = value; }},
    {.name = "newline",
     .valueName = "END",
     .help = "end the lines of the results with END: crlf (CR LF, the default, as the window "
             "does) or lf (LF alone)",
     .apply =
         [](OptionParse& p, const char* value) {
             const std::string_view end = value;
             if (end != "crlf" && end != "lf") {
                 throw UsageError{"invalid line end " + QuotedWord(value) +
                                  " for --newline (crlf or lf)"};
             }
             p.opts.steps.lineEnd = end == "lf" ? LineEnd::Lf : LineEnd::CrLf;
         }},
    {.letter = 'j',
     .name = "jobs",
     .valueName = "N",
     .help = "convert N files at a time, 1 to 9999 (default: the number of cores)",
     .apply = [](OptionParse& p, const char* value) { p.opts.jobs = ParseJobs(value); }},
    {.letter = 'n',
     .name = "no-clobber",
     .help = "leave a result that already exists as it is, with a message (one written earlier "
             "in the same run is replaced)",
     .apply = [](OptionParse& p, const char*) { p.opts.noClobber = true; }},
    {.letter = 'q',
     .name = "quiet",
     .help = "show no progress; warnings and errors are still shown",
     .apply = [](OptionParse& p, const char*) { p.opts.quiet = true; }},
    {.letter = 'r',
     .name = "recursive",
     .help = "a FILE that is a folder converts the files below it that the window would list: "
             "*.htm, *.html, *.shtm, *.shtml for -t, *.txt for -H (any letter case; hidden "
             "files and folders and links to folders are skipped); with -o the results mirror "
             "the tree inside DIR; a link that leads out of the folder (or out of DIR, for an "
             "existing result) is reported and not followed",
     .apply = [](OptionParse& p, const char*) { p.opts.recursive = true; }},
    {.name = "decode-entities",
     .help = "with -t: character references become UTF-8 text (&amp; &eacute; &#8212; ...; "
             "&nbsp; becomes a space)",
     .apply = [](OptionParse& p, const char*) { TurnOn(Step::DecodeEntities, p.opts.steps); }},
    {.name = "drop-scripts",
     .help = "with -t: remove <script> and <style> elements first",
     .apply = [](OptionParse& p, const char*) { TurnOn(Step::DropScripts, p.opts.steps); }},
    {.name = "escape",
     .help = "with -H: write & < > of the text as &amp; &lt; &gt;",
     .apply = [](OptionParse& p, const char*) { TurnOn(Step::Escape, p.opts.steps); }},
    {.name = "readable",
     .help = "with -t: text as a text browser shows the page, in UTF-8: --layout --to-utf8 "
             "--decode-entities --drop-scripts",
     .helpFirst = true,
     .apply = [](OptionParse& p, const char*) { TurnOnReadable(p.opts.steps); }},
    {.name = "main",
     .help = "with -t: only the page's main content, its article, as --readable text: the "
             "title first, then the article's blocks; menus, headers, footers, sidebars, "
             "comments and lists of links are left out (a page with no article is given whole)",
     .helpFirst = true,
     .apply = [](OptionParse& p, const char*) { TurnOnMain(p.opts.steps); }},
    {.name = "main-max-size",
     .valueName = "SIZE",
     .help = "with --main: a page longer than SIZE bytes (K, M, G for KiB, MiB, GiB; default "
             "64M) is converted whole, as --readable, with a warning, since a page is held in "
             "memory while its main content is looked for",
     .apply =
         [](OptionParse& p, const char* value) {
             p.opts.steps.mainMaxSize = ParseSize("main-max-size", value);
         }},
    {.name = "warc",
     .help = "with --readable or --main: each FILE is a web archive (WARC 1.0 or 1.1, plain or "
             "gzip); the text of its HTML pages is written to NAME.warc.wet.gz, a WET file with "
             "a conversion record for each page (see --warc-format); records that cannot be "
             "read are reported with their offset and skipped",
     .apply = [](OptionParse& p, const char*) { p.opts.warc = true; }},
    {.name = "warc-format",
     .valueName = "FORMAT",
     .help = "with --warc: wet (the default) or jsonl, which writes NAME.warc.jsonl, a JSON "
             "object for each page with its url, date, record_id, title, lang, charset and text",
     .apply =
         [](OptionParse& p, const char* value) {
             const std::string format = value;
             if (format != "wet" && format != "jsonl") {
                 throw UsageError{"invalid format " + QuotedWord(format) +
                                  " for --warc-format (wet or jsonl)"};
             }
             p.opts.warcFormat = format == "wet" ? warc::TextFormat::Wet : warc::TextFormat::Jsonl;
             p.opts.warcFormatGiven = true;
         }},
    {.name = "layout",
     .help = "with -t: read the page by HTML's rules and lay it out: one line per paragraph, "
             "heading, list item (with a bullet) or table row (cells apart by a tab); head, "
             "scripts, styles and comments give nothing; pre keeps its lines",
     .apply = [](OptionParse& p, const char*) { TurnOn(Step::Layout, p.opts.steps); }},
    {.name = "to-utf8",
     .help = "with -t: write the text in UTF-8, decoded from the page's encoding: its "
             "byte-order mark, else the label of --from, else its <meta> charset in the first "
             "1024 bytes, else the fallback",
     .apply = [](OptionParse& p, const char*) { TurnOn(Step::ToUtf8, p.opts.steps); }},
    {.name = "from",
     .valueName = "LABEL",
     .help = "with --to-utf8: the page's encoding when it has no byte-order mark (latin1, "
             "windows-1251, shift_jis...)",
     .usage = UsageLine::ConvertAndDetect,
     .apply =
         [](OptionParse& p, const char* value) {
             p.opts.steps.fromCharset = CheckedLabel("from", value, false);
         }},
    {.name = "fallback-charset",
     .valueName = "LABEL",
     .help = "with --to-utf8: the encoding of a page that declares none (default auto: utf-8 "
             "when its first 64 KiB are valid UTF-8, else windows-1252)",
     .usage = UsageLine::ConvertAndDetect,
     .apply =
         [](OptionParse& p, const char* value) {
             p.opts.steps.fallbackCharset = CheckedLabel("fallback-charset", value, true);
         }},
    {.name = "detect-charset",
     .help = "print the encoding each FILE would be read in and why, as \"FILE: NAME "
             "(bom|option|meta|fallback)\"; convert nothing",
     .usage = UsageLine::Detect,
     .apply = [](OptionParse& p, const char*) { p.opts.detectCharset = true; }},
    {.letter = 'h',
     .name = "help",
     .help = "show this help and exit",
     .usage = UsageLine::Alone,
     .apply = [](OptionParse& p, const char*) { p.opts.help = true; }},
    {.name = "version",
     .help = "show the version and exit",
     .usage = UsageLine::Alone,
     .apply = [](OptionParse& p, const char*) { p.opts.version = true; }},
};

// The usage lines: a line of the program's options wraps, its continuations starting under
// its first option, so that it stays within this width.
constexpr size_t kUsageWidth = 90;

// An option as the usage lines show it: "-t|--to-text", "-o DIR|--output=DIR", "--from=LABEL".
std::string UsageForm(const CliOption& option) {
    std::string form;
    if (option.letter != '\0') {
        form = std::string("-") + option.letter;
        if (option.valueName != nullptr) form += std::string(" ") + option.valueName;
        form += '|';
    }
    form += std::string("--") + option.name;
    if (option.valueName != nullptr) form += std::string("=") + option.valueName;
    return form;
}

// One usage line: "lineshift-cli" and `words` after `lead`, wrapped at kUsageWidth.
std::string UsageLineText(const std::string& lead, const std::vector<std::string>& words) {
    const std::string start = lead + kProgram + " ";
    std::string text;
    std::string line = start;
    for (const std::string& word : words) {
        if (line.size() > start.size() && line.size() + 1 + word.size() > kUsageWidth) {
            text += line + "\n";
            line.assign(start.size(), ' ');
        }
        if (line.size() > start.size()) line += ' ';
        line += word;
    }
    return text + line + "\n";
}

// The usage lines: a conversion with its options, --detect-charset with the ones it reads,
// and the options given alone.
std::string UsageText() {
    std::vector<std::string> convert;
    std::vector<std::string> detect;
    std::string alone;
    for (const CliOption& option : kCliOptions) {
        const std::string bracketed = "[" + UsageForm(option) + "]";
        switch (option.usage) {
            case UsageLine::Convert:
                convert.push_back(bracketed);
                break;
            case UsageLine::ConvertAndDetect:
                convert.push_back(bracketed);
                detect.push_back(bracketed);
                break;
            case UsageLine::Detect:
                detect.insert(detect.begin(), UsageForm(option));
                break;
            case UsageLine::Alone:
                alone += (alone.empty() ? "" : "|") + UsageForm(option);
                break;
        }
    }
    convert.insert(convert.end(), {"[--]", "FILE..."});
    detect.emplace_back("FILE...");
    return UsageLineText("usage: ", convert) + UsageLineText("       ", detect) +
           UsageLineText("       ", {alone});
}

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
    "  1  a file could not be converted, a record of a --warc archive was\n"
    "     skipped, an entry of a -r tree could not be read or led outside it, the\n"
    "     output folder is missing or not a folder, or standard output could not\n"
    "     be written\n"
    "  2  usage error\n";

// Lines of --help are at most this wide.
constexpr size_t kHelpWidth = 79;

// An option as the option table of --help names it: "-o, --output=DIR", "    --layout".
std::string HelpNames(const CliOption& option) {
    std::string names = option.letter != '\0' ? std::string("-") + option.letter + ", " : "    ";
    names += std::string("--") + option.name;
    if (option.valueName != nullptr) names += std::string("=") + option.valueName;
    return names;
}

// The option table of --help: every description starts in one column, set by the longest
// option, and is wrapped to the line width, so that adding an option keeps the layout.
std::string OptionTable() {
    std::vector<const CliOption*> listed;
    for (const bool first : {true, false}) {
        for (const CliOption& option : kCliOptions) {
            if (option.helpFirst == first) listed.push_back(&option);
        }
    }
    size_t namesWidth = 0;
    for (const CliOption* option : listed) {
        namesWidth = std::max(namesWidth, HelpNames(*option).size());
    }
    const size_t column = 2 + namesWidth + 2;
    const size_t textWidth = kHelpWidth > column + 20 ? kHelpWidth - column : 20;
    std::string help = std::string(kHelpIntro) + "\n";
    for (const CliOption* option : listed) {
        std::string line = "  " + HelpNames(*option);
        line.resize(column, ' ');
        size_t used = 0;
        const std::string_view text = option->help;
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

// What getopt_long returns for the option at `index` of kCliOptions: its letter, or for an
// option without one a number past every letter.
int OptionCode(size_t index) {
    const char letter = kCliOptions[index].letter;
    return letter != '\0' ? letter : 256 + static_cast<int>(index);
}

// The option getopt_long returned `code` for; null for none (a refused option).
const CliOption* OptionOfCode(int code) {
    for (size_t i = 0; i < std::size(kCliOptions); ++i) {
        if (OptionCode(i) == code) return &kCliOptions[i];
    }
    return nullptr;
}

// The short options as getopt_long reads them, led by ":" so that a missing value is told
// apart from an unknown option: ":tHo:j:nqrh".
const std::string& ShortOptions() {
    static const std::string shortOptions = [] {
        std::string letters = ":";
        for (const CliOption& option : kCliOptions) {
            if (option.letter == '\0') continue;
            letters += option.letter;
            if (option.valueName != nullptr) letters += ':';
        }
        return letters;
    }();
    return shortOptions;
}

// The long options as getopt_long reads them, ended by a row of zeros.
const std::vector<option>& LongOptions() {
    static const std::vector<option> longOptions = [] {
        std::vector<option> rows;
        for (size_t i = 0; i < std::size(kCliOptions); ++i) {
            const CliOption& o = kCliOptions[i];
            rows.push_back({o.name, o.valueName != nullptr ? required_argument : no_argument,
                            nullptr, OptionCode(i)});
        }
        rows.push_back({nullptr, 0, nullptr, 0});
        return rows;
    }();
    return longOptions;
}

// The message for a long option that getopt_long refused; `arg` is the argument as given.
std::string LongOptionProblem(const std::string& arg, bool missingValue) {
    if (!arg.starts_with("--")) return "invalid option " + QuotedWord(arg);
    const size_t equals = arg.find('=');
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::vector<const CliOption*> matches;
    for (const CliOption& o : kCliOptions) {
        if (name == o.name) {
            matches.assign(1, &o);
            break;
        }
        if (std::string_view(o.name).starts_with(name)) matches.push_back(&o);
    }
    if (matches.empty()) return "unrecognized option " + QuotedWord("--" + name);
    if (matches.size() > 1) return "option " + QuotedWord("--" + name) + " is ambiguous";
    const std::string full = std::string("--") + matches.front()->name;
    if (missingValue) return "option '" + full + "' requires a value";
    if (equals != std::string::npos && matches.front()->valueName == nullptr) {
        return "option '" + full + "' takes no value";
    }
    return "unrecognized option " + QuotedWord(arg);
}

bool IsShortOption(int c) {
    return c > 0 && c < 256 &&
           std::any_of(std::begin(kCliOptions), std::end(kCliOptions),
                       [c](const CliOption& o) { return o.letter != '\0' && o.letter == c; });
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

// The steps belong to one direction each, and the charset labels only choose what --to-utf8
// decodes (or what --detect-charset reports).
void CheckSteps(const Options& opts) {
    if (const std::optional<Step> step = StepOutside(opts.steps, opts.direction)) {
        throw UsageError{"--" + std::string(StepName(*step)) + " needs " +
                         (StepDirection(*step) == Direction::HtmlToText ? "-t" : "-H")};
    }
    if (LabelsWithoutDecoding(opts.steps) && !opts.detectCharset) {
        throw UsageError{"--from and --fallback-charset need --to-utf8 or --detect-charset"};
    }
}

// A web archive's pages are converted to readable text or their main content, file by file.
void CheckWarc(const Options& opts) {
    if (opts.warcFormatGiven && !opts.warc) throw UsageError{"--warc-format needs --warc"};
    if (!opts.warc) return;
    if (!opts.steps.layout || !opts.steps.toUtf8) {
        throw UsageError{"--warc needs --readable or --main"};
    }
    if (opts.detectCharset) throw UsageError{"choose one of --warc and --detect-charset"};
    if (opts.recursive) throw UsageError{"choose one of --warc and -r"};
    if (std::find(opts.files.begin(), opts.files.end(), "-") != opts.files.end()) {
        throw UsageError{"--warc reads files, not standard input"};
    }
}

}  // namespace

std::span<const CliOption> CliOptions() {
    return kCliOptions;
}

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

    OptionParse parse;
    Options& opts = parse.opts;
    const char* shortOptions = ShortOptions().c_str();
    const option* longOptions = LongOptions().data();
    optind = 0;  // a fresh scan: Run may be called more than once in a process
    opterr = 0;  // messages are ours
    for (int c; (c = getopt_long(argc, argv.data(), shortOptions, longOptions, nullptr)) != -1;) {
        const CliOption* option = OptionOfCode(c);
        if (option == nullptr) {
            // The last argument read holds the refused option; a value is missing only at
            // the very end.
            const std::string lastArg = argv[static_cast<size_t>(optind) - 1];
            throw UsageError{c == ':' ? MissingValueProblem(lastArg)
                                      : RefusedOptionProblem(lastArg)};
        }
        option->apply(parse, optarg);
        if (opts.help || opts.version) return opts;
    }
    for (int i = optind; i < argc; ++i) opts.files.emplace_back(argv[static_cast<size_t>(i)]);
    if (opts.files.empty()) throw UsageError{"no input files"};
    opts.direction = parse.direction.value_or(Direction::HtmlToText);
    CheckSteps(opts);
    CheckWarc(opts);
    return opts;
}

std::string HelpText() {
    return UsageText() + "\n" + OptionTable();
}

}  // namespace lineshift::cli
