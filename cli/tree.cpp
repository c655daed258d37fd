/*
 * Walks a folder tree for -r, collecting the regular files whose names match the direction's
 * suffixes, and creates mirrored result folders. ListTree reads the root, throwing if that fails,
 * then WalkNames and Walk recurse through the subfolders. A subfolder that cannot be read goes
 * into listing.errors and the walk goes on. Names are sorted by their bytes, so the listing's
 * order does not depend on the order the system reads them in. MakeFolders creates each step of a
 * relative path under a base folder.
 */
#include "cli/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace lineshift::cli {
namespace {

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        // Only the name's letters are lowered, so a suffix must be written in small letters:
        // ".TXT" matches ".txt", but a suffix with capitals never would.
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    // Adds a separator only when one is missing: "a/" and "a" both give "a/b".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// Reads the names in `folder`, without "." and "..", sorted by their bytes.
int ReadNames(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return errno;
    // Cleared before each readdir, since a null return means the end when errno stays 0 and a read
    // error otherwise.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    // Names read before an error are kept and sorted, so the caller gets both the names and the
    // error.
    const int error = errno;
    closedir(dir);
    std::sort(names.begin(), names.end());
    return error;
}

void Walk(const std::string& folder, const std::string& relative, Direction direction,
          TreeListing& listing);

void WalkNames(const std::string& folder, const std::string& relative,
               const std::vector<std::string>& names, Direction direction, TreeListing& listing) {
    for (const std::string& name : names) {
        // Hidden files and hidden folders alike are skipped, so a hidden folder is never walked.
        if (name.front() == '.') continue;
        const std::string path = Join(folder, name);
        struct stat link;
        // lstat does not follow links, so a link to a folder is never walked into.
        if (lstat(path.c_str(), &link) != 0) continue;  // gone since the folder was read
        if (S_ISDIR(link.st_mode)) {
            // The relative path grows one name per level: "a", then "a/b".
            Walk(path, relative.empty() ? name : relative + "/" + name, direction, listing);
            continue;
        }
        struct stat target;
        // The name is tested before the stat call; stat follows links, so a matching link to a
        // regular file is listed, while a dangling link or a link to a folder is dropped.
        if (!MatchesDirectionFilter(name, direction) || stat(path.c_str(), &target) != 0 ||
            !S_ISREG(target.st_mode)) {
            continue;
        }
        listing.files.push_back({folder, name, relative, path});
    }
}

void Walk(const std::string& folder, const std::string& relative, Direction direction,
          TreeListing& listing) {
    std::vector<std::string> names;
    // The names read before a failure are still walked.
    if (int error = ReadNames(folder, names)) {
        listing.errors.push_back({folder, error});
    }
    WalkNames(folder, relative, names, direction, listing);
}

}  // namespace

bool MatchesDirectionFilter(std::string_view name, Direction direction) {
    if (direction == Direction::TextToHtml) return EndsWithIgnoringCase(name, ".txt");
    constexpr std::array<std::string_view, 4> kSuffixes = {".htm", ".html", ".shtm", ".shtml"};
    return std::any_of(kSuffixes.begin(), kSuffixes.end(),
                       [&](std::string_view s) { return EndsWithIgnoringCase(name, s); });
}

TreeListing ListTree(const std::string& root, Direction direction) {
    TreeListing listing;
    std::vector<std::string> names;
    // Unlike a subfolder, a root that cannot be read fails the whole listing.
    if (int error = ReadNames(root, names)) throw std::system_error(error, std::generic_category());
    WalkNames(root, "", names, direction, listing);
    return listing;
}

int MakeFolders(const std::string& base, std::string_view relative, std::string& failedPath) {
    std::string path = base;
    while (!relative.empty()) {
        const size_t slash = relative.find('/');
        // One step per component: base "out" and relative "a/b" create "out/a", then "out/a/b".
        path = Join(path, relative.substr(0, slash));
        relative =
            slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (mkdir(path.c_str(), 0777) == 0) continue;
        const int error = errno;
        struct stat existing;
        // An existing folder, or a link to one, is fine; any other existing entry is reported as
        // ENOTDIR at failedPath.
        if (error == EEXIST && stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
            continue;
        }
        failedPath = path;
        return error == EEXIST ? ENOTDIR : error;
    }
    return 0;
}

}  // namespace lineshift::cli
