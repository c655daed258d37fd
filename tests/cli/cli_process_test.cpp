// lineshift-cli as scripts meet it: the real program in a child process, with its standard
// streams, limits and user chosen by the test.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

namespace fs = std::filesystem;

struct Limit {
    int resource;
    rlim_t value;
};

constexpr int kClosed = -2;

struct Child {
    std::vector<std::string> args{};  // after the program's name
    std::string folder{};             // the current directory
    std::string input{};              // standard input
    std::string outPath{};            // standard output; empty: captured
    int outFd = -1;                   // standard output when not -1; kClosed: none
    std::vector<Limit> limits{};
    std::vector<std::string> runAs{};  // a program that starts the cli, such as setpriv
    std::string inPath{};              // standard input instead of `input`, when not empty
};

struct ChildResult {
    int wait = 0;
    std::string out;
    std::string err;

    bool Exited() const { return WIFEXITED(wait); }
    int Status() const { return WIFEXITED(wait) ? WEXITSTATUS(wait) : -1; }
    std::string Describe() const {
        std::string how = WIFEXITED(wait)     ? "exit " + std::to_string(WEXITSTATUS(wait))
                          : WIFSIGNALED(wait) ? "signal " + std::to_string(WTERMSIG(wait))
                                              : "stopped";
        return how + ", standard error:\n" + err;
    }
};

std::string ReadFile(const std::string& path) {
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// Runs the cli as described and waits for it. Everything the child needs is prepared before
// fork, so the child only calls what is safe there.
ChildResult RunChild(const Child& child) {
    test::TempDir io;
    io.write("in", child.input);
    const std::string inPath = child.inPath.empty() ? io.file("in") : child.inPath;
    const std::string outPath = child.outPath.empty() ? io.file("out") : child.outPath;
    const std::string errPath = io.file("err");

    std::vector<std::string> words = child.runAs;
    words.push_back(LINESHIFT_CLI_BINARY);
    words.insert(words.end(), child.args.begin(), child.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    ChildResult result;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    if (pid == 0) {
        int in = ::open(inPath.c_str(), O_RDONLY);
        int out = child.outFd != -1 ? child.outFd
                                    : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(child.folder.c_str()) != 0) {
            ::_exit(125);
        }
        if (out == kClosed ? ::close(1) != 0 : ::dup2(out, 1) < 0) ::_exit(125);
        if (in > 2) ::close(in);
        if (err > 2) ::close(err);
        if (out > 2) ::close(out);
        for (const Limit& limit : child.limits) {
            rlimit value{limit.value, limit.value};
            if (::setrlimit(limit.resource, &value) != 0) ::_exit(125);
        }
        ::execv(argv[0], argv.data());
        ::_exit(126);
    }
    while (::waitpid(pid, &result.wait, 0) < 0 && errno == EINTR) {
    }
    if (child.outFd == -1 && child.outPath.empty()) result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

// Every file below `folder`, as paths relative to it.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
    }
    return files;
}

bool Matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

constexpr const char* kTryHelp = "Try 'lineshift-cli --help' for more information.\n";

// The folder every row starts from.
void WriteStartingFiles(const test::TempDir& dir) {
    dir.write("a.html", "<b>hi</b>\n");
    dir.write("a.2024.html", "first\n");
    dir.write("a.2025.html", "second\n");
    dir.write("README", "readme\n");
    dir.write(".hidden.html", "<i>dot</i>\n");
    dir.write("n.txt", "note\n");
    dir.write("-x.html", "dash\n");
    std::string big;
    while (big.size() < 200 * 1024) big += "<p>a line of the big page</p>\n";
    dir.write("big.html", big);
    dir.write("dir/.keep", "");
    dir.write("out/.keep", "");
}

// A file the run must leave: its whole bytes, or bytes it must contain.
struct Written {
    std::string file;
    std::string bytes;
    bool whole = true;
};

constexpr const char* kClosedOutput = "(closed)";
constexpr const char* kFolderInput = "(folder)";

struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string outPath;  // empty: captured
    int status;
    std::string errPattern;  // the whole of standard error
    std::vector<Written> written;
    std::vector<Limit> limits{};
    std::string outContains{};
};

const std::vector<Row>& Rows() {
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
        test::TempDir dir;
        WriteStartingFiles(dir);
        const std::set<std::string> before = FilesIn(dir.path());

        Child child{row.args, dir.path(), row.input, row.outPath};
        if (row.input == kFolderInput) child.inPath = dir.file("dir");
        if (row.outPath == kClosedOutput) {
            child.outPath.clear();
            child.outFd = kClosed;
        }
        child.limits = row.limits;
        const ChildResult r = RunChild(child);

        EXPECT_EQ(r.Status(), row.status) << r.Describe();
        EXPECT_TRUE(Matches(r.err, row.errPattern)) << r.err;
        EXPECT_NE(r.out.find(row.outContains), std::string::npos) << r.out;
        std::set<std::string> expected = before;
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
    Child child{{"a.html", "-"}, dir.path(), "<p>to nobody</p>\n"};
    child.outFd = fds[1];
    const ChildResult r = RunChild(child);
    ::close(fds[1]);
    EXPECT_TRUE(WIFSIGNALED(r.wait) && WTERMSIG(r.wait) == SIGPIPE) << r.Describe();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("a.txt"), "hi\r\n");
}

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
