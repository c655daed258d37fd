/*
 * Moves bytes between C++ streams and raw file descriptors through 64 KiB buffers. Output collects
 * bytes in the put area and writes them out in full when it fills, on sync, on Close or on
 * destruction. The first write or close error number is kept, and after it every later write is
 * refused. Input refills the get area with one read at a time: a zero-byte read ends the input and
 * a failed read throws.
 */
#include "cli/fd_streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace lineshift::cli {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

FdOutputBuffer::FdOutputBuffer(int fd) : m_fd(fd), m_buffer(new char[kBufferSize]) {
    setp(m_buffer.get(), m_buffer.get() + kBufferSize);
}

FdOutputBuffer::~FdOutputBuffer() {
    // Close sets m_fd to -1, so a closed buffer is not drained again here; otherwise pending bytes
    // go out now and any failure is only recorded.
    if (m_fd >= 0) Drain();
}

bool FdOutputBuffer::WriteAll(const char* bytes, size_t count) {
    if (m_error != 0) return false;
    while (count > 0) {
        ssize_t n = ::write(m_fd, bytes, count);
        if (n < 0) {
            // An interrupted write retries the same bytes; a short write moves past what was taken
            // and loops.
            if (errno == EINTR) continue;
            m_error = errno;
            return false;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool FdOutputBuffer::Drain() {
    const size_t pending = static_cast<size_t>(pptr() - pbase());
    // The put area is reset before writing, so bytes of a failed drain are dropped rather than
    // sent again.
    setp(m_buffer.get(), m_buffer.get() + kBufferSize);
    return WriteAll(m_buffer.get(), pending);
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c) {
    if (!Drain()) return traits_type::eof();
    // An end-of-file argument only asks for a flush, so nothing is stored.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize FdOutputBuffer::xsputn(const char* bytes, std::streamsize count) {
    if (m_error != 0) return 0;
    const size_t size = static_cast<size_t>(count);
    // Example: with 10 bytes free, 10 bytes are copied, while 11 bytes drain the buffer and are
    // then written directly.
    if (size <= static_cast<size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), bytes, size);
        pbump(static_cast<int>(size));
        return count;
    }
    // A large piece goes straight to the descriptor after what is buffered.
    if (!Drain() || !WriteAll(bytes, size)) return 0;
    return count;
}

int FdOutputBuffer::sync() {
    return Drain() ? 0 : -1;
}

int FdOutputBuffer::Close() {
    if (m_fd < 0) return m_error;
    Drain();
    // An EINTR from close is not recorded; m_fd becomes -1 either way.
    if (::close(m_fd) != 0 && m_error == 0 && errno != EINTR) m_error = errno;
    m_fd = -1;
    return m_error;
}

FdInputBuffer::FdInputBuffer(int fd) : m_fd(fd), m_buffer(new char[kBufferSize]) {
    // An empty get area makes the first read call underflow.
    setg(m_buffer.get(), m_buffer.get(), m_buffer.get());
}

FdInputBuffer::int_type FdInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (m_error != 0) return traits_type::eof();
    for (;;) {
        ssize_t n = ::read(m_fd, m_buffer.get(), kBufferSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            m_error = errno;
            // The stream turns bad, not merely ended.
            throw std::system_error(m_error, std::generic_category(), "read");
        }
        if (n == 0) return traits_type::eof();
        setg(m_buffer.get(), m_buffer.get(), m_buffer.get() + n);
        return traits_type::to_int_type(*gptr());
    }
}

}  // namespace lineshift::cli
