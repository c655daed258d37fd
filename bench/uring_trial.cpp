// A trial of io_uring for converting many small files into new files, against the plain
// system calls the command line makes today for the same work.
//
//   lineshift_uring_trial [--plain | --uring] [--batch N] [--workers N] [--defer]
//                         [--refuse-uring] SOURCES RESULTS
//
// Converts every regular file of the folder SOURCES from HTML to text into the empty folder
// RESULTS, as `lineshift-cli -t -o RESULTS SOURCES/*` does on one worker, where no result
// exists yet: for each file it looks at the source (its size), opens and reads it whole,
// converts it with the core's StreamConverter, looks at the target (nothing may stand there),
// opens an unnamed file in RESULTS in its final mode, writes it and links it to its name.
//
// --plain (the default) makes one system call for each of those steps, as the command line
// does. --uring makes the same calls through one io_uring, N files at a time (default 32):
// the sources' looks first, as many to a submission as the ring holds; then for each batch the
// opening, reading and closing of the sources (linked, on registered descriptors), the targets'
// looks and the unnamed files, in one submission together with the writes, links and closes of the
// batch before. A file the ring cannot finish (an error, a file that grew, one larger than a block)
// is done again the plain way, which reports the system's error. Where io_uring cannot be
// set up or lacks an operation, the whole run is plain, with a message. --workers N caps the
// kernel's worker threads that run the calls which may block (default: the kernel's own cap);
// --defer sets the ring up to run completions only when the program waits for them
// (IORING_SETUP_DEFER_TASKRUN).
//
// --refuse-uring forbids the io_uring_setup system call to this process (seccomp) before
// anything else, as a kernel that refuses io_uring would, to show the fallback.
//
// Exit status 0 when every file was converted; 1 otherwise. Only for the benchmark: it
// creates new files and does not replace any.

#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/direction.h"
#include "convert/stream.h"
#include "platform/block_reader.h"
#include "platform/permissions.h"

namespace {

using lineshift::ConversionState;
using lineshift::ConvertOptions;
using lineshift::Direction;
using lineshift::StreamConverter;

constexpr size_t kBlockSize = lineshift::kDefaultBlockSize;

struct Source {
    std::string name;    // in the source folder
    std::string path;    // source folder + "/" + name
    std::string target;  // result folder + "/" + result name
    std::string result;  // the result's name
    std::uint64_t size = 0;
};

struct Run {
    std::string sourceFolder;
    std::string resultFolder;
    int resultFd = -1;  // O_PATH descriptor of the result folder
    mode_t mode = 0;    // the new files' mode
    ConversionState state;
    int failures = 0;
};

void Fail(Run& run, const std::string& path, int error) {
    std::fprintf(stderr, "lineshift_uring_trial: %s: %s\n", path.c_str(), std::strerror(error));
    ++run.failures;
}

// The file names of the source folder, sorted, with their paths and their results' paths.
bool ListSources(Run& run, std::vector<Source>& sources) {
    DIR* dir = ::opendir(run.sourceFolder.c_str());
    if (!dir) {
        Fail(run, run.sourceFolder, errno);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        Source source;
        source.name = name;
        source.path = run.sourceFolder + "/" + name;
        source.result = lineshift::TargetName(name, Direction::HtmlToText);
        source.target = run.resultFolder + "/" + source.result;
        sources.push_back(std::move(source));
    }
    ::closedir(dir);
    std::sort(sources.begin(), sources.end(),
              [](const Source& a, const Source& b) { return a.name < b.name; });
    return true;
}

ConvertOptions OptionsFor(const Source& source) {
    ConvertOptions options;
    options.direction = Direction::HtmlToText;
    options.baseName = lineshift::BaseName(source.name);
    return options;
}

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

void RunPlain(Run& run, std::vector<Source>& sources) {
    std::vector<char> skip(sources.size(), 0);
    LookPlain(sources, skip);
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!skip[i]) ConvertPlain(run, sources[i]);
    }
}

// The requests made for a file; a completion's user data is the file's place times kOps
// plus its request.
enum Op : std::uint64_t {
    kLookSource,
    kOpenSource,
    kReadSource,
    kCloseSource,
    kLookTarget,
    kOpenResult,
    kWrite,
    kLink,
    kCloseResult,
    kOps
};

std::uint64_t Tag(size_t file, Op op) {
    return static_cast<std::uint64_t>(file) * kOps + op;
}

// What the ring did for one file of a batch.
struct Slot {
    size_t file = 0;
    char* buffer = nullptr;  // the source's bytes, in the batch's read buffer
    size_t from = 0;         // the text to write: its place in the batch's text
    size_t length = 0;
    std::string self;  // "/proc/self/fd/N" of the unnamed file
    struct statx look {};
    int res[kOps] = {};
    int resultFd = -1;
    bool plain = false;  // done the plain way instead
};

class Ring {
public:
    ~Ring() {
        if (m_ready) ::io_uring_queue_exit(&m_ring);
    }

    // Sets the ring up with room for `entries` requests and `files` registered descriptors.
    // 0, or the error that stops it.
    int Init(unsigned entries, unsigned files, unsigned workers, bool defer) {
        // Completions run only when this thread waits for them, not as interruptions of
        // its work; a kernel without that (before 6.1) gets a plain ring.
        const unsigned flags = defer ? IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN : 0;
        int error = ::io_uring_queue_init(entries, &m_ring, flags);
        if (error == -EINVAL && flags != 0) error = ::io_uring_queue_init(entries, &m_ring, 0);
        if (error != 0) return -error;
        m_ready = true;
        io_uring_probe* probe = ::io_uring_get_probe_ring(&m_ring);
        if (!probe) return EOPNOTSUPP;
        bool all = true;
        for (int op : {IORING_OP_STATX, IORING_OP_OPENAT, IORING_OP_READ, IORING_OP_CLOSE,
                       IORING_OP_WRITE, IORING_OP_LINKAT}) {
            all = all && ::io_uring_opcode_supported(probe, op);
        }
        ::io_uring_free_probe(probe);
        if (!all) return EOPNOTSUPP;
        if (const int error = ::io_uring_register_files_sparse(&m_ring, files)) return -error;
        if (workers > 0) {
            // The kernel's worker threads that run the calls which may block (opening,
            // looking, linking): at most `workers` at once, of either kind.
            unsigned most[2] = {workers, workers};
            if (const int error = ::io_uring_register_iowq_max_workers(&m_ring, most)) {
                return -error;
            }
        }
        return 0;
    }

    // The next request, tagged; the caller queues no more than the ring has room for
    // between two SubmitAndReap.
    io_uring_sqe* Next(std::uint64_t tag) {
        io_uring_sqe* sqe = ::io_uring_get_sqe(&m_ring);
        ::io_uring_sqe_set_data64(sqe, tag);
        ++m_pending;
        return sqe;
    }

    // Submits what is queued and waits for every answer (one system call unless a signal
    // interrupts it), handing each to `take`.
    template <typename Take>
    void SubmitAndReap(Take take) {
        while (m_pending > 0) {
            const int submitted = ::io_uring_submit_and_wait(&m_ring, m_pending);
            if (submitted < 0 && submitted != -EINTR && submitted != -EAGAIN &&
                submitted != -EBUSY) {
                std::fprintf(stderr, "lineshift_uring_trial: io_uring_enter: %s\n",
                             std::strerror(-submitted));
                std::exit(1);
            }
            unsigned head;
            unsigned seen = 0;
            io_uring_cqe* cqe;
            io_uring_for_each_cqe(&m_ring, head, cqe) {
                take(cqe->user_data, cqe->res);
                ++seen;
            }
            ::io_uring_cq_advance(&m_ring, seen);
            m_pending -= seen;
        }
    }

private:
    io_uring m_ring{};
    bool m_ready = false;
    unsigned m_pending = 0;
};

// The memory of a batch, kept from batch to batch: the sources one after another, read into
// memory that is not cleared first (as one file's buffer is not cleared again), and their
// texts one after another.
struct Batch {
    std::vector<Slot> slots;
    std::unique_ptr<char[]> read;
    size_t readRoom = 0;
    std::string text;
};

// The requests that read the sources of a batch and prepare their results: for each file,
// the source opened on registered descriptor `k`, read whole and closed (linked: a failed
// open cancels the rest; the read is short at the end by design, so the close follows it
// whatever it gave), the target looked at, and an unnamed file opened in the result folder.
void QueueRead(Ring& ring, Run& run, const std::vector<Source>& sources, Batch& batch) {
    std::vector<Slot>& slots = batch.slots;
    size_t room = 0;
    for (const Slot& slot : slots) room += sources[slot.file].size + 1;
    if (room > batch.readRoom) {
        batch.read.reset(new char[room]);
        batch.readRoom = room;
    }
    char* at = batch.read.get();
    for (size_t k = 0; k < slots.size(); ++k) {
        Slot& slot = slots[k];
        const Source& source = sources[slot.file];
        if (slot.plain) continue;
        std::fill(std::begin(slot.res), std::end(slot.res), -ECANCELED);
        slot.resultFd = -1;
        slot.buffer = at;
        at += source.size + 1;
        const auto index = static_cast<unsigned>(k);
        io_uring_sqe* sqe = ring.Next(Tag(k, kOpenSource));
        ::io_uring_prep_openat_direct(sqe, AT_FDCWD, source.path.c_str(), O_RDONLY, 0, index);
        sqe->flags |= IOSQE_IO_LINK;
        sqe = ring.Next(Tag(k, kReadSource));
        ::io_uring_prep_read(sqe, static_cast<int>(index), slot.buffer,
                             static_cast<unsigned>(source.size + 1), 0);
        sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
        sqe = ring.Next(Tag(k, kCloseSource));
        ::io_uring_prep_close_direct(sqe, index);
        sqe = ring.Next(Tag(k, kLookTarget));
        ::io_uring_prep_statx(sqe, AT_FDCWD, source.target.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE,
                              &slot.look);
        sqe = ring.Next(Tag(k, kOpenResult));
        ::io_uring_prep_openat(sqe, run.resultFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, run.mode);
    }
}

// The requests that finish the results of a batch: write, link to the name, close (linked:
// a failed write stops the link).
void QueueWrite(Ring& ring, Run& run, const std::vector<Source>& sources, Batch& batch) {
    std::vector<Slot>& slots = batch.slots;
    for (size_t k = 0; k < slots.size(); ++k) {
        Slot& slot = slots[k];
        if (slot.plain) continue;
        slot.self = "/proc/self/fd/" + std::to_string(slot.resultFd);
        io_uring_sqe* sqe = ring.Next(Tag(k, kWrite));
        ::io_uring_prep_write(sqe, slot.resultFd, batch.text.data() + slot.from,
                              static_cast<unsigned>(slot.length), 0);
        sqe->flags |= IOSQE_IO_LINK;
        sqe = ring.Next(Tag(k, kLink));
        ::io_uring_prep_linkat(sqe, AT_FDCWD, slot.self.c_str(), run.resultFd,
                               sources[slot.file].result.c_str(), AT_SYMLINK_FOLLOW);
        sqe->flags |= IOSQE_IO_LINK;
        sqe = ring.Next(Tag(k, kCloseResult));
        ::io_uring_prep_close(sqe, slot.resultFd);
    }
}

// Converts a batch whose sources the ring has read. A file whose reading went wrong is
// marked to be done the plain way; so is one whose target exists (the plain way reports it).
void ConvertRead(Run& run, const std::vector<Source>& sources, Batch& batch) {
    batch.text.clear();
    for (Slot& slot : batch.slots) {
        if (slot.plain) continue;
        const Source& source = sources[slot.file];
        if (slot.res[kOpenResult] >= 0) slot.resultFd = slot.res[kOpenResult];
        const bool read = slot.res[kOpenSource] >= 0 && slot.res[kReadSource] >= 0 &&
                          static_cast<std::uint64_t>(slot.res[kReadSource]) <= source.size;
        if (!read || slot.res[kLookTarget] != -ENOENT || slot.resultFd < 0) {
            slot.plain = true;
            continue;
        }
        std::string_view block(slot.buffer, static_cast<size_t>(slot.res[kReadSource]));
        lineshift::platform::CutAtNul(block);
        run.state.InsideTag = 0;
        slot.from = batch.text.size();
        StreamConverter converter(OptionsFor(source), run.state, [&](std::string_view bytes) {
            batch.text.append(bytes);
            return true;
        });
        converter.Feed(block);
        converter.Finish();
        slot.length = batch.text.size() - slot.from;
    }
}

// After the writes: a file whose result did not get its name is done again the plain way.
void FinishWritten(Run& run, const std::vector<Source>& sources, std::vector<Slot>& slots) {
    for (Slot& slot : slots) {
        if (slot.plain) {
            if (slot.resultFd >= 0) ::close(slot.resultFd);
            slot.resultFd = -1;
            continue;
        }
        const bool written =
            slot.res[kWrite] >= 0 && static_cast<size_t>(slot.res[kWrite]) == slot.length;
        if (written && slot.res[kLink] == 0 && slot.res[kCloseResult] == 0) continue;
        if (slot.res[kCloseResult] == -ECANCELED) ::close(slot.resultFd);
        // Linked but not closed cleanly: a write error reported only at close.
        if (slot.res[kLink] == 0) ::unlinkat(run.resultFd, sources[slot.file].result.c_str(), 0);
        slot.plain = true;
    }
}

void RunUring(Run& run, std::vector<Source>& sources, unsigned batch, unsigned room, Ring& ring) {
    // The sources' sizes, all asked in one go; a file larger than a block is read in blocks,
    // which the ring's one read does not do: it goes the plain way.
    std::vector<struct statx> looks(sources.size());
    std::vector<int> lookRes(sources.size(), -ECANCELED);
    for (size_t first = 0; first < sources.size(); first += room) {
        for (size_t i = first; i < std::min(sources.size(), first + room); ++i) {
            ::io_uring_prep_statx(ring.Next(Tag(i, kLookSource)), AT_FDCWD, sources[i].path.c_str(),
                                  0, STATX_TYPE | STATX_SIZE, &looks[i]);
        }
        ring.SubmitAndReap([&](std::uint64_t tag, int res) { lookRes[tag / kOps] = res; });
    }
    std::vector<size_t> ringFiles;
    std::vector<size_t> plainFiles;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (lookRes[i] != 0 || !S_ISREG(looks[i].stx_mode)) continue;  // left out
        sources[i].size = looks[i].stx_size;
        (sources[i].size < kBlockSize ? ringFiles : plainFiles).push_back(i);
    }

    // Two sets of slots: one batch is written while the next is read.
    Batch sets[2];
    auto fill = [&](Batch& set, size_t first) {
        std::vector<Slot>& slots = set.slots;
        const size_t count = std::min<size_t>(batch, ringFiles.size() - first);
        slots.resize(count);
        for (size_t k = 0; k < count; ++k) {
            slots[k].file = ringFiles[first + k];
            slots[k].plain = false;
        }
    };
    auto reap = [&](std::vector<Slot>* reading, std::vector<Slot>* writing) {
        ring.SubmitAndReap([&](std::uint64_t tag, int res) {
            const auto op = static_cast<Op>(tag % kOps);
            const size_t k = tag / kOps;
            const bool writeOp = op == kWrite || op == kLink || op == kCloseResult;
            (writeOp ? *writing : *reading)[k].res[op] = res;
        });
    };
    if (ringFiles.empty()) {
        for (size_t i : plainFiles) ConvertPlain(run, sources[i]);
        return;
    }
    fill(sets[0], 0);
    QueueRead(ring, run, sources, sets[0]);
    reap(&sets[0].slots, nullptr);
    for (size_t first = 0, cur = 0; first < ringFiles.size(); first += batch, cur ^= 1) {
        Batch& now = sets[cur];
        Batch& next = sets[cur ^ 1];
        ConvertRead(run, sources, now);
        QueueWrite(ring, run, sources, now);
        const bool more = first + batch < ringFiles.size();
        if (more) {
            fill(next, first + batch);
            QueueRead(ring, run, sources, next);
        }
        // Registered descriptor k of the next batch is opened only after the close of the same
        // slot in this batch has completed: this batch's sources were closed before it was
        // converted.
        reap(&next.slots, &now.slots);
        FinishWritten(run, sources, now.slots);
        for (const Slot& slot : now.slots) {
            if (slot.plain) ConvertPlain(run, sources[slot.file]);
        }
    }
    for (size_t i : plainFiles) ConvertPlain(run, sources[i]);
}

// Makes io_uring_setup fail with ENOSYS in this process from now on.
bool RefuseUring() {
#if defined(__x86_64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: lineshift_uring_trial [--plain | --uring] [--batch N] [--workers N] "
                 "[--defer] [--refuse-uring] SOURCES RESULTS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool uring = false;
    bool refuse = false;
    unsigned batch = 32;
    unsigned workers = 0;
    bool defer = false;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--plain") {
            uring = false;
        } else if (arg == "--uring") {
            uring = true;
        } else if (arg == "--workers" && i + 1 < argc) {
            workers = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--defer") {
            defer = true;
        } else if (arg == "--refuse-uring") {
            refuse = true;
        } else if (arg == "--batch" && i + 1 < argc) {
            batch = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            if (batch == 0 || batch > 1024) return Usage();
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            folders.push_back(arg);
        }
    }
    if (folders.size() != 2) return Usage();
    if (refuse && !RefuseUring()) {
        std::fprintf(stderr, "lineshift_uring_trial: cannot forbid io_uring here: %s\n",
                     std::strerror(errno));
        return 1;
    }

    Run run;
    run.sourceFolder = folders[0];
    run.resultFolder = folders[1];
    run.resultFd = ::open(run.resultFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (run.resultFd < 0) {
        Fail(run, run.resultFolder, errno);
        return 1;
    }
    // A new file's mode, as the command line creates it: 0666 less the umask, or 0666 where
    // the folder's default ACL decides.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    run.mode = lineshift::platform::HasDefaultAcl(run.resultFolder) ? 0666 : 0666 & ~mask;

    std::vector<Source> sources;
    if (!ListSources(run, sources)) return 1;
    if (uring) {
        Ring ring;
        // Per file of a batch: five requests to read, three to write; the looks at the
        // sources pass through the same ring, as many at a time as it has room for.
        const unsigned room = 8 * batch;
        const int error = ring.Init(room, batch, workers, defer);
        if (error == 0) {
            RunUring(run, sources, batch, room, ring);
        } else {
            std::fprintf(stderr,
                         "lineshift_uring_trial: io_uring unavailable (%s): plain system calls\n",
                         std::strerror(error));
            RunPlain(run, sources);
        }
    } else {
        RunPlain(run, sources);
    }
    ::close(run.resultFd);
    return run.failures == 0 ? 0 : 1;
}
