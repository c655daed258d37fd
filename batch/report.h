#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "batch/execute.h"
#include "batch/plan.h"

// Messages. Paths are shown as the user gave them, quoted when they hold bytes a terminal
// would act on (QuoteName); the reason is the system's own text. Each message goes out whole,
// in one write of standard error, which is unbuffered: not one write per piece, nor split by
// a message of another process.
namespace lineshift::batch {

inline constexpr const char* kProgram = "lineshift-cli";

// "lineshift-cli: PATH: REASON".
void Report(std::ostream& err, const std::string& path, const std::string& reason);

// "lineshift-cli: warning: TEXT".
void Warn(std::ostream& err, const std::string& text);

// What is said of a file whose text ended at a NUL at `offset` in the source, the conversion
// having stopped there: "stopped at a NUL byte at offset N; the rest was not converted".
std::string NulReason(std::uint64_t offset);

// What is said of a page too long to look for its main content in (`limit` being
// --main-max-size): "larger than --main-max-size (N bytes); converted whole, as --readable".
std::string WholePageReason(std::uint64_t limit);

// The output folder must exist before any file is read; it is never created. False, with a
// message, when it is missing or no folder.
bool CheckOutputFolder(const std::optional<std::string>& output, std::ostream& err);

// What the plan found before converting anything: the entries it could not convert, walk or
// follow, then the files whose results replace one another (the later one of each pair is
// kept).
void ReportPlan(const Plan& plan, std::ostream& err);

// Reports what became of each planned file; true when any failed. A file named without a
// dot, or with one in front, has an empty NAME: its result is a hidden file such as ".txt",
// and a warning says so. A file whose text ended at a NUL is named with NulReason, which is
// no failure.
bool ReportOutcomes(const Plan& plan, const Outcomes& outcomes, std::ostream& err);

}  // namespace lineshift::batch
