#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/plan.h"
#include "batch/request.h"

namespace lineshift::batch {

// What became of each planned file, by the index of its job: its failure, or that the result
// existed and was left alone (noClobber); for a file converted, the offset of the NUL its text
// ended at, if it ended at one (the rest of the file was not converted).
struct Outcomes {
    std::vector<std::exception_ptr> failures;
    std::vector<char> kept;
    std::vector<std::optional<std::uint64_t>> nulOffsets;
    // The page was too long to look for its main content (longer than this limit): it was
    // laid out whole.
    std::vector<char> wholePages;
    std::uint64_t mainMaxSize = 0;
};

// Called as each job is done, from the worker that did it; it may be called from several
// workers at once.
using JobDone = std::function<void(const Job&)>;

// Converts every planned job, in parallel: the largest groups first, the files of a group
// one after another in the request's order. A run whose targets are sources has one worker.
// Nothing a file meets stops the others. Once `stop` (when given) is true, no more files are
// started: the files being converted are finished, and each job not started fails with
// ECANCELED (a std::system_error) and is reported done like the others.
Outcomes Execute(const BatchRequest& request, const Plan& plan, const JobDone& done = {},
                 const std::atomic<bool>* stop = nullptr);

// The system's text for an error number.
std::string Reason(int errorNumber);

// What went wrong with a file: the path as the user would name it, the system's error number
// (one that fits when the system gave none) and the reason shown.
struct FileFailure {
    std::string path;
    int errorNumber;
    std::string reason;
};

// What went wrong with the file of `job` that failed with `failure`, in English and without
// the window's wording.
FileFailure FailureOf(const Job& job, const std::exception_ptr& failure);

// What became of one source of a request.
struct SourceOutcome {
    std::string target;  // the result's path
    std::optional<FileFailure> failure{};
    // Converted up to a NUL at this offset; the rest of the file was not converted.
    std::optional<std::uint64_t> nulOffset{};
    // The result existed and was left alone (BatchRequest::noClobber).
    bool kept = false;
};

// Plans and converts a request that is not recursive, without messages: one outcome per
// source, in order. A folder among the sources fails ("Is a directory"); once `stop` is true,
// the sources not started yet fail with ECANCELED (see Execute).
std::vector<SourceOutcome> ConvertEach(const BatchRequest& request,
                                       const std::atomic<bool>* stop = nullptr);

}  // namespace lineshift::batch
