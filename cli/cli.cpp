#include "cli/cli.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include "build_info.h"
#include "cli/tree.h"

#include "convert/errors.h"
#include "convert/run.h"
#include "convert/stream.h"
#include "platform/path.h"

namespace lineshift::cli {
namespace {

constexpr const char* kUsage =
    "usage: lineshift-cli [-t|--to-text] [-H|--to-html] [-o DIR|--output DIR] [--caption TEXT]\n"
    "                     [--charset NAME] [-j N|--jobs N] [-q|--quiet] [-r|--recursive]\n"
    "                     [--decode-entities] [--drop-scripts] [--escape] FILE...\n";

constexpr const char* kHelp =
    "Converts HTML files to plain text (the default) or text files to HTML pages.\n"
    "\n"
    "  -t, --to-text      HTML to text: strip the mark-up, write NAME.txt\n"
    "  -H, --to-html      text to HTML: wrap the lines into a page, write NAME.html\n"
    "  -o, --output DIR   write the results into DIR (default: each file's own folder)\n"
    "      --caption TEXT the caption named in generated pages\n"
    "      --charset NAME the charset named in generated pages (default utf-8; the\n"
    "                     window's pages say windows-1251)\n"
    "  -j, --jobs N       convert N files at a time (default: the number of cores)\n"
    "  -q, --quiet        show no progress\n"
    "  -r, --recursive    a FILE that is a folder converts the files below it that the\n"
    "                     window would list: *.htm, *.html, *.shtm, *.shtml for -t,\n"
    "                     *.txt for -H (any letter case; hidden files and folders and\n"
    "                     links to folders are skipped); with -o the results mirror\n"
    "                     the tree inside DIR\n"
    "      --decode-entities  with -t: character references become UTF-8 text\n"
    "                     (&amp; &eacute; &#8212; ...; &nbsp; becomes a space)\n"
    "      --drop-scripts with -t: remove <script> and <style> elements first\n"
    "      --escape       with -H: write & < > of the text as &amp; &lt; &gt;\n"
    "      --help         show this help\n"
    "      --version      show the version\n"
    "\n"
    "NAME is the file's name up to its first dot. FILE \"-\" reads standard input and\n"
    "writes the result to standard output.\n";

struct Options {
    Direction direction = Direction::HtmlToText;
    std::optional<std::string> output;
    std::string caption = build::kCaption;
    // The command line names UTF-8, what today's text files hold; the window keeps its own.
    std::string charset = "utf-8";
    OptionalSteps steps;
    bool recursive = false;
    unsigned jobs = 0;
    bool quiet = false;
    std::vector<std::string> files;
};

struct UsageError {
    std::string message;
};

// The steps belong to one direction each.
void CheckSteps(const Options& opts) {
    const bool toText = opts.direction == Direction::HtmlToText;
    if (!toText && opts.steps.decodeEntities) throw UsageError{"--decode-entities needs -t"};
    if (!toText && opts.steps.dropScripts) throw UsageError{"--drop-scripts needs -t"};
    if (toText && opts.steps.escape) throw UsageError{"--escape needs -H"};
}

Options Parse(const std::vector<std::string>& args) {
    Options opts;
    std::optional<Direction> direction;
    auto setDirection = [&](Direction d) {
        if (direction && *direction != d) throw UsageError{"choose one of -t and -H"};
        direction = d;
    };
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{"option " + a + " needs a value"};
            return args[++i];
        };
        if (onlyFiles || a == "-" || a.empty() || a[0] != '-') {
            opts.files.push_back(a);
        } else if (a == "--") {
            onlyFiles = true;
        } else if (a == "-t" || a == "--to-text") {
            setDirection(Direction::HtmlToText);
        } else if (a == "-H" || a == "--to-html") {
            setDirection(Direction::TextToHtml);
        } else if (a == "-o" || a == "--output") {
            opts.output = value();
        } else if (a == "--caption") {
            opts.caption = value();
        } else if (a == "--charset") {
            opts.charset = value();
        } else if (a == "-j" || a == "--jobs") {
            const std::string& v = value();
            if (v.empty() || v.size() > 4 || !std::all_of(v.begin(), v.end(), ::isdigit) ||
                std::stoi(v) < 1) {
                throw UsageError{"-j needs a number of 1 or more"};
            }
            opts.jobs = static_cast<unsigned>(std::stoi(v));
        } else if (a == "-q" || a == "--quiet") {
            opts.quiet = true;
        } else if (a == "-r" || a == "--recursive") {
            opts.recursive = true;
        } else if (a == "--decode-entities") {
            opts.steps.decodeEntities = true;
        } else if (a == "--drop-scripts") {
            opts.steps.dropScripts = true;
        } else if (a == "--escape") {
            opts.steps.escape = true;
        } else {
            throw UsageError{"unknown option " + a};
        }
    }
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
        add(Job{std::move(f.folder), std::move(f.entry), std::move(f.relativeFolder)});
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
            add(JobFor(file));
        }
    }
    plan.ordered = std::any_of(groupOfTarget.begin(), groupOfTarget.end(),
                               [&](const auto& entry) { return sources.count(entry.first) > 0; });
    return plan;
}

// A result mirrored below the output folder needs its folder there.
void MakeResultFolder(const Options& opts, const Job& job) {
    if (!opts.output || job.subfolder.empty()) return;
    std::string failed;
    if (const int error = MakeFolders(*opts.output, job.subfolder, failed)) {
        throw ConvertError(ConvertError::Kind::CannotCreate, failed, error);
    }
}

// Converts every planned file; returns each file's error message, empty when it converted.
std::vector<std::string> ConvertAll(const Options& opts, const Plan& plan, Streams& s) {
    unsigned workers = opts.jobs ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
    if (plan.ordered) workers = 1;
    workers =
        std::min<unsigned>(workers, static_cast<unsigned>(std::max<size_t>(plan.groups.size(), 1)));

    std::vector<std::string> errors(plan.jobs.size());
    std::atomic<size_t> nextGroup{0};
    std::mutex progressMutex;
    size_t done = 0;
    const bool showProgress = s.errIsTerminal && !opts.quiet;

    auto work = [&] {
        ConversionState state;
        for (size_t g; (g = nextGroup.fetch_add(1)) < plan.groups.size();) {
            for (size_t index : plan.groups[g]) {
                const Job& job = plan.jobs[index];
                FileIo io(opts, job.folder, job.entry, ResultFolder(opts, job));
                try {
                    MakeResultFolder(opts, job);
                    RunConversion(io, state);
                } catch (const std::exception& e) {
                    errors[index] = e.what();
                }
                if (showProgress) {
                    std::lock_guard lock(progressMutex);
                    ++done;
                    s.err << "\r\033[K Convert: " << job.entry << "  "
                          << (done * 100 / plan.jobs.size()) << "%" << std::flush;
                }
            }
        }
    };
    if (workers <= 1) {
        work();
    } else {
        std::vector<std::jthread> pool;
        for (unsigned i = 0; i < workers; ++i) pool.emplace_back(work);
    }
    if (showProgress && !plan.jobs.empty()) s.err << "\r\033[K" << std::flush;
    return errors;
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

}  // namespace

int Run(const std::vector<std::string>& args, Streams s) {
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        s.out << kUsage << "\n" << kHelp;
        return 0;
    }
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        s.out << "lineshift-cli (" << build::kProductName << ") " << build::kVersion << "\n";
        s.out << "License " << build::kLicense
              << ": see the LICENSE file that comes with the program.\n";
        return 0;
    }
    Options opts;
    try {
        opts = Parse(args);
    } catch (const UsageError& e) {
        s.err << "lineshift-cli: " << e.message << "\n" << kUsage;
        return 2;
    }

    const Plan plan = MakePlan(opts);
    for (const TreeError& problem : plan.problems) {
        s.err << "lineshift-cli: " << problem.folder << ": " << std::strerror(problem.errorNumber)
              << "\n";
    }
    const std::vector<std::string> errors = ConvertAll(opts, plan, s);

    bool failed = !plan.problems.empty();
    for (const std::string& message : errors) {
        if (message.empty()) continue;
        failed = true;
        s.err << "lineshift-cli: " << message << "\n";
    }
    if (plan.stdinUsed) {
        try {
            if (!ConvertStream(opts, s)) {
                failed = true;
                s.err << "lineshift-cli: standard output: write error\n";
            }
        } catch (const std::exception& e) {
            failed = true;
            s.err << "lineshift-cli: " << e.what() << "\n";
        }
    }
    return failed ? 1 : 0;
}

}  // namespace lineshift::cli
