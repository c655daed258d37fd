/*
 * Drives cli::Run end to end against files in a test::TempDir, through RunCli, which feeds a
 * string as standard input and captures both output streams. The tests cover a target written
 * beside its source, an output folder with page options, a failing file that does not stop the
 * others, "-" for the console streams, and usage errors and help. They also check that several
 * workers give the same bytes and the same order as one worker. Each test makes its own folder, so
 * the tests share no state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

// The outcome of one run: the exit status and all that was written to the two output streams.
struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool in-process with string streams in place of the console; `input` defaults to empty,
// so runs without "-" read nothing.
CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    int status = cli::Run(args, {in, out, err, false});
    return {status, out.str(), err.str()};
}

// A bare page source gives a text file with the same stem in the same folder, its tags stripped
// and its line ended with CR LF.
TEST(Cli, ConvertsToTextBesideTheSourceByDefault) {
    test::TempDir dir;
    dir.write("a.html", "<p>one</p>\n");
    CliResult r = RunCli({dir.file("a.html")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("a.txt"), "one\r\n");
}

TEST(Cli, WritesPagesIntoTheOutputFolderWithCaptionAndCharset) {
    test::TempDir dir;
    dir.write("in/notes.txt", "line\n");
    // Writing a placeholder creates the out folder, because -o does not create a missing folder,
    // as a later test shows.
    dir.write("out/.keep", "");
    CliResult r = RunCli({"-H", "--caption", "Cap", "--charset", "utf-8", "-o", dir.file("out"),
                          dir.file("in/notes.txt")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = dir.read("out/notes.html");
    // The charset and the title land in the page head; the title is the source's stem without its
    // extension.
    EXPECT_NE(page.find("charset=utf-8'>\r\n<TITLE>notes</TITLE>"), std::string::npos);
    EXPECT_NE(page.find("content=\"Converted with Cap\""), std::string::npos);
    EXPECT_NE(page.find("<br>line\r\n"), std::string::npos);
}

TEST(Cli, AFailingFileIsReportedAndTheOthersStillConvert) {
    test::TempDir dir;
    dir.write("b.htm", "b\n");
    // With -j 1 the run is sequential. Status 1 marks a failed file, not misuse, and the readable
    // file is still converted.
    CliResult r = RunCli({"-j", "1", dir.file("missing.htm"), dir.file("b.htm")});
    EXPECT_EQ(r.status, 1);
    // The message is the program name and the full path of the file that could not be opened.
    EXPECT_EQ(r.err, "lineshift-cli: 不能打开文件 " + dir.path() + "/missing.htm\n");
    EXPECT_EQ(dir.read("b.txt"), "b\r\n");
}

TEST(Cli, AMissingOutputFolderIsAnErrorAndIsNotCreated) {
    test::TempDir dir;
    dir.write("a.htm", "a\n");
    // The folder is not made, so the failure shows up when the target file inside it is created.
    CliResult r = RunCli({"-o", dir.file("nowhere"), dir.file("a.htm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lineshift-cli: 不能创建文件 " + dir.path() + "/nowhere/a.txt\n");
    EXPECT_FALSE(dir.exists("nowhere"));
}

TEST(Cli, DashReadsStandardInputAndWritesStandardOutput) {
    // The blank line is dropped and every kept line ends with CR LF, the last one too, so "x", ""
    // and "y" become "x\r\ny\r\n".
    CliResult text = RunCli({"-"}, "<b>x</b>\r\n\r\ny");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "x\r\ny\r\n");
    CliResult page = RunCli({"-H", "-"}, "a\n");
    // Standard input has no file name, so the title stays empty.
    EXPECT_NE(page.out.find("<TITLE></TITLE>"), std::string::npos);
    EXPECT_NE(page.out.find("<br>a\r\n"), std::string::npos);
}

TEST(Cli, UsageErrorsExitWithTwo) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--bogus", "a"}, {"-o"}, {"-t", "-H", "a"}, {"-j", "0", "a"}}) {
        CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("usage: lineshift-cli"), std::string::npos);
    }
    // --help is not an error, and --version prints to standard output.
    EXPECT_EQ(RunCli({"--help"}).status, 0);
    EXPECT_NE(RunCli({"--version"}).out.find("1.0"), std::string::npos);
}

// Many files on several workers give exactly the bytes of a one-by-one run, and files that
// share a target keep their order: the later one wins.
TEST(Cli, ParallelRunsMatchASequentialRun) {
    test::TempDir dir;
    std::vector<std::string> files;
    // Bodies grow with i, and every seventh body ends inside an unclosed tag, so the tag state
    // must not leak into the next file.
    for (int i = 0; i < 60; ++i) {
        std::string name = "p" + std::to_string(i) + ".html";
        std::string body;
        for (int j = 0; j <= i; ++j) body += "<p>row " + std::to_string(j) + "&nbsp;<i>x</i>\n";
        if (i % 7 == 0) body += "<div unclosed\n";
        dir.write("in/" + name, body);
        files.push_back(dir.file("in/" + name));
    }
    // The five sources all map to same.txt, as the checks below show; with four workers the last
    // one given must still win.
    for (int k = 0; k < 5; ++k) {
        dir.write("in/same.v" + std::to_string(k) + ".htm", "version " + std::to_string(k) + "\n");
        files.push_back(dir.file("in/same.v" + std::to_string(k) + ".htm"));
    }
    dir.write("seq/.keep", "");
    dir.write("par/.keep", "");
    auto args = [&](const char* jobs, const char* out) {
        std::vector<std::string> a{"-j", jobs, "-o", dir.file(out)};
        a.insert(a.end(), files.begin(), files.end());
        return a;
    };
    ASSERT_EQ(RunCli(args("1", "seq")).status, 0);
    ASSERT_EQ(RunCli(args("4", "par")).status, 0);
    for (int i = 0; i < 60; ++i) {
        std::string name = "p" + std::to_string(i) + ".txt";
        ASSERT_EQ(dir.read("par/" + name), dir.read("seq/" + name)) << name;
    }
    EXPECT_EQ(dir.read("par/same.txt"), "version 4\r\n");
    EXPECT_EQ(dir.read("seq/same.txt"), "version 4\r\n");

    // A source that is a link to another file's target is that target, whatever its
    // spelling: it must be read after that target is written, as one by one.
    dir.write("src/a.txt", "new text\n");
    // Each run gets its own link, b.txt, which points at a.html in that run's output folder, the
    // very file that src/a.txt is converted into.
    for (const std::string out : {"seq", "par"}) {
        dir.write(out + "/a.html", "old page\n");
        const std::string link = dir.file("other-" + out + "/b.txt");
        std::filesystem::create_directories(dir.file("other-" + out));
        std::filesystem::create_symlink("../" + out + "/a.html", link);
        const CliResult r = RunCli({"-q", "-j", out == "seq" ? "1" : "2", "-H", "-o", dir.file(out),
                                    dir.file("src/a.txt"), link});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // "<br><br>new text" shows that the link was read after a.html was rewritten, not while it
    // still held "old page".
    EXPECT_NE(dir.read("seq/b.html").find("<br><br>new text\r\n"), std::string::npos);
    EXPECT_EQ(dir.read("par/b.html"), dir.read("seq/b.html"));
}

}  // namespace
}  // namespace lineshift
