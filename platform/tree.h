#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lineshift::platform {

// A file a walk lists.
struct TreeFile {
    std::string folder;          // the file's folder: the root, or a folder below it
    std::string entry;           // the file's name
    std::string relativeFolder;  // the folder below the root: "" or "a/b"
    std::string path;            // the folder and the name
    // What the walk saw: the file's device, inode and size, those of the file a link leads
    // to for a link. A run opens the file it listed and no other (see KnownFile).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    // For a link: the resolved path of the file it leads to, which a run opens instead of
    // following the link again; empty for a file.
    std::string linkTarget{};
};

// An entry below the root that the walk could not read, enter or follow.
struct TreeError {
    std::string path;  // the root and the names below it, as the walk reached them
    int errorNumber;   // the system's reason, or 0 when `reason` tells it
    std::string reason{};
};

struct TreeListing {
    std::vector<TreeFile> files;
    std::vector<TreeError> errors;
};

// Whether a walk lists the file of this name.
using WantedName = std::function<bool(std::string_view name)>;

// The files below the folder `root` whose names `wanted` accepts, in sorted order (the
// entries of each folder by their bytes, a subfolder's files at the subfolder's place).
// Hidden files and folders (names starting with ".") are skipped, and so are links to
// folders, so a link cannot lead the walk in circles. Only regular files are listed, links
// to them included when they resolve to a file inside the root; a link that leads out of it
// is an error ("link leads outside the tree"), as is every entry that cannot be examined or
// entered. The walk goes from folder to folder by descriptors, so the depth of the tree is
// not limited by the longest path the system takes (the paths listed may still exceed it).
// Throws std::system_error when the root itself cannot be read.
TreeListing ListTree(const std::string& root, const WantedName& wanted);

// The reason given for a link that leads out of the tree being walked.
inline constexpr const char* kLinkLeadsOutside = "link leads outside the tree";

// Reasons of the checks a run makes of what a walk listed, carried where the system's error
// numbers go: negative, so never taken for one of them.
// A listed file was no longer the file listed when it was opened (see KnownFile).
inline constexpr int kChangedSinceListed = -1;
// A result's folder, or a link at a result's name, leads out of the tree (see
// OpenFolderBelow and FileReplacement::SetConfinement).
inline constexpr int kLeadsOutside = -2;

// The text of one of the reasons above; null for any other number.
const char* CheckReason(int number);

// True when the absolute, resolved path `path` is the folder `root` (also absolute and
// resolved) or lies below it.
bool IsInside(std::string_view path, std::string_view root);

// Makes sure `base` + "/" + `relative` exists, creating the missing folders below `base`
// (never `base` itself). Returns 0, or the system's error number with `failedPath` set to
// the folder that could not be made.
int MakeFolders(const std::string& base, std::string_view relative, std::string& failedPath);

// Makes every missing folder of `path`, its parents first. Returns 0, or the system's error
// number for the first one that could not be made.
int MakeFolderPath(const std::string& path);

}  // namespace lineshift::platform
