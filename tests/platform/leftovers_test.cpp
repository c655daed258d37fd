// The clean-up of hidden names before a run (RemoveLeftovers): a name is removed only when it
// is a hidden name of a regular file of ours whose lock nobody holds, whatever process id the
// name carries; and writers in another PID namespace keep theirs while it runs.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/descriptor.h"
#include "platform/hidden_names.h"
#include "tests/platform/replacement_helpers.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

namespace fs = std::filesystem;
using platform::Fd;
using test::Names;
using test::TempDir;

constexpr char kUnshare[] = "/usr/bin/unshare";

// The id of a process that has ended and been reaped: no process of this namespace has it.
pid_t EndedPid() {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    test::WaitChild(ended);
    return ended;
}

// A pipe whose ends close with the object.
struct Pipe {
    Pipe() : Pipe(Ends()) {}
    explicit Pipe(std::array<int, 2> ends) : read(ends[0]), write(ends[1]) {}

    static std::array<int, 2> Ends() {
        std::array<int, 2> ends = {-1, -1};
        if (::pipe2(ends.data(), O_CLOEXEC) != 0) ends = {-1, -1};
        return ends;
    }

    Fd read;
    Fd write;
};

// One byte from `fd`: true when one came, false at the end of the pipe.
bool ReadByte(int fd) {
    char byte = 0;
    ssize_t n = 0;
    while ((n = ::read(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    return n == 1;
}

// A process other than this one that holds the lock of a file, as a live writer does, until
// the object goes.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        Pipe ready;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            char byte = 'r';
            if (::write(ready.write.get(), &byte, 1) != 1) ::_exit(1);
            // Holds the lock until the test closes its end of `go`.
            ::close(m_go.write.get());
            while (::read(m_go.read.get(), &byte, 1) != 0) {
            }
            ::_exit(0);
        }
        ::close(ready.write.release());
        ::close(m_go.read.release());
        m_holds = m_pid > 0 && ReadByte(ready.read.get());
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() {
        ::close(m_go.write.release());
        if (m_pid > 0) test::WaitChild(m_pid);
    }
    bool Holds() const { return m_holds; }

private:
    Pipe m_go;
    pid_t m_pid = -1;
    bool m_holds = false;
};

// What stands at the name a row looks at.
enum class Entry {
    Unlocked,         // a regular file of ours that nobody holds locked
    LockedHere,       // the same, locked through another open file of this process
    LockedElsewhere,  // the same, locked by another process
    AnotherUsers,     // a regular file of user 65534
    Link,             // a symbolic link to an unlocked file of ours named like a hidden name
    Folder,
    Pipe,
};

struct LeftoverCase {
    const char* label;
    const char* name;  // "{ended}" stands for the id of a process that has ended
    Entry entry;
    bool kept;
};

const LeftoverCase kLeftovers[] = {
    // PID 1 always runs: the id in a name keeps nothing.
    {"UnlockedOfOurs", ".lineshift-1-0", Entry::Unlocked, false},
    {"UnlockedLongNumbers", ".lineshift-4194304-1234567890", Entry::Unlocked, false},
    // The id of an ended process keeps a name that a writer holds locked.
    {"LockedThroughAnotherOpenFile", ".lineshift-{ended}-0", Entry::LockedHere, true},
    {"LockedByAnotherProcess", ".lineshift-{ended}-0", Entry::LockedElsewhere, true},
    {"AnotherUsersFile", ".lineshift-{ended}-0", Entry::AnotherUsers, true},
    {"LinkNotFollowed", ".lineshift-{ended}-0", Entry::Link, true},
    {"Folder", ".lineshift-{ended}-0", Entry::Folder, true},
    {"Pipe", ".lineshift-{ended}-0", Entry::Pipe, true},
    {"NotHidden", "lineshift-{ended}-0", Entry::Unlocked, true},
    {"NoProcessId", ".lineshift--0", Entry::Unlocked, true},
    {"NoCounter", ".lineshift-{ended}-", Entry::Unlocked, true},
    {"LetterInCounter", ".lineshift-{ended}-0x", Entry::Unlocked, true},
    {"Suffix", ".lineshift-{ended}-0.txt", Entry::Unlocked, true},
    {"OtherPrefix", ".lineshifts-{ended}-0", Entry::Unlocked, true},
};

void PrintTo(const LeftoverCase& row, std::ostream* out) {
    *out << row.label;
}

class Leftovers : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(Leftovers, RemovesOnlyUnlockedHiddenFilesOfOurs) {
    const LeftoverCase& row = GetParam();
    if (row.entry == Entry::AnotherUsers && ::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    std::string name = row.name;
    if (const size_t at = name.find("{ended}"); at != std::string::npos) {
        name.replace(at, 7, std::to_string(EndedPid()));
    }
    TempDir dir;
    dir.write("out/a.txt", "a result\n");
    dir.write("elsewhere/" + name, "unlocked, of ours\n");
    const std::string path = dir.file("out/" + name);
    switch (row.entry) {
        case Entry::Unlocked:
        case Entry::LockedHere:
        case Entry::LockedElsewhere:
        case Entry::AnotherUsers:
            dir.write("out/" + name, "written by a run\n");
            break;
        case Entry::Link:
            ASSERT_EQ(::symlink(dir.file("elsewhere/" + name).c_str(), path.c_str()), 0);
            break;
        case Entry::Folder:
            fs::create_directory(path);
            break;
        case Entry::Pipe:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
    }
    if (row.entry == Entry::AnotherUsers) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    const Fd here(row.entry == Entry::LockedHere ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    if (row.entry == Entry::LockedHere) {
        ASSERT_EQ(::flock(here.get(), LOCK_EX), 0);
    }
    std::optional<LockHolder> elsewhere;
    if (row.entry == Entry::LockedElsewhere) {
        ASSERT_TRUE(elsewhere.emplace(path).Holds());
    }

    platform::RemoveLeftovers(dir.file("out"));

    const std::set<std::string> left = Names(dir.file("out"));
    EXPECT_EQ(left.count(name) == 1, row.kept) << ::testing::PrintToString(left);
    EXPECT_EQ(left.count("a.txt"), 1u);
    EXPECT_EQ(dir.read("elsewhere/" + name), "unlocked, of ours\n");
}

INSTANTIATE_TEST_SUITE_P(Names, Leftovers, ::testing::ValuesIn(kLeftovers),
                         [](const auto& row) { return std::string(row.param.label); });

// The start of a command that runs the rest in a PID namespace of its own. A leak checker
// built into the program (AddressSanitizer's) reads /proc by the process's id, which names
// another process there, so it is left off in the namespace.
std::vector<std::string> InPidNamespace() {
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string asan = "ASAN_OPTIONS=";
    if (options != nullptr && *options != '\0') asan.append(options).append(":");
    asan += "detect_leaks=0";
    return {kUnshare, "--pid", "--fork", "/usr/bin/env", asan};
}

// `words` after InPidNamespace.
std::vector<std::string> InPidNamespace(const std::vector<std::string>& words) {
    std::vector<std::string> command = InPidNamespace();
    command.insert(command.end(), words.begin(), words.end());
    return command;
}

// Whether a child may run in a PID namespace of its own; `why` says why not.
bool CanUnsharePid(std::string& why) {
    TempDir logs;
    const pid_t pid =
        test::StartChild(InPidNamespace({LINESHIFT_HIDDEN_HOLDER}), {.output = logs.file("said")});
    const int status = pid > 0 ? test::WaitChild(pid) : -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return true;
    why = "unshare --pid --fork is not allowed here (wait status " + std::to_string(status) +
          "): " + logs.read("said");
    return false;
}

// An id that no process of this namespace has, low enough for the holder to reach by starting
// that many children in a fresh namespace: a writer there that has it carries, in its hidden
// names, the id of no process here. 0 when there is none.
pid_t UnusedLowPid() {
    for (pid_t pid = 2; pid < 1000; ++pid) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return pid;
    }
    return 0;
}

// A writer in another PID namespace, paused while its hidden name stands: a clean-up here
// leaves the name alone, and the writer then puts its file in place.
TEST(LeftoversAcrossPidNamespaces, WriterKeepsItsHiddenName) {
    std::string why;
    if (!CanUnsharePid(why)) GTEST_SKIP() << why;
    TempDir dir;
    dir.write("out/t.txt", "old\n");
    const pid_t pid = UnusedLowPid();
    if (pid == 0) std::cout << "no unused id below 1000: the writer's id is not chosen\n";

    Pipe input;
    Pipe output;
    std::vector<std::string> words =
        InPidNamespace({LINESHIFT_HIDDEN_HOLDER, "at", std::to_string(pid), LINESHIFT_HIDDEN_HOLDER,
                        "hold", dir.file("out/t.txt")});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::dup2(input.read.get(), 0) < 0 || ::dup2(output.write.get(), 1) < 0) ::_exit(125);
        ::execv(argv[0], argv.data());
        ::_exit(126);
    }
    ASSERT_GT(child, 0);
    ::close(input.read.release());
    ::close(output.write.release());

    const bool held = ReadByte(output.read.get());
    const std::set<std::string> during = Names(dir.file("out"));
    if (held) platform::RemoveLeftovers(dir.file("out"));
    const std::set<std::string> after = Names(dir.file("out"));
    const char go = 'c';
    if (held) {
        EXPECT_EQ(::write(input.write.get(), &go, 1), 1);
    }
    ::close(input.write.release());
    const int status = test::WaitChild(child);

    ASSERT_TRUE(held) << "the writer ended before its hidden name stood, wait status " << status;
    ASSERT_EQ(during.size(), 2u) << ::testing::PrintToString(during);
    const std::string hidden = *during.begin();
    const std::string prefix =
        pid == 0 ? std::string(".lineshift-") : ".lineshift-" + std::to_string(pid) + "-";
    EXPECT_TRUE(hidden.starts_with(prefix)) << hidden;
    EXPECT_EQ(after, during);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(dir.read("out/t.txt"), "held\n");
    EXPECT_EQ(Names(dir.file("out")), std::set<std::string>{"t.txt"});
}

// lineshift-cli converting into a folder from another PID namespace while this process cleans
// the folder up again and again: every file is replaced, none fails. The results exist
// beforehand, so each goes through a hidden name.
class LiveRunInAnotherPidNamespace : public ::testing::TestWithParam<bool> {};

TEST_P(LiveRunInAnotherPidNamespace, KeepsItsHiddenNames) {
    const bool named = GetParam();
    std::string why;
    if (!CanUnsharePid(why)) GTEST_SKIP() << why;
    constexpr int kFiles = 100;
    TempDir dir;
    std::string page;
    while (page.size() < (4u << 10)) page += "<p>a line of <b>text</b> to strip&nbsp;</p>\n";
    std::vector<std::string> args =
        InPidNamespace({LINESHIFT_HIDDEN_HOLDER, "at", std::to_string(UnusedLowPid()),
                        named ? LINESHIFT_CLI_NAMED_TEMPORARY : LINESHIFT_CLI, "-q", "-j", "2",
                        "-o", dir.file("out")});
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "p" + std::to_string(i);
        dir.write("src/" + name + ".html", page);
        dir.write("out/" + name + ".txt", "old\n");
        args.push_back(dir.file("src/" + name + ".html"));
    }
    TempDir logs;
    const pid_t pid = test::StartChild(args, {.output = logs.file("said")});
    ASSERT_GT(pid, 0);
    const Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    ASSERT_GE(exited.get(), 0);
    int passes = 0;
    for (struct pollfd ended = {exited.get(), POLLIN, 0}; ::poll(&ended, 1, 0) == 0; ++passes) {
        platform::RemoveLeftovers(dir.file("out"));
    }
    const int status = test::WaitChild(pid);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "wait status " << status << " after " << passes << " clean-ups: " << logs.read("said");
    const std::string first = dir.read("out/p0.txt");
    EXPECT_NE(first, "old\n");
    std::set<std::string> expected;
    std::set<std::string> unlike;  // results that differ from the first one
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "p" + std::to_string(i) + ".txt";
        expected.insert(name);
        if (dir.read("out/" + name) != first) unlike.insert(name);
    }
    EXPECT_EQ(unlike, std::set<std::string>{});
    EXPECT_EQ(Names(dir.file("out")), expected);
}

INSTANTIATE_TEST_SUITE_P(TemporaryFiles, LiveRunInAnotherPidNamespace, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Named" : "Unnamed"; });

}  // namespace
}  // namespace lineshift
