// The io_uring trial's ring: the sources looked at, read and converted, and their results
// written and named, a batch of files to a submission; a file the ring cannot finish goes
// the plain way.
#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/uring_trial.h"
#include "platform/block_reader.h"

namespace lineshift::uring_trial {
namespace {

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

}  // namespace

void RunWithRing(Run& run, std::vector<Source>& sources, unsigned batch, unsigned workers,
                 bool defer) {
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
}

}  // namespace lineshift::uring_trial
