/*
 * Opens folders below a root one name at a time, each from its parent's descriptor, and follows a
 * link only when the sticky-folder rule and a check of where the opened descriptor lies both allow
 * it. OpenFolderBelow walks the path and hands each name to OpenOneBelow, closing each parent as
 * it moves on. DescriptorInside asks /proc where a descriptor lies, else resolves the path.
 */
#include "platform/below.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/entries.h"
#include "platform/tree.h"

namespace lineshift::platform {

bool MayFollowLink(const struct stat& folder, const struct stat& link) {
    // A link owned by the process's user is always followed.
    if (link.st_uid == ::geteuid()) return true;
    // Both bits must be set to count: a sticky folder that others cannot write, or a writable one
    // without the sticky bit, lets any link through; otherwise the link's owner must be the
    // folder's owner.
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & kShared) != kShared || folder.st_uid == link.st_uid;
}

std::string DescriptorPath(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink(self.c_str(), path.data(), path.size());
    // A failed readlink, a text that fills the whole buffer and may be cut short, or a text that
    // is not absolute all yield empty.
    if (n <= 0 || static_cast<size_t>(n) >= path.size() || path.front() != '/') return {};
    path.resize(static_cast<size_t>(n));
    return path;
}

bool DescriptorInside(int fd, const std::string& rootReal, const std::string& path) {
    std::string now = DescriptorPath(fd);
    // An empty answer from both ways counts as outside.
    if (now.empty()) now = ResolvedPath(path);
    return !now.empty() && IsInside(now, rootReal);
}

namespace {

// Opens the folder `name` in the folder `parentFd` as OpenFolderBelow does: made when
// missing and `make`, a link followed only by the rules. Returns the descriptor or -1 with
// `error` set.
int OpenOneBelow(int parentFd, const std::string& rootReal, const std::string& name, bool make,
                 int& error) {
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // O_NOFOLLOW comes first, so a link fails here with ELOOP or ENOTDIR and goes through the rule
    // checks below.
    int fd = ::openat(parentFd, name.c_str(), kFlags | O_NOFOLLOW);
    if (fd >= 0) return fd;
    error = errno;
    if (error == ENOENT && make) {
        // EEXIST means the folder appeared meanwhile; it is then opened like one made here.
        if (::mkdirat(parentFd, name.c_str(), 0777) != 0 && errno != EEXIST) {
            error = errno;
            return -1;
        }
        fd = ::openat(parentFd, name.c_str(), kFlags | O_NOFOLLOW);
        if (fd >= 0) return fd;
        error = errno;
    }
    // Only ELOOP and ENOTDIR can come from a link; any other error stands as it is.
    if (error != ENOTDIR && error != ELOOP) return -1;
    struct stat link {};
    struct stat parent {};
    if (::fstatat(parentFd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        return -1;
    }
    // A name that is neither a folder nor a link is a file in the path's way.
    if (!S_ISLNK(link.st_mode)) {
        error = ENOTDIR;
        return -1;
    }
    if (::fstat(parentFd, &parent) != 0) {
        error = errno;
        return -1;
    }
    if (!MayFollowLink(parent, link)) {
        error = EACCES;
        return -1;
    }
    // Opened again without O_NOFOLLOW, so the system follows the link; where it landed is checked
    // next.
    fd = ::openat(parentFd, name.c_str(), kFlags);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // The link may lead anywhere, so only a folder inside the root is kept.
    if (!DescriptorInside(fd, rootReal, {})) {
        ::close(fd);
        error = kLeadsOutside;
        return -1;
    }
    return fd;
}

}  // namespace

int OpenFolderBelow(int rootFd, const std::string& rootReal, std::string_view relative, bool make,
                    int& error, std::string& failedName) {
    // A duplicate, because the loop closes the descriptor at each step; the caller's root stays
    // open.
    int fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    size_t at = 0;
    while (at < relative.size()) {
        size_t slash = relative.find('/', at);
        if (slash == std::string_view::npos) slash = relative.size();
        const std::string name(relative.substr(at, slash - at));
        at = slash + 1;
        // Empty names from doubled or trailing slashes and "." are skipped: "a//./b" opens a, then
        // b.
        if (name.empty() || name == ".") continue;
        // ".." is never opened; it fails with kLeadsOutside.
        const int next = name == ".." ? -1 : OpenOneBelow(fd, rootReal, name, make, error);
        if (name == "..") error = kLeadsOutside;
        ::close(fd);
        if (next < 0) {
            // For "a/b/c" failing at b, failedName is "a/b".
            failedName = std::string(relative.substr(0, slash));
            return -1;
        }
        fd = next;
    }
    // With an empty `relative` the loop does not run, and the duplicated root is returned.
    return fd;
}

}  // namespace lineshift::platform
