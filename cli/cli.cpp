#include "cli/cli.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "build_info.h"
#include "cli/leftovers.h"
#include "cli/options.h"
#include "cli/plan.h"
#include "cli/quote.h"
#include "cli/report.h"
#include "cli/workers.h"
#include "convert/charset.h"
#include "convert/errors.h"
#include "convert/run.h"
#include "convert/stream.h"
#include "platform/block_reader.h"
#include "platform/entries.h"
#include "platform/fileio.h"
#include "platform/tree.h"

namespace lineshift::cli {
namespace {

// The error number of a failed read of standard input, 0 when it was read to its end.
int ReadError(const Streams& s) {
    const int error = s.inErrorNumber ? s.inErrorNumber() : 0;
    return error != 0 ? error : s.in.bad() ? EIO : 0;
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
    if (const int error = platform::MakeFolders(*opts.output, job.subfolder, failed)) {
        throw ConvertError(ConvertError::Kind::CannotCreate, failed, error);
    }
}

// With -n: whether the result of `job` is there already (a dangling link counts, as for cp).
bool ResultExists(const Options& opts, const Job& job) {
    platform::EntryFacts facts;
    return platform::LookAtEntry(TargetPath(opts, job), facts) == 0;
}

// Converts the file of `job` into its result.
void ConvertJob(const Options& opts, const Job& job, ConversionState& state) {
    // The results go to a few folders: each worker keeps those it wrote to last open.
    if (!state.Folders) state.Folders = std::make_shared<platform::FolderCache>();
    MakeResultFolder(opts, job);
    state.KnownSource = job.known;
    const ConvertOptions options =
        OptionsFor(opts.direction, job.entry, opts.caption, opts.charset, opts.steps);
    // Every file starts outside any tag: an unclosed "<" at the end of one page must not eat
    // the start of the next.
    if (opts.direction == Direction::HtmlToText) state.InsideTag = 0;
    ConvertFile(job.folder + kSeparator + job.entry,
                ResultPath(ResultFolder(opts, job), job.entry, opts.direction), options, state);
}

// What became of each planned file: its failure, or that -n left its result alone.
struct Outcomes {
    std::vector<std::exception_ptr> failures;
    std::vector<char> kept;  // the result existed and -n kept it
};

// How many files are converted at a time.
unsigned WorkerCount(const Options& opts, const Plan& plan) {
    unsigned workers = opts.jobs ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
    if (plan.ordered) workers = 1;
    return std::min<unsigned>(workers,
                              static_cast<unsigned>(std::max<size_t>(plan.groups.size(), 1)));
}

// The order the groups are taken in. The largest files go first, so that no worker is left
// with a large one at the end while the others have nothing to do. The results are the same
// in any order: files that share a target are one group, and a run whose targets are sources
// has one worker.
std::vector<size_t> GroupOrder(const Plan& plan, unsigned workers) {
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
    return order;
}

// Shows how far the run has come, one line rewritten in place.
class Progress {
public:
    Progress(std::ostream* out, size_t total) : m_out(out), m_total(total) {}

    void Done(const Job& job) {
        if (!m_out) return;
        try {
            std::lock_guard lock(m_mutex);
            ++m_done;
            *m_out << "\r\033[K Convert: " << QuoteName(job.entry) << "  "
                   << (m_done * 100 / m_total) << "%" << std::flush;
        } catch (...) {
            // Progress is only shown; the conversion goes on.
        }
    }

    void Finish() {
        if (m_out && m_total > 0) *m_out << "\r\033[K" << std::flush;
    }

private:
    std::ostream* m_out;
    size_t m_total;
    std::mutex m_mutex;
    size_t m_done = 0;
};

// Converts every planned file. Progress goes to `progress` when there is one.
Outcomes ConvertAll(const Options& opts, const Plan& plan, std::ostream* progress) {
    const unsigned workers = WorkerCount(opts, plan);
    Outcomes outcomes{std::vector<std::exception_ptr>(plan.jobs.size()),
                      std::vector<char>(plan.jobs.size(), 0)};
    std::atomic<size_t> nextGroup{0};
    const std::vector<size_t> order = GroupOrder(plan, workers);
    Progress shown(progress, plan.jobs.size());

    // Nothing may leave a worker: each file's failure is kept for its report.
    auto work = [&] {
        ConversionState state;
        for (size_t next; (next = nextGroup.fetch_add(1)) < plan.groups.size();) {
            // The files of a group share one result: once one of them wrote it, the later
            // ones replace it even with -n.
            bool written = false;
            for (size_t index : plan.groups[order[next]]) {
                const Job& job = plan.jobs[index];
                try {
                    if (opts.noClobber && !written && ResultExists(opts, job)) {
                        outcomes.kept[index] = 1;
                    } else {
                        ConvertJob(opts, job, state);
                        written = true;
                    }
                } catch (...) {
                    outcomes.failures[index] = std::current_exception();
                    state = ConversionState();  // let go of what a failed file held
                }
                shown.Done(job);
            }
        }
    };
    RunWorkers(workers, work, [&] { return nextGroup.load() < plan.groups.size(); });
    shown.Finish();
    return outcomes;
}

// Converts standard input to standard output as it comes. Returns false when standard output
// could not be written.
bool ConvertStandardInput(const Options& opts, Streams& s) {
    const ConvertOptions options =
        OptionsFor(opts.direction, "-", opts.caption, opts.charset, opts.steps);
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

// Reports what became of each planned file; true when any failed.
bool ReportOutcomes(const Options& opts, const Plan& plan, const Outcomes& outcomes,
                    std::ostream& err) {
    bool failed = false;
    for (size_t i = 0; i < plan.jobs.size(); ++i) {
        if (outcomes.kept[i]) {
            // As cp -n: the file is left alone and that is no failure.
            Report(err, ShownTarget(opts, plan.jobs[i]), "exists; not replaced");
        } else if (outcomes.failures[i]) {
            failed = true;
            ReportFailure(opts, plan.jobs[i], outcomes.failures[i], err);
        } else {
            WarnAboutHiddenResult(opts, plan.jobs[i], err);
        }
    }
    return failed;
}

// Converts standard input after the files; true when it failed.
bool ConvertStandardInputReported(const Options& opts, Streams& s) {
    try {
        // A failure of standard output is reported once, when it is closed.
        ConvertStandardInput(opts, s);
        if (const int error = ReadError(s)) {
            Report(s.err, "-", Reason(error));
            return true;
        }
        return false;
    } catch (...) {
        ReportFailure(opts, Job{"", "", "-"}, std::current_exception(), s.err);
        return true;
    }
}

// Converts the files and standard input the options name. Returns the exit status.
int ConvertNamed(const Options& opts, Streams& s) {
    if (!CheckOutputFolder(opts, s.err)) return 1;
    const Plan plan = MakePlan(opts);
    for (const platform::TreeError& problem : plan.problems) {
        Report(s.err, problem.path,
               problem.reason.empty() ? Reason(problem.errorNumber) : problem.reason);
    }
    WarnAboutSharedTargets(opts, plan, s.err);
    std::vector<std::string> resultFolders;
    for (const Job& job : plan.jobs) resultFolders.push_back(ResultFolder(opts, job));
    RemoveLeftovers(resultFolders);
    const Outcomes outcomes =
        ConvertAll(opts, plan, s.errIsTerminal && !opts.quiet ? &s.err : nullptr);
    bool failed = !plan.problems.empty();
    if (ReportOutcomes(opts, plan, outcomes, s.err)) failed = true;
    if (plan.stdinUsed && ConvertStandardInputReported(opts, s)) failed = true;
    return failed ? 1 : 0;
}

int RunCommand(const std::vector<std::string>& args, Streams& s) {
    Options opts;
    try {
        opts = ParseOptions(args);
    } catch (const UsageError& e) {
        s.err << kProgram << ": " << e.message << "\n"
              << "Try 'lineshift-cli --help' for more information.\n";
        return 2;
    }
    if (opts.help) {
        s.out << HelpText();
        return 0;
    }
    if (opts.version) {
        s.out << "lineshift-cli (" << build::kProductName << ") " << build::kVersion << "\n";
        s.out << "License " << build::kLicense
              << ": see the LICENSE file that comes with the program.\n";
        return 0;
    }
    if (opts.detectCharset) return DetectCharsets(opts, s);
    return ConvertNamed(opts, s);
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
        BatchOutcome outcome{TargetPath(opts, plan.jobs[i])};
        if (failures[i]) outcome.failure = FailureOf(opts, plan.jobs[i], failures[i]);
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
