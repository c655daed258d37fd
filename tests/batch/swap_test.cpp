// What a run does when entries change between its plan and its conversion: a source is read
// only while it is the file the walk listed, and a result goes only where the plan saw it go.
// Each change is made after MakePlan and before Execute, so every race is taken at its worst
// moment, every time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "batch/execute.h"
#include "batch/plan.h"
#include "batch/request.h"
#include "platform/tree.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

constexpr const char* kChanged = "changed while the run was going; skipped";

struct Swap {
    const char* name;
    bool output;  // results into out/, with out/sub made before the plan
    std::function<void(const test::TempDir&)> change;
    const char* reason;  // of sub/z.html's failure; null: it converts
};

void Check(int result, const char* what) {
    ASSERT_EQ(result, 0) << what << ": " << std::strerror(errno);
}

// The tree t/ holds a.html and sub/z.html; outside it stand secret.txt and the folder
// victim/, which holds a z.html and a z.txt of its own.
TEST(Swap, ARunReadsWhatItListedAndWritesWhereItPlanned) {
    const Swap swaps[] = {
        {"nothing changes", false, [](const test::TempDir&) {}, nullptr},
        {"the source is rewritten in place", false,
         [](const test::TempDir& d) { d.write("t/sub/z.html", "<p>new</p>\n"); }, nullptr},
        {"the source is swapped for a link to a secret", false,
         [](const test::TempDir& d) {
             Check(::unlink(d.file("t/sub/z.html").c_str()), "unlink");
             Check(::symlink(d.file("secret.txt").c_str(), d.file("t/sub/z.html").c_str()),
                   "symlink");
         },
         kChanged},
        {"the source is swapped for a pipe", false,
         [](const test::TempDir& d) {
             Check(::unlink(d.file("t/sub/z.html").c_str()), "unlink");
             Check(::mkfifo(d.file("t/sub/z.html").c_str(), 0600), "mkfifo");
         },
         kChanged},
        {"the source is swapped for a folder", false,
         [](const test::TempDir& d) {
             Check(::unlink(d.file("t/sub/z.html").c_str()), "unlink");
             Check(::mkdir(d.file("t/sub/z.html").c_str(), 0700), "mkdir");
         },
         kChanged},
        {"the source is swapped for another file", false,
         [](const test::TempDir& d) {
             d.write("t/sub/new.html", "<p>other</p>\n");
             Check(::rename(d.file("t/sub/new.html").c_str(), d.file("t/sub/z.html").c_str()),
                   "rename");
         },
         kChanged},
        {"the source's folder is swapped for a link", false,
         [](const test::TempDir& d) {
             Check(::rename(d.file("t/sub").c_str(), d.file("t/old").c_str()), "rename");
             Check(::symlink(d.file("victim").c_str(), d.file("t/sub").c_str()), "symlink");
         },
         // Its results' folder is entered first, and refused as well.
         platform::kLinkLeadsOutside},
        {"a link is put at the result's name", false,
         [](const test::TempDir& d) {
             Check(::symlink(d.file("victim/z.txt").c_str(), d.file("t/sub/z.txt").c_str()),
                   "symlink");
         },
         platform::kLinkLeadsOutside},
        {"the result's folder is swapped for a link", true,
         [](const test::TempDir& d) {
             Check(::rename(d.file("out/sub").c_str(), d.file("out/old").c_str()), "rename");
             Check(::symlink(d.file("victim").c_str(), d.file("out/sub").c_str()), "symlink");
         },
         platform::kLinkLeadsOutside},
        {"another user's link in a sticky output folder", true,
         [](const test::TempDir& d) {
             Check(::chmod(d.file("out").c_str(), 01777), "chmod");
             Check(::rename(d.file("out/sub").c_str(), d.file("out/old").c_str()), "rename");
             Check(::symlink("old", d.file("out/sub").c_str()), "symlink");
             Check(::lchown(d.file("out/sub").c_str(), 65534, 65534), "lchown");
         },
         "Permission denied"},
    };
    for (const Swap& swap : swaps) {
        SCOPED_TRACE(swap.name);
        test::TempDir dir;
        dir.write("t/a.html", "<p>a</p>\n");
        dir.write("t/sub/z.html", "<p>z</p>\n");
        dir.write("secret.txt", "secret\n");
        dir.write("victim/z.html", "<p>victim's page</p>\n");
        dir.write("victim/z.txt", "victim's text\n");
        batch::BatchRequest request;
        request.sources = {{dir.file("t")}};
        request.recursive = true;
        request.jobs = 1;
        if (swap.output) {
            dir.write("out/sub/keep", "");
            request.output = dir.file("out");
        }
        const batch::Plan plan = batch::MakePlan(request);
        ASSERT_EQ(plan.jobs.size(), 2u);
        ASSERT_TRUE(plan.problems.empty());
        swap.change(dir);
        const batch::Outcomes outcomes = batch::Execute(request, plan);

        const std::string results = swap.output ? "out/" : "t/";
        EXPECT_FALSE(outcomes.failures[0]);
        EXPECT_EQ(dir.read(results + "a.txt"), "a\r\n");
        if (swap.reason) {
            ASSERT_TRUE(outcomes.failures[1]);
            const batch::FileFailure failure = batch::FailureOf(plan.jobs[1], outcomes.failures[1]);
            EXPECT_EQ(failure.reason, swap.reason);
        } else {
            ASSERT_FALSE(outcomes.failures[1]);
            EXPECT_NE(dir.read(results + "sub/z.txt"), "");
        }
        EXPECT_EQ(dir.read("victim/z.txt"), "victim's text\n");
        EXPECT_EQ(dir.read("secret.txt"), "secret\n");
        for (const char* result :
             {"t/sub/z.txt", "t/old/z.txt", "out/sub/z.txt", "out/old/z.txt"}) {
            if (dir.exists(result)) {
                EXPECT_EQ(dir.read(result).find("secret"), std::string::npos) << result;
            }
        }
    }
}

}  // namespace
}  // namespace lineshift
