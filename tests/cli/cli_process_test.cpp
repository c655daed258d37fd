// lineshift-cli as scripts meet it: the real program in a child process, with its standard
// streams and limits chosen by the test. The table of exit statuses, messages and files
// written, and a reader that closes the pipe.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_child.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

using test::Child;
using test::ChildResult;
using test::FilesIn;
using test::kClosed;
using test::Limit;
using test::Matches;
using test::RunChild;
using test::WriteStartingFiles;

// Appended to the message of every usage error in the table; each such row expects exit status 2,
// while failures on files or streams expect 1 and carry no hint.
constexpr const char* kTryHelp = "Try 'lineshift-cli --help' for more information.\n";

// A file the run must leave: its whole bytes, or bytes it must contain.
struct Written {
    // Path of the result relative to the row's temporary folder, such as "out/a.txt".
    std::string file;
    std::string bytes;
    // When false, bytes need only appear somewhere in the file, so rows can check one fragment of
    // a larger HTML result.
    bool whole = true;
};

// Marker in Row::outPath, never opened as a path: the loop turns it into a child whose standard
// output descriptor is kClosed, so the expected message is "Bad file descriptor".
constexpr const char* kClosedOutput = "(closed)";
// Marker in Row::input: the loop points the child's standard input at the folder's "dir", which
// makes reading "-" fail with "Is a directory".
constexpr const char* kFolderInput = "(folder)";

struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    // A path such as "/dev/full" makes each write to standard output fail with "No space left on
    // device".
    std::string outPath;  // empty: captured
    int status;
    // Matched as a pattern rather than compared as text, which is why the "-j 0" row escapes its
    // parentheses with backslashes.
    std::string errPattern;  // the whole of standard error
    std::vector<Written> written;
    // Resource limits for the child; 64 * 1024 bytes of RLIMIT_FSIZE is far below the 300 * 1024
    // bytes of 'x' the stdout row sends, so that write fails with "File too large".
    std::vector<Limit> limits{};
    // Left empty, find("") returns 0 and the check passes, so only rows like "-h" test standard
    // output.
    std::string outContains{};
};

const std::vector<Row>& Rows() {
    // Built once, on the first call, and shared by every later call.
    static const std::vector<Row> rows = {
        {"standard output full, to text",
         {"-q", "a.html", "-"},
         "<b>hi</b>\n",
         "/dev/full",
         1,
         "lineshift-cli: standard output: No space left on device\n",
         {{"a.txt", "hi\r\n"}}},
        {"standard output full, to html",
         {"-H", "-"},
         "line\n",
         "/dev/full",
         1,
         "lineshift-cli: standard output: No space left on device\n",
         {}},
        {"standard output closed",
         {"-", "a.html"},
         "<b>hi</b>\n",
         kClosedOutput,
         1,
         "lineshift-cli: standard output: Bad file descriptor\n",
         {{"a.txt", "hi\r\n"}}},
        {"a folder as standard input",
         {"-", "a.html"},
         kFolderInput,
         "",
         1,
         "lineshift-cli: -: Is a directory\n",
         {{"a.txt", "hi\r\n"}}},
        {"help into a full standard output",
         {"--help"},
         "",
         "/dev/full",
         1,
         "lineshift-cli: standard output: No space left on device\n",
         {}},
        {"standard output over the file size limit",
         {"-"},
         std::string(300 * 1024, 'x'),
         "",
         1,
         "lineshift-cli: standard output: File too large\n",
         {},
         {{RLIMIT_FSIZE, 64 * 1024}}},
        {"a result over the file size limit",
         {"big.html", "a.html"},
         "",
         "",
         1,
         "lineshift-cli: big.txt: File too large\n",
         {{"a.txt", "hi\r\n"}},
         {{RLIMIT_FSIZE, 64 * 1024}}},
        {"empty -o",
         {"-o", "", "a.html"},
         "",
         "",
         2,
         std::string("lineshift-cli: the output folder's name is empty\n") + kTryHelp,
         {}},
        {"empty --output=",
         {"--output=", "a.html"},
         "",
         "",
         2,
         std::string("lineshift-cli: the output folder's name is empty\n") + kTryHelp,
         {}},
        {"missing -o folder",
         {"-o", "nowhere", "a.html", "README"},
         "",
         "",
         1,
         "lineshift-cli: nowhere: No such file or directory\n",
         {}},
        {"-o naming a file",
         {"-oa.html", "README"},
         "",
         "",
         1,
         "lineshift-cli: a.html: Not a directory\n",
         {}},
        {"a folder as FILE",
         {"dir", "a.html"},
         "",
         "",
         1,
         "lineshift-cli: dir: Is a directory\n",
         {{"a.txt", "hi\r\n"}}},
        {"a missing FILE",
         {"-j", "1", "nope.html", "a.html"},
         "",
         "",
         1,
         "lineshift-cli: nope.html: No such file or directory\n",
         {{"a.txt", "hi\r\n"}}},
        {"--output=D", {"--output=out", "a.html"}, "", "", 0, "", {{"out/a.txt", "hi\r\n"}}},
        {"-oD", {"-oout", "a.html"}, "", "", 0, "", {{"out/a.txt", "hi\r\n"}}},
        {"bundled -tq", {"-tq", "a.html"}, "", "", 0, "", {{"a.txt", "hi\r\n"}}},
        {"bundled with a value -qHoout",
         {"-qHoout", "n.txt"},
         "",
         "",
         0,
         "",
         {{"out/n.html", "<br>note\r\n", false}}},
        {"--caption --help x",
         {"-H", "--caption", "--help", "n.txt"},
         "",
         "",
         0,
         "",
         {{"n.html", "Converted with --help", false}}},
        {"a value that looks like an option",
         {"-o", "-q", "a.html"},
         "",
         "",
         1,
         "lineshift-cli: -q: No such file or directory\n",
         {}},
        {"-- ends the options", {"-q", "--", "-x.html"}, "", "", 0, "", {{"-x.txt", "dash\r\n"}}},
        {"colliding targets",
         {"a.2024.html", "a.2025.html"},
         "",
         "",
         0,
         "lineshift-cli: warning: a.2024.html and a.2025.html both write a.txt; the later one "
         "is kept\n",
         {{"a.txt", "second\r\n"}}},
        {"a dotless name, -q",
         {"-q", "README"},
         "",
         "",
         0,
         "lineshift-cli: warning: README: the name has no dot, so its result is the hidden "
         "file .txt\n",
         {{".txt", "readme\r\n"}}},
        {"a name with a leading dot",
         {"-q", "-o", "out", ".hidden.html"},
         "",
         "",
         0,
         "lineshift-cli: warning: .hidden.html: the name begins with a dot, so its result is "
         "the hidden file out/.txt\n",
         {{"out/.txt", "dot\r\n"}}},
        {"-h", {"-h"}, "", "", 0, "", {}, {}, "Exit status:"},
        {"unknown long option",
         {"--bogus", "a.html"},
         "",
         "",
         2,
         std::string("lineshift-cli: unrecognized option '--bogus'\n") + kTryHelp,
         {}},
        {"unknown short option in a bundle",
         {"-qz", "a.html"},
         "",
         "",
         2,
         std::string("lineshift-cli: invalid option -z\n") + kTryHelp,
         {}},
        {"-j 0",
         {"-j", "0", "a.html"},
         "",
         "",
         2,
         std::string("lineshift-cli: invalid number of jobs '0' \\(1 to 9999\\)\n") + kTryHelp,
         {}},
    };
    return rows;
}

// One test for the whole table: each row starts its own child in its own folder.
TEST(CliProcess, ExitStatusMessagesAndFilesWritten) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        // A fresh folder per row keeps one row's results from satisfying or spoiling another's
        // file set.
        test::TempDir dir;
        WriteStartingFiles(dir);
        // Snapshot of the starting files; the expected set below is this plus each row's written
        // files.
        const std::set<std::string> before = FilesIn(dir.path());

        Child child{row.args, dir.path(), row.input, row.outPath};
        // Swapped here because the folder's path is only known once the row's TempDir exists.
        if (row.input == kFolderInput) child.inPath = dir.file("dir");
        if (row.outPath == kClosedOutput) {
            // outPath is cleared so the marker text is not also used as a file path for standard
            // output.
            child.outPath.clear();
            child.outFd = kClosed;
        }
        child.limits = row.limits;
        const ChildResult r = RunChild(child);

        // Describe() is printed on failure so a child killed by a signal is told apart from a
        // wrong status.
        EXPECT_EQ(r.Status(), row.status) << r.Describe();
        EXPECT_TRUE(Matches(r.err, row.errPattern)) << r.err;
        EXPECT_NE(r.out.find(row.outContains), std::string::npos) << r.out;
        std::set<std::string> expected = before;
        // Each listed file joins the expected set even if it was not written; skipping it here
        // still fails the final set comparison.
        for (const Written& w : row.written) {
            expected.insert(w.file);
            if (!dir.exists(w.file)) continue;
            const std::string bytes = dir.read(w.file);
            if (w.whole) {
                EXPECT_EQ(bytes, w.bytes) << w.file;
            } else {
                EXPECT_NE(bytes.find(w.bytes), std::string::npos) << w.file << ":\n" << bytes;
            }
        }
        // Exact equality catches both a listed file that is missing and any extra file the run
        // left behind.
        EXPECT_EQ(FilesIn(dir.path()), expected);
    }
}

// A reader that stops reading ends the run as it ends cat: quietly, by SIGPIPE, after the
// files have been converted.
TEST(CliProcessPipe, AClosedPipeEndsQuietly) {
    test::TempDir dir;
    WriteStartingFiles(dir);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // a.html comes before "-", so its result must already exist when the write to the dead pipe
    // ends the run.
    Child child{{"a.html", "-"}, dir.path(), "<p>to nobody</p>\n"};
    child.outFd = fds[1];
    const ChildResult r = RunChild(child);
    ::close(fds[1]);
    // The run must end by the signal itself, not by a status after catching the failed write.
    EXPECT_TRUE(WIFSIGNALED(r.wait) && WTERMSIG(r.wait) == SIGPIPE) << r.Describe();
    // Ending quietly means no message on standard error, unlike the closed-descriptor row, which
    // exits 1 with "Bad file descriptor".
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("a.txt"), "hi\r\n");
}

}  // namespace
}  // namespace lineshift
