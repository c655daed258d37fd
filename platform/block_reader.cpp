#include "platform/block_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/tree.h"
#include "text/byte_scan.h"

namespace lineshift::platform {
namespace {

constexpr size_t kSmallestRead = 4096;
constexpr size_t kStreamRead = size_t{64} * 1024;

}  // namespace

bool CutAtNul(std::string_view& block) {
    const size_t nul = FindFirstOf<ByteSet<'\0'>>(block);
    if (nul == std::string_view::npos) return false;
    block = block.substr(0, nul);
    return true;
}

BlockReader::~BlockReader() {
    Close();
}

void BlockReader::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool BlockReader::Open(const KnownFile& known) {
    Close();
    m_error = 0;
    m_ended = false;
    m_read = 0;
    if (known.listed) return OpenListed(known);
    m_fd = ::open(known.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        return false;
    }
    m_regular = true;
    m_size = known.size;
    m_device = known.device;
    m_inode = known.inode;
    return true;
}

bool BlockReader::OpenListed(const KnownFile& known) {
    const std::string& path = known.opened.empty() ? known.path : known.opened;
    // O_NONBLOCK: a pipe put in the file's place must not hold the run until a writer comes.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        // A link put in the file's place (ELOOP), or a device that will not open.
        m_error = errno == ELOOP || errno == ENXIO ? kChangedSinceListed : errno;
        return false;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        m_error = errno;
    } else if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_ino) != known.inode ||
               (known.device != 0 && static_cast<std::uint64_t>(st.st_dev) != known.device)) {
        m_error = kChangedSinceListed;
    }
    if (m_error != 0) {
        Close();
        return false;
    }
    m_regular = true;
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_device = static_cast<std::uint64_t>(st.st_dev);
    m_inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool BlockReader::Open(const std::string& path) {
    Close();
    m_error = 0;
    m_ended = false;
    m_read = 0;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        m_error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        m_error = EISDIR;
    }
    if (m_error != 0) {
        Close();
        return false;
    }
    m_regular = S_ISREG(st.st_mode);
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_device = static_cast<std::uint64_t>(st.st_dev);
    m_inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool BlockReader::IsFile(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == m_device &&
           static_cast<std::uint64_t>(st.st_ino) == m_inode;
}

bool BlockReader::Next(std::string& buffer, size_t blockSize, std::string_view& block) {
    block = {};
    if (m_ended || m_fd < 0) return false;
    // The buffer grows only to what the file needs: a regular file's rest and one byte more,
    // which shows its end in the same read. It is never read in less than it already holds.
    // Pipes and devices have no size to go by.
    size_t wanted = std::max<size_t>(buffer.size(), kSmallestRead);
    if (!m_regular) {
        wanted = std::max(wanted, kStreamRead);
    } else if (m_read < m_size) {
        const std::uint64_t rest = m_size - m_read + 1;
        if (rest > wanted) wanted = rest >= blockSize ? blockSize : static_cast<size_t>(rest);
    }
    wanted = std::min(wanted, blockSize);
    if (buffer.size() < wanted) buffer.resize(wanted);
    ssize_t n;
    do {
        n = ::read(m_fd, buffer.data(), wanted);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_error = errno;
        m_ended = true;
        Close();
        return false;
    }
    if (n == 0) {
        m_ended = true;
        Close();
        return false;
    }
    m_read += static_cast<std::uint64_t>(n);
    block = std::string_view(buffer.data(), static_cast<size_t>(n));
    // A short read that reaches the size a regular file had when it was opened is its end:
    // asking again would only return nothing.
    if ((m_cutAtNul && CutAtNul(block)) ||
        (m_regular && static_cast<size_t>(n) < wanted && m_read >= m_size)) {
        m_ended = true;
        Close();
    }
    return true;
}

}  // namespace lineshift::platform
