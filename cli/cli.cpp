#include "cli/cli.h"

#include <dirent.h>
#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "build_info.h"
#include "cli/leftovers.h"
#include "cli/quote.h"
#include "cli/tree.h"
#include "cli/workers.h"

#include "convert/charset.h"
#include "convert/errors.h"
#include "convert/run.h"
#include "convert/stream.h"
#include "platform/block_reader.h"
#include "platform/fileio.h"
#include "platform/path.h"

namespace lineshift::cli {
namespace {

constexpr const char* kProgram = "lineshift-cli";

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

std::string HelpText() {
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

struct UsageError {
    std::string message;
};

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

Options Parse(const std::vector<std::string>& args) {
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
    auto setDirection = [&](Direction d) {
        if (direction && *direction != d) throw UsageError{"choose one of -t and -H"};
        direction = d;
    };
    optind = 0;  // a fresh scan: Run may be called more than once in a process
    opterr = 0;  // messages are ours
    for (;;) {
        const int c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
        if (c == -1) break;
        switch (c) {
            case 't':
                setDirection(Direction::HtmlToText);
                break;
            case 'H':
                setDirection(Direction::TextToHtml);
                break;
            case 'o':
                if (optarg[0] == '\0') throw UsageError{"the output folder's name is empty"};
                opts.output = optarg;
                break;
            case kOptCaption:
                opts.caption = optarg;
                break;
            case kOptCharset:
                opts.charset = optarg;
                break;
            case 'j':
                opts.jobs = ParseJobs(optarg);
                break;
            case 'n':
                opts.noClobber = true;
                break;
            case 'q':
                opts.quiet = true;
                break;
            case 'r':
                opts.recursive = true;
                break;
            case kOptDecodeEntities:
                opts.steps.decodeEntities = true;
                break;
            case kOptDropScripts:
                opts.steps.dropScripts = true;
                break;
            case kOptEscape:
                opts.steps.escape = true;
                break;
            case kOptReadable:
                opts.steps.layout = true;
                opts.steps.toUtf8 = true;
                opts.steps.decodeEntities = true;
                opts.steps.dropScripts = true;
                break;
            case kOptLayout:
                opts.steps.layout = true;
                break;
            case kOptToUtf8:
                opts.steps.toUtf8 = true;
                break;
            case kOptFrom:
                opts.steps.fromCharset = CheckedLabel("from", optarg, false);
                break;
            case kOptFallbackCharset:
                opts.steps.fallbackCharset = CheckedLabel("fallback-charset", optarg, true);
                break;
            case kOptDetectCharset:
                opts.detectCharset = true;
                break;
            case 'h':
                opts.help = true;
                return opts;
            case kOptVersion:
                opts.version = true;
                return opts;
            case ':':
                // A value is missing only at the very end, so the last argument read
                // holds the option.
                throw UsageError{MissingValueProblem(argv[static_cast<size_t>(optind) - 1])};
            default:
                throw UsageError{RefusedOptionProblem(argv[static_cast<size_t>(optind) - 1])};
        }
    }
    for (int i = optind; i < argc; ++i) opts.files.emplace_back(argv[static_cast<size_t>(i)]);
    if (opts.files.empty()) throw UsageError{"no input files"};
    opts.direction = direction.value_or(Direction::HtmlToText);
    CheckSteps(opts);
    return opts;
}

// One command-line file as a queue of one entry: its folder is the source folder, its name
// the entry. The run must not change the current directory: other files' relative paths
// and other workers depend on it.
class FileIo : public ConversionIo {
public:
    FileIo(const Options& opts, std::string folder, std::string entry, std::string resultFolder)
        : m_opts(opts),
          m_folder(std::move(folder)),
          m_entry(std::move(entry)),
          m_resultFolder(std::move(resultFolder)) {}

    int QueueCount() const override { return 1; }
    std::string QueueEntry(int) const override { return m_entry; }
    std::string SourceFolderText() const override { return m_folder; }
    std::string ResultFolderText() const override { return m_resultFolder; }
    Direction ChosenDirection() const override { return m_opts.direction; }
    std::string Caption() const override { return m_opts.caption; }
    int ProgressMax() const override { return 100; }
    void SetStatusText(const std::string&) override {}
    void SetProgressPosition(int) override {}
    void EnterFolder(const std::string&) override {}
    std::string Charset() const override { return m_opts.charset; }
    OptionalSteps Steps() const override { return m_opts.steps; }

private:
    const Options& m_opts;
    std::string m_folder;
    std::string m_entry;
    std::string m_resultFolder;
};

struct Job {
    std::string folder;
    std::string entry;
    std::string file{};  // as given on the command line, for messages
    // For a file found below a FILE folder (-r): its folder below that one, mirrored under
    // the output folder.
    std::string subfolder{};
    // For a file found below a FILE folder: that folder, as given.
    std::string tree{};
    // What names the source whatever the spelling of its path (see FileKey), when the plan
    // has learned it already.
    std::string sourceKey{};
    // The source's size when the plan learned it, 0 otherwise.
    std::uint64_t size = 0;
    // The source as the plan found it, when a regular file: passed on to the conversion.
    std::optional<platform::KnownFile> known{};
};

std::string ResultFolder(const Options& opts, const Job& job) {
    if (!opts.output) return job.folder;
    if (job.subfolder.empty()) return *opts.output;
    return *opts.output + kSeparator + job.subfolder;
}

Job JobFor(const std::string& file) {
    return {platform::FolderOf(file), platform::NameOf(file)};
}

// The result of `job` as the user would name it: the output folder or the file's own
// folder as given, then the result's name.
std::string ShownTarget(const Options& opts, const Job& job) {
    std::string folder;
    if (opts.output) {
        folder = ResultFolder(opts, job);
    } else if (size_t slash = job.file.rfind(kSeparator); slash != std::string::npos) {
        folder = job.file.substr(0, slash + 1);
    }
    if (!folder.empty() && folder.back() != kSeparator) folder += kSeparator;
    return folder + TargetName(job.entry, opts.direction);
}

// Resolves each folder once: the same few folders stand behind thousands of files.
class FolderNames {
public:
    const std::string& Resolve(const std::string& folder) {
        // A path the system does not take cannot be resolved, and trying it name by name
        // takes time that grows with the square of its depth.
        if (folder.size() >= PATH_MAX) return folder;
        auto it = m_resolved.find(folder);
        if (it != m_resolved.end()) return it->second;
        std::error_code ec;
        auto canonical = std::filesystem::weakly_canonical(folder, ec);
        return m_resolved.emplace(folder, ec ? folder : canonical.string()).first->second;
    }

private:
    std::map<std::string, std::string> m_resolved;
};

// The names in each result folder, each folder read once: most results of a run into a
// fresh folder do not exist yet, and a name the folder does not hold needs no look of its
// own. A folder that cannot be read holds, as far as this knows, every name.
class FolderListings {
public:
    bool MayHold(const std::string& folder, const std::string& name) {
        auto it = m_names.find(folder);
        if (it == m_names.end()) it = m_names.emplace(folder, Read(folder)).first;
        return !it->second || it->second->count(name) > 0;
    }

private:
    using Names = std::optional<std::set<std::string>>;
    static Names Read(const std::string& folder) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return std::nullopt;
        std::set<std::string> names;
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) names.emplace(entry->d_name);
        const bool complete = errno == 0;
        ::closedir(dir);
        if (!complete) return std::nullopt;
        return names;
    }

    std::map<std::string, Names> m_names;
};

// Names a file by what it is, whatever the spelling of its path: its device and inode when it
// exists; when it does not exist yet, its path with the folder (or a dangling link) resolved.
// With `listings`, a name its folder does not hold is taken as missing without a look.
std::string FileKey(const std::string& folder, const std::string& name, FolderNames& names,
                    FolderListings* listings = nullptr) {
    const std::string path = folder + kSeparator + name;
    struct stat st {};
    if (path.size() >= PATH_MAX) return "p" + path;
    if ((listings && !listings->MayHold(folder, name)) || ::lstat(path.c_str(), &st) != 0) {
        return "p" + names.Resolve(folder) + kSeparator + name;
    }
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) {
        std::error_code ec;  // a dangling link: the file it will name
        const auto resolved = std::filesystem::weakly_canonical(path, ec);
        return "p" + (ec ? path : resolved.string());
    }
    return "i" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::string TargetKey(const Options& opts, const Job& job, FolderNames& names,
                      FolderListings& listings) {
    return FileKey(ResultFolder(opts, job), TargetName(job.entry, opts.direction), names,
                   &listings);
}

std::string SourceKey(const Job& job, FolderNames& names) {
    if (!job.sourceKey.empty()) return job.sourceKey;
    return FileKey(job.folder, job.entry, names);
}

// The key FileKey gives an existing file, from its state with links followed.
std::string InodeKey(const struct stat& st) {
    return "i" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The files of one run, grouped by target: files that share a target are converted by one
// worker in command-line order, so the later one wins as it would one after another.
struct Plan {
    std::vector<Job> jobs;
    std::vector<std::vector<size_t>> groups;  // indexes into jobs
    bool ordered = false;  // a target is another file's source: one worker keeps the order
    bool stdinUsed = false;
    std::vector<TreeError> problems;  // entries that cannot be converted, walked or followed
};

// A FILE that is a folder: an error without -r; with it, the files below it that the
// window's filter for the direction lists.
template <typename Add>
void AddFolder(const Options& opts, const std::string& folder, Plan& plan, Add& add) {
    if (!opts.recursive) {
        plan.problems.push_back({folder, EISDIR});
        return;
    }
    TreeListing listing;
    try {
        listing = ListTree(folder, opts.direction);
    } catch (const std::system_error& e) {
        plan.problems.push_back({folder, e.code().value()});
        return;
    }
    plan.problems.insert(plan.problems.end(), listing.errors.begin(), listing.errors.end());
    for (TreeFile& f : listing.files) {
        add(Job{std::move(f.folder), std::move(f.entry), std::move(f.path),
                std::move(f.relativeFolder), folder});
    }
}

// Where the link `path` finally leads: each link in the chain read in turn, then the path
// resolved as far as it exists. Empty when the chain does not end.
std::string LinkDestination(std::string path) {
    for (int links = 0; links < 40; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            std::error_code ec;
            const auto resolved = std::filesystem::weakly_canonical(path, ec);
            return ec ? std::string() : resolved.string();
        }
        std::error_code ec;
        const std::filesystem::path text = std::filesystem::read_symlink(path, ec);
        if (ec) return {};
        path = text.is_absolute() ? text.string()
                                  : platform::FolderOf(path) + kSeparator + text.string();
    }
    return {};
}

// A file found by a walk writes only inside the output folder, or without one inside the
// walked folder: neither its result folder nor an existing result that is a link may lead
// elsewhere.
bool TargetStaysInside(const Options& opts, const Job& job, FolderNames& names,
                       FolderListings& listings) {
    const std::string& root = names.Resolve(opts.output ? *opts.output : job.tree);
    const std::string folder = ResultFolder(opts, job);
    if (folder.size() >= PATH_MAX) return true;  // too long to write: that is reported
    if (!IsInside(names.Resolve(folder), root)) return false;
    const std::string name = TargetName(job.entry, opts.direction);
    if (!listings.MayHold(folder, name)) return true;
    const std::string target = folder + kSeparator + name;
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    return IsInside(LinkDestination(target), root);
}

// Groups `jobs` by target, in their order. A file found by a walk whose result would lead
// out of its tree is reported instead.
Plan PlanFor(const Options& opts, Plan plan, std::vector<Job> jobs) {
    std::map<std::string, size_t> groupOfTarget;
    std::set<std::string> sources;
    FolderNames names;
    FolderListings listings;
    for (Job& job : jobs) {
        if (!job.tree.empty() && !TargetStaysInside(opts, job, names, listings)) {
            plan.problems.push_back({ShownTarget(opts, job), 0, kLinkLeadsOutside});
            continue;
        }
        plan.jobs.push_back(std::move(job));
        sources.insert(SourceKey(plan.jobs.back(), names));
        auto [it, added] = groupOfTarget.emplace(TargetKey(opts, plan.jobs.back(), names, listings),
                                                 plan.groups.size());
        if (added) plan.groups.emplace_back();
        plan.groups[it->second].push_back(plan.jobs.size() - 1);
    }
    plan.ordered = std::any_of(groupOfTarget.begin(), groupOfTarget.end(),
                               [&](const auto& entry) { return sources.count(entry.first) > 0; });
    return plan;
}

Plan MakePlan(const Options& opts) {
    Plan plan;
    std::vector<Job> jobs;
    auto add = [&](Job job) { jobs.push_back(std::move(job)); };
    for (const std::string& file : opts.files) {
        if (file == "-") {
            plan.stdinUsed = true;
            continue;
        }
        // One look tells a folder from a file and, for a file, what names it.
        struct stat st {};
        const bool found = ::stat(file.c_str(), &st) == 0;
        if (found && S_ISDIR(st.st_mode)) {
            AddFolder(opts, file, plan, add);
        } else {
            Job job = JobFor(file);
            job.file = file;
            if (found) {
                job.sourceKey = InodeKey(st);
                job.size = static_cast<std::uint64_t>(st.st_size);
            }
            if (found && S_ISREG(st.st_mode)) {
                job.known = platform::KnownFile{job.folder + kSeparator + job.entry,
                                                static_cast<std::uint64_t>(st.st_dev),
                                                static_cast<std::uint64_t>(st.st_ino), job.size};
            }
            add(std::move(job));
        }
    }
    return PlanFor(opts, std::move(plan), std::move(jobs));
}

// Messages. Paths are shown as the user gave them, quoted when they hold bytes a terminal
// would act on (QuoteName); the reason is the system's own text.

std::string Reason(int errorNumber) {
    return std::strerror(errorNumber);
}

// Each message goes out whole, in one write of standard error, which is unbuffered: not one
// write per piece, nor split by a message of another process.
void Report(std::ostream& err, const std::string& path, const std::string& reason) {
    err << std::string(kProgram) + ": " + QuoteName(path) + ": " + reason + "\n";
}

void Warn(std::ostream& err, const std::string& text) {
    err << std::string(kProgram) + ": warning: " + text + "\n";
}

// What went wrong with a file that failed with `failure`, in English and without the
// window's wording: the path as the user would name it, the system's error number (one that
// fits when the system gave none) and the reason shown.
FileFailure FailureOf(const Options& opts, const Job& job, const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ConvertError& e) {
        const int number = e.ErrorNumber();
        auto failed = [&](std::string path, const char* otherwise, int fallback = EIO) {
            return FileFailure{std::move(path), number ? number : fallback,
                               number ? Reason(number) : otherwise};
        };
        switch (e.ErrorKind()) {
            case ConvertError::Kind::CannotOpen: {
                // A folder opens, but cannot be read as a file.
                struct stat st {};
                if (::stat(job.file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                    return {job.file, EISDIR, Reason(EISDIR)};
                }
                return failed(job.file, "cannot be read");
            }
            case ConvertError::Kind::CannotCreate:
                return failed(ShownTarget(opts, job), "cannot be created");
            case ConvertError::Kind::StreamWrite:
                return failed(ShownTarget(opts, job), "write error");
            case ConvertError::Kind::OverwriteSource:
                return {ShownTarget(opts, job), EINVAL,
                        "the result would overwrite its own source; not converted"};
            case ConvertError::Kind::Other:
                break;
        }
        return failed(job.file, "cannot be converted");
    } catch (const std::bad_alloc&) {
        return {job.file, ENOMEM, Reason(ENOMEM)};
    } catch (const std::system_error& e) {
        return {job.file, e.code().value(), Reason(e.code().value())};
    } catch (const std::exception& e) {
        return {job.file, EIO, e.what()};
    } catch (...) {
        return {job.file, EIO, "cannot be converted"};
    }
}

void ReportFailure(const Options& opts, const Job& job, const std::exception_ptr& failure,
                   std::ostream& err) {
    const FileFailure f = FailureOf(opts, job, failure);
    Report(err, f.path, f.reason);
}

// The output folder must exist before any file is read; it is never created.
bool CheckOutputFolder(const Options& opts, std::ostream& err) {
    if (!opts.output) return true;
    struct stat st {};
    if (::stat(opts.output->c_str(), &st) != 0) {
        Report(err, *opts.output, Reason(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        Report(err, *opts.output, Reason(ENOTDIR));
        return false;
    }
    return true;
}

// The error number of a failed read of standard input, 0 when it was read to its end.
int ReadError(const Streams& s) {
    const int error = s.inErrorNumber ? s.inErrorNumber() : 0;
    return error != 0 ? error : s.in.bad() ? EIO : 0;
}

// Files whose results replace one another: the later one of each pair is kept.
void WarnAboutSharedTargets(const Options& opts, const Plan& plan, std::ostream& err) {
    for (const std::vector<size_t>& group : plan.groups) {
        for (size_t k = 1; k < group.size(); ++k) {
            const Job& earlier = plan.jobs[group[k - 1]];
            const Job& later = plan.jobs[group[k]];
            Warn(err, QuoteName(earlier.file) + " and " + QuoteName(later.file) + " both write " +
                          QuoteName(ShownTarget(opts, later)) + "; the later one is kept");
        }
    }
}

// A file named without a dot, or with one in front, has an empty NAME: its result is a
// hidden file such as ".txt".
void WarnAboutHiddenResult(const Options& opts, const Job& job, std::ostream& err) {
    if (!BaseName(job.entry).empty()) return;
    const bool leadingDot = !job.entry.empty() && job.entry.front() == '.';
    Warn(err, QuoteName(job.file) + ": " +
                  (leadingDot ? "the name begins with a dot" : "the name has no dot") +
                  ", so its result is the hidden file " + QuoteName(ShownTarget(opts, job)));
}

// A result mirrored below the output folder needs its folder there. A result whose path is
// too long for the system is refused before any folder is made for it.
void MakeResultFolder(const Options& opts, const Job& job) {
    if (!opts.output || job.subfolder.empty()) return;
    const std::string folder = ResultFolder(opts, job);
    if (folder.size() + 1 + TargetName(job.entry, opts.direction).size() >= PATH_MAX) {
        throw ConvertError(ConvertError::Kind::CannotCreate, folder, ENAMETOOLONG);
    }
    std::string failed;
    if (const int error = MakeFolders(*opts.output, job.subfolder, failed)) {
        throw ConvertError(ConvertError::Kind::CannotCreate, failed, error);
    }
}

// With -n: whether the result of `job` is there already (a dangling link counts, as for cp).
bool ResultExists(const Options& opts, const Job& job) {
    const std::string target =
        ResultFolder(opts, job) + kSeparator + TargetName(job.entry, opts.direction);
    struct stat st {};
    return ::lstat(target.c_str(), &st) == 0;
}

// What became of each planned file: its failure, or that -n left its result alone.
struct Outcomes {
    std::vector<std::exception_ptr> failures;
    std::vector<char> kept;  // the result existed and -n kept it
};

// Converts every planned file.
// Progress goes to `progress` when there is one.
Outcomes ConvertAll(const Options& opts, const Plan& plan, std::ostream* progress) {
    unsigned workers = opts.jobs ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
    if (plan.ordered) workers = 1;
    workers =
        std::min<unsigned>(workers, static_cast<unsigned>(std::max<size_t>(plan.groups.size(), 1)));

    Outcomes outcomes{std::vector<std::exception_ptr>(plan.jobs.size()),
                      std::vector<char>(plan.jobs.size(), 0)};
    std::vector<std::exception_ptr>& failures = outcomes.failures;
    std::atomic<size_t> nextGroup{0};
    // The largest files go first, so that no worker is left with a large one at the end
    // while the others have nothing to do. The results are the same in any order: files
    // that share a target are one group, and a run whose targets are sources has one worker.
    std::vector<size_t> order(plan.groups.size());
    std::vector<std::uint64_t> groupSize(plan.groups.size(), 0);
    for (size_t g = 0; g < plan.groups.size(); ++g) {
        order[g] = g;
        for (size_t index : plan.groups[g]) groupSize[g] += plan.jobs[index].size;
    }
    if (workers > 1) {
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return groupSize[a] > groupSize[b]; });
    }
    std::mutex progressMutex;
    size_t done = 0;
    const bool showProgress = progress != nullptr;

    // Nothing may leave a worker: each file's failure is kept for its report.
    auto work = [&] {
        ConversionState state;
        for (size_t next; (next = nextGroup.fetch_add(1)) < plan.groups.size();) {
            const size_t g = order[next];
            // The files of a group share one result: once one of them wrote it, the later
            // ones replace it even with -n.
            bool written = false;
            for (size_t index : plan.groups[g]) {
                const Job& job = plan.jobs[index];
                try {
                    if (opts.noClobber && !written && ResultExists(opts, job)) {
                        outcomes.kept[index] = 1;
                    } else {
                        // The results go to a few folders: each worker keeps those it
                        // wrote to last open.
                        if (!state.Folders) {
                            state.Folders = std::make_shared<platform::FolderCache>();
                        }
                        MakeResultFolder(opts, job);
                        state.KnownSource = job.known;
                        FileIo io(opts, job.folder, job.entry, ResultFolder(opts, job));
                        RunConversion(io, state);
                        written = true;
                    }
                } catch (...) {
                    failures[index] = std::current_exception();
                    state = ConversionState();  // let go of what a failed file held
                }
                if (!showProgress) continue;
                try {
                    std::lock_guard lock(progressMutex);
                    ++done;
                    *progress << "\r\033[K Convert: " << QuoteName(job.entry) << "  "
                              << (done * 100 / plan.jobs.size()) << "%" << std::flush;
                } catch (...) {
                    // Progress is only shown; the conversion goes on.
                }
            }
        }
    };
    RunWorkers(workers, work, [&] { return nextGroup.load() < plan.groups.size(); });
    if (showProgress && !plan.jobs.empty()) *progress << "\r\033[K" << std::flush;
    return outcomes;
}

// Converts standard input to standard output as it comes. Returns false when standard output
// could not be written.
bool ConvertStream(const Options& opts, Streams& s) {
    ConvertOptions options;
    options.direction = opts.direction;
    options.baseName = BaseName("-");
    options.caption = opts.caption;
    options.charset = opts.charset;
    options.steps = opts.steps;
    ConversionState state;
    const bool written = ConvertStream(s.in, options, state, [&s](std::string_view bytes) {
        s.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(s.out);
    });
    return written && static_cast<bool>(s.out.flush());
}

// The first bytes of `file` ("-": standard input), as many as the choice of encoding reads.
// Returns 0, or the system's error number when the file cannot be read.
int ReadHead(const std::string& file, Streams& s, std::string& head) {
    head.clear();
    if (file == "-") {
        head.resize(kCharsetHeadBytes);
        s.in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<size_t>(s.in.gcount()));
        return ReadError(s);
    }
    // The head is read as the conversion reads it with --to-utf8: NUL bytes included.
    platform::BlockReader reader;
    if (!reader.Open(file)) return reader.ErrorNumber();
    reader.SetCutAtNul(false);
    std::string buffer;
    std::string_view block;
    while (head.size() < kCharsetHeadBytes &&
           reader.Next(buffer, kCharsetHeadBytes - head.size(), block)) {
        head.append(block);
    }
    return reader.ErrorNumber();
}

// Prints the encoding each file would be read in; converts nothing.
int DetectCharsets(const Options& opts, Streams& s) {
    bool failed = false;
    std::string head;
    for (const std::string& file : opts.files) {
        if (const int error = ReadHead(file, s, head)) {
            failed = true;
            Report(s.err, file, Reason(error));
            continue;
        }
        const CharsetChoice choice =
            DetectCharset(head, opts.steps.fromCharset, opts.steps.fallbackCharset);
        s.out << file << ": " << choice.name << " (" << choice.source << ")\n";
    }
    return failed ? 1 : 0;
}

int RunCommand(const std::vector<std::string>& args, Streams& s) {
    Options opts;
    try {
        opts = Parse(args);
    } catch (const UsageError& e) {
        s.err << kProgram << ": " << e.message << "\n"
              << "Try 'lineshift-cli --help' for more information.\n";
        return 2;
    }
    if (opts.help) {
        s.out << kUsage << "\n" << HelpText();
        return 0;
    }
    if (opts.version) {
        s.out << "lineshift-cli (" << build::kProductName << ") " << build::kVersion << "\n";
        s.out << "License " << build::kLicense
              << ": see the LICENSE file that comes with the program.\n";
        return 0;
    }
    if (opts.detectCharset) return DetectCharsets(opts, s);
    if (!CheckOutputFolder(opts, s.err)) return 1;

    const Plan plan = MakePlan(opts);
    for (const TreeError& problem : plan.problems) {
        Report(s.err, problem.path,
               problem.reason.empty() ? Reason(problem.errorNumber) : problem.reason);
    }
    WarnAboutSharedTargets(opts, plan, s.err);
    std::vector<std::string> resultFolders;
    for (const Job& job : plan.jobs) resultFolders.push_back(ResultFolder(opts, job));
    RemoveLeftovers(resultFolders);
    const Outcomes outcomes =
        ConvertAll(opts, plan, s.errIsTerminal && !opts.quiet ? &s.err : nullptr);
    const std::vector<std::exception_ptr>& failures = outcomes.failures;

    bool failed = !plan.problems.empty();
    for (size_t i = 0; i < plan.jobs.size(); ++i) {
        if (outcomes.kept[i]) {
            // As cp -n: the file is left alone and that is no failure.
            Report(s.err, ShownTarget(opts, plan.jobs[i]), "exists; not replaced");
        } else if (failures[i]) {
            failed = true;
            ReportFailure(opts, plan.jobs[i], failures[i], s.err);
        } else {
            WarnAboutHiddenResult(opts, plan.jobs[i], s.err);
        }
    }
    if (plan.stdinUsed) {
        try {
            // A failure of standard output is reported once, when it is closed.
            ConvertStream(opts, s);
            if (const int error = ReadError(s)) {
                failed = true;
                Report(s.err, "-", Reason(error));
            }
        } catch (...) {
            failed = true;
            ReportFailure(opts, Job{"", "", "-"}, std::current_exception(), s.err);
        }
    }
    return failed ? 1 : 0;
}

// Standard output is written out and closed before the run ends, and a failure of either
// is a failure of the run. A closed pipe is the reader's choice: no message.
int FinishOutput(Streams& s, int status) {
    int error = 0;
    if (s.closeOut) {
        error = s.closeOut();
    } else if (!s.out.flush()) {
        error = EIO;
    }
    if (error == 0) return status;
    if (error != EPIPE) Report(s.err, "standard output", Reason(error));
    return status == 0 ? 1 : status;
}

}  // namespace

std::string DefaultCaption() {
    return build::kCaption;
}

std::vector<BatchOutcome> ConvertBatch(const BatchSettings& settings,
                                       const std::vector<BatchFile>& files) {
    Options opts;
    opts.direction = settings.direction;
    opts.output = settings.output;
    opts.caption = settings.caption;
    opts.charset = settings.charset;
    opts.steps = settings.steps;
    opts.jobs = settings.jobs;
    std::vector<Job> jobs;
    jobs.reserve(files.size());
    for (const BatchFile& file : files) {
        Job job = JobFor(file.path);
        job.file = file.path;
        job.subfolder = file.subfolder;
        jobs.push_back(std::move(job));
    }
    const Plan plan = PlanFor(opts, Plan{}, std::move(jobs));
    const std::vector<std::exception_ptr> failures = ConvertAll(opts, plan, nullptr).failures;
    std::vector<BatchOutcome> outcomes;
    outcomes.reserve(plan.jobs.size());
    for (size_t i = 0; i < plan.jobs.size(); ++i) {
        const Job& job = plan.jobs[i];
        BatchOutcome outcome{ResultFolder(opts, job) + kSeparator +
                             TargetName(job.entry, opts.direction)};
        if (failures[i]) outcome.failure = FailureOf(opts, job, failures[i]);
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

int Run(const std::vector<std::string>& args, Streams s) {
    int status = 1;
    try {
        status = RunCommand(args, s);
    } catch (const std::bad_alloc&) {
        s.err << kProgram << ": " << Reason(ENOMEM) << "\n";
    } catch (const std::exception& e) {
        s.err << kProgram << ": " << e.what() << "\n";
    }
    return FinishOutput(s, status);
}

}  // namespace lineshift::cli
