// lineshift-cli's workers under a limit of address space: threads that cannot start, and
// thousands of jobs in a quarter gigabyte.
#include <sys/resource.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_child.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

using test::Child;
using test::ChildResult;
using test::Matches;
using test::RunChild;

// With too little address space for 200 threads the run goes on with the threads it could
// start: it ends with a status, never by a signal, and what it converted is right.
TEST(CliProcessWorkers, ThreadsThatCannotStartDoNotEndTheRun) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#elif defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer reserves more address space than the limit allows";
#endif
    test::TempDir dir;
    std::vector<std::string> args{"-q", "-j", "200", "-o", "limited"};
    for (int i = 0; i < 60; ++i) {
        std::string name = "in/f" + std::to_string(i) + ".html";
        std::string body;
        for (int j = 0; j <= i; ++j) body += "<p>row " + std::to_string(j) + "</p>\n";
        dir.write(name, body);
        args.push_back(name);
    }
    dir.write("limited/.keep", "");
    dir.write("free/.keep", "");

    Child limited{args, dir.path()};
    limited.limits = {{RLIMIT_AS, 128u << 20}};
    const ChildResult r = RunChild(limited);
    ASSERT_TRUE(r.Exited()) << r.Describe();
    ASSERT_TRUE(r.Status() == 0 || r.Status() == 1) << r.Describe();
    EXPECT_TRUE(Matches(r.err, "(lineshift-cli: .*: Cannot allocate memory\n)*")) << r.err;

    args[4] = "free";
    args[2] = "1";
    ASSERT_EQ(RunChild({args, dir.path()}).Status(), 0);
    for (int i = 0; i < 60; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        if (r.Status() == 0 || dir.exists("limited/" + name)) {
            EXPECT_EQ(dir.read("limited/" + name), dir.read("free/" + name)) << name;
        }
    }
}

// The files of 10,000 tiny pages at -j 9999 within 256 MB of address space: each worker
// takes only what its file needs, so every file converts.
TEST(CliProcessWorkers, NineThousandJobsFitInAQuarterGigabyte) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#elif defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer reserves more address space than the limit allows";
#endif
    test::TempDir dir;
    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i) {
        dir.write("in/p" + std::to_string(i) + ".html", "<p>page " + std::to_string(i) + "</p>\n");
    }
    dir.write("out/.keep", "");
    Child child{{"-q", "-j", "9999", "-r", "-o", "out", "in"}, dir.path()};
    child.limits = {{RLIMIT_AS, 256u << 20}};
    const ChildResult r = RunChild(child);
    ASSERT_EQ(r.Status(), 0) << r.Describe();
    EXPECT_EQ(r.err, "");
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "out/p" + std::to_string(i) + ".txt";
        ASSERT_EQ(dir.read(name), "page " + std::to_string(i) + "\r\n") << name;
    }
}

}  // namespace
}  // namespace lineshift
