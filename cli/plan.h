#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "platform/block_reader.h"
#include "platform/tree.h"

namespace lineshift::cli {

// One file to convert: its folder is the source folder, its name the entry. The run never
// changes the current directory: other files' relative paths and other workers depend on it.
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

// The files of one run, grouped by target: files that share a target are converted by one
// worker in command-line order, so the later one wins as it would one after another.
struct Plan {
    std::vector<Job> jobs;
    std::vector<std::vector<size_t>> groups;  // indexes into jobs
    bool ordered = false;  // a target is another file's source: one worker keeps the order
    bool stdinUsed = false;
    // Entries that cannot be converted, walked or followed.
    std::vector<platform::TreeError> problems;
};

// The job of the file `file`, as named on the command line.
Job JobFor(const std::string& file);

// The folder the result of `job` is written into.
std::string ResultFolder(const Options& opts, const Job& job);

// The result's path: its folder, a separator and its name.
std::string TargetPath(const Options& opts, const Job& job);

// The result of `job` as the user would name it: the output folder or the file's own
// folder as given, then the result's name.
std::string ShownTarget(const Options& opts, const Job& job);

// The files below the folder `root` that -r converts in `direction`: those whose names
// the direction's source patterns match (IsSourceName). See platform::ListTree.
platform::TreeListing ListSources(const std::string& root, Direction direction);

// The plan of the files the command line names: the files below the folders among them
// with -r, and standard input.
Plan MakePlan(const Options& opts);

// Adds `jobs` to `plan`, grouped by target, in their order. A file found by a walk whose
// result would lead out of its tree is reported instead.
Plan PlanFor(const Options& opts, Plan plan, std::vector<Job> jobs);

}  // namespace lineshift::cli
