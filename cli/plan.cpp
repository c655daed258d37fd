#include "cli/plan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "convert/direction.h"
#include "convert/run.h"
#include "platform/entries.h"
#include "platform/path.h"

namespace lineshift::cli {
namespace {

// Resolves each folder once: the same few folders stand behind thousands of files.
class FolderNames {
public:
    const std::string& Resolve(const std::string& folder) {
        // A path the system does not take cannot be resolved, and trying it name by name
        // takes time that grows with the square of its depth.
        if (folder.size() >= PATH_MAX) return folder;
        auto it = m_resolved.find(folder);
        if (it != m_resolved.end()) return it->second;
        std::string resolved = platform::ResolvedPath(folder);
        if (resolved.empty()) resolved = folder;
        return m_resolved.emplace(folder, std::move(resolved)).first->second;
    }

private:
    std::map<std::string, std::string> m_resolved;
};

// The names in each result folder, each folder read once: most results of a run into a
// fresh folder do not exist yet, and a name the folder does not hold needs no look of its
// own. A folder that cannot be read holds, as far as this knows, every name.
class FolderListings {
public:
    bool MayHold(const std::string& folder, const std::string& name) {
        auto it = m_names.find(folder);
        if (it == m_names.end())
            it = m_names.emplace(folder, platform::ReadFolderNames(folder)).first;
        return !it->second || it->second->count(name) > 0;
    }

private:
    std::map<std::string, std::optional<std::set<std::string>>> m_names;
};

// The key FileKey gives an existing file, from its facts with links followed.
std::string InodeKey(const platform::EntryFacts& facts) {
    return "i" + std::to_string(facts.device) + ":" + std::to_string(facts.inode);
}

// Names a file by what it is, whatever the spelling of its path: its device and inode when it
// exists; when it does not exist yet, its path with the folder (or a dangling link) resolved.
// With `listings`, a name its folder does not hold is taken as missing without a look.
std::string FileKey(const std::string& folder, const std::string& name, FolderNames& names,
                    FolderListings* listings = nullptr) {
    const std::string path = folder + kSeparator + name;
    platform::EntryFacts facts;
    if (path.size() >= PATH_MAX) return "p" + path;
    if ((listings && !listings->MayHold(folder, name)) || platform::LookAtEntry(path, facts) != 0) {
        return "p" + names.Resolve(folder) + kSeparator + name;
    }
    if (facts.link && platform::LookAt(path, facts) != 0) {
        // A dangling link: the file it will name.
        const std::string resolved = platform::ResolvedPath(path);
        return "p" + (resolved.empty() ? path : resolved);
    }
    return InodeKey(facts);
}

std::string TargetKey(const Options& opts, const Job& job, FolderNames& names,
                      FolderListings& listings) {
    return FileKey(ResultFolder(opts, job), TargetName(job.entry, opts.direction), names,
                   &listings);
}

std::string SourceKey(const Job& job, FolderNames& names) {
    if (!job.sourceKey.empty()) return job.sourceKey;
    return FileKey(job.folder, job.entry, names);
}

// A FILE that is a folder: an error without -r; with it, the files below it that the
// window's filter for the direction lists.
void AddFolder(const Options& opts, const std::string& folder, Plan& plan, std::vector<Job>& jobs) {
    if (!opts.recursive) {
        plan.problems.push_back({folder, EISDIR});
        return;
    }
    platform::TreeListing listing;
    try {
        listing = ListSources(folder, opts.direction);
    } catch (const std::system_error& e) {
        plan.problems.push_back({folder, e.code().value()});
        return;
    }
    plan.problems.insert(plan.problems.end(), listing.errors.begin(), listing.errors.end());
    for (platform::TreeFile& f : listing.files) {
        jobs.push_back(Job{std::move(f.folder), std::move(f.entry), std::move(f.path),
                           std::move(f.relativeFolder), folder});
    }
}

// A FILE that is not a folder; `facts` when it was found.
Job FileJob(const std::string& file, const platform::EntryFacts* facts) {
    Job job = JobFor(file);
    job.file = file;
    if (!facts) return job;
    job.sourceKey = InodeKey(*facts);
    job.size = facts->size;
    if (facts->regular) {
        job.known = platform::KnownFile{job.folder + kSeparator + job.entry, facts->device,
                                        facts->inode, job.size};
    }
    return job;
}

// A file found by a walk writes only inside the output folder, or without one inside the
// walked folder: neither its result folder nor an existing result that is a link may lead
// elsewhere.
bool TargetStaysInside(const Options& opts, const Job& job, FolderNames& names,
                       FolderListings& listings) {
    const std::string& root = names.Resolve(opts.output ? *opts.output : job.tree);
    const std::string folder = ResultFolder(opts, job);
    if (folder.size() >= PATH_MAX) return true;  // too long to write: that is reported
    if (!platform::IsInside(names.Resolve(folder), root)) return false;
    const std::string name = TargetName(job.entry, opts.direction);
    if (!listings.MayHold(folder, name)) return true;
    const std::string target = folder + kSeparator + name;
    platform::EntryFacts facts;
    if (platform::LookAtEntry(target, facts) != 0 || !facts.link) return true;
    return platform::IsInside(platform::LinkDestination(target), root);
}

}  // namespace

platform::TreeListing ListSources(const std::string& root, Direction direction) {
    return platform::ListTree(
        root, [direction](std::string_view name) { return IsSourceName(name, direction); });
}

Job JobFor(const std::string& file) {
    return {platform::FolderOf(file), platform::NameOf(file)};
}

std::string ResultFolder(const Options& opts, const Job& job) {
    if (!opts.output) return job.folder;
    if (job.subfolder.empty()) return *opts.output;
    return *opts.output + kSeparator + job.subfolder;
}

std::string TargetPath(const Options& opts, const Job& job) {
    return ResultFolder(opts, job) + kSeparator + TargetName(job.entry, opts.direction);
}

std::string ShownTarget(const Options& opts, const Job& job) {
    std::string folder;
    if (opts.output) {
        folder = ResultFolder(opts, job);
    } else if (size_t slash = job.file.rfind(kSeparator); slash != std::string::npos) {
        folder = job.file.substr(0, slash + 1);
    }
    if (!folder.empty()) folder = platform::WithTrailingSeparator(std::move(folder));
    return folder + TargetName(job.entry, opts.direction);
}

Plan PlanFor(const Options& opts, Plan plan, std::vector<Job> jobs) {
    std::map<std::string, size_t> groupOfTarget;
    std::set<std::string> sources;
    FolderNames names;
    FolderListings listings;
    for (Job& job : jobs) {
        if (!job.tree.empty() && !TargetStaysInside(opts, job, names, listings)) {
            plan.problems.push_back({ShownTarget(opts, job), 0, platform::kLinkLeadsOutside});
            continue;
        }
        plan.jobs.push_back(std::move(job));
        sources.insert(SourceKey(plan.jobs.back(), names));
        auto [it, added] = groupOfTarget.emplace(TargetKey(opts, plan.jobs.back(), names, listings),
                                                 plan.groups.size());
        if (added) plan.groups.emplace_back();
        plan.groups[it->second].push_back(plan.jobs.size() - 1);
    }
    plan.ordered = std::any_of(groupOfTarget.begin(), groupOfTarget.end(),
                               [&](const auto& entry) { return sources.count(entry.first) > 0; });
    return plan;
}

Plan MakePlan(const Options& opts) {
    Plan plan;
    std::vector<Job> jobs;
    for (const std::string& file : opts.files) {
        if (file == "-") {
            plan.stdinUsed = true;
            continue;
        }
        // One look tells a folder from a file and, for a file, what names it.
        platform::EntryFacts facts;
        const bool found = platform::LookAt(file, facts) == 0;
        if (found && facts.folder) {
            AddFolder(opts, file, plan, jobs);
        } else {
            jobs.push_back(FileJob(file, found ? &facts : nullptr));
        }
    }
    return PlanFor(opts, std::move(plan), std::move(jobs));
}

}  // namespace lineshift::cli
