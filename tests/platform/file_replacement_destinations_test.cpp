// FileReplacement against every kind of destination: a missing file, another user's, a
// read-only one, links, hard links, folders the writer may not write, sticky folders, a
// folder and a pipe. Each row is replaced by the probe program, as the test's user or as
// another, with an unnamed or a named temporary file, with or without a folder cache.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/replacement_helpers.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::kOld;
using test::TempDir;
using test::Umask;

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
                         [](const auto& row) {
                             return std::string(row.param.row->name) +
                                    (row.param.named ? "_Named" : "_Unnamed") +
                                    (row.param.cached ? "_Cached" : "");
                         });

}  // namespace
}  // namespace lineshift
