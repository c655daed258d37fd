/*
 * Holds descriptors that close at scope end, and repeats the system's read and write calls until
 * every byte has moved, retrying interrupted calls.
 */
#include "platform/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace lineshift::platform {

Fd::~Fd() {
    if (m_fd >= 0) ::close(m_fd);
}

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

bool ReadRest(int fd, size_t sizeHint, std::string& bytes) {
    // One byte over the hint lets a file of exactly that size reach its end without the buffer
    // growing.
    bytes.resize(sizeHint + 1);
    size_t used = 0;
    for (;;) {
        // A full buffer doubles, so a file larger than the hint is still read whole.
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

}  // namespace lineshift::platform
