#include "platform/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/folders.h"
#include "platform/path.h"

namespace lineshift::platform {
namespace {

// Folders from the root down to this depth keep their descriptors open while the walk is
// below them; deeper ones are closed and opened again from the root when needed, so a deep
// tree never runs out of descriptors.
constexpr size_t kHeldFolders = 64;

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = WithTrailingSeparator(folder);
    path += name;
    return path;
}

// Reads the names in the open folder `fd`, without "." and "..", sorted by their bytes.
int ReadNames(int fd, std::vector<std::string>& names) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        const int error = errno;
        ::close(copy);
        return error;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return error;
}

// The resolved absolute path of `path`, empty with `error` set when it has none.
std::string RealPath(const std::string& path, int& error) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) {
        error = errno;
        return {};
    }
    return real.get();
}

std::uint64_t Device(const struct stat& st) {
    return static_cast<std::uint64_t>(st.st_dev);
}

std::uint64_t Inode(const struct stat& st) {
    return static_cast<std::uint64_t>(st.st_ino);
}

class Walker {
public:
    Walker(std::string root, const WantedName& wanted, TreeListing& listing)
        : m_root(std::move(root)), m_wanted(wanted), m_listing(listing) {}

    ~Walker() {
        if (m_rootFd >= 0) ::close(m_rootFd);
    }

    void Run() {
        m_rootFd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_rootFd < 0) throw std::system_error(errno, std::generic_category());
        int error = 0;
        m_rootReal = RealPath(m_root, error);
        if (m_rootReal.empty()) throw std::system_error(error, std::generic_category());
        const int fd = ::fcntl(m_rootFd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) throw std::system_error(errno, std::generic_category());
        std::vector<std::string> names;
        if (int readError = ReadNames(fd, names)) {
            ::close(fd);
            throw std::system_error(readError, std::generic_category());
        }
        struct stat self {};
        ::fstat(fd, &self);
        WalkNames(fd, self, m_root, "", names);
    }

private:
    void Fail(std::string path, int error, std::string reason = {}) {
        m_listing.errors.push_back({std::move(path), error, std::move(reason)});
    }

    // Opens the folder the trail names again, from the root, one name at a time; checks that
    // it is still the folder `self`.
    int Reopen(const struct stat& self) {
        int fd = m_rootFd;
        for (const std::string& name : m_trail) {
            const int next =
                ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int error = errno;
            if (fd != m_rootFd) ::close(fd);
            if (next < 0) {
                errno = error;
                return -1;
            }
            fd = next;
        }
        struct stat st {};
        if (fd == m_rootFd || ::fstat(fd, &st) != 0 || st.st_dev != self.st_dev ||
            st.st_ino != self.st_ino) {
            if (fd != m_rootFd) ::close(fd);
            errno = ENOENT;  // moved away while the walk was below it
            return -1;
        }
        return fd;
    }

    // Walks the folder `fd` (owned, closed on return) whose names were not read yet.
    void Walk(int fd, const std::string& path, const std::string& relative) {
        std::vector<std::string> names;
        if (int error = ReadNames(fd, names)) Fail(path, error);
        struct stat self {};
        ::fstat(fd, &self);
        WalkNames(fd, self, path, relative, names);
    }

    // Every rule of the walk for one entry (hidden, link, folder, file) read from one
    // descriptor; apart, the rules would each need the descriptor and the names again.
    // NOLINTNEXTLINE(readability-function-cognitive-complexity)
    void WalkNames(int fd, const struct stat& self, const std::string& path,
                   const std::string& relative, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (name.front() == '.') continue;
            // A deep folder gave back its descriptor while the walk was below it.
            if (fd < 0 && (fd = Reopen(self)) < 0) {
                Fail(path, errno);
                return;
            }
            const std::string entryPath = Join(path, name);
            struct stat link {};
            if (::fstatat(fd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
                Fail(entryPath, errno);
                continue;
            }
            if (S_ISDIR(link.st_mode)) {
                const int child =
                    ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child < 0) {
                    Fail(entryPath, errno);
                    continue;
                }
                m_trail.push_back(name);
                if (m_trail.size() > kHeldFolders) {
                    ::close(fd);
                    fd = -1;
                }
                std::string childRelative = relative;
                if (!childRelative.empty()) childRelative += '/';
                childRelative += name;
                Walk(child, entryPath, childRelative);
                m_trail.pop_back();
                continue;
            }
            if (!m_wanted(name)) continue;
            if (S_ISLNK(link.st_mode)) {
                // A link to a folder, a dangling one or one to a device is skipped like any
                // entry that is not a file.
                struct stat target {};
                if (::fstatat(fd, name.c_str(), &target, 0) != 0 || !S_ISREG(target.st_mode)) {
                    continue;
                }
                int error = 0;
                const std::string real = RealPath(entryPath, error);
                if (real.empty()) {
                    Fail(entryPath, error);
                    continue;
                }
                if (!IsInside(real, m_rootReal)) {
                    Fail(entryPath, 0, kLinkLeadsOutside);
                    continue;
                }
                m_listing.files.push_back({path, name, relative, entryPath, Device(target),
                                           Inode(target),
                                           static_cast<std::uint64_t>(target.st_size), real});
                continue;
            }
            if (!S_ISREG(link.st_mode)) continue;
            m_listing.files.push_back({path, name, relative, entryPath, Device(link), Inode(link),
                                       static_cast<std::uint64_t>(link.st_size)});
        }
        if (fd >= 0) ::close(fd);
    }

    std::string m_root;
    const WantedName& m_wanted;
    TreeListing& m_listing;
    int m_rootFd = -1;
    std::string m_rootReal;
    std::vector<std::string> m_trail;  // the names from the root to the folder being walked
};

}  // namespace

const char* CheckReason(int number) {
    switch (number) {
        case kChangedSinceListed:
            return "changed while the run was going; skipped";
        case kLeadsOutside:
            return kLinkLeadsOutside;
        default:
            return nullptr;
    }
}

bool IsInside(std::string_view path, std::string_view root) {
    if (root == "/") return !path.empty() && path.front() == '/';
    return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

TreeListing ListTree(const std::string& root, const WantedName& wanted) {
    TreeListing listing;
    Walker(root, wanted, listing).Run();
    return listing;
}

int MakeFolders(const std::string& base, std::string_view relative, std::string& failedPath) {
    std::string path = base;
    while (!relative.empty()) {
        const size_t slash = relative.find('/');
        path = Join(path, relative.substr(0, slash));
        relative =
            slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (mkdir(path.c_str(), 0777) == 0) continue;
        const int error = errno;
        if (error == EEXIST && IsFolder(path)) continue;
        failedPath = path;
        return error == EEXIST ? ENOTDIR : error;
    }
    return 0;
}

int MakeFolderPath(const std::string& path) {
    if (path.empty()) return ENOENT;
    std::string failed;
    if (path.front() == '/') return MakeFolders("/", std::string_view(path).substr(1), failed);
    return MakeFolders(".", path, failed);
}

}  // namespace lineshift::platform
