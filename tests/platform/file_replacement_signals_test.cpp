// File replacements that a signal interrupts, seen from outside: lineshift-cli ended by
// SIGTERM in the middle of a result, and writing past the file-size limit (SIGXFSZ).
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "convert/errors.h"
#include "tests/platform/replacement_helpers.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::Names;
using test::TempDir;

// The names of the files created, opened or written to in a folder, as the system reports
// them: an unnamed file shows as "#" and its inode number.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder)
        : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        EXPECT_GE(::inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_OPEN | IN_MODIFY), 0);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch() { ::close(m_fd); }
    int Fd() const { return m_fd; }

    // The name of the first file among the pending events, or "".
    std::string FirstName() const {
        alignas(struct inotify_event) char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            if (event->len > 0) return event->name;
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
        return "";
    }

private:
    int m_fd;
};

bool FolderTakesUnnamedFiles(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// lineshift-cli is stopped by SIGTERM while it writes a large result: the folder holds no
// hidden file afterwards and the process ends by the signal. The source is a pipe fed until
// the result's file appears (a program that reads its whole source first gets the end of the
// source after a fixed amount); a second pipe, never fed, keeps the run from ending before
// the signal arrives.
class SignalDuringWrite : public ::testing::TestWithParam<bool> {};

TEST_P(SignalDuringWrite, LeavesNoEntryBehind) {
    const bool named = GetParam();
    TempDir dir;
    fs::create_directories(dir.file("src"));
    fs::create_directories(dir.file("out"));
    for (const char* pipe : {"src/a.html", "src/z.html"}) {
        ASSERT_EQ(::mkfifo(dir.file(pipe).c_str(), 0600), 0);
    }
    // Opened for reading and writing, so neither this open nor the program's one waits.
    int feed = ::open(dir.file("src/a.html").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const int never = ::open(dir.file("src/z.html").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    ASSERT_GE(never, 0);
    FolderWatch watch(dir.file("out"));

    const pid_t pid =
        test::StartChild({named ? LINESHIFT_CLI_NAMED_TEMPORARY : LINESHIFT_CLI, "-q", "-j", "1",
                          "-o", dir.file("out"), dir.file("src/a.html"), dir.file("src/z.html")},
                         {});
    ASSERT_GT(pid, 0);
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(exited, 0);

    std::string chunk;
    while (chunk.size() < 65536) chunk += "<p>a line of text&nbsp;<b>in bold</b></p>\n";
    // Enough for a long write when the program reads the whole source before it writes.
    constexpr size_t kMostFed = 16u << 20;
    size_t fed = 0;
    std::string seen;
    while (seen.empty()) {
        struct pollfd fds[3] = {{watch.Fd(), POLLIN, 0}, {exited, POLLIN, 0}, {feed, POLLOUT, 0}};
        ASSERT_GT(::poll(fds, feed >= 0 ? 3 : 2, -1), 0);
        ASSERT_EQ(fds[1].revents, 0) << "lineshift-cli ended before writing";
        if (fds[0].revents & POLLIN) {
            seen = watch.FirstName();
        } else if (feed >= 0 && (fds[2].revents & POLLOUT)) {
            const ssize_t n = ::write(feed, chunk.data(), chunk.size());
            if (n > 0) fed += static_cast<size_t>(n);
            if (fed >= kMostFed) {
                ::close(feed);
                feed = -1;
            }
        }
    }
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const int status = test::WaitChild(pid);
    ::close(exited);
    ::close(never);
    const bool stillFeeding = feed >= 0;
    if (stillFeeding) ::close(feed);

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
    if (named) {
        EXPECT_TRUE(seen.starts_with(".lineshift-")) << seen;
    } else if (FolderTakesUnnamedFiles(dir.file("out"))) {
        EXPECT_TRUE(seen.starts_with("#")) << seen << " should have been an unnamed file";
    }
    const std::set<std::string> left = Names(dir.file("out"));
    if (stillFeeding) {
        // The source was still open: the signal came in the middle of the result.
        EXPECT_EQ(left, std::set<std::string>{});
    } else {
        // The result may have been finished just before the signal; nothing else may be there.
        EXPECT_TRUE(left.empty() || left == std::set<std::string>{"a.txt"})
            << ::testing::PrintToString(left);
    }
}

INSTANTIATE_TEST_SUITE_P(TemporaryFiles, SignalDuringWrite, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Named" : "Unnamed"; });

// A file that grows past the file-size limit fails like any write: a message, exit status 1,
// the earlier target intact, and the files after it converted.
TEST(FileSizeLimit, FailsOneFileAndTheRunGoesOn) {
    TempDir logs;
    TempDir dir;
    dir.write("in/a.html", "<p>a</p>\n");
    std::string big;
    while (big.size() < (300u << 10)) big += "<p>more than the limit allows</p>\n";
    dir.write("in/mid.html", big);
    dir.write("in/small.html", "<i>small</i>\n");
    dir.write("out/mid.txt", "old mid\r\n");

    ChildOptions options;
    options.fileSizeLimit = 100u << 10;
    options.output = logs.file("said");
    const pid_t pid = test::StartChild(
        {LINESHIFT_CLI, "-q", "-j", "1", "-o", dir.file("out"), dir.file("in/a.html"),
         dir.file("in/mid.html"), dir.file("in/small.html")},
        options);
    ASSERT_GT(pid, 0);
    const int status = test::WaitChild(pid);
    const std::string said = logs.read("said");
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << ": " << said;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // One line naming the failed write, in the command line's own wording.
    EXPECT_TRUE(said.starts_with("lineshift-cli: ")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(said.find(kMsgStreamWrite) != std::string::npos ||
                said.find(std::strerror(EFBIG)) != std::string::npos)
        << said;

    EXPECT_EQ(dir.read("out/a.txt"), "a\r\n");
    EXPECT_EQ(dir.read("out/mid.txt"), "old mid\r\n");
    EXPECT_EQ(dir.read("out/small.txt"), "small\r\n");
    EXPECT_EQ(Names(dir.file("out")), (std::set<std::string>{"a.txt", "mid.txt", "small.txt"}));
}

}  // namespace
}  // namespace lineshift
