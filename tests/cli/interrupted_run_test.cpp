// lineshift-cli ended by a signal at random moments of a run with two workers: no hidden
// temporary name may outlive the process, and every result left is whole. The moment is
// chosen by counting the names that appear in the output folder (the hidden ones and the
// results renamed into place), so no test waits for a time.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/descriptor.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::TempDir;

constexpr int kFiles = 200;

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Counts the names created in or moved into a folder.
class NameEvents {
public:
    explicit NameEvents(const std::string& folder) : m_fd(::inotify_init1(IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    }
    NameEvents(const NameEvents&) = delete;
    NameEvents& operator=(const NameEvents&) = delete;
    ~NameEvents() { ::close(m_fd); }
    int Fd() const { return m_fd; }

    // Reads the pending events; returns how many there were.
    int Take() const {
        alignas(struct inotify_event) char buffer[8192];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        int count = 0;
        for (ssize_t at = 0; at < n; ++count) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
        return count;
    }

private:
    int m_fd;
};

struct Outcome {
    bool killed = false;  // the signal ended the run; otherwise it had ended already
    std::vector<std::string> left;
};

// One run over `sources` into a fresh `out`, sent `signal` once `events` names have appeared
// there (or when the run has ended, whichever comes first).
Outcome KillOneRun(const TempDir& dir, const std::string& out, int signal, int events, bool named) {
    fs::create_directory(out);
    NameEvents watch(out);
    std::vector<std::string> args = {
        named ? LINESHIFT_CLI_NAMED_TEMPORARY : LINESHIFT_CLI, "-q", "-j", "2", "-o", out};
    for (int i = 0; i < kFiles; ++i)
        args.push_back(dir.file("src/p" + std::to_string(i) + ".html"));
    ChildOptions options{.noCoreDump = true};
    const pid_t pid = test::StartChild(args, options);
    EXPECT_GT(pid, 0);
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    EXPECT_GE(exited, 0);
    for (int seen = 0; seen < events;) {
        struct pollfd fds[2] = {{watch.Fd(), POLLIN, 0}, {exited, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & POLLIN) {
            seen += watch.Take();
        } else if (fds[1].revents) {
            break;
        }
    }
    ::kill(pid, signal);
    const int status = test::WaitChild(pid);
    ::close(exited);
    Outcome outcome;
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == signal;
    EXPECT_TRUE(outcome.killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "wait status " << status;
    outcome.left = FolderNames(out);
    return outcome;
}

struct Batch {
    int signal;
    int runs;
};

class InterruptedRuns : public ::testing::TestWithParam<Batch> {};

TEST_P(InterruptedRuns, LeaveNoHiddenNameAndOnlyWholeResults) {
    const Batch batch = GetParam();
    TempDir dir;
    std::string page;
    while (page.size() < (2u << 10)) page += "<p>a line of <b>text</b> to strip&nbsp;</p>\n";
    for (int i = 0; i < kFiles; ++i) dir.write("src/p" + std::to_string(i) + ".html", page);
    // The whole result each file must have, where it has one.
    {
        ChildOptions options;
        fs::create_directory(dir.file("whole"));
        const pid_t pid = test::StartChild(
            {LINESHIFT_CLI, "-q", "-o", dir.file("whole"), dir.file("src/p0.html")}, options);
        ASSERT_EQ(test::WaitChild(pid), 0);
    }
    const std::string whole = dir.read("whole/p0.txt");

    std::random_device device;
    const unsigned first = device();
    std::mt19937 random(first);
    // Each file makes two names appear: its hidden name, then its result renamed into place.
    std::uniform_int_distribution<int> moment(0, 2 * kFiles);
    int killed = 0;
    for (int run = 0; run < batch.runs; ++run) {
        const std::string out = dir.file("out" + std::to_string(run));
        const bool named = run % 2 == 1;
        const Outcome outcome = KillOneRun(dir, out, batch.signal, moment(random), named);
        killed += outcome.killed ? 1 : 0;
        for (const std::string& name : outcome.left) {
            EXPECT_FALSE(name.starts_with(".lineshift-"))
                << name << " left by run " << run << (named ? " (named temporary files)" : "")
                << ", random start " << first;
            if (name.ends_with(".txt")) {
                EXPECT_EQ(dir.read(fs::path(out).filename().string() + "/" + name), whole)
                    << name << " of run " << run << " is not whole, random start " << first;
            }
        }
        fs::remove_all(out);
    }
    std::cout << "signal " << batch.signal << ": " << killed << " of " << batch.runs
              << " runs ended by it, the others had finished first\n";
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRuns,
                         ::testing::Values(Batch{SIGTERM, 100}, Batch{SIGINT, 20},
                                           Batch{SIGHUP, 20}, Batch{SIGQUIT, 20}),
                         [](const auto& row) {
                             return std::string(sigabbrev_np(row.param.signal));
                         });

// A run into a folder removes the hidden files that killed runs of its user left there, and
// nothing else: not another user's, not one whose lock a live writer holds, not other names.
TEST(Leftovers, OfKilledRunsOfThisUserAreRemoved) {
    TempDir dir;
    dir.write("a.html", "<b>a</b>\n");
    fs::create_directory(dir.file("out"));
    // The names carry the id of a process that has ended: it tells nothing either way.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_TRUE(WIFEXITED(test::WaitChild(ended)));
    const std::string hidden = ".lineshift-" + std::to_string(ended);
    dir.write("out/" + hidden + "-0", "left by a killed run");
    dir.write("out/" + hidden + "-x", "not a hidden name");
    dir.write("out/" + hidden + "-1", "in use");
    fs::create_directory(dir.file("out/" + hidden + "-2"));
    std::vector<std::string> kept = {"a.txt", hidden + "-x", hidden + "-1", hidden + "-2"};
    // Locked as a live writer locks it, until this test ends.
    const platform::Fd inUse(
        ::open(dir.file("out/" + hidden + "-1").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(inUse.get(), 0);
    ASSERT_EQ(::flock(inUse.get(), LOCK_EX), 0);
    if (::geteuid() == 0) {
        dir.write("out/" + hidden + "-3", "another user's");
        ASSERT_EQ(::lchown(dir.file("out/" + hidden + "-3").c_str(), 65534, 65534), 0);
        kept.push_back(hidden + "-3");
    } else {
        std::cout << "another user's hidden file not tried: giving it away needs root\n";
    }
    std::sort(kept.begin(), kept.end());

    const pid_t pid =
        test::StartChild({LINESHIFT_CLI, "-q", "-o", dir.file("out"), dir.file("a.html")}, {});
    ASSERT_EQ(test::WaitChild(pid), 0);
    EXPECT_EQ(FolderNames(dir.file("out")), kept);
}

}  // namespace
}  // namespace lineshift
