#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

// Folders opened below a root by descriptors, one name at a time, so that a link put in a
// folder's place while a run goes on cannot send the run's files out of the root.
namespace lineshift::platform {

// True when a link `link` in the folder `folder` may be followed: a link in a sticky folder
// that everyone may write, such as /tmp, only when it belongs to the process's user or to the
// folder's owner, since another user may have planted it there to send a write elsewhere.
// This is the rule the system applies when fs.protected_symlinks is on; it holds here
// whatever that setting.
bool MayFollowLink(const struct stat& folder, const struct stat& link);

// The absolute path the file or folder open as `fd` has now, as the system tells it; empty
// where it does not tell (no /proc).
std::string DescriptorPath(int fd);

// True when the file or folder open as `fd` lies inside `rootReal` (an absolute path with its
// links resolved). Where the system does not tell a descriptor's path, `path` (the name it
// was opened by) is resolved instead.
bool DescriptorInside(int fd, const std::string& rootReal, const std::string& path);

// Opens the folder `relative` ("" for the root itself, or "a/b") below the folder open as
// `rootFd`, whose resolved path is `rootReal`, one name at a time, each name opened from its
// parent's descriptor; with `make`, missing folders are made on the way. A link on the way is
// followed only as MayFollowLink allows (EACCES otherwise) and only to a folder inside the
// root (kLeadsOutside otherwise); no other name of the path is looked up again later.
// Returns an O_PATH descriptor of the folder, or -1 with `error` set and `failedName` holding
// `relative` up to the name that failed.
int OpenFolderBelow(int rootFd, const std::string& rootReal, std::string_view relative, bool make,
                    int& error, std::string& failedName);

}  // namespace lineshift::platform
