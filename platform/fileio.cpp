#include "platform/fileio.h"

#include "platform/folders.h"
#include "platform/path.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lineshift::platform {
namespace {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Reads the rest of `fd` into `bytes`; false on a read error.
bool ReadRest(int fd, size_t sizeHint, std::string& bytes) {
    bytes.resize(sizeHint + 1);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    bytes.resize(used);
    return true;
}

// The hidden names that exist in folders while their contents are written. A signal handler
// removes them, so the table is fixed in size and every step of it is lock-free: a slot is
// Free, Filling (its owner is writing the path, or the handler has taken it), or Named.
constexpr int kSlots = 128;
enum SlotState : int { kFree, kFilling, kNamed };
struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
Slot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

// Enters `path` in the table before the file of that name is created; -1 when the table is
// full or the path too long (the name is then not removed on a signal).
int ClaimSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].state.store(kNamed);
            return i;
        }
    }
    return -1;
}

// Called once the name is gone or has become the target's. When a signal handler holds the
// slot, the process is ending: the slot stays as it is.
void ReleaseSlot(int slot) {
    if (slot < 0) return;
    int expected = kNamed;
    g_slots[slot].state.compare_exchange_strong(expected, kFree);
}

extern "C" void RemoveNamesAndEnd(int signal) {
    for (Slot& slot : g_slots) {
        int expected = kNamed;
        if (slot.state.compare_exchange_strong(expected, kFilling)) ::unlink(slot.path);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

std::atomic<int> g_namedOnly{-1};  // -1: not decided yet

bool NamedOnly() {
    int named = g_namedOnly.load();
    if (named < 0) {
        const char* value = std::getenv("LINESHIFT_NAMED_TEMPORARY");
        int fromEnvironment = value && std::strcmp(value, "1") == 0 ? 1 : 0;
        g_namedOnly.compare_exchange_strong(named, fromEnvironment);
        named = g_namedOnly.load();
    }
    return named == 1;
}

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
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) >= link.size()) return ENAMETOOLONG;
        link.resize(static_cast<size_t>(n));
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    return ELOOP;
}

std::string AbsoluteFolder(const std::string& path) {
    std::string folder = FolderOf(path);
    if (folder.front() == '/') return folder;
    return CurrentFolder() + "/" + folder;
}

std::string HiddenName() {
    static std::atomic<unsigned> counter{0};
    return ".lineshift-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

ReadStatus ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return ReadStatus::OpenFailed;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return ReadStatus::OpenFailed;

    // Regular files are read in one piece; pipes and devices grow the buffer as they go.
    size_t hint = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 65535;
    return ReadRest(fd.get(), hint, bytes) ? ReadStatus::Ok : ReadStatus::ReadFailed;
}

LoadStatus ReadRegularFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? LoadStatus::Missing : LoadStatus::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) return LoadStatus::Missing;
    // Without O_NONBLOCK a pipe put there after the check would block the open.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        return errno == ENOENT || errno == ENXIO ? LoadStatus::Missing : LoadStatus::Unreadable;
    }
    if (::fstat(fd.get(), &st) != 0) return LoadStatus::Unreadable;
    if (!S_ISREG(st.st_mode)) return LoadStatus::Missing;
    return ReadRest(fd.get(), static_cast<size_t>(st.st_size), bytes) ? LoadStatus::Ok
                                                                      : LoadStatus::Unreadable;
}

void RemoveTemporaryFilesOnSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);

    struct sigaction action {};
    action.sa_handler = RemoveNamesAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void UseNamedTemporaryFiles(bool named) {
    g_namedOnly.store(named ? 1 : 0);
}

FileReplacement::~FileReplacement() {
    Abandon();
}

WriteStatus FileReplacement::Fail(WriteStatus status, int error) {
    Abandon();
    m_error = error;
    return status;
}

WriteStatus FileReplacement::Begin(const std::string& target) {
    Abandon();
    m_error = 0;
    m_truncated = false;

    std::string path = target;
    struct stat st {};
    m_existed = false;
    if (int error = FollowLinks(path, st, m_existed)) return Fail(WriteStatus::CreateFailed, error);
    m_folder = AbsoluteFolder(path);
    m_name = NameOf(path);
    m_regular = !m_existed || S_ISREG(st.st_mode);
    if (m_existed) {
        if (S_ISDIR(st.st_mode)) return Fail(WriteStatus::CreateFailed, EISDIR);
        // Replacing is a change of the file: it needs the right to write the file itself,
        // with the process's effective ids, as writing in place would.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            return Fail(WriteStatus::CreateFailed, errno);
        }
        m_uid = st.st_uid;
        m_gid = st.st_gid;
        m_fileMode = st.st_mode & 07777;
        if (!m_regular || st.st_nlink > 1) return OpenInPlace();
    } else {
        m_fileMode = 0666 & ~ProcessUmask();
    }

    m_dirFd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0) return Fail(WriteStatus::CreateFailed, errno);
    struct stat folder {};
    if (m_existed && ::fstat(m_dirFd, &folder) == 0 && (folder.st_mode & S_ISVTX) &&
        ::geteuid() != 0 && st.st_uid != ::geteuid() && folder.st_uid != ::geteuid()) {
        // In a sticky folder (/tmp) another user's file cannot be renamed over, only written.
        ::close(m_dirFd);
        m_dirFd = -1;
        return OpenInPlace();
    }
    int error = NamedOnly() ? EOPNOTSUPP : CreateUnnamed();
    if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) error = CreateNamed();
    if (error == 0) return WriteStatus::Ok;
    // A folder the process may not write, holding a file it may: that file is written.
    if ((error == EACCES || error == EPERM) && m_existed) {
        ::close(m_dirFd);
        m_dirFd = -1;
        return OpenInPlace();
    }
    return Fail(WriteStatus::CreateFailed, error);
}

int FileReplacement::CreateUnnamed() {
    m_fd = ::openat(m_dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (m_fd < 0) return errno;
    m_mode = Mode::Unnamed;
    return 0;
}

int FileReplacement::CreateNamed() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_tempName = HiddenName();
        // Entered before the file exists, so no moment is left in which a signal misses it.
        m_slot = ClaimSlot(m_folder + "/" + m_tempName);
        m_fd = ::openat(m_dirFd, m_tempName.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_mode = Mode::Named;
            return 0;
        }
        const int error = errno;
        ReleaseSlot(m_slot);
        m_slot = -1;
        m_tempName.clear();
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

WriteStatus FileReplacement::OpenInPlace() {
    const std::string path = m_folder + "/" + m_name;
    // O_NONBLOCK: a pipe without a reader fails at once instead of waiting for one.
    m_fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return Fail(WriteStatus::CreateFailed, errno);
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return Fail(WriteStatus::CreateFailed, errno);
    m_regular = S_ISREG(st.st_mode);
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

void FileReplacement::KeepOwnerAndMode() {
    if (m_existed) {
        // Whoever may not give the file away may still keep its group, when a member of it.
        // Neither is required: failing both, the file keeps the replacing user's ids.
        [[maybe_unused]] const int kept =
            ::fchown(m_fd, m_uid, m_gid) == 0 ? 0 : ::fchown(m_fd, static_cast<uid_t>(-1), m_gid);
    }
    (void)::fchmod(m_fd, m_fileMode);
}

// Gives the new file its hidden name (when it has none yet), closes it and renames it over
// the target's name. Returns 0 or the system's error number; the hidden name is gone on
// failure.
int FileReplacement::NameAndRename() {
    if (m_mode == Mode::Unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        for (int attempt = 0; m_tempName.empty(); ++attempt) {
            if (attempt == 100) return EEXIST;
            m_tempName = HiddenName();
            m_slot = ClaimSlot(m_folder + "/" + m_tempName);
            int linked =
                ::linkat(AT_FDCWD, self.c_str(), m_dirFd, m_tempName.c_str(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT) {  // no /proc: name the descriptor itself
                linked = ::linkat(m_fd, "", m_dirFd, m_tempName.c_str(), AT_EMPTY_PATH);
            }
            if (linked == 0) break;
            const int error = errno;
            ReleaseSlot(m_slot);
            m_slot = -1;
            m_tempName.clear();
            if (error != EEXIST) return error;
        }
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) return errno;
    if (::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_name.c_str()) != 0) return errno;
    m_tempName.clear();
    ReleaseSlot(m_slot);
    m_slot = -1;
    return 0;
}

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

    if (m_durable && ::fsync(m_fd) != 0) return Fail(WriteStatus::WriteFailed, errno);
    KeepOwnerAndMode();
    if (int error = NameAndRename()) {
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
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempName.empty()) {
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
        m_tempName.clear();
    }
    ReleaseSlot(m_slot);
    m_slot = -1;
    if (m_dirFd >= 0) {
        ::close(m_dirFd);
        m_dirFd = -1;
    }
    m_mode = Mode::Idle;
}

WriteStatus ReplaceFile(const std::string& target, std::string_view bytes) {
    FileReplacement replacement;
    WriteStatus status = replacement.Begin(target);
    if (status == WriteStatus::Ok) status = replacement.Write(bytes);
    if (status == WriteStatus::Ok) status = replacement.Commit();
    return status;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace lineshift::platform
