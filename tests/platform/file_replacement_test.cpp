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
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "convert/errors.h"
#include "platform/fileio.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::TempDir;

constexpr uid_t kOtherUser = 65534;

// What a folder holds, read without following links: every entry by its relative path, with
// its type, and the contents of every regular file.
struct Entry {
    mode_t type;
    ino_t inode;
    mode_t mode;
    uid_t uid;
    gid_t gid;
    std::string contents;
};

std::map<std::string, Entry> Snapshot(const TempDir& dir) {
    std::map<std::string, Entry> entries;
    for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
        const std::string relative = item.path().lexically_relative(dir.path()).string();
        struct stat st {};
        EXPECT_EQ(::lstat(item.path().c_str(), &st), 0) << relative;
        Entry entry{st.st_mode & S_IFMT, st.st_ino, st.st_mode & 07777, st.st_uid, st.st_gid, {}};
        if (S_ISREG(st.st_mode)) entry.contents = dir.read(relative);
        entries.emplace(relative, entry);
    }
    return entries;
}

void GiveToProbeUser(const std::string& path) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
    }
}

void Chmod(const std::string& path, mode_t mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

mode_t Umask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Leaves every folder of `dir` writable, so that it can be removed whatever the test did.
struct WritableOnExit {
    const TempDir& dir;
    ~WritableOnExit() {
        std::error_code ec;
        for (const auto& item : fs::recursive_directory_iterator(dir.path(), ec)) {
            if (item.is_directory(ec) && !item.is_symlink(ec)) Chmod(item.path(), 0777);
        }
    }
    static void Chmod(const fs::path& path, mode_t mode) { ::chmod(path.c_str(), mode); }
};

enum class Kind { Atomic, InPlace, NotReplaced };

// One destination state and what replacing it with "new" must give.
struct Row {
    const char* name;
    void (*setup)(const TempDir&);
    std::string target = "t.txt";
    bool unprivileged = false;  // as an ordinary user: root would pass the permission check
    bool needsRoot = false;     // sets up a file of another user
    int error = 0;              // the expected CreateFailed error number, 0 for success
    std::set<std::string> changed = {};  // files that end with the new contents
    std::set<std::string> created = {};  // entries that did not exist before
    Kind kind = Kind::NotReplaced;
};

const char kOld[] = "old contents, longer than the new ones\r\n";

const Row kRows[] = {
    {.name = "Absent",
     .setup = [](const TempDir&) {},
     .changed = {"t.txt"},
     .created = {"t.txt"},
     .kind = Kind::Atomic},
    {.name = "Regular",
     .setup =
         [](const TempDir& d) {
             d.write("t.txt", kOld);
             Chmod(d.file("t.txt"), 0640);
             GiveToProbeUser(d.file("t.txt"));
         },
     .unprivileged = true,  // an ordinary user names the unnamed file through /proc
     .changed = {"t.txt"},
     .kind = Kind::Atomic},
    {.name = "AnotherUsersFileKeepsOwnerAndMode",
     .setup =
         [](const TempDir& d) {
             d.write("t.txt", kOld);
             Chmod(d.file("t.txt"), 0604);
             GiveToProbeUser(d.file("t.txt"));
         },
     .needsRoot = true,
     .changed = {"t.txt"},
     .kind = Kind::Atomic},
    {.name = "ReadOnly",
     .setup =
         [](const TempDir& d) {
             d.write("t.txt", kOld);
             Chmod(d.file("t.txt"), 0444);
             GiveToProbeUser(d.file("t.txt"));
         },
     .unprivileged = true,
     .error = EACCES},
    {.name = "Link",
     .setup =
         [](const TempDir& d) {
             d.write("real/x.txt", kOld);
             fs::create_symlink("real/x.txt", d.file("t.txt"));
         },
     .changed = {"real/x.txt"},
     .kind = Kind::Atomic},
    {.name = "LinkToAMissingFile",
     .setup =
         [](const TempDir& d) {
             fs::create_directory(d.file("real"));
             fs::create_symlink("real/gone.txt", d.file("t.txt"));
         },
     .changed = {"real/gone.txt"},
     .created = {"real/gone.txt"},
     .kind = Kind::Atomic},
    {.name = "TwoHardLinks",
     .setup =
         [](const TempDir& d) {
             d.write("t.txt", kOld);
             fs::create_hard_link(d.file("t.txt"), d.file("other.txt"));
         },
     .changed = {"t.txt", "other.txt"},
     .kind = Kind::InPlace},
    {.name = "InAReadOnlyFolder",
     .setup =
         [](const TempDir& d) {
             d.write("ro/t.txt", kOld);
             Chmod(d.file("ro/t.txt"), 0666);
             Chmod(d.file("ro"), 0555);
         },
     .target = "ro/t.txt",
     .unprivileged = true,
     .changed = {"ro/t.txt"},
     .kind = Kind::InPlace},
    {.name = "AnotherUsersFileInAStickyFolder",
     .setup =
         [](const TempDir& d) {
             d.write("sticky/t.txt", kOld);
             Chmod(d.file("sticky/t.txt"), 0666);
             Chmod(d.file("sticky"), 01777);
         },
     .target = "sticky/t.txt",
     .unprivileged = true,
     .needsRoot = true,
     .changed = {"sticky/t.txt"},
     .kind = Kind::InPlace},
    // A link another user planted in a sticky folder that everyone may write, to a file only
    // the caller may read: never followed, whatever the system's own setting for such links.
    {.name = "ALinkPlantedInASharedFolder",
     .setup =
         [](const TempDir& d) {
             d.write("secret.txt", kOld);
             Chmod(d.file("secret.txt"), 0600);
             fs::create_directory(d.file("shared"));
             Chmod(d.file("shared"), 01777);
             fs::create_symlink("../secret.txt", d.file("shared/t.txt"));
             GiveToProbeUser(d.file("shared/t.txt"));
         },
     .target = "shared/t.txt",
     .needsRoot = true,
     .error = EACCES},
    // The same link is followed when it belongs to the folder's owner, or when the folder is
    // not sticky.
    {.name = "ALinkOfTheSharedFolderOwner",
     .setup =
         [](const TempDir& d) {
             d.write("secret.txt", kOld);
             fs::create_directory(d.file("shared"));
             Chmod(d.file("shared"), 01777);
             GiveToProbeUser(d.file("shared"));
             fs::create_symlink("../secret.txt", d.file("shared/t.txt"));
             GiveToProbeUser(d.file("shared/t.txt"));
         },
     .target = "shared/t.txt",
     .needsRoot = true,
     .changed = {"secret.txt"},
     .kind = Kind::Atomic},
    {.name = "ALinkOfAnotherUserInAFolderWithoutStickyBit",
     .setup =
         [](const TempDir& d) {
             d.write("secret.txt", kOld);
             fs::create_directory(d.file("open"));
             Chmod(d.file("open"), 0777);
             fs::create_symlink("../secret.txt", d.file("open/t.txt"));
             GiveToProbeUser(d.file("open/t.txt"));
         },
     .target = "open/t.txt",
     .needsRoot = true,
     .changed = {"secret.txt"},
     .kind = Kind::Atomic},
    {.name = "AFolder",
     .setup = [](const TempDir& d) { d.write("t.txt/inner", kOld); },
     .error = EISDIR},
    {.name = "APipeWithoutReader",
     .setup = [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.file("t.txt").c_str(), 0666), 0); },
     .error = ENXIO},
};

struct Case {
    const Row* row;
    bool named;   // the named temporary file, as where unnamed files are refused
    bool cached;  // the folder taken through a FolderCache, as a run over many files does
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.row->name << (c.named ? ", named temporary file" : ", unnamed file")
         << (c.cached ? ", folder cache" : "");
}

class ReplacementRows : public ::testing::TestWithParam<Case> {};

TEST_P(ReplacementRows, GiveTheExpectedOutcome) {
    const Row& row = *GetParam().row;
    if (row.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to set up another's file";
    if (row.unprivileged && !test::CanRunUnprivileged(LINESHIFT_REPLACE_PROBE)) {
        GTEST_SKIP() << "cannot run as user 65534 (setpriv from util-linux, as root)";
    }
    TempDir logs;
    TempDir dir;
    WritableOnExit writable{dir};
    Chmod(dir.path(), 0777);  // the other user may create files here
    row.setup(dir);
    const auto before = Snapshot(dir);

    ChildOptions options{.unprivileged = row.unprivileged, .output = logs.file("said")};
    if (GetParam().named) options.environment.push_back("LINESHIFT_PROBE_NAMED_TEMPORARY=1");
    if (GetParam().cached) options.environment.push_back("LINESHIFT_PROBE_FOLDER_CACHE=1");
    const pid_t pid =
        test::StartChild({LINESHIFT_REPLACE_PROBE, dir.file(row.target), "new"}, options);
    ASSERT_GT(pid, 0);
    const int status = test::WaitChild(pid);
    const std::string said = logs.read("said");
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(said, row.error ? "create " + std::to_string(row.error) + "\n" : "ok\n");

    const auto after = Snapshot(dir);
    std::set<std::string> expectedNames;
    for (const auto& [name, entry] : before) expectedNames.insert(name);
    expectedNames.insert(row.created.begin(), row.created.end());
    std::set<std::string> names;
    for (const auto& [name, entry] : after) names.insert(name);
    EXPECT_EQ(names, expectedNames) << "no other entry may appear or vanish";

    const uid_t writer = row.unprivileged && ::geteuid() == 0 ? kOtherUser : ::geteuid();
    for (const auto& [name, entry] : after) {
        auto old = before.find(name);
        if (row.changed.count(name)) {
            EXPECT_EQ(entry.contents, "new") << name;
            if (old == before.end()) {
                EXPECT_EQ(entry.mode, 0666 & ~Umask()) << name;
                EXPECT_EQ(entry.uid, writer) << name;
                continue;
            }
            EXPECT_EQ(entry.mode, old->second.mode) << name;
            EXPECT_EQ(entry.uid, old->second.uid) << name;
            EXPECT_EQ(entry.gid, old->second.gid) << name;
            if (row.kind == Kind::Atomic) {
                EXPECT_NE(entry.inode, old->second.inode) << name << " replaced, not overwritten";
            } else {
                EXPECT_EQ(entry.inode, old->second.inode) << name << " written in place";
            }
        } else if (old != before.end()) {
            EXPECT_EQ(entry.type, old->second.type) << name << " keeps its type (link, pipe)";
            EXPECT_EQ(entry.contents, old->second.contents) << name << " stays byte-identical";
            EXPECT_EQ(entry.mode, old->second.mode) << name;
        }
    }
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Row& row : kRows) {
        cases.push_back({&row, false, false});
        cases.push_back({&row, true, false});
        cases.push_back({&row, false, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Destinations, ReplacementRows, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                             return std::string(info.param.row->name) +
                                    (info.param.named ? "_Named" : "_Unnamed") +
                                    (info.param.cached ? "_Cached" : "");
                         });

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.insert(item.path().filename().string());
    }
    return names;
}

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
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

// A file that grows past the file-size limit fails like any write: a message, exit status 1,
// the earlier target intact, and the files after it converted.
// A new file gets its name straight away, where nothing stood at Begin; something put at the
// name while the contents were written is replaced, as a rename would have replaced it. No
// other entry is left either way, with or without a folder cache.
struct AppearingCase {
    const char* name;
    void (*appear)(const TempDir&);  // run between Begin and Commit
};

const AppearingCase kAppearing[] = {
    {"Nothing", [](const TempDir&) {}},
    {"RegularFile", [](const TempDir& d) { d.write("t.txt", kOld); }},
    {"SymbolicLink",
     [](const TempDir& d) { ASSERT_EQ(::symlink("elsewhere", d.file("t.txt").c_str()), 0); }},
};

class AppearingTarget
    : public ::testing::TestWithParam<std::tuple<AppearingCase, bool /* cached */>> {};

TEST_P(AppearingTarget, EndsWithTheNewFileAlone) {
    const auto& [c, cached] = GetParam();
    TempDir dir;
    platform::FolderCache cache;
    for (const char* contents : {"new", "newer"}) {  // a cache serves file after file
        ::unlink(dir.file("t.txt").c_str());
        platform::FileReplacement replacement;
        if (cached) replacement.SetFolderCache(&cache);
        ASSERT_EQ(replacement.Begin(dir.file("t.txt")), platform::WriteStatus::Ok);
        ASSERT_EQ(replacement.Write(contents), platform::WriteStatus::Ok);
        c.appear(dir);
        ASSERT_EQ(replacement.Commit(), platform::WriteStatus::Ok);
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"t.txt"});
        struct stat st {};
        ASSERT_EQ(::lstat(dir.file("t.txt").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(dir.read("t.txt"), contents);
        if (std::string(c.name) == "Nothing") {
            EXPECT_EQ(st.st_mode & 07777, 0666 & ~Umask());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BetweenBeginAndCommit, AppearingTarget,
                         ::testing::Combine(::testing::ValuesIn(kAppearing), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Cached" : "");
                         });

// Look tells the file at the target, links followed, before anything is created.
TEST(LookAtTarget, TellsTheFileBehindTheName) {
    TempDir dir;
    dir.write("source.html", "x");
    ASSERT_EQ(::symlink("source.html", dir.file("link.txt").c_str()), 0);
    struct stat source {};
    ASSERT_EQ(::stat(dir.file("source.html").c_str(), &source), 0);
    const std::pair<const char*, bool> rows[] = {
        {"source.html", true}, {"link.txt", true}, {"missing.txt", false}};
    for (const auto& [name, same] : rows) {
        platform::FileReplacement replacement;
        ASSERT_EQ(replacement.Look(dir.file(name)), platform::WriteStatus::Ok) << name;
        EXPECT_EQ(replacement.TargetIs(source.st_dev, source.st_ino), same) << name;
    }
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"link.txt", "source.html"}));
}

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
