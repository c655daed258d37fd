// FileReplacement called in this process: a target that appears while the contents are
// written, and Look before anything is created.
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "tests/platform/replacement_helpers.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

using test::kOld;
using test::Names;
using test::TempDir;
using test::Umask;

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
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    (std::get<1>(row.param) ? "_Cached" : "");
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

}  // namespace
}  // namespace lineshift
