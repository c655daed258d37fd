// A replaced file keeps its ACL and extended attributes; a new file gets what `touch` would
// give it, a folder's default ACL included. ACLs are set and read with setfacl and getfacl
// (the acl package), as a user would.
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

using test::ChildOptions;
using test::TempDir;

// Runs a program and returns what it wrote; fails the test when it does not exit with 0.
std::string RunProgram(const std::vector<std::string>& argv,
                       const std::vector<std::string>& env = {}) {
    TempDir logs;
    const pid_t pid = test::StartChild(argv, {.environment = env, .output = logs.file("said")});
    const int status = test::WaitChild(pid);
    std::string said = logs.read("said");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argv[0] << ": " << said;
    return said;
}

std::string Acl(const std::string& path) {
    return RunProgram({"/usr/bin/getfacl", "-n", "--omit-header", path});
}

std::string Attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "(none)" : std::string(value, static_cast<size_t>(n));
}

struct Stat {
    ino_t inode;
    mode_t mode;
};

Stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_ino, st.st_mode & 07777};
}

struct Row {
    const char* name;
    std::vector<std::vector<std::string>> setfacl;  // setfacl arguments, the path last
    bool targetExists;
};

const Row kRows[] = {
    // A named entry, the mask above the owning group's bits, and a user attribute.
    {"AclAndAttributeKept", {{"-m", "u:nobody:rw", "t.txt"}}, true},
    // An ACL the folder would give a new file is not given to a file that had none.
    {"FolderDefaultNotGivenToAReplacedFile", {{"-d", "-m", "u:nobody:rw", "."}}, true},
    // A new file inherits the folder's default ACL as a file made by touch does.
    {"DefaultAclInherited", {{"-d", "-m", "u:nobody:rw,g::r,m::rw", "."}}, false},
    {"UmaskWithoutDefaultAcl", {}, false},
};

struct Case {
    const Row* row;
    bool named;
};

class KeptPermissions : public ::testing::TestWithParam<Case> {};

TEST_P(KeptPermissions, MatchTheOldFileOrTouch) {
    const Row& row = *GetParam().row;
    if (::access("/usr/bin/setfacl", X_OK) != 0 || ::access("/usr/bin/getfacl", X_OK) != 0) {
        GTEST_SKIP() << "setfacl and getfacl (the acl package) are not installed";
    }
    TempDir dir;
    const std::string target = dir.file("t.txt");
    if (row.targetExists) {
        dir.write("t.txt", "old contents\n");
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        if (::setxattr(target.c_str(), "user.tag", "kept", 4, 0) != 0) {
            GTEST_SKIP() << "the file system keeps no extended attributes: "
                         << std::strerror(errno);
        }
    }
    for (std::vector<std::string> args : row.setfacl) {
        args.back() = dir.file(args.back());
        args.insert(args.begin(), "/usr/bin/setfacl");
        TempDir logs;
        const pid_t pid = test::StartChild(args, {.output = logs.file("said")});
        const int status = test::WaitChild(pid);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            GTEST_SKIP() << "the file system keeps no ACLs: " << logs.read("said");
        }
    }
    // What the target must end with: the old file's, or a file made by touch.
    std::string reference = target;
    if (!row.targetExists) {
        reference = dir.file("touched.txt");
        RunProgram({"/usr/bin/touch", reference});
    }
    const std::string acl = Acl(reference);
    const Stat before = StatOf(reference);
    const std::string tag = Attribute(reference, "user.tag");

    std::vector<std::string> env;
    if (GetParam().named) env.push_back("LINESHIFT_PROBE_NAMED_TEMPORARY=1");
    EXPECT_EQ(RunProgram({LINESHIFT_REPLACE_PROBE, target, "new"}, env), "ok\n");

    EXPECT_EQ(dir.read("t.txt"), "new");
    EXPECT_EQ(Acl(target), acl);
    EXPECT_EQ(Attribute(target, "user.tag"), tag);
    const Stat after = StatOf(target);
    EXPECT_EQ(after.mode, before.mode);
    if (row.targetExists) {
        EXPECT_NE(after.inode, before.inode) << "replaced, not overwritten";
    }
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Row& row : kRows) {
        cases.push_back({&row, false});
        cases.push_back({&row, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, KeptPermissions, ::testing::ValuesIn(AllCases()),
                         [](const auto& row) {
                             return std::string(row.param.row->name) +
                                    (row.param.named ? "_Named" : "_Unnamed");
                         });

}  // namespace
}  // namespace lineshift
