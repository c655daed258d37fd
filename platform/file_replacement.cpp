// FileReplacement up to the last byte written: what stands at the target, the folder that
// receives the new file, the way the new contents are written (an unnamed file, a hidden
// named one, or the file itself in place) and the writing. Putting the new file in place is
// in file_replacement_commit.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/below.h"
#include "platform/descriptor.h"
#include "platform/fileio.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "platform/permissions.h"
#include "platform/tree.h"

namespace lineshift::platform {
namespace {

std::atomic<bool> g_namedOnly{false};

// The process's file-creation mask, read without changing it where the system tells it.
mode_t ProcessUmask() {
    static const mode_t mask = [] {
        std::string status;
        Fd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
        if (fd.get() >= 0 && ReadRest(fd.get(), 4096, status)) {
            size_t at = status.find("\nUmask:");
            if (at != std::string::npos) {
                return static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8));
            }
        }
        static std::mutex onlyHere;
        std::lock_guard lock(onlyHere);
        mode_t old = ::umask(077);
        ::umask(old);
        return old;
    }();
    return mask;
}

// A link is followed only as MayFollowLink allows: links are followed here, not by the
// system, so its own protection of sticky folders does not apply.
int MayFollow(const std::string& link, const struct stat& st) {
    if (st.st_uid == ::geteuid()) return 0;
    struct stat folder {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0) return errno;
    return MayFollowLink(folder, st) ? 0 : EACCES;
}

// Follows `path` through symbolic links to the file they name in the end, which may be
// missing. Returns 0 with `st` and `exists` filled in, or the system's error number.
int FollowLinks(std::string& path, struct stat& st, bool& exists) {
    for (int hops = 0; hops <= 40; ++hops) {
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            exists = false;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return 0;
        }
        if (int error = MayFollow(path, st)) return error;
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) >= link.size()) return ENAMETOOLONG;
        link.resize(static_cast<size_t>(n));
        if (link.front() == '/') {
            path = link;
        } else {
            path = FolderOf(path);
            path += '/';
            path += link;
        }
    }
    return ELOOP;
}

std::string AbsoluteFolder(const std::string& path) {
    std::string folder = FolderOf(path);
    if (folder.front() == '/') return folder;
    return CurrentFolder() + "/" + folder;
}

}  // namespace

namespace testing {

void UseNamedTemporaryFiles(bool named) {
    g_namedOnly.store(named);
}

}  // namespace testing

FileReplacement::~FileReplacement() {
    Abandon();
    if (m_cache) {
        m_cache->m_keptPath.swap(m_path);
        m_cache->m_keptFolder.swap(m_folder);
        m_cache->m_keptName.swap(m_name);
        m_cache->m_keptOldPath.swap(m_oldPath);
    }
}

void FileReplacement::SetFolderCache(FolderCache* cache) {
    m_cache = cache;
    if (!m_cache) return;
    // Takes the cache's room for the paths; whatever they held here is kept.
    const auto borrow = [](std::string& mine, std::string& kept) {
        mine.swap(kept);
        mine.assign(kept);
    };
    borrow(m_path, m_cache->m_keptPath);
    borrow(m_folder, m_cache->m_keptFolder);
    borrow(m_name, m_cache->m_keptName);
    borrow(m_oldPath, m_cache->m_keptOldPath);
}

WriteStatus FileReplacement::Fail(WriteStatus status, int error) {
    Abandon();
    m_error = error;
    return status;
}

WriteStatus FileReplacement::Look(const std::string& target) {
    Abandon();
    m_error = 0;
    m_truncated = false;
    m_path = target;
    m_existed = false;
    m_looked = false;
    if (int error = FollowLinks(m_path, m_st, m_existed)) {
        return Fail(WriteStatus::CreateFailed, error);
    }
    m_looked = true;
    return WriteStatus::Ok;
}

bool FileReplacement::TargetIs(dev_t device, ino_t inode) const {
    return m_existed && m_st.st_dev == device && m_st.st_ino == inode;
}

// Opens the folder of the file that receives the contents, or takes it from the cache, and
// learns what the replacement needs of it: its owner and mode, whether it has a default ACL.
int FileReplacement::OpenFolder() {
    if (m_cache) {
        int error = 0;
        const FolderCache::Folder* folder = m_cache->Enter(FolderPart(m_path), error);
        if (!folder) return error;
        m_folder = folder->absolute;
        m_dirFd = folder->fd;
        m_ownsDirFd = false;
        m_folderUid = folder->uid;
        m_folderGid = folder->gid;
        m_folderMode = folder->mode;
        m_folderDefaultAcl = folder->defaultAcl;
        // A folder opened below this root was checked name by name as it was opened.
        if (m_root && folder->below != *m_root && !DescriptorInside(m_dirFd, *m_root, m_folder)) {
            return kLeadsOutside;
        }
        return 0;
    }
    m_folder = AbsoluteFolder(m_path);
    m_dirFd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0) return errno;
    m_ownsDirFd = true;
    if (m_root && !DescriptorInside(m_dirFd, *m_root, m_folder)) return kLeadsOutside;
    if (m_existed) {
        struct stat folder {};
        if (::fstat(m_dirFd, &folder) != 0) return errno;
        m_folderUid = folder.st_uid;
        m_folderMode = folder.st_mode;
    } else {
        m_folderDefaultAcl = HasDefaultAcl(m_folder);
    }
    return 0;
}

void FileReplacement::CloseFolder() {
    if (m_dirFd >= 0 && m_ownsDirFd) ::close(m_dirFd);
    m_dirFd = -1;
    m_ownsDirFd = false;
}

WriteStatus FileReplacement::Begin(const std::string& target) {
    if (!m_looked && Look(target) != WriteStatus::Ok) return WriteStatus::CreateFailed;
    m_looked = false;
    const struct stat& st = m_st;
    m_name.assign(NamePart(m_path));
    m_regular = !m_existed || S_ISREG(st.st_mode);
    if (m_existed) {
        if (S_ISDIR(st.st_mode)) return Fail(WriteStatus::CreateFailed, EISDIR);
        if (m_regularOnly && !m_regular) return Fail(WriteStatus::CreateFailed, EINVAL);
        // Replacing is a change of the file: it needs the right to write the file itself,
        // with the process's effective ids, as writing in place would.
        if (::faccessat(AT_FDCWD, m_path.c_str(), W_OK, AT_EACCESS) != 0) {
            return Fail(WriteStatus::CreateFailed, errno);
        }
        m_uid = st.st_uid;
        m_gid = st.st_gid;
        m_fileMode = st.st_mode & 07777;
        if (!m_regular || st.st_nlink > 1) {
            m_folder = AbsoluteFolder(m_path);
            return OpenInPlace();
        }
    }

    if (int error = OpenFolder()) return Fail(WriteStatus::CreateFailed, error);
    if (m_existed && (m_folderMode & S_ISVTX) && ::geteuid() != 0 && st.st_uid != ::geteuid() &&
        m_folderUid != ::geteuid()) {
        // In a sticky folder (/tmp) another user's file cannot be renamed over, only written.
        CloseFolder();
        return OpenInPlace();
    }
    int error = g_namedOnly.load() ? EOPNOTSUPP : CreateUnnamed();
    if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) error = CreateNamed();
    if (error == 0) return WriteStatus::Ok;
    // A folder the process may not write, holding a file it may: that file is written.
    if ((error == EACCES || error == EPERM) && m_existed) {
        CloseFolder();
        return OpenInPlace();
    }
    return Fail(WriteStatus::CreateFailed, error);
}

// A new file is created as `touch` creates one, 0666 less the umask or as the folder's
// default ACL says; a file that replaces another starts readable by its creator alone and
// gets the old file's permissions at Commit. The umask is taken off here, since not every
// kernel takes it off an unnamed file; taken off twice, it changes nothing.
mode_t FileReplacement::CreationMode(bool unnamed) const {
    if (m_existed) return unnamed && CreatedAsOld() ? m_fileMode : 0600;
    return m_folderDefaultAcl ? 0666 : 0666 & ~ProcessUmask();
}

// The group a new file in the folder gets: the folder's where it has the set-group-id bit,
// the process's otherwise. Only with a cache, which knows the process's group.
gid_t FileReplacement::CreatedGroup() const {
    return (m_folderMode & S_ISGID) ? m_folderGid : m_cache->m_processGid;
}

// An unnamed file that replaces another may be created with the old file's mode straight away
// when it gets the same owner and group without a change, no ACL from the folder, and a mode
// without set-id bits that the umask leaves as it is. Until Commit names it, no other user can
// open it, so the mode grants nothing meanwhile even where the old file's ACL was narrower
// than its mode shows; a named temporary file, which others could open, starts 0600 instead.
// Only with a cache, which knows the folder and the process.
bool FileReplacement::CreatedAsOld() const {
    return m_cache && m_existed && !m_folderDefaultAcl && (m_fileMode & 07000) == 0 &&
           (m_fileMode & ProcessUmask()) == 0 && m_uid == m_cache->m_processUid &&
           m_gid == CreatedGroup();
}

int FileReplacement::CreateUnnamed() {
    m_fd = ::openat(m_dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, CreationMode(true));
    if (m_fd < 0) return errno;
    m_mode = Mode::Unnamed;
    return 0;
}

// Whether the hidden name still names the file open as m_fd.
bool FileReplacement::HiddenNameHeld() const {
    struct stat open {};
    struct stat named {};
    return ::fstat(m_fd, &open) == 0 && open.st_nlink > 0 &&
           ::fstatat(m_dirFd, m_hidden.Name(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

int FileReplacement::CreateNamed() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Entered before the file exists, so no moment is left in which a signal misses it.
        m_hidden.Claim(m_dirFd);
        m_fd = ::openat(m_dirFd, m_hidden.Name(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, CreationMode(false));
        const int error = errno;
        m_hidden.Created(m_fd >= 0);
        if (m_fd < 0) {
            if (error != EEXIST) return error;
            continue;
        }
        // Until the lock is taken, another run's clean-up may take the name for a leftover and
        // remove it (it holds the lock until then): the file is then given up for a fresh name.
        LockInUse(m_fd);
        if (HiddenNameHeld()) {
            m_mode = Mode::Named;
            return 0;
        }
        ::close(m_fd);
        m_fd = -1;
        m_hidden.Release();  // the name, if it stands again, is another writer's
    }
    return EEXIST;
}

WriteStatus FileReplacement::OpenInPlace() {
    const std::string path = m_folder + "/" + m_name;
    // O_NONBLOCK: a pipe without a reader fails at once instead of waiting for one.
    // O_NOFOLLOW: the name was a file when its links were followed; a link put there since
    // could lead anywhere.
    m_fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) return Fail(WriteStatus::CreateFailed, errno);
    if (m_root && !DescriptorInside(m_fd, *m_root, path)) {
        return Fail(WriteStatus::CreateFailed, kLeadsOutside);
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return Fail(WriteStatus::CreateFailed, errno);
    m_regular = S_ISREG(st.st_mode);
    if (m_regularOnly && !m_regular) return Fail(WriteStatus::CreateFailed, EINVAL);
    if (!m_regular) {
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            return Fail(WriteStatus::CreateFailed, errno);
        }
    }
    m_mode = Mode::InPlace;
    return WriteStatus::Ok;
}

WriteStatus FileReplacement::Write(std::string_view bytes) {
    if (m_fd < 0) return WriteStatus::WriteFailed;
    // In place, the old contents go only once there are new ones to write.
    if (m_mode == Mode::InPlace && m_regular && !m_truncated) {
        if (::ftruncate(m_fd, 0) != 0) return Fail(WriteStatus::WriteFailed, errno);
        m_truncated = true;
    }
    if (!WriteAll(m_fd, bytes)) return Fail(WriteStatus::WriteFailed, errno);
    return WriteStatus::Ok;
}

}  // namespace lineshift::platform
