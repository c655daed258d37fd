#include "batch/plan.h"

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

namespace lineshift::batch {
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

// What the plan learns of an entry from one look: whether it exists and is a link, and the
// key that names it whatever the spelling of its path: its device and inode when it exists;
// when it does not exist yet, its path with the folder (or a dangling link) resolved.
struct EntryLook {
    bool exists = false;
    bool link = false;
    std::string key;
};

// Looks at `name` in `folder`. With `listings`, a name its folder does not hold is taken as
// missing without a look.
EntryLook LookAtEntry(const std::string& folder, const std::string& name, FolderNames& names,
                      FolderListings* listings = nullptr) {
    const std::string path = folder + kSeparator + name;
    if (path.size() >= PATH_MAX) return {false, false, "p" + path};
    platform::EntryFacts facts;
    if ((listings && !listings->MayHold(folder, name)) || platform::LookAtEntry(path, facts) != 0) {
        return {false, false, "p" + names.Resolve(folder) + kSeparator + name};
    }
    const bool link = facts.link;
    if (link && platform::LookAt(path, facts) != 0) {
        // A dangling link: the file it will name.
        const std::string resolved = platform::ResolvedPath(path);
        return {true, true, "p" + (resolved.empty() ? path : resolved)};
    }
    return {true, link, InodeKey(facts)};
}

std::string SourceKey(const Job& job, FolderNames& names) {
    if (!job.sourceKey.empty()) return job.sourceKey;
    return LookAtEntry(job.folder, job.entry, names).key;
}

// Where the result of `job` goes.
Target TargetOf(const BatchRequest& request, const Job& job) {
    Target target;
    if (!request.output) {
        target.folder = job.folder;
    } else if (job.subfolder.empty()) {
        target.folder = *request.output;
    } else {
        target.folder = *request.output + kSeparator + job.subfolder;
    }
    target.name = TargetName(job.entry, request.direction);
    target.path = ResultPath(target.folder, job.entry, request.direction);
    std::string shownFolder;
    if (request.output) {
        shownFolder = target.folder;
    } else if (size_t slash = job.file.rfind(kSeparator); slash != std::string::npos) {
        shownFolder = job.file.substr(0, slash + 1);
    }
    if (!shownFolder.empty()) shownFolder = platform::WithTrailingSeparator(std::move(shownFolder));
    target.shown = shownFolder + target.name;
    return target;
}

// A file found by a walk writes only inside the output folder, or without one inside the
// walked folder: neither its result folder nor an existing result that is a link may lead
// elsewhere.
bool TargetStaysInside(const BatchRequest& request, const Job& job, const EntryLook& look,
                       FolderNames& names) {
    const std::string& root = names.Resolve(request.output ? *request.output : job.tree);
    const std::string& folder = job.target.folder;
    if (folder.size() >= PATH_MAX) return true;  // too long to write: that is reported
    if (!platform::IsInside(names.Resolve(folder), root)) return false;
    if (!look.exists || !look.link) return true;
    return platform::IsInside(platform::LinkDestination(job.target.path), root);
}

// A file that a walk of `tree` listed: opened later only while it is the file listed.
Job WalkedJob(platform::TreeFile f, const std::string& tree, size_t index) {
    Job job{std::move(f.folder), std::move(f.entry), std::move(f.path), std::move(f.relativeFolder),
            tree};
    job.source = index;
    job.size = f.size;
    job.known = platform::KnownFile{job.folder + kSeparator + job.entry,
                                    f.device,
                                    f.inode,
                                    f.size,
                                    true,
                                    std::move(f.linkTarget)};
    return job;
}

// A source that is a folder: with a recursive run, the files below it that the window's
// filter for the direction lists.
void AddFolder(const BatchRequest& request, size_t index, Plan& plan, std::vector<Job>& jobs) {
    const std::string& folder = request.sources[index].path;
    if (!request.recursive) {
        plan.problems.push_back({{folder, EISDIR}, index});
        return;
    }
    platform::TreeListing listing;
    try {
        listing = ListSources(folder, request.direction);
    } catch (const std::system_error& e) {
        plan.problems.push_back({{folder, e.code().value()}, index});
        return;
    }
    for (platform::TreeError& error : listing.errors) {
        plan.problems.push_back({std::move(error), index});
    }
    jobs.reserve(jobs.size() + listing.files.size());
    for (platform::TreeFile& f : listing.files)
        jobs.push_back(WalkedJob(std::move(f), folder, index));
}

// A source that is not a folder; `facts` when it was found.
Job FileJob(const BatchSource& source, size_t index, const platform::EntryFacts* facts) {
    Job job{platform::FolderOf(source.path), platform::NameOf(source.path), source.path,
            source.subfolder};
    job.source = index;
    if (!facts) return job;
    job.sourceKey = InodeKey(*facts);
    job.size = facts->size;
    if (facts->regular) {
        job.known = platform::KnownFile{job.folder + kSeparator + job.entry, facts->device,
                                        facts->inode, job.size};
    }
    return job;
}

// Adds `jobs` to `plan`, grouped by target, in their order. A file found by a walk whose
// result would lead out of its tree is reported instead.
void AddJobs(const BatchRequest& request, Plan& plan, std::vector<Job> jobs) {
    std::map<std::string, size_t> groupOfTarget;
    std::set<std::string> sources;
    FolderNames names;
    FolderListings listings;
    plan.jobs.reserve(plan.jobs.size() + jobs.size());
    plan.groups.reserve(plan.groups.size() + jobs.size());
    for (Job& job : jobs) {
        job.target = TargetOf(request, job);
        const EntryLook look = LookAtEntry(job.target.folder, job.target.name, names, &listings);
        if (!job.tree.empty() && !TargetStaysInside(request, job, look, names)) {
            plan.problems.push_back(
                {{job.target.shown, 0, platform::kLinkLeadsOutside}, job.source});
            continue;
        }
        job.target.existed = look.exists;
        plan.jobs.push_back(std::move(job));
        sources.insert(SourceKey(plan.jobs.back(), names));
        auto [it, added] = groupOfTarget.emplace(look.key, plan.groups.size());
        if (added) plan.groups.emplace_back();
        plan.groups[it->second].push_back(plan.jobs.size() - 1);
    }
    plan.ordered = std::any_of(groupOfTarget.begin(), groupOfTarget.end(),
                               [&](const auto& entry) { return sources.count(entry.first) > 0; });
}

}  // namespace

platform::TreeListing ListSources(const std::string& root, Direction direction) {
    return platform::ListTree(
        root, [direction](std::string_view name) { return IsSourceName(name, direction); });
}

Plan MakePlan(const BatchRequest& request) {
    Plan plan;
    // A job is large: the lists are sized once rather than moved as they grow.
    std::vector<Job> jobs;
    jobs.reserve(request.sources.size());
    for (size_t i = 0; i < request.sources.size(); ++i) {
        if (!request.sources[i].tree.empty()) {
            jobs.push_back(WalkedJob(request.sources[i].listed, request.sources[i].tree, i));
            continue;
        }
        // One look tells a folder from a file and, for a file, what names it.
        platform::EntryFacts facts;
        const bool found = platform::LookAt(request.sources[i].path, facts) == 0;
        if (found && facts.folder) {
            AddFolder(request, i, plan, jobs);
        } else {
            jobs.push_back(FileJob(request.sources[i], i, found ? &facts : nullptr));
        }
    }
    AddJobs(request, plan, std::move(jobs));
    return plan;
}

std::vector<std::string> ResultFolders(const Plan& plan) {
    std::vector<std::string> folders;
    folders.reserve(plan.jobs.size());
    for (const Job& job : plan.jobs) folders.push_back(job.target.folder);
    return folders;
}

}  // namespace lineshift::batch
