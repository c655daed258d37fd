/*
 * Turns failures and checks into one-line messages on the error stream. Report and Warn build each
 * line as a single string before inserting it. FailureOf rethrows a captured exception to learn
 * its type and maps it to a path, an error number and a reason. Conversion errors go to
 * FailureOfConversion, which blames the source for read failures and the shown target for create,
 * write and overwrite failures. CheckOutputFolder runs before any file is read, and the two
 * warnings read a finished Plan or job.
 */
#include "cli/report.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <ostream>
#include <system_error>

#include "cli/quote.h"
#include "convert/errors.h"
#include "platform/entries.h"
#include "platform/folders.h"

namespace lineshift::cli {

std::string Reason(int errorNumber) {
    return std::strerror(errorNumber);
}

void Report(std::ostream& err, const std::string& path, const std::string& reason) {
    // Concatenating the whole line first keeps it to one insertion on the stream.
    err << std::string(kProgram) + ": " + QuoteName(path) + ": " + reason + "\n";
}

void Warn(std::ostream& err, const std::string& text) {
    err << std::string(kProgram) + ": warning: " + text + "\n";
}

namespace {

FileFailure FailureOfConversion(const Options& opts, const Job& job, const ConvertError& e) {
    const int number = e.ErrorNumber();
    // Uses the error's own number and system text when it has one; when the number is 0 it falls
    // back to `fallback` (EIO) and the fixed `otherwise`, so a create failure with no number
    // becomes EIO, "cannot be created".
    auto failed = [&](std::string path, const char* otherwise, int fallback = EIO) {
        return FileFailure{std::move(path), number ? number : fallback,
                           number ? Reason(number) : otherwise};
    };
    switch (e.ErrorKind()) {
        case ConvertError::Kind::CannotOpen:
            // A folder opens, but cannot be read as a file.
            if (platform::IsFolder(job.file)) return {job.file, EISDIR, Reason(EISDIR)};
            return failed(job.file, "cannot be read");
        case ConvertError::Kind::CannotCreate:
            // Creation and write failures name the result as the user would, not the source.
            return failed(ShownTarget(opts, job), "cannot be created");
        case ConvertError::Kind::StreamWrite:
            return failed(ShownTarget(opts, job), "write error");
        case ConvertError::Kind::OverwriteSource:
            // Always EINVAL with its own wording, whatever number the error carries.
            return {ShownTarget(opts, job), EINVAL,
                    "the result would overwrite its own source; not converted"};
        case ConvertError::Kind::Other:
            break;
    }
    // Kind::Other ends here, and so does any kind the switch does not list, as a failure of the
    // source.
    return failed(job.file, "cannot be converted");
}

}  // namespace

FileFailure FailureOf(const Options& opts, const Job& job, const std::exception_ptr& failure) {
    try {
        // Handlers are tried in order, so the specific ones must stay above std::exception and the
        // catch-all.
        std::rethrow_exception(failure);
    } catch (const ConvertError& e) {
        return FailureOfConversion(opts, job, e);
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

bool CheckOutputFolder(const Options& opts, std::ostream& err) {
    if (!opts.output) return true;
    platform::EntryFacts facts;
    // A nonzero return is the error number; a missing output folder is reported, never created.
    if (const int error = platform::LookAt(*opts.output, facts)) {
        Report(err, *opts.output, Reason(error));
        return false;
    }
    if (!facts.folder) {
        Report(err, *opts.output, Reason(ENOTDIR));
        return false;
    }
    return true;
}

void WarnAboutSharedTargets(const Options& opts, const Plan& plan, std::ostream& err) {
    for (const std::vector<size_t>& group : plan.groups) {
        // A group of n jobs gives n - 1 warnings, each for neighbours: group [2, 5, 7] warns about
        // 2 and 5, then 5 and 7; a group of one gives none.
        for (size_t k = 1; k < group.size(); ++k) {
            const Job& earlier = plan.jobs[group[k - 1]];
            const Job& later = plan.jobs[group[k]];
            Warn(err, QuoteName(earlier.file) + " and " + QuoteName(later.file) + " both write " +
                          QuoteName(ShownTarget(opts, later)) + "; the later one is kept");
        }
    }
}

void WarnAboutHiddenResult(const Options& opts, const Job& job, std::ostream& err) {
    // Only an empty NAME warns; ".profile" gives "begins with a dot", "README" gives "has no dot".
    if (!BaseName(job.entry).empty()) return;
    const bool leadingDot = !job.entry.empty() && job.entry.front() == '.';
    Warn(err, QuoteName(job.file) + ": " +
                  (leadingDot ? "the name begins with a dot" : "the name has no dot") +
                  ", so its result is the hidden file " + QuoteName(ShownTarget(opts, job)));
}

}  // namespace lineshift::cli
