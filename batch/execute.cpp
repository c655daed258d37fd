#include "batch/execute.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "batch/workers.h"
#include "convert/errors.h"
#include "convert/run.h"
#include "convert/stream.h"
#include "platform/entries.h"
#include "platform/fileio.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "platform/tree.h"

namespace lineshift::batch {
namespace {

// A result mirrored below the output folder needs its folder there. A result whose path is
// too long for the system is refused before any folder is made for it.
void MakeResultFolder(const BatchRequest& request, const Job& job) {
    if (!request.output || job.subfolder.empty()) return;
    if (job.target.folder.size() + 1 + job.target.name.size() >= PATH_MAX) {
        throw ConvertError(ConvertError::Kind::CannotCreate, job.target.folder, ENAMETOOLONG);
    }
    std::string failed;
    if (const int error = platform::MakeFolders(*request.output, job.subfolder, failed)) {
        throw ConvertError(ConvertError::Kind::CannotCreate, failed, error);
    }
}

// A file found by a walk writes only inside the output folder, or without one inside the
// walked folder: its result's folder is opened from there name by name (made on the way
// below the output folder), and the replacement checks by descriptor that what it writes
// lies inside. Whatever is put at a folder's path during the run, the result goes where the
// plan saw it go, or nowhere.
void EnterResultFolder(const BatchRequest& request, const Job& job, ConversionState& state) {
    if (job.tree.empty()) {
        MakeResultFolder(request, job);
        state.ConfinedTo.clear();
        return;
    }
    // Without an output folder, a path too long to read is the source's failure.
    if (request.output && job.target.path.size() >= PATH_MAX) {
        throw ConvertError(ConvertError::Kind::CannotCreate, job.target.folder, ENAMETOOLONG);
    }
    const std::string& root = request.output ? *request.output : job.tree;
    std::string failed;
    if (const int error =
            state.Folders->EnterBelow(root, job.subfolder, platform::FolderOf(job.target.path),
                                      request.output.has_value(), state.ConfinedTo, failed)) {
        throw ConvertError(ConvertError::Kind::CannotCreate, failed, error);
    }
}

// Converts the file of `job` into its result.
ConvertResult ConvertJob(const BatchRequest& request, const Job& job, ConversionState& state) {
    // The results go to a few folders: each worker keeps those it wrote to last open.
    if (!state.Folders) state.Folders = std::make_shared<platform::FolderCache>();
    EnterResultFolder(request, job, state);
    state.KnownSource = job.known;
    const ConvertOptions options =
        OptionsFor(request.direction, job.entry, request.caption, request.charset, request.steps);
    // The plan's facts name the source by the same path: taking it saves putting the path
    // together again for every file.
    if (job.known) return ConvertFile(job.known->path, job.target.path, options, state);
    return ConvertFile(job.folder + kSeparator + job.entry, job.target.path, options, state);
}

// How many files are converted at a time.
unsigned WorkerCount(const BatchRequest& request, const Plan& plan) {
    unsigned workers =
        request.jobs ? request.jobs : std::max(1u, std::thread::hardware_concurrency());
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

// What a job that a stop kept from starting fails with.
std::exception_ptr NotStarted() {
    return std::make_exception_ptr(std::system_error(ECANCELED, std::generic_category()));
}

FileFailure FailureOfConversion(const Job& job, const ConvertError& e) {
    const int number = e.ErrorNumber();
    auto failed = [&](std::string path, const char* otherwise, int fallback = EIO) {
        // The run's own checks carry no system error number.
        if (const char* check = platform::CheckReason(number)) return FileFailure{path, 0, check};
        return FileFailure{std::move(path), number ? number : fallback,
                           number ? Reason(number) : otherwise};
    };
    switch (e.ErrorKind()) {
        case ConvertError::Kind::CannotOpen:
            // A folder opens, but cannot be read as a file.
            if (number >= 0 && platform::IsFolder(job.file)) {
                return {job.file, EISDIR, Reason(EISDIR)};
            }
            return failed(job.file, "cannot be read");
        case ConvertError::Kind::CannotCreate:
            return failed(job.target.shown, "cannot be created");
        case ConvertError::Kind::StreamWrite:
            return failed(job.target.shown, "write error");
        case ConvertError::Kind::OverwriteSource:
            return {job.target.shown, EINVAL,
                    "the result would overwrite its own source; not converted"};
        case ConvertError::Kind::Other:
            break;
    }
    return failed(job.file, "cannot be converted");
}

// What the conversion of the job `index` said beyond its bytes.
void Record(const ConvertResult& result, size_t index, Outcomes& outcomes) {
    outcomes.nulOffsets[index] = result.nulOffset;
    outcomes.wholePages[index] = result.wholePage ? 1 : 0;
}

}  // namespace

Outcomes Execute(const BatchRequest& request, const Plan& plan, const JobDone& done,
                 const std::atomic<bool>* stop) {
    const unsigned workers = WorkerCount(request, plan);
    // Each worker writes only the entries of the jobs it converts.
    Outcomes outcomes{std::vector<std::exception_ptr>(plan.jobs.size()),
                      std::vector<char>(plan.jobs.size(), 0),
                      std::vector<std::optional<std::uint64_t>>(plan.jobs.size()),
                      std::vector<char>(plan.jobs.size(), 0), request.steps.mainMaxSize};
    std::atomic<size_t> nextGroup{0};
    const std::vector<size_t> order = GroupOrder(plan, workers);

    // Nothing may leave a worker: each file's failure is kept for its report.
    auto work = [&] {
        ConversionState state;
        for (size_t next; (next = nextGroup.fetch_add(1)) < plan.groups.size();) {
            // The files of a group share one result: once one of them wrote it, the later
            // ones replace it even when results are kept.
            bool written = false;
            for (size_t index : plan.groups[order[next]]) {
                const Job& job = plan.jobs[index];
                try {
                    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
                        outcomes.failures[index] = NotStarted();
                    } else if (request.noClobber && !written && job.target.existed) {
                        outcomes.kept[index] = 1;
                    } else {
                        Record(ConvertJob(request, job, state), index, outcomes);
                        written = true;
                    }
                } catch (...) {
                    outcomes.failures[index] = std::current_exception();
                    state = ConversionState();  // let go of what a failed file held
                }
                if (done) done(job);
            }
        }
    };
    RunWorkers(workers, work, [&] { return nextGroup.load() < plan.groups.size(); });
    return outcomes;
}

std::string Reason(int errorNumber) {
    return std::strerror(errorNumber);
}

FileFailure FailureOf(const Job& job, const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ConvertError& e) {
        return FailureOfConversion(job, e);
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

std::vector<SourceOutcome> ConvertEach(const BatchRequest& request, const std::atomic<bool>* stop) {
    const Plan plan = MakePlan(request);
    const Outcomes outcomes = Execute(request, plan, {}, stop);
    std::vector<SourceOutcome> result(request.sources.size());
    for (size_t i = 0; i < plan.jobs.size(); ++i) {
        const Job& job = plan.jobs[i];
        SourceOutcome& outcome = result[job.source];
        outcome.target = job.target.path;
        if (outcomes.failures[i]) outcome.failure = FailureOf(job, outcomes.failures[i]);
        outcome.nulOffset = outcomes.nulOffsets[i];
        outcome.kept = outcomes.kept[i] != 0;
    }
    for (const Problem& problem : plan.problems) {
        const platform::TreeError& e = problem.error;
        result[problem.source].failure =
            FileFailure{e.path, e.errorNumber, e.reason.empty() ? Reason(e.errorNumber) : e.reason};
    }
    return result;
}

}  // namespace lineshift::batch
