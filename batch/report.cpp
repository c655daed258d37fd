/*
 * Formats the program's messages to an error stream. Before converting, ReportPlan gives the
 * plan's problems and the pairs of files sharing a target; after, ReportOutcomes gives one or more
 * lines per job by reading the Outcomes vectors at each job's index, so those vectors must be as
 * long as plan.jobs. Every line goes through Report or Warn, which build the whole text before a
 * single insertion.
 */
#include "batch/report.h"

#include <cerrno>
#include <ostream>
#include <string>

#include "batch/quote.h"
#include "convert/direction.h"
#include "platform/entries.h"

namespace lineshift::batch {
namespace {

// Files whose results replace one another: the later one of each pair is kept.
void WarnAboutSharedTargets(const Plan& plan, std::ostream& err) {
    for (const std::vector<size_t>& group : plan.groups) {
        // Only neighbouring jobs of a group are paired: a group of one gives no warning, a group
        // of three gives two.
        for (size_t k = 1; k < group.size(); ++k) {
            const Job& earlier = plan.jobs[group[k - 1]];
            const Job& later = plan.jobs[group[k]];
            Warn(err, QuoteName(earlier.file) + " and " + QuoteName(later.file) + " both write " +
                          QuoteName(later.target.shown) + "; the later one is kept");
        }
    }
}

// A file named without a dot, or with one in front, has an empty NAME: its result is a
// hidden file such as ".txt".
void WarnAboutHiddenResult(const Job& job, std::ostream& err) {
    if (!BaseName(job.entry).empty()) return;
    const bool leadingDot = !job.entry.empty() && job.entry.front() == '.';
    Warn(err, QuoteName(job.file) + ": " +
                  (leadingDot ? "the name begins with a dot" : "the name has no dot") +
                  ", so its result is the hidden file " + QuoteName(job.target.shown));
}

}  // namespace

void Report(std::ostream& err, const std::string& path, const std::string& reason) {
    // The line is put together first so the stream gets it in one insertion rather than piece by
    // piece.
    err << std::string(kProgram) + ": " + QuoteName(path) + ": " + reason + "\n";
}

void Warn(std::ostream& err, const std::string& text) {
    err << std::string(kProgram) + ": warning: " + text + "\n";
}

std::string WholePageReason(std::uint64_t limit) {
    return "larger than --main-max-size (" + std::to_string(limit) +
           " bytes); converted whole, as --readable";
}

std::string NulReason(std::uint64_t offset) {
    return "stopped at a NUL byte at offset " + std::to_string(offset) +
           "; the rest was not converted";
}

bool CheckOutputFolder(const std::optional<std::string>& output, std::ostream& err) {
    if (!output) return true;
    platform::EntryFacts facts;
    // A nonzero result is the system's error number, reported with its text.
    if (const int error = platform::LookAt(*output, facts)) {
        Report(err, *output, Reason(error));
        return false;
    }
    // Something that exists but is not a folder is reported with the text for ENOTDIR.
    if (!facts.folder) {
        Report(err, *output, Reason(ENOTDIR));
        return false;
    }
    return true;
}

void ReportPlan(const Plan& plan, std::ostream& err) {
    for (const Problem& problem : plan.problems) {
        const platform::TreeError& e = problem.error;
        // A problem carrying its own reason, such as a link leading outside with error number 0,
        // shows that text; otherwise the system's text for its number.
        Report(err, e.path, e.reason.empty() ? Reason(e.errorNumber) : e.reason);
    }
    WarnAboutSharedTargets(plan, err);
}

bool ReportOutcomes(const Plan& plan, const Outcomes& outcomes, std::ostream& err) {
    bool failed = false;
    for (size_t i = 0; i < plan.jobs.size(); ++i) {
        const Job& job = plan.jobs[i];
        // Kept is checked first: a kept result is reported but neither counts as a failure nor
        // gets the notes below.
        if (outcomes.kept[i]) {
            // As cp -n: the file is left alone and that is no failure.
            Report(err, job.target.shown, "exists; not replaced");
        } else if (outcomes.failures[i]) {
            failed = true;
            const FileFailure f = FailureOf(job, outcomes.failures[i]);
            Report(err, f.path, f.reason);
        } else {
            // Only converted files get these notes; one file may get the hidden-result warning,
            // the NUL note and the whole-page note together.
            WarnAboutHiddenResult(job, err);
            if (outcomes.nulOffsets[i]) Report(err, job.file, NulReason(*outcomes.nulOffsets[i]));
            if (outcomes.wholePages[i]) {
                Report(err, job.file, WholePageReason(outcomes.mainMaxSize));
            }
        }
    }
    // Kept files and notes leave this false; only entries in failures set it.
    return failed;
}

}  // namespace lineshift::batch
