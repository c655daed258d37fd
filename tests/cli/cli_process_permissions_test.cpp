// lineshift-cli run by a user who may not read, enter or write what it is given: files and
// folders shut to that user, and a link another user planted in a shared output folder.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_child.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::ChildResult;
using test::FilesIn;
using test::ReadFile;
using test::RunChild;
using test::WriteStartingFiles;

// Files the user may not read, and a folder they may not write into, as an unprivileged user.
TEST(CliProcessPermissions, UnreadableFileAndUnwritableFolder) {
    test::TempDir dir;
    WriteStartingFiles(dir);
    dir.write("secret.html", "<p>secret</p>\n");
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir.file("secret.html"), fs::perms::none);
    dir.write("ro/.keep", "");
    fs::permissions(dir.file("ro"), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> runAs;
    if (::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
        runAs = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        Child probe{{"--version"}, dir.path()};
        probe.runAs = runAs;
        if (RunChild(probe).Status() != 0) {
            GTEST_SKIP() << "the user nobody cannot run " << LINESHIFT_CLI_BINARY;
        }
    }

    Child unreadable{{"secret.html", "a.html"}, dir.path()};
    unreadable.runAs = runAs;
    ChildResult r = RunChild(unreadable);
    EXPECT_EQ(r.Status(), 1) << r.Describe();
    EXPECT_EQ(r.err, "lineshift-cli: secret.html: Permission denied\n");
    EXPECT_EQ(dir.read("a.txt"), "hi\r\n");
    EXPECT_FALSE(dir.exists("secret.txt"));

    Child unwritable{{"-o", "ro/", "a.html"}, dir.path()};
    unwritable.runAs = runAs;
    r = RunChild(unwritable);
    EXPECT_EQ(r.Status(), 1) << r.Describe();
    EXPECT_EQ(r.err, "lineshift-cli: ro/a.txt: Permission denied\n");
    EXPECT_EQ(FilesIn(dir.file("ro")), std::set<std::string>{".keep"});
}

// Another user plants the result's name in a shared sticky output folder as a link to a file
// only root may read: root's run does not follow it, whatever the system's own setting.
TEST(CliProcessPermissions, ALinkPlantedInASharedOutputFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run and another user to plant the link";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    test::TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    dir.write("page.html", "<p>page</p>\n");
    dir.write("secret", "root only\n");
    fs::permissions(dir.file("secret"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir.file("shared"));
    fs::permissions(dir.file("shared"), fs::perms::all | fs::perms::sticky_bit);
    const pid_t planter = test::StartChild(
        {"/bin/ln", "-s", "../secret", dir.file("shared/page.txt")}, {.unprivileged = true});
    const int planted = test::WaitChild(planter);
    if (!WIFEXITED(planted) || WEXITSTATUS(planted) != 0) {
        GTEST_SKIP() << "the user nobody cannot plant a link (setpriv)";
    }

    const ChildResult r = RunChild({{"-o", "shared", "page.html"}, dir.path()});
    EXPECT_EQ(r.Status(), 1) << r.Describe();
    EXPECT_EQ(r.err, "lineshift-cli: shared/page.txt: Permission denied\n");
    EXPECT_EQ(ReadFile(dir.file("secret")), "root only\n");
    EXPECT_TRUE(fs::is_symlink(dir.file("shared/page.txt")));
}

// The arguments that run the cli as the user nobody, empty when the tests do not run as
// root; nullopt when that user cannot be arranged here.
std::optional<std::vector<std::string>> AsNobody(const std::string& folder) {
    if (::geteuid() != 0) return std::vector<std::string>{};
    if (::access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
    std::vector<std::string> runAs{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                   "--clear-groups"};
    Child probe{{"--version"}, folder};
    probe.runAs = runAs;
    if (RunChild(probe).Status() != 0) return std::nullopt;
    return runAs;
}

// A walk names every entry it cannot examine or list, with the system's reason, and goes on
// with the rest: a folder that can be listed but not entered, one that can be entered but
// not listed.
TEST(CliProcessPermissions, AWalkReportsWhatItCannotEnterOrList) {
    test::TempDir dir;
    dir.write("tree/open.html", "<b>open</b>\n");
    dir.write("tree/shut/a.html", "a\n");
    dir.write("tree/shut/b.txt", "b\n");
    dir.write("tree/blind/c.html", "c\n");
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir.file("tree"), fs::perms::all);
    fs::permissions(dir.file("tree/shut"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.file("tree/blind"),
                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    const auto runAs = AsNobody(dir.path());
    if (!runAs) GTEST_SKIP() << "the user nobody cannot be arranged: needs root and setpriv";
    Child walk{{"-r", "tree"}, dir.path()};
    walk.runAs = *runAs;
    const ChildResult r = RunChild(walk);
    EXPECT_EQ(r.Status(), 1) << r.Describe();
    EXPECT_EQ(r.err,
              "lineshift-cli: tree/blind: Permission denied\n"
              "lineshift-cli: tree/shut/a.html: Permission denied\n"
              "lineshift-cli: tree/shut/b.txt: Permission denied\n");
    EXPECT_EQ(dir.read("tree/open.txt"), "open\r\n");
}

}  // namespace
}  // namespace lineshift
