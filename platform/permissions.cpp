#include "platform/permissions.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

// POSIX ACLs are extended attributes to the kernel, so glibc's xattr calls copy them byte for
// byte along with the others; no ACL library is needed to keep them unchanged.
namespace lineshift::platform {
namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";

// The names of the extended attributes of `path` (not followed when a link), each ending in
// a NUL byte; empty when it has none or the file system keeps none.
std::string AttributeNames(const std::string& path) {
    std::string names;
    for (;;) {
        const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
        if (size <= 0) return {};
        names.resize(static_cast<size_t>(size));
        const ssize_t got = ::llistxattr(path.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            return names;
        }
        if (errno != ERANGE) return {};  // ERANGE: the list grew meanwhile
    }
}

// The value of attribute `name` of `path`; false when it cannot be read.
bool AttributeValue(const std::string& path, const char* name, std::string& value) {
    for (;;) {
        const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = ::lgetxattr(path.c_str(), name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

}  // namespace

int KeepPermissions(int fd, const std::string& old, uid_t uid, gid_t gid, mode_t mode,
                    const CreatedFile& created) {
    // An ACL inherited from the folder's default one is not the old file's.
    if (created.mayHaveAcl && ::fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA &&
        errno != EOPNOTSUPP) {
        return errno;
    }
    // Whoever may not give the file away may still keep its group, when a member of it.
    if ((created.uid != uid || created.gid != gid) && ::fchown(fd, uid, gid) != 0) {
        (void)::fchown(fd, static_cast<uid_t>(-1), gid);
    }

    const std::string names = AttributeNames(old);
    std::string value;
    bool hasAcl = false;
    for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        if (std::strcmp(name, kAccessAcl) == 0) {
            hasAcl = true;
            continue;
        }
        if (AttributeValue(old, name, value)) {
            (void)::fsetxattr(fd, name, value.data(), value.size(), 0);
        }
    }
    if (hasAcl) {
        if (!AttributeValue(old, kAccessAcl, value)) return errno;
        if (::fsetxattr(fd, kAccessAcl, value.data(), value.size(), 0) != 0) return errno;
    }
    // Refused only to a caller who could not have made the file wider either. An ACL set just
    // now changes the mode's group bits, so the mode is set again after one.
    if (hasAcl || created.mode != mode) (void)::fchmod(fd, mode);
    return 0;
}

bool HasDefaultAcl(const std::string& path) {
    return ::getxattr(path.c_str(), kDefaultAcl, nullptr, 0) > 0;
}

}  // namespace lineshift::platform
