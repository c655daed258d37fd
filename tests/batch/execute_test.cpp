#include "batch/execute.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/plan.h"
#include "batch/request.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

using batch::BatchRequest;

// Every job is converted once and reported done once, whatever the number of workers; a
// result that stood there before the run is kept when asked, and a file that fails does not
// stop the others.
TEST(Execute, ConvertsEveryJobOnceAndKeepsWhatWasAskedFor) {
    for (const unsigned jobs : {1u, 3u}) {
        test::TempDir dir;
        for (const char* name : {"a.html", "b.html", "c.html"}) dir.write(name, "<b>new</b>\n");
        dir.write("b.txt", "old\n");
        BatchRequest request;
        for (const char* name : {"a.html", "b.html", "missing.html", "c.html"}) {
            request.sources.push_back({dir.file(name)});
        }
        request.jobs = jobs;
        request.noClobber = true;
        const batch::Plan plan = batch::MakePlan(request);
        std::mutex mutex;
        std::multiset<std::string> done;
        const batch::Outcomes outcomes = batch::Execute(request, plan, [&](const batch::Job& job) {
            std::lock_guard lock(mutex);
            done.insert(job.entry);
        });
        EXPECT_EQ(done, (std::multiset<std::string>{"a.html", "b.html", "c.html", "missing.html"}));
        EXPECT_EQ(outcomes.kept, (std::vector<char>{0, 1, 0, 0}));
        ASSERT_EQ(outcomes.failures.size(), 4u);
        EXPECT_FALSE(outcomes.failures[0]);
        EXPECT_TRUE(outcomes.failures[2]);
        EXPECT_EQ(batch::FailureOf(plan.jobs[2], outcomes.failures[2]).errorNumber, ENOENT);
        EXPECT_EQ(dir.read("a.txt"), "new\r\n");
        EXPECT_EQ(dir.read("b.txt"), "old\n");
        EXPECT_EQ(dir.read("c.txt"), "new\r\n");
    }
}

// Each converted file's outcome tells where its text ended at a NUL, whichever worker
// converted it: the NUL byte's offset, or with to_utf8 where the first NUL character's bytes
// begin (a NUL byte inside a UTF-16 character ends nothing); none when the text ran to the
// end. The files are read in blocks of a mebibyte, so a NUL past the first one is in a later
// block.
TEST(Execute, TellsWhereEachFileEndedAtANul) {
    using namespace std::string_literals;
    const size_t block = size_t{1} << 20;
    std::string utf16Long = "\xFF\xFE";
    for (size_t i = 0; i < block / 2 + 10; ++i) utf16Long += "a\0"s;
    struct Case {
        const char* name;
        std::string bytes;
        bool toUtf8;
        std::optional<std::uint64_t> offset;
    };
    const std::vector<Case> cases = {
        {"none", "<p>one</p>\n", false, std::nullopt},
        {"none decoded", "<p>one</p>\n", true, std::nullopt},
        {"first", "\0<p>one</p>\n"s, false, 0},
        {"first decoded", "\0<p>one</p>\n"s, true, 0},
        {"middle", "<p>one</p>\n\0<p>two</p>\n"s, false, 11},
        {"middle decoded", "<p>caf\xC3\xA9</p>\n\0<p>two</p>\n"s, true, 13},
        {"second block", std::string(block + 100, 'x') + "\0y"s, false, block + 100},
        {"second block decoded", std::string(block + 100, 'x') + "\0y"s, true, block + 100},
        {"UTF-16 NUL bytes only in characters", "\xFF\xFE<\0p\0>\0a\0\0\x01"s, true, std::nullopt},
        {"UTF-16 NUL bytes undecoded", "\xFF\xFE<\0p\0>\0a\0\0\x01"s, false, 3},
        {"UTF-16 middle", "\xFF\xFE<\0p\0>\0a\0\0\x01\0\0b\0"s, true, 12},
        {"UTF-16 second block", utf16Long + "\0\0b\0"s, true, utf16Long.size()},
    };
    for (const unsigned jobs : {1u, 3u}) {
        test::TempDir dir;
        for (const bool toUtf8 : {false, true}) {
            BatchRequest request;
            std::vector<const Case*> asked;
            for (const Case& c : cases) {
                if (c.toUtf8 != toUtf8) continue;
                const std::string name = std::to_string(asked.size()) + (toUtf8 ? "u" : "b");
                dir.write(name + ".html", c.bytes);
                request.sources.push_back({dir.file(name + ".html")});
                asked.push_back(&c);
            }
            request.jobs = jobs;
            request.steps.toUtf8 = toUtf8;
            const batch::Plan plan = batch::MakePlan(request);
            const batch::Outcomes outcomes = batch::Execute(request, plan);
            ASSERT_EQ(outcomes.nulOffsets.size(), asked.size());
            for (size_t i = 0; i < asked.size(); ++i) {
                EXPECT_FALSE(outcomes.failures[i]) << asked[i]->name;
                EXPECT_EQ(outcomes.nulOffsets[i], asked[i]->offset)
                    << asked[i]->name << " with " << jobs << " workers";
            }
            const std::vector<batch::SourceOutcome> each = batch::ConvertEach(request);
            for (size_t i = 0; i < asked.size(); ++i) {
                EXPECT_EQ(each[i].nulOffset, asked[i]->offset) << asked[i]->name;
            }
        }
    }
}

// One outcome per source, in order: the result's path, or what went wrong and with which
// path, the path as the caller gave it.
TEST(ConvertEach, GivesOneOutcomePerSource) {
    test::TempDir dir;
    dir.write("a.html", "<p>a</p>\n");
    dir.write("folder.html/x", "");
    BatchRequest request;
    request.sources = {{dir.file("a.html")}, {dir.file("missing.html")}, {dir.file("folder.html")}};
    request.output = dir.path() + "/";
    const std::vector<batch::SourceOutcome> outcomes = batch::ConvertEach(request);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].target, dir.file("a.txt"));
    EXPECT_FALSE(outcomes[0].failure);
    EXPECT_EQ(dir.read("a.txt"), "a\r\n");
    struct Failed {
        size_t index;
        int errorNumber;
        std::string path;
    };
    for (const Failed& f : {Failed{1, ENOENT, dir.file("missing.html")},
                            Failed{2, EISDIR, dir.file("folder.html")}}) {
        ASSERT_TRUE(outcomes[f.index].failure) << f.path;
        EXPECT_EQ(outcomes[f.index].failure->errorNumber, f.errorNumber) << f.path;
        EXPECT_EQ(outcomes[f.index].failure->path, f.path);
        EXPECT_EQ(outcomes[f.index].failure->reason, batch::Reason(f.errorNumber));
    }
}

// Once the stop is set no file is started: the ones done before keep their results, the
// others fail with ECANCELED, have no result and are still reported done.
TEST(Execute, StartsNoFileOnceStopped) {
    struct Case {
        const char* name;
        unsigned jobs;
        bool stoppedBefore;  // else stopped as the first file is done
        std::vector<bool> converted;
    };
    for (const Case& c : {Case{"after the first file", 1, false, {true, false, false}},
                          Case{"before the run, one worker", 1, true, {false, false, false}},
                          Case{"before the run, three workers", 3, true, {false, false, false}}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        BatchRequest request;
        for (const char* name : {"a", "b", "c"}) {
            dir.write(std::string(name) + ".html", "<b>new</b>\n");
            request.sources.push_back({dir.file(std::string(name) + ".html")});
        }
        request.jobs = c.jobs;
        const batch::Plan plan = batch::MakePlan(request);
        std::atomic<bool> stop{c.stoppedBefore};
        std::atomic<size_t> done{0};
        const batch::Outcomes outcomes = batch::Execute(
            request, plan,
            [&](const batch::Job&) {
                ++done;
                stop = true;
            },
            &stop);
        EXPECT_EQ(done, 3u);
        ASSERT_EQ(outcomes.failures.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const std::string result = std::string(1, static_cast<char>('a' + i)) + ".txt";
            EXPECT_EQ(dir.exists(result), c.converted[i]) << result;
            if (c.converted[i]) {
                EXPECT_FALSE(outcomes.failures[i]) << result;
            } else {
                ASSERT_TRUE(outcomes.failures[i]) << result;
                const batch::FileFailure failure =
                    batch::FailureOf(plan.jobs[i], outcomes.failures[i]);
                EXPECT_EQ(failure.errorNumber, ECANCELED) << result;
                EXPECT_EQ(failure.path, plan.jobs[i].file) << result;
            }
        }
    }
}

// ConvertEach gives the sources a stop kept from starting as failed, by the path given.
TEST(ConvertEach, GivesTheSourcesNotStartedAsCancelled) {
    test::TempDir dir;
    dir.write("a.html", "<p>a</p>\n");
    BatchRequest request;
    request.sources = {{dir.file("a.html")}};
    const std::atomic<bool> stop{true};
    const std::vector<batch::SourceOutcome> outcomes = batch::ConvertEach(request, &stop);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].failure);
    EXPECT_EQ(outcomes[0].failure->errorNumber, ECANCELED);
    EXPECT_EQ(outcomes[0].failure->path, dir.file("a.html"));
    EXPECT_FALSE(dir.exists("a.txt"));
}

}  // namespace
}  // namespace lineshift
