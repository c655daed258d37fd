// The io_uring trial's plain way: each file with one system call for each step, as the command
// line converts a new file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/uring_trial.h"
#include "platform/block_reader.h"

namespace lineshift::uring_trial {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

int LinkByDescriptor(int fd, int folderFd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                            : errno;
}

}  // namespace

// One file the plain way, with the calls the command line makes for a new file: open the
// source, look at the target, open an unnamed file in its final mode, read in blocks (one
// read for a file that fits a block), write as the converter hands the text over, link the
// unnamed file to its name, close.
void ConvertPlain(Run& run, const Source& source) {
    const int in = ::open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(run, source.path, errno);
    struct stat st {};
    if (::fstatat(AT_FDCWD, source.target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        ::close(in);
        return Fail(run, source.target, EEXIST);
    }
    const int out = ::openat(run.resultFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, run.mode);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return Fail(run, source.target, error);
    }
    run.state.InsideTag = 0;
    int writeError = 0;
    StreamConverter converter(OptionsFor(source), run.state, [&](std::string_view bytes) {
        if (WriteAll(out, bytes)) return true;
        writeError = errno;
        return false;
    });
    std::string& buffer = run.state.SourceLines;
    std::uint64_t done = 0;
    int readError = 0;
    bool written = true;
    for (bool ended = false; !ended && written && !converter.Ended();) {
        // As the block reader does: a regular file's rest and one byte more, which shows its
        // end in the same read.
        size_t wanted = std::max<size_t>(buffer.size(), 4096);
        if (done < source.size) {
            const std::uint64_t rest = source.size - done + 1;
            if (rest > wanted) wanted = rest >= kBlockSize ? kBlockSize : static_cast<size_t>(rest);
        }
        wanted = std::min(wanted, kBlockSize);
        if (buffer.size() < wanted) buffer.resize(wanted);
        const ssize_t n = ::read(in, buffer.data(), wanted);
        if (n < 0) {
            if (errno == EINTR) continue;
            readError = errno;
            break;
        }
        if (n == 0) break;
        done += static_cast<std::uint64_t>(n);
        std::string_view block(buffer.data(), static_cast<size_t>(n));
        ended = lineshift::platform::CutAtNul(block) ||
                (static_cast<size_t>(n) < wanted && done >= source.size);
        written = converter.Feed(block);
    }
    ::close(in);
    if (readError != 0) {
        ::close(out);
        return Fail(run, source.path, readError);
    }
    if (written) written = converter.Finish();
    if (!written) {
        ::close(out);
        return Fail(run, source.target, writeError ? writeError : EIO);
    }
    if (const int error = LinkByDescriptor(out, run.resultFd, source.result)) {
        ::close(out);
        return Fail(run, source.target, error);
    }
    if (::close(out) != 0) {
        const int error = errno;
        ::unlinkat(run.resultFd, source.result.c_str(), 0);
        return Fail(run, source.target, error);
    }
}

namespace {

// Each source's size, as the command line's plan learns it (one stat a file).
void LookPlain(std::vector<Source>& sources, std::vector<char>& skip) {
    for (size_t i = 0; i < sources.size(); ++i) {
        struct stat st {};
        if (::stat(sources[i].path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            skip[i] = 1;  // not a regular file: left out of the trial
            continue;
        }
        sources[i].size = static_cast<std::uint64_t>(st.st_size);
    }
}

}  // namespace

void RunPlain(Run& run, std::vector<Source>& sources) {
    std::vector<char> skip(sources.size(), 0);
    LookPlain(sources, skip);
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!skip[i]) ConvertPlain(run, sources[i]);
    }
}

}  // namespace lineshift::uring_trial
