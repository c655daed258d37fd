// FileReplacement's end: the new file put in place of the target (named, or renamed over
// it, with the old file's permissions), or dropped.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/descriptor.h"
#include "platform/fileio.h"
#include "platform/permissions.h"

namespace lineshift::platform {

// Links a new file (nothing stood at the target's name at Begin) straight to the target's
// name: with nothing to replace, no hidden name is needed, and a link, unlike a rename, never
// replaces what may have appeared there since. Returns 0, EEXIST when something did appear
// (the file is then still open and unnamed), or the system's error number.
int FileReplacement::LinkAsTarget() {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    int linked = ::linkat(AT_FDCWD, self.c_str(), m_dirFd, m_name.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) {  // no /proc: name the descriptor itself
        linked = ::linkat(m_fd, "", m_dirFd, m_name.c_str(), AT_EMPTY_PATH);
    }
    if (linked != 0) return errno;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        // A write error that the file system reports only at close (NFS): the name made a
        // moment ago goes again, as no earlier file stood there.
        const int error = errno;
        ::unlinkat(m_dirFd, m_name.c_str(), 0);
        return error == EEXIST ? EIO : error;
    }
    return 0;
}

// Gives the new file its hidden name (when it has none yet) and renames it over the target's
// name, with no other call in between, so a process killed there leaves the hidden name for
// the shortest time. Returns 0 or the system's error number; the hidden name is gone on
// failure.
int FileReplacement::NameAndRename() {
    // Write errors that a file system reports only when a file is closed (NFS) must stop the
    // rename: a duplicate is closed now, the file itself after the rename, so that the file's
    // lock keeps its hidden name in use until the name is gone.
    const int duplicate = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) return errno;
    if (::close(duplicate) != 0) return errno;
    if (m_hidden.Empty()) {
        // Locked while it has no name yet, so nobody else can hold the lock: the hidden name
        // is in use from the moment it appears. A file linked straight to the target's name
        // never has a hidden name, and goes without.
        LockInUse(m_fd);
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        for (int attempt = 0; m_hidden.Empty(); ++attempt) {
            if (attempt == 100) return EEXIST;
            m_hidden.Claim(m_dirFd);
            int linked =
                ::linkat(AT_FDCWD, self.c_str(), m_dirFd, m_hidden.Name(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT) {  // no /proc: name the descriptor itself
                linked = ::linkat(m_fd, "", m_dirFd, m_hidden.Name(), AT_EMPTY_PATH);
            }
            const int error = errno;
            m_hidden.Created(linked == 0);
            if (linked != 0 && error != EEXIST) return error;
        }
    }
    if (::renameat(m_dirFd, m_hidden.Name(), m_dirFd, m_name.c_str()) != 0) return errno;
    m_hidden.Release();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) return errno;
    return 0;
}

// The steps of putting the written file in place, in the one order that keeps the old file
// until the new one is whole; each step has its own way out.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
WriteStatus FileReplacement::Commit() {
    if (m_fd < 0) return WriteStatus::WriteFailed;
    if (m_mode == Mode::InPlace) {
        if (m_regular && !m_truncated && ::ftruncate(m_fd, 0) != 0) {
            return Fail(WriteStatus::WriteFailed, errno);
        }
        if (m_durable && m_regular && ::fsync(m_fd) != 0) {
            return Fail(WriteStatus::WriteFailed, errno);
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) return Fail(WriteStatus::WriteFailed, errno);
        Abandon();
        return WriteStatus::Ok;
    }

    if (m_existed) {
        // With the folder's facts at hand, the new file's ACL and owner are known: a file is
        // created by the process's user, in the folder's group where the folder has the
        // set-group-id bit and in the process's group otherwise.
        CreatedFile created;
        if (m_cache) {
            created.mayHaveAcl = m_folderDefaultAcl;
            created.uid = m_cache->m_processUid;
            created.gid = CreatedGroup();
            if (m_mode == Mode::Unnamed && CreatedAsOld()) created.mode = m_fileMode;
        }
        m_oldPath.assign(m_folder).append("/").append(m_name);
        if (int error = KeepPermissions(m_fd, m_oldPath, m_uid, m_gid, m_fileMode, created)) {
            return Fail(WriteStatus::CreateFailed, error);
        }
    }
    if (m_durable && ::fsync(m_fd) != 0) return Fail(WriteStatus::WriteFailed, errno);
    int error = EEXIST;
    if (!m_existed && m_mode == Mode::Unnamed) error = LinkAsTarget();
    // A file that appeared at the name since Begin is renamed over, as it would have been.
    if (error == EEXIST && m_fd >= 0) error = NameAndRename();
    if (error != 0) {
        return Fail(error == EIO || error == ENOSPC || error == EDQUOT ? WriteStatus::WriteFailed
                                                                       : WriteStatus::CreateFailed,
                    error);
    }
    if (m_durable) {
        // The rename itself lasts only once the folder is on the disk.
        Fd folder(::openat(m_dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0) (void)::fsync(folder.get());
    }
    Abandon();
    return WriteStatus::Ok;
}

void FileReplacement::Abandon() {
    // The hidden name goes while the file's lock still marks it as ours.
    if (!m_hidden.Empty()) {
        ::unlinkat(m_dirFd, m_hidden.Name(), 0);
        m_hidden.Release();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    CloseFolder();
    m_looked = false;
    m_mode = Mode::Idle;
}

}  // namespace lineshift::platform
