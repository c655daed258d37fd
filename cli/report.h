#pragma once

#include <exception>
#include <iosfwd>
#include <string>

#include "cli/cli.h"
#include "cli/options.h"
#include "cli/plan.h"

// Messages. Paths are shown as the user gave them, quoted when they hold bytes a terminal
// would act on (QuoteName); the reason is the system's own text. Each message goes out whole,
// in one write of standard error, which is unbuffered: not one write per piece, nor split by
// a message of another process.
namespace lineshift::cli {

// The system's text for an error number.
std::string Reason(int errorNumber);

// "lineshift-cli: PATH: REASON".
void Report(std::ostream& err, const std::string& path, const std::string& reason);

// "lineshift-cli: warning: TEXT".
void Warn(std::ostream& err, const std::string& text);

// What went wrong with a file that failed with `failure`, in English and without the
// window's wording: the path as the user would name it, the system's error number (one that
// fits when the system gave none) and the reason shown.
FileFailure FailureOf(const Options& opts, const Job& job, const std::exception_ptr& failure);

void ReportFailure(const Options& opts, const Job& job, const std::exception_ptr& failure,
                   std::ostream& err);

// The output folder must exist before any file is read; it is never created. False, with a
// message, when it is missing or no folder.
bool CheckOutputFolder(const Options& opts, std::ostream& err);

// Files whose results replace one another: the later one of each pair is kept.
void WarnAboutSharedTargets(const Options& opts, const Plan& plan, std::ostream& err);

// A file named without a dot, or with one in front, has an empty NAME: its result is a
// hidden file such as ".txt".
void WarnAboutHiddenResult(const Options& opts, const Job& job, std::ostream& err);

}  // namespace lineshift::cli
