#include "batch/plan.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/request.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

using batch::BatchRequest;
using batch::MakePlan;
using batch::Plan;

// Each job's target is worked out once, by the plan: the folder it goes into, its name, the
// path the conversion writes (one separator between folder and name, whatever the folder text
// ends in) and the path messages show (the folder as the user gave it).
TEST(MakePlan, WorksOutEachTargetOnce) {
    test::TempDir dir;
    const std::string& d = dir.path();
    struct Case {
        std::string source;
        std::string subfolder;
        std::optional<std::string> output;
        Direction direction;
        std::string folder, name, path, shown;
    };
    const std::vector<Case> cases = {
        {d + "/a.b.html", "", std::nullopt, Direction::HtmlToText, d, "a.txt", d + "/a.txt",
         d + "/a.txt"},
        {"page.html", "", std::nullopt, Direction::HtmlToText, ".", "page.txt", "./page.txt",
         "page.txt"},
        {d + "/a.html", "", d + "/out", Direction::HtmlToText, d + "/out", "a.txt",
         d + "/out/a.txt", d + "/out/a.txt"},
        {d + "/a.html", "", d + "/out/", Direction::HtmlToText, d + "/out/", "a.txt",
         d + "/out/a.txt", d + "/out/a.txt"},
        {d + "/a.html", "s/t", d + "/out", Direction::HtmlToText, d + "/out/s/t", "a.txt",
         d + "/out/s/t/a.txt", d + "/out/s/t/a.txt"},
        {d + "/notes.txt", "", std::nullopt, Direction::TextToHtml, d, "notes.html",
         d + "/notes.html", d + "/notes.html"},
        {d + "/README", "", std::nullopt, Direction::HtmlToText, d, ".txt", d + "/.txt",
         d + "/.txt"},
    };
    for (const Case& c : cases) {
        BatchRequest request;
        request.sources = {{c.source, c.subfolder}};
        request.output = c.output;
        request.direction = c.direction;
        const Plan plan = MakePlan(request);
        ASSERT_EQ(plan.jobs.size(), 1u) << c.source;
        const batch::Target& t = plan.jobs[0].target;
        EXPECT_EQ(t.folder, c.folder) << c.source;
        EXPECT_EQ(t.name, c.name) << c.source;
        EXPECT_EQ(t.path, c.path) << c.source;
        EXPECT_EQ(t.shown, c.shown) << c.source;
        EXPECT_FALSE(t.existed) << c.source;
    }
}

// Files that share a target form one group in the request's order; a target that is another
// file's source makes the run keep the order of the whole request.
TEST(MakePlan, GroupsFilesBySharedTarget) {
    test::TempDir dir;
    for (const char* name : {"a.html", "a.htm", "b.html", "b.txt"}) dir.write(name, "x\n");
    struct Case {
        std::vector<std::string> names;
        std::vector<std::vector<size_t>> groups;
        bool ordered;
    };
    const std::vector<Case> cases = {
        {{"a.html", "b.html"}, {{0}, {1}}, false},
        {{"a.html", "b.html", "a.htm"}, {{0, 2}, {1}}, false},
        {{"b.html", "b.txt"}, {{0, 1}}, true},
    };
    for (const Case& c : cases) {
        BatchRequest request;
        for (const std::string& name : c.names) request.sources.push_back({dir.file(name)});
        const Plan plan = MakePlan(request);
        EXPECT_EQ(plan.groups, c.groups) << c.names.back();
        EXPECT_EQ(plan.ordered, c.ordered) << c.names.back();
    }
}

// What stands at a target is looked at when the plan is made: a file or a link, even one that
// leads nowhere, counts as there.
TEST(MakePlan, NotesWhatStoodAtEachTarget) {
    test::TempDir dir;
    for (const char* name : {"kept.html", "kept.txt", "linked.html", "fresh.html"}) {
        dir.write(name, "x\n");
    }
    std::filesystem::create_symlink("nowhere.txt", dir.file("linked.txt"));
    BatchRequest request;
    for (const char* name : {"kept.html", "linked.html", "fresh.html"}) {
        request.sources.push_back({dir.file(name)});
    }
    const Plan plan = MakePlan(request);
    ASSERT_EQ(plan.jobs.size(), 3u);
    EXPECT_TRUE(plan.jobs[0].target.existed);
    EXPECT_TRUE(plan.jobs[1].target.existed);
    EXPECT_FALSE(plan.jobs[2].target.existed);
}

// A folder is refused unless the run is recursive, and then the files below it become jobs
// that remember which source they came from. A missing file is still a job: its conversion
// reports it.
TEST(MakePlan, FoldersAreWalkedOnlyInARecursiveRun) {
    test::TempDir dir;
    dir.write("tree/x.html", "x\n");
    dir.write("tree/sub/y.html", "y\n");
    for (const bool recursive : {false, true}) {
        BatchRequest request;
        request.sources = {{dir.file("missing.html")}, {dir.file("tree")}};
        request.recursive = recursive;
        const Plan plan = MakePlan(request);
        if (!recursive) {
            ASSERT_EQ(plan.jobs.size(), 1u);
            ASSERT_EQ(plan.problems.size(), 1u);
            EXPECT_EQ(plan.problems[0].error.path, dir.file("tree"));
            EXPECT_EQ(plan.problems[0].error.errorNumber, EISDIR);
            EXPECT_EQ(plan.problems[0].source, 1u);
            continue;
        }
        EXPECT_TRUE(plan.problems.empty());
        ASSERT_EQ(plan.jobs.size(), 3u);
        EXPECT_EQ(plan.jobs[0].source, 0u);
        EXPECT_EQ(plan.jobs[1].file, dir.file("tree/sub/y.html"));
        EXPECT_EQ(plan.jobs[1].target.path, dir.file("tree/sub/y.txt"));
        EXPECT_EQ(plan.jobs[2].source, 1u);
    }
}

}  // namespace
}  // namespace lineshift
