/*
 * Runs the real cli binary in a forked child for tests, with standard input, output and error
 * redirected to files in a temporary folder. Once the child ends, those files are read into a
 * ChildResult, whose methods decode the raw waitpid status. The other helpers read a whole file,
 * list the files below a folder, match a whole text against a regex, and lay out the starting
 * files the cli tests use.
 */
#include "tests/cli/cli_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

namespace lineshift::test {

namespace fs = std::filesystem;

bool ChildResult::Exited() const {
    return WIFEXITED(wait);
}

int ChildResult::Status() const {
    // Gives -1 when the child was killed by a signal or stopped, so it cannot be confused with an
    // exit status.
    return WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
}

std::string ChildResult::Describe() const {
    std::string how = WIFEXITED(wait)     ? "exit " + std::to_string(WEXITSTATUS(wait))
                      : WIFSIGNALED(wait) ? "signal " + std::to_string(WTERMSIG(wait))
                                          : "stopped";
    return how + ", standard error:\n" + err;
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[65536];
    // Reading stops at end of file or at the first error; either way the bytes read so far are
    // returned.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// fork, the child's set-up and exec, and the parent's reading, in the order they happen.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
ChildResult RunChild(const Child& child) {
    // `io` must outlive the waitpid and the reads below, because the captured output and error
    // files live inside it.
    TempDir io;
    io.write("in", child.input);
    const std::string inPath = child.inPath.empty() ? io.file("in") : child.inPath;
    const std::string outPath = child.outPath.empty() ? io.file("out") : child.outPath;
    const std::string errPath = io.file("err");

    // Any runAs words come first, so that program is what execv starts and it receives the cli
    // path as an argument.
    std::vector<std::string> words = child.runAs;
    words.push_back(LINESHIFT_CLI_BINARY);
    words.insert(words.end(), child.args.begin(), child.args.end());
    std::vector<char*> argv;
    // The argv pointers point into `words`, which stays unchanged until execv.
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
        // Set-up failures exit with 125 and a failed execv with 126, so tests can tell both apart
        // from the cli's own statuses.
        if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(child.folder.c_str()) != 0) {
            ::_exit(125);
        }
        // With kClosed, descriptor 1 is closed, so the cli runs with no standard output at all.
        if (out == kClosed ? ::close(1) != 0 : ::dup2(out, 1) < 0) ::_exit(125);
        // Only descriptors above 2 are closed, since a lower one may already be a standard stream
        // it was duplicated onto.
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
    // waitpid is retried when a signal interrupts it, so the wait status is always filled in.
    while (::waitpid(pid, &result.wait, 0) < 0 && errno == EINTR) {
    }
    // Output is captured only when the test gave neither a descriptor nor a path for it.
    if (child.outFd == -1 && child.outPath.empty()) result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Folders are skipped, so an empty folder does not show up in the set.
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
    }
    return files;
}

bool Matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

void WriteStartingFiles(const TempDir& dir) {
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

}  // namespace lineshift::test
