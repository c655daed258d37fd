#pragma once

#include <sys/resource.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// lineshift-cli as scripts meet it: the real program in a child process, with its standard
// streams, limits and user chosen by the test.
namespace lineshift::test {

struct Limit {
    int resource;
    rlim_t value;
};

inline constexpr int kClosed = -2;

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

    bool Exited() const;
    int Status() const;
    std::string Describe() const;
};

// The whole of the file at `path`; empty when it cannot be opened.
std::string ReadFile(const std::string& path);

// Runs the cli as described and waits for it. Everything the child needs is prepared before
// fork, so the child only calls what is safe there.
ChildResult RunChild(const Child& child);

// Every file below `folder`, as paths relative to it.
std::set<std::string> FilesIn(const std::string& folder);

// Whether the whole of `text` matches the regular expression `pattern`.
bool Matches(const std::string& text, const std::string& pattern);

// The folder every row starts from.
void WriteStartingFiles(const TempDir& dir);

}  // namespace lineshift::test
