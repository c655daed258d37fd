#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/request.h"
#include "platform/block_reader.h"
#include "platform/tree.h"

namespace lineshift::batch {

// Where a job's result goes, worked out once when the run is planned.
struct Target {
    std::string folder;  // the folder the result is written into
    std::string name;    // the result's name in it
    std::string path;    // the two together, as the conversion writes it
    std::string shown;   // as the user would name it: the folder as given, then the name
    // Something stood at `path` when the run was planned (a dangling link counts, as for cp).
    bool existed = false;
};

// One file to convert: its folder is the source folder, its name the entry. The run never
// changes the current directory: other files' relative paths and other workers depend on it.
struct Job {
    std::string folder;
    std::string entry;
    std::string file{};  // as the caller named it, for messages
    // For a file found below a source folder: its folder below that one, mirrored under
    // the output folder; for a named file, the subfolder the caller asked for.
    std::string subfolder{};
    // For a file found below a source folder: that folder, as named.
    std::string tree{};
    // The index of the source in the request that the job comes from.
    size_t source = 0;
    // What names the source whatever the spelling of its path, when the plan has learned it
    // already.
    std::string sourceKey{};
    // The source's size when the plan learned it, 0 otherwise.
    std::uint64_t size = 0;
    // The source as the plan found it, when a regular file: passed on to the conversion.
    std::optional<platform::KnownFile> known{};
    Target target{};
};

// An entry that cannot be converted, walked or followed; `source` is the index of the source
// in the request it comes from.
struct Problem {
    platform::TreeError error;
    size_t source = 0;
};

// The files of one run, grouped by target: files that share a target are converted by one
// worker in the request's order, so the later one wins as it would one after another.
struct Plan {
    std::vector<Job> jobs;
    std::vector<std::vector<size_t>> groups;  // indexes into jobs
    bool ordered = false;  // a target is another file's source: one worker keeps the order
    std::vector<Problem> problems;
};

// The files below the folder `root` that a recursive run converts in `direction`: those
// whose names the direction's source patterns match (IsSourceName). See platform::ListTree.
platform::TreeListing ListSources(const std::string& root, Direction direction);

// The plan of the request's sources, each looked at once: a folder is walked in a recursive
// run and refused otherwise; a file found by a walk whose result would lead out of its tree
// (or out of the output folder) is refused too.
Plan MakePlan(const BatchRequest& request);

// The result folder of every job, in order, for the clean-up before a run.
std::vector<std::string> ResultFolders(const Plan& plan);

}  // namespace lineshift::batch
