#include "cli/cli.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include "build_info.h"
#include "cli/tree.h"

#include "convert/charset.h"
#include "convert/errors.h"
#include "convert/run.h"
#include "convert/stream.h"
#include "platform/block_reader.h"
#include "platform/path.h"

namespace lineshift::cli {
namespace {

constexpr const char* kProgram = "lineshift-cli";

constexpr const char* kUsage =
    "usage: lineshift-cli [-t|--to-text] [-H|--to-html] [-o DIR|--output=DIR] [--caption=TEXT]\n"
    "                     [--charset=NAME] [-j N|--jobs=N] [-q|--quiet] [-r|--recursive]\n"
    "                     [--decode-entities] [--drop-scripts] [--escape] [--readable]\n"
    "                     [--layout] [--to-utf8] [--from=LABEL] [--fallback-charset=LABEL]\n"
    "                     [--] FILE...\n"
    "       lineshift-cli --detect-charset [--from=LABEL] [--fallback-charset=LABEL] FILE...\n"
    "       lineshift-cli -h|--help|--version\n";

constexpr const char* kHelp =
    "Converts HTML files to plain text (the default) or text files to HTML pages.\n"
    "\n"
    "      --readable       with -t: text as a text browser shows the page, in UTF-8:\n"
    "                       --layout --to-utf8 --decode-entities --drop-scripts\n"
    "  -t, --to-text        HTML to text: strip the mark-up, write NAME.txt\n"
    "  -H, --to-html        text to HTML: wrap the lines into a page, write NAME.html\n"
    "  -o, --output=DIR     write the results into DIR, an existing folder\n"
    "                       (default: each file's own folder)\n"
    "      --caption=TEXT   the caption named in generated pages\n"
    "      --charset=NAME   the charset named in generated pages (default utf-8; the\n"
    "                       window's pages say windows-1251)\n"
    "  -j, --jobs=N         convert N files at a time, 1 to 9999\n"
    "                       (default: the number of cores)\n"
    "  -q, --quiet          show no progress; warnings and errors are still shown\n"
    "  -r, --recursive      a FILE that is a folder converts the files below it that\n"
    "                       the window would list: *.htm, *.html, *.shtm, *.shtml for\n"
    "                       -t, *.txt for -H (any letter case; hidden files and\n"
    "                       folders and links to folders are skipped); with -o the\n"
    "                       results mirror the tree inside DIR\n"
    "      --decode-entities  with -t: character references become UTF-8 text\n"
    "                       (&amp; &eacute; &#8212; ...; &nbsp; becomes a space)\n"
    "      --drop-scripts   with -t: remove <script> and <style> elements first\n"
    "      --escape         with -H: write & < > of the text as &amp; &lt; &gt;\n"
    "      --layout         with -t: read the page by HTML's rules and lay it out: one\n"
    "                       line per paragraph, heading, list item (with a bullet) or\n"
    "                       table row (cells apart by a tab); head, scripts, styles and\n"
    "                       comments give nothing; pre keeps its lines\n"
    "      --to-utf8        with -t: write the text in UTF-8, decoded from the page's\n"
    "                       encoding: its byte-order mark, else --from, else its\n"
    "                       <meta> charset in the first 1024 bytes, else the fallback\n"
    "      --from=LABEL     with --to-utf8: the page's encoding when it has no\n"
    "                       byte-order mark (latin1, windows-1251, shift_jis...)\n"
    "      --fallback-charset=LABEL  with --to-utf8: the encoding of a page that\n"
    "                       declares none (default auto: utf-8 when its first 64 KiB\n"
    "                       are valid UTF-8, else windows-1252)\n"
    "      --detect-charset print the encoding each FILE would be read in and why,\n"
    "                       as \"FILE: NAME (bom|option|meta|fallback)\"; convert nothing\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "An option's value follows it as the next argument or joined to it (-oDIR,\n"
    "--output=DIR); short options can be bundled (-tq); \"--\" ends the options.\n"
    "NAME is the file's name up to its first dot: a name without a dot, or one that\n"
    "begins with a dot, gives a hidden result (.txt), and a warning says so. When two\n"
    "FILEs give the same result, the later one is kept, with a warning.\n"
    "FILE \"-\" reads standard input and writes the result to standard output.\n"
    "\n"
    "Exit status:\n"
    "  0  every file converted\n"
    "  1  a file could not be converted, the output folder is missing or not a\n"
    "     folder, or standard output could not be written\n"
    "  2  usage error\n";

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

constexpr const char* kShortOptions = ":tHo:j:qhr";

const option kLongOptions[] = {
    {"to-text", no_argument, nullptr, 't'},
    {"to-html", no_argument, nullptr, 'H'},
    {"output", required_argument, nullptr, 'o'},
    {"caption", required_argument, nullptr, kOptCaption},
    {"charset", required_argument, nullptr, kOptCharset},
    {"jobs", required_argument, nullptr, 'j'},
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

// The message for a long option that getopt_long refused; `arg` is the argument as given.
std::string LongOptionProblem(const std::string& arg, bool missingValue) {
    if (!arg.starts_with("--")) return "invalid option '" + arg + "'";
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
    if (matches.empty()) return "unrecognized option '--" + name + "'";
    if (matches.size() > 1) return "option '--" + name + "' is ambiguous";
    const std::string full = std::string("--") + matches.front()->name;
    if (missingValue) return "option '" + full + "' requires a value";
    if (equals != std::string::npos && matches.front()->has_arg == no_argument) {
        return "option '" + full + "' takes no value";
    }
    return "unrecognized option '" + arg + "'";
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
        return std::string("invalid option -") + static_cast<char>(optopt);
    }
    return LongOptionProblem(lastArg, false);
}

unsigned ParseJobs(const std::string& value) {
    const bool digits =
        !value.empty() && value.size() <= 4 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    const unsigned jobs = digits ? static_cast<unsigned>(std::stoul(value)) : 0;
    if (jobs < 1) throw UsageError{"invalid number of jobs '" + value + "' (1 to 9999)"};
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
};

std::string ResultFolder(const Options& opts, const Job& job) {
    if (!opts.output) return job.folder;
    if (job.subfolder.empty()) return *opts.output;
    return *opts.output + kSeparator + job.subfolder;
}

Job JobFor(const std::string& file) {
    return {platform::FolderOf(file), platform::NameOf(file)};
}

// Resolves each folder once: the same few folders stand behind thousands of files.
class FolderNames {
public:
    const std::string& Resolve(const std::string& folder) {
        auto it = m_resolved.find(folder);
        if (it != m_resolved.end()) return it->second;
        std::error_code ec;
        auto canonical = std::filesystem::weakly_canonical(folder, ec);
        return m_resolved.emplace(folder, ec ? folder : canonical.string()).first->second;
    }

private:
    std::map<std::string, std::string> m_resolved;
};

// Names a file by what it is, whatever the spelling of its path: its device and inode when it
// exists; when it does not exist yet, its path with the folder (or a dangling link) resolved.
std::string FileKey(const std::string& folder, const std::string& name, FolderNames& names) {
    const std::string path = folder + kSeparator + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "p" + names.Resolve(folder) + kSeparator + name;
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) {
        std::error_code ec;  // a dangling link: the file it will name
        const auto resolved = std::filesystem::weakly_canonical(path, ec);
        return "p" + (ec ? path : resolved.string());
    }
    return "i" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::string TargetKey(const Options& opts, const Job& job, FolderNames& names) {
    return FileKey(ResultFolder(opts, job), TargetName(job.entry, opts.direction), names);
}

std::string SourceKey(const Job& job, FolderNames& names) {
    return FileKey(job.folder, job.entry, names);
}

// The files of one run, grouped by target: files that share a target are converted by one
// worker in command-line order, so the later one wins as it would one after another.
struct Plan {
    std::vector<Job> jobs;
    std::vector<std::vector<size_t>> groups;  // indexes into jobs
    bool ordered = false;  // a target is another file's source: one worker keeps the order
    bool stdinUsed = false;
    std::vector<TreeError> problems;  // folders that cannot be converted or walked
};

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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
                std::move(f.relativeFolder)});
    }
}

Plan MakePlan(const Options& opts) {
    Plan plan;
    std::map<std::string, size_t> groupOfTarget;
    std::set<std::string> sources;
    FolderNames names;
    auto add = [&](Job job) {
        plan.jobs.push_back(std::move(job));
        sources.insert(SourceKey(plan.jobs.back(), names));
        auto [it, added] =
            groupOfTarget.emplace(TargetKey(opts, plan.jobs.back(), names), plan.groups.size());
        if (added) plan.groups.emplace_back();
        plan.groups[it->second].push_back(plan.jobs.size() - 1);
    };
    for (const std::string& file : opts.files) {
        if (file == "-") {
            plan.stdinUsed = true;
        } else if (IsFolder(file)) {
            AddFolder(opts, file, plan, add);
        } else {
            Job job = JobFor(file);
            job.file = file;
            add(std::move(job));
        }
    }
    plan.ordered = std::any_of(groupOfTarget.begin(), groupOfTarget.end(),
                               [&](const auto& entry) { return sources.count(entry.first) > 0; });
    return plan;
}

// Messages. Paths are shown as the user gave them; the reason is the system's own text.

std::string Reason(int errorNumber) {
    return std::strerror(errorNumber);
}

void Report(std::ostream& err, const std::string& path, const std::string& reason) {
    err << kProgram << ": " << path << ": " << reason << "\n";
}

void Warn(std::ostream& err, const std::string& text) {
    err << kProgram << ": warning: " << text << "\n";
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

// The line for a file that failed with `failure`, in English and without the window's
// wording.
void ReportFailure(const Options& opts, const Job& job, const std::exception_ptr& failure,
                   std::ostream& err) {
    try {
        std::rethrow_exception(failure);
    } catch (const ConvertError& e) {
        const int number = e.errorNumber();
        switch (e.kind()) {
            case ConvertError::Kind::CannotOpen: {
                // A folder opens, but cannot be read as a file.
                struct stat st {};
                const bool folder = ::stat(job.file.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
                Report(err, job.file,
                       folder   ? Reason(EISDIR)
                       : number ? Reason(number)
                                : "cannot be read");
                return;
            }
            case ConvertError::Kind::CannotCreate:
                Report(err, ShownTarget(opts, job), number ? Reason(number) : "cannot be created");
                return;
            case ConvertError::Kind::StreamWrite:
                Report(err, ShownTarget(opts, job), number ? Reason(number) : "write error");
                return;
            case ConvertError::Kind::OverwriteSource:
                Report(err, ShownTarget(opts, job),
                       "the result would overwrite its own source; not converted");
                return;
            case ConvertError::Kind::Other:
                break;
        }
        Report(err, job.file, number ? Reason(number) : "cannot be converted");
    } catch (const std::bad_alloc&) {
        Report(err, job.file, Reason(ENOMEM));
    } catch (const std::system_error& e) {
        Report(err, job.file, Reason(e.code().value()));
    } catch (const std::exception& e) {
        Report(err, job.file, e.what());
    } catch (...) {
        Report(err, job.file, "cannot be converted");
    }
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
            Warn(err, earlier.file + " and " + later.file + " both write " +
                          ShownTarget(opts, later) + "; the later one is kept");
        }
    }
}

// A file named without a dot, or with one in front, has an empty NAME: its result is a
// hidden file such as ".txt".
void WarnAboutHiddenResult(const Options& opts, const Job& job, std::ostream& err) {
    if (!BaseName(job.entry).empty()) return;
    const bool leadingDot = !job.entry.empty() && job.entry.front() == '.';
    Warn(err, job.file + ": " +
                  (leadingDot ? "the name begins with a dot" : "the name has no dot") +
                  ", so its result is the hidden file " + ShownTarget(opts, job));
}

// Runs `work` on the calling thread and on up to `count` - 1 more. When a thread cannot be
// started (no memory, a process limit), no more are tried: the threads that run share the
// work, so the results are the same, only later.
template <typename Work>
void RunWorkers(unsigned count, Work& work) {
    std::vector<std::jthread> pool;
    try {
        pool.reserve(count - 1);
        for (unsigned i = 1; i < count; ++i) pool.emplace_back(work);
    } catch (const std::exception&) {
        // Go on with the threads started so far.
    }
    work();
}

// A result mirrored below the output folder needs its folder there.
void MakeResultFolder(const Options& opts, const Job& job) {
    if (!opts.output || job.subfolder.empty()) return;
    std::string failed;
    if (const int error = MakeFolders(*opts.output, job.subfolder, failed)) {
        throw ConvertError(ConvertError::Kind::CannotCreate, failed, error);
    }
}

// Converts every planned file; returns each file's failure, empty when it converted.
std::vector<std::exception_ptr> ConvertAll(const Options& opts, const Plan& plan, Streams& s) {
    unsigned workers = opts.jobs ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
    if (plan.ordered) workers = 1;
    workers =
        std::min<unsigned>(workers, static_cast<unsigned>(std::max<size_t>(plan.groups.size(), 1)));

    std::vector<std::exception_ptr> failures(plan.jobs.size());
    std::atomic<size_t> nextGroup{0};
    std::mutex progressMutex;
    size_t done = 0;
    const bool showProgress = s.errIsTerminal && !opts.quiet;

    // Nothing may leave a worker: each file's failure is kept for its report.
    auto work = [&] {
        ConversionState state;
        for (size_t g; (g = nextGroup.fetch_add(1)) < plan.groups.size();) {
            for (size_t index : plan.groups[g]) {
                const Job& job = plan.jobs[index];
                try {
                    MakeResultFolder(opts, job);
                    FileIo io(opts, job.folder, job.entry, ResultFolder(opts, job));
                    RunConversion(io, state);
                } catch (...) {
                    failures[index] = std::current_exception();
                    state = ConversionState();  // let go of what a failed file held
                }
                if (!showProgress) continue;
                try {
                    std::lock_guard lock(progressMutex);
                    ++done;
                    s.err << "\r\033[K Convert: " << job.entry << "  "
                          << (done * 100 / plan.jobs.size()) << "%" << std::flush;
                } catch (...) {
                    // Progress is only shown; the conversion goes on.
                }
            }
        }
    };
    RunWorkers(workers, work);
    if (showProgress && !plan.jobs.empty()) s.err << "\r\033[K" << std::flush;
    return failures;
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
        s.out << kUsage << "\n" << kHelp;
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
        Report(s.err, problem.folder, Reason(problem.errorNumber));
    }
    WarnAboutSharedTargets(opts, plan, s.err);
    const std::vector<std::exception_ptr> failures = ConvertAll(opts, plan, s);

    bool failed = !plan.problems.empty();
    for (size_t i = 0; i < plan.jobs.size(); ++i) {
        if (failures[i]) {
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
