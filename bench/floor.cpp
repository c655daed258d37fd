// The read-and-write floor of a conversion run: the plainest program that reads each file whole
// and writes its bytes to a new file of the same name in the output folder, with as many
// threads as the run's jobs. bench/stream.py times it beside cp and lineshift-cli on the same
// files, so that the time a conversion spends in user space shows against the kernel's part,
// which no converter can leave out.
//
// Usage: lineshift_floor [-j N] -o FOLDER FILE...

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Source {
    std::string path;
    std::string target;
    size_t size = 0;
};

// A buffer that grows to the largest file its thread reads and is never cleared: as a
// converter's worker keeps its buffers from file to file.
class Buffer {
public:
    // Room for `size` bytes; the first `keep` bytes held stay.
    char* Room(size_t size, size_t keep = 0) {
        if (size > m_capacity) {
            std::unique_ptr<char[]> grown(new char[size]);
            if (keep > 0) std::memcpy(grown.get(), m_data.get(), keep);
            m_data = std::move(grown);
            m_capacity = size;
        }
        return m_data.get();
    }
    size_t Capacity() const { return m_capacity; }

private:
    std::unique_ptr<char[]> m_data;
    size_t m_capacity = 0;
};

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads `source` whole (up to the size it had when it was looked at, plus the byte that shows
// its end) and writes it to its target. False on any failure, which is printed.
bool CopyOne(const Source& source, Buffer& buffer) {
    const int in = ::open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        std::perror(source.path.c_str());
        return false;
    }
    // A file that grew since it was looked at is read on to its end.
    char* data = buffer.Room(source.size + 1);
    size_t room = std::max(buffer.Capacity(), source.size + 1);
    size_t have = 0;
    for (;;) {
        const size_t asked = room - have;
        const ssize_t n = ::read(in, data + have, asked);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        // A short read that reaches the size seen is the end, as the converter reads.
        if (static_cast<size_t>(n) < asked && have >= source.size) break;
        if (have == room) {
            room *= 2;
            data = buffer.Room(room, have);
        }
    }
    ::close(in);
    const int out = ::open(source.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        std::perror(source.target.c_str());
        return false;
    }
    const bool written = WriteAll(out, data, have);
    if (::close(out) != 0 || !written) {
        std::perror(source.target.c_str());
        return false;
    }
    return true;
}

int Usage() {
    std::fputs("usage: lineshift_floor [-j N] -o FOLDER FILE...\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string folder;
    std::vector<Source> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-j" && i + 1 < argc) {
            jobs = static_cast<unsigned>(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
        } else if (arg == "-o" && i + 1 < argc) {
            folder = argv[++i];
        } else {
            sources.push_back({arg, "", 0});
        }
    }
    if (folder.empty() || sources.empty()) return Usage();
    // Each file is looked at once, as the converter's plan does, for its size.
    for (Source& source : sources) {
        struct stat st {};
        if (::stat(source.path.c_str(), &st) != 0) {
            std::perror(source.path.c_str());
            return 1;
        }
        source.size = static_cast<size_t>(st.st_size);
        const size_t slash = source.path.rfind('/');
        source.target = folder + "/" +
                        (slash == std::string::npos ? source.path : source.path.substr(slash + 1));
    }
    // The largest files first, so that no thread is left with a large one at the end.
    jobs = std::min<unsigned>(jobs, static_cast<unsigned>(sources.size()));
    if (jobs > 1) {
        std::stable_sort(sources.begin(), sources.end(),
                         [](const Source& a, const Source& b) { return a.size > b.size; });
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        Buffer buffer;
        for (size_t i; (i = next.fetch_add(1)) < sources.size();) {
            if (!CopyOne(sources[i], buffer)) failed = true;
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(jobs - 1);
    for (unsigned i = 1; i < jobs; ++i) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
    return failed ? 1 : 0;
}
