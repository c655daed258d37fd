#pragma once

#include <memory>
#include <streambuf>

namespace lineshift::cli {

// A stream buffer that writes to a file descriptor and keeps the system's error number of
// the first write that failed. After a failure it takes no more bytes, so a stream over it
// turns bad and stays bad: a result is never reported as written when part of it was lost.
class FdOutputBuffer : public std::streambuf {
public:
    explicit FdOutputBuffer(int fd);
    FdOutputBuffer(const FdOutputBuffer&) = delete;
    FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;
    ~FdOutputBuffer() override;

    // Writes what is buffered and closes the descriptor. Returns 0, or the error number of
    // the first write or close that failed (also when that write failed earlier).
    int Close();
    // The error number of the first failure, 0 while there was none.
    int ErrorNumber() const { return m_error; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int sync() override;

private:
    bool Drain();
    bool WriteAll(const char* bytes, size_t count);

    int m_fd;
    int m_error = 0;
    // Not zeroed: a run that never writes here touches none of it.
    std::unique_ptr<char[]> m_buffer;
};

// A stream buffer that reads from a file descriptor and keeps the system's error number of a
// read that failed, so that a failed read is told apart from the end of the input.
class FdInputBuffer : public std::streambuf {
public:
    explicit FdInputBuffer(int fd);
    FdInputBuffer(const FdInputBuffer&) = delete;
    FdInputBuffer& operator=(const FdInputBuffer&) = delete;

    // The error number of the read that failed, 0 while none did.
    int ErrorNumber() const { return m_error; }

protected:
    int_type underflow() override;

private:
    int m_fd;
    int m_error = 0;
    // Not zeroed: a run that never reads here touches none of it.
    std::unique_ptr<char[]> m_buffer;
};

}  // namespace lineshift::cli
