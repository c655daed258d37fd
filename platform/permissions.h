#pragma once

#include <sys/types.h>

#include <string>

namespace lineshift::platform {

// Gives the new file open as `fd`, still reachable only by its creator, the permissions of
// the file at `old` (a regular file, not a link): every extended attribute, the POSIX access
// ACL (system.posix_acl_access) among them, then owner `uid`, group `gid` and `mode`. The
// steps go from the narrowest access to the old file's, so no moment grants more than it:
// an ACL the new file inherited from its folder goes first, the owner and group are given
// while only the owner may use the file, the ACL sets what group and others get, and the
// mode comes last (it restores the set-id bits that a change of owner clears).
// Attributes that may not be set (another user's labels, a file system without them) are
// left out; returns 0, or the error number when an ACL could not be kept: the file would
// then grant what the old one did not.
// `created` tells what is known of the new file, so that steps that would change nothing are
// left out: whether it may have inherited an ACL, and the owner, group and mode it was
// created with.
struct CreatedFile {
    bool mayHaveAcl = true;
    uid_t uid = static_cast<uid_t>(-1);  // -1: not known
    gid_t gid = static_cast<gid_t>(-1);
    mode_t mode = static_cast<mode_t>(-1);
};
int KeepPermissions(int fd, const std::string& old, uid_t uid, gid_t gid, mode_t mode,
                    const CreatedFile& created = {});

// True when the folder at `path` has a default ACL, which new files inherit in place of the
// umask.
bool HasDefaultAcl(const std::string& path);

}  // namespace lineshift::platform
