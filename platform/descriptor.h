#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Open file descriptors as the reading and the replacing of files use them: one held until
// the end of a scope, and the whole of a write or of the rest of a file, whatever the
// system's calls return piece by piece.
namespace lineshift::platform {

// Closes the descriptor it holds when it goes out of scope, unless released first.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return m_fd; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Writes all of `bytes` to `fd`; false, with errno set, when a write fails.
bool WriteAll(int fd, std::string_view bytes);

// Reads the rest of `fd` into `bytes`; false on a read error.
bool ReadRest(int fd, size_t sizeHint, std::string& bytes);

}  // namespace lineshift::platform
