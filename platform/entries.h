#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

// Looks at single entries of the file system: what a path names, where a link leads, which
// names a folder holds. Paths are byte strings handed to the system unchanged; failures come
// back as the system's error number (errno), 0 meaning success.
namespace lineshift::platform {

struct EntryFacts {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    bool folder = false;
    bool regular = false;
    bool link = false;  // only from LookAtEntry: LookAt follows links
};

// What `path` names, links followed.
int LookAt(const std::string& path, EntryFacts& facts);

// What `path` names, a link itself when it is one.
int LookAtEntry(const std::string& path, EntryFacts& facts);

// `path` made absolute, with "." and ".." and the links in the part that exists resolved and
// the rest kept as written; empty when that fails.
std::string ResolvedPath(const std::string& path);

// Where the link `path` finally leads: each link in the chain read in turn, then the path
// resolved as far as it exists. Empty when the chain does not end.
std::string LinkDestination(std::string path);

// The names in `folder`, "." and ".." included; none when it cannot be read to its end.
std::optional<std::set<std::string>> ReadFolderNames(const std::string& folder);

// The path of the running program's file, bytes and all; empty when the system does not tell.
std::string ProgramFilePath();

}  // namespace lineshift::platform
