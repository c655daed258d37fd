#include "platform/fileio.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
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

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool SetCurrentDir(const std::string& path) {
    return !path.empty() && ::chdir(path.c_str()) == 0;
}

ReadStatus ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return ReadStatus::OpenFailed;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return ReadStatus::OpenFailed;

    // Regular files are read in one piece; pipes and devices grow the buffer as they go.
    size_t capacity = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 65536;
    bytes.resize(capacity);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes.clear();
            return ReadStatus::ReadFailed;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    bytes.resize(used);
    return ReadStatus::Ok;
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
    m_target = target;
    struct stat existing {};
    const bool hadTarget = ::stat(target.c_str(), &existing) == 0;
    if (hadTarget && S_ISDIR(existing.st_mode)) return Fail(WriteStatus::CreateFailed, EISDIR);

    // A fresh name beside the target; O_EXCL never follows or reuses anything already there.
    static std::atomic<unsigned> counter{0};
    const std::string prefix = FolderOf(target) + "/.lineshift-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; m_fd < 0 && attempt < 100; ++attempt) {
        m_tempPath = prefix + std::to_string(counter.fetch_add(1));
        m_fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST) {
            m_tempPath.clear();
            return Fail(WriteStatus::CreateFailed, errno);
        }
    }
    if (m_fd < 0) {
        m_tempPath.clear();
        return Fail(WriteStatus::CreateFailed, EEXIST);
    }
    // A replaced file keeps its permissions, as it would when overwritten in place.
    if (hadTarget && ::fchmod(m_fd, existing.st_mode & 07777) != 0) {
        return Fail(WriteStatus::WriteFailed, errno);
    }
    return WriteStatus::Ok;
}

WriteStatus FileReplacement::Write(std::string_view bytes) {
    if (m_fd < 0) return WriteStatus::WriteFailed;
    if (!WriteAll(m_fd, bytes)) return Fail(WriteStatus::WriteFailed, errno);
    return WriteStatus::Ok;
}

WriteStatus FileReplacement::Commit() {
    if (m_fd < 0) return WriteStatus::WriteFailed;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) return Fail(WriteStatus::WriteFailed, errno);
    if (::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        return Fail(WriteStatus::CreateFailed, errno);
    }
    m_tempPath.clear();
    return WriteStatus::Ok;
}

void FileReplacement::Abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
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
