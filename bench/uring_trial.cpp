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
//
// This file holds the run as a whole: its arguments, its sources, its failures; the plain way
// is in uring_trial_plain.cpp, the ring in uring_trial_ring.cpp.

#include "bench/uring_trial.h"

#include <dirent.h>
#include <fcntl.h>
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
#include <string>
#include <vector>

#include "platform/permissions.h"

namespace lineshift::uring_trial {

void Fail(Run& run, const std::string& path, int error) {
    std::fprintf(stderr, "lineshift_uring_trial: %s: %s\n", path.c_str(), std::strerror(error));
    ++run.failures;
}

ConvertOptions OptionsFor(const Source& source) {
    ConvertOptions options;
    options.direction = Direction::HtmlToText;
    options.baseName = lineshift::BaseName(source.name);
    return options;
}

namespace {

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
}  // namespace lineshift::uring_trial

int main(int argc, char** argv) {
    using namespace lineshift::uring_trial;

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
        RunWithRing(run, sources, batch, workers, defer);
    } else {
        RunPlain(run, sources);
    }
    ::close(run.resultFd);
    return run.failures == 0 ? 0 : 1;
}
