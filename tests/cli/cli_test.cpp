/*
 * Runs the lineshift-cli command end to end and checks the files it writes, the bytes on its
 * streams and its exit status. Most tests go through RunCli. It takes the arguments, standard
 * input text and an optional terminal flag, and returns the status with standard output and
 * standard error as strings. A few tests call cli::Run directly with their own streams, a terminal
 * flag and a function that supplies the error number of a failed write to standard output. Every
 * test builds its inputs in a fresh TempDir, so runs never share files. Status 0 means success, 1
 * a file or stream failure and 2 a usage error.
 */
#include "cli/cli.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/quote.h"
#include "cli/fd_streams.h"
#include "tests/cli/run_cli.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

using test::CliResult;
using test::RunCli;

// Without -o the result goes into the source's own folder under the source's name with a new
// extension, so a.html gives a.txt. Each text line ends in CR LF.
TEST(Cli, ConvertsToTextBesideTheSourceByDefault) {
    test::TempDir dir;
    dir.write("a.html", "<p>one</p>\n");
    CliResult r = RunCli({dir.file("a.html")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("a.txt"), "one\r\n");
}

// -H turns text into a page. The title is the source name without its extension, --caption fills
// the generator line and --charset the charset declaration. -o puts notes.html into out instead of
// in.
TEST(Cli, WritesPagesIntoTheOutputFolderWithCaptionAndCharset) {
    test::TempDir dir;
    dir.write("in/notes.txt", "line\n");
    // Writing .keep makes the out folder exist beforehand, since -o never creates its folder (see
    // the missing-folder test below).
    dir.write("out/.keep", "");
    CliResult r = RunCli({"-H", "--caption", "Cap", "--charset", "utf-8", "-o", dir.file("out"),
                          dir.file("in/notes.txt")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = dir.read("out/notes.html");
    EXPECT_NE(page.find("charset=utf-8'>\r\n<TITLE>notes</TITLE>"), std::string::npos);
    EXPECT_NE(page.find("content=\"Converted with Cap\""), std::string::npos);
    EXPECT_NE(page.find("<br>line\r\n"), std::string::npos);
}

// -j 1 converts the files one by one. The missing file gives status 1 and exactly one error line,
// yet b.htm after it is still converted.
TEST(Cli, AFailingFileIsReportedAndTheOthersStillConvert) {
    test::TempDir dir;
    dir.write("b.htm", "b\n");
    CliResult r = RunCli({"-j", "1", dir.file("missing.htm"), dir.file("b.htm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lineshift-cli: " + dir.file("missing.htm") + ": No such file or directory\n");
    EXPECT_EQ(dir.read("b.txt"), "b\r\n");
}

// The output folder is checked before any conversion. The error appears once rather than once per
// file, no file is converted even though both sources exist, and the folder is not made.
TEST(Cli, AMissingOutputFolderIsReportedOnceBeforeAnyFileAndIsNotCreated) {
    test::TempDir dir;
    dir.write("a.htm", "a\n");
    dir.write("b.htm", "b\n");
    CliResult r = RunCli({"-o", dir.file("nowhere"), dir.file("a.htm"), dir.file("b.htm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lineshift-cli: " + dir.file("nowhere") + ": No such file or directory\n");
    EXPECT_FALSE(dir.exists("nowhere"));
    EXPECT_FALSE(dir.exists("a.txt"));
}

// A lone dash reads standard input and writes standard output. The blank line between x and y is
// dropped, a final CR LF is added, and a page made from standard input has an empty title because
// there is no file name.
TEST(Cli, DashReadsStandardInputAndWritesStandardOutput) {
    CliResult text = RunCli({"-"}, "<b>x</b>\r\n\r\ny");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "x\r\ny\r\n");
    CliResult page = RunCli({"-H", "-"}, "a\n");
    EXPECT_NE(page.out.find("<TITLE></TITLE>"), std::string::npos);
    EXPECT_NE(page.out.find("<br>a\r\n"), std::string::npos);
}

// Every list is a usage error: status 2, the --help hint on standard error, nothing on standard
// output. The lists cover no files, an unknown option, a missing or empty value for -o, -t with
// -H, job counts that are zero, trailed by letters or not a number, a value given to a flag, an
// ambiguous prefix, and an unknown option before --help, which does not rescue it.
TEST(Cli, UsageErrorsExitWithTwo) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"--bogus", "a"},
                                               {"-o"},
                                               {"-o", "", "a"},
                                               {"-t", "-H", "a"},
                                               {"-j", "0", "a"},
                                               {"-j", "1x", "a"},
                                               {"-j", "\xb2", "a"},
                                               {"--quiet=yes", "a"},
                                               {"--c", "x", "a"},
                                               {"--bogus", "--help"}}) {
        CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Try 'lineshift-cli --help'"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Options take their values in every usual form, and a value is never read as an option.
// "@" stands for the test's folder.
TEST(Cli, OptionForms) {
    // One command line and the path, relative to the test's folder, that must exist after running
    // it.
    struct Case {
        std::vector<std::string> args;
        const char* result;
    };
    // The cases cover -o with its value joined, --output=, long-option prefixes, grouped short
    // flags whose last one takes the next word, and options after the file. In the last two,
    // --caption and --charset swallow -o or -- as their value, so the result lands beside n.txt.
    const std::vector<Case> cases = {
        {{"-H", "-o@/joined", "@/n.txt"}, "joined/n.html"},
        {{"--to-html", "--output=@/joined", "@/n.txt"}, "joined/n.html"},
        {{"--to-h", "--out", "@/joined", "@/n.txt"}, "joined/n.html"},
        {{"-qHo", "@/joined", "@/n.txt"}, "joined/n.html"},
        {{"@/n.txt", "-H", "-j2", "-o", "@/joined"}, "joined/n.html"},
        {{"-H", "--caption", "-o", "@/n.txt"}, "n.html"},
        {{"-H", "--charset", "--", "@/n.txt"}, "n.html"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        dir.write("n.txt", "n\n");
        // joined must exist before the run because -o does not make its folder.
        dir.write("joined/.keep", "");
        std::vector<std::string> args;
        for (std::string arg : c.args) {
            // Only the first @ is replaced, which is enough because no argument holds more than
            // one.
            if (size_t at = arg.find('@'); at != std::string::npos) arg.replace(at, 1, dir.path());
            args.push_back(arg);
        }
        CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(c.args) << r.err;
        EXPECT_TRUE(dir.exists(c.result)) << ::testing::PrintToString(c.args);
    }
    // --caption takes --help as its value, so the trailing -h is what prints the help and gives
    // status 0.
    CliResult help = RunCli({"--caption", "--help", "-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
    EXPECT_NE(RunCli({"--version"}).out.find("1.0"), std::string::npos);
}

// A stream that cannot be written fails the run with one line; a closed pipe says nothing.
TEST(Cli, StandardOutputFailures) {
    std::istringstream in("<b>x</b>\n");
    std::ostream broken(nullptr);
    std::ostringstream err;
    // A stream with no buffer fails every write. The run reports an input/output error on standard
    // output in one line and returns 1.
    EXPECT_EQ(cli::Run({"-"}, {in, broken, err, false, {}}), 1);
    EXPECT_EQ(err.str(), "lineshift-cli: standard output: Input/output error\n");

    // The lambda stands in for the error of a failed write. ENOSPC is reported with its text,
    // while EPIPE, a closed pipe, still gives status 1 but writes no message.
    for (int error : {ENOSPC, EPIPE}) {
        std::istringstream input("<b>x</b>\n");
        std::ostringstream out;
        std::ostringstream messages;
        EXPECT_EQ(cli::Run({"-"}, {input, out, messages, false, [error] { return error; }}), 1);
        EXPECT_EQ(messages.str(), error == EPIPE ? ""
                                                 : "lineshift-cli: standard output: No space "
                                                   "left on device\n");
    }
}

// Standard output's buffer keeps every byte in order, small pieces and large ones, and keeps
// the reason of a failed write.
TEST(Cli, FdOutputBufferWritesEverythingAndKeepsTheFirstError) {
    // The data goes to a real file descriptor so the file's bytes can be compared with everything
    // streamed in.
    test::TempDir dir;
    const std::string path = dir.file("out");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string expected;
    {
        cli::FdOutputBuffer buffer(fd);
        std::ostream out(&buffer);
        // The sizes fall just below, at and above 65536 and far past it, with a zero-length piece
        // and tiny ones between. Small buffered writes and large ones therefore alternate.
        for (size_t size : {1u, 70000u, 5u, 65536u, 3u, 200000u, 0u, 65535u}) {
            // Each piece's letter comes from its size, so a piece in the wrong place changes the
            // bytes. For example, 70000 % 26 is 8, so the 70000-byte piece is made of 'i'.
            std::string piece(size, static_cast<char>('a' + size % 26));
            out << piece << '\n';
            expected += piece + '\n';
        }
        EXPECT_TRUE(out.flush());
        // Close returns 0 after writes that all succeeded. The scope ends before the file is read
        // back, so the buffer is destroyed first.
        EXPECT_EQ(buffer.Close(), 0);
    }
    EXPECT_EQ(dir.read("out"), expected);

    // Every write to /dev/full fails with ENOSPC. Where the device is absent, the failure half of
    // the test is skipped.
    int full = ::open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    cli::FdOutputBuffer buffer(full);
    std::ostream out(&buffer);
    out << std::string(100000, 'x');
    // The failed write leaves the stream bad, and Close returns the error that failure recorded,
    // ENOSPC.
    EXPECT_FALSE(out);
    EXPECT_EQ(buffer.Close(), ENOSPC);
}

// Many files on several workers give exactly the bytes of a one-by-one run, and files that
// share a target keep their order: the later one wins.
TEST(Cli, ParallelRunsMatchASequentialRun) {
    // Sixty sources of growing length are converted once with one job and once with four, into
    // separate folders. Every result must match byte for byte.
    test::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 60; ++i) {
        std::string name = "p" + std::to_string(i) + ".html";
        std::string body;
        for (int j = 0; j <= i; ++j) body += "<p>row " + std::to_string(j) + "&nbsp;<i>x</i>\n";
        // Sources 0, 7, 14 and so on end inside an unclosed tag, so some inputs stop mid-markup.
        if (i % 7 == 0) body += "<div unclosed\n";
        dir.write("in/" + name, body);
        files.push_back(dir.file("in/" + name));
    }
    // same.v0.htm to same.v4.htm all map to same.txt. Because order is kept, version 4, the last
    // on the command line, must win in both runs.
    for (int k = 0; k < 5; ++k) {
        dir.write("in/same.v" + std::to_string(k) + ".htm", "version " + std::to_string(k) + "\n");
        files.push_back(dir.file("in/same.v" + std::to_string(k) + ".htm"));
    }
    dir.write("seq/.keep", "");
    dir.write("par/.keep", "");
    // Builds -j jobs -o out followed by every file, in the same order for both runs.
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
    // For each folder, an old a.html already sits in the output folder, and b.txt in another
    // folder links to it. src/a.txt is converted first and rewrites a.html, so reading b.txt
    // afterwards must see the new page. b.html is a page of that page, which is why its line reads
    // <br><br>new text.
    for (const std::string out : {"seq", "par"}) {
        dir.write(out + "/a.html", "old page\n");
        const std::string link = dir.file("other-" + out + "/b.txt");
        std::filesystem::create_directories(dir.file("other-" + out));
        std::filesystem::create_symlink("../" + out + "/a.html", link);
        const CliResult r = RunCli({"-q", "-j", out == "seq" ? "1" : "2", "-H", "-o", dir.file(out),
                                    dir.file("src/a.txt"), link});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_NE(dir.read("seq/b.html").find("<br><br>new text\r\n"), std::string::npos);
    // Two jobs must reach the same bytes as one, so the link is read only after its target is
    // written.
    EXPECT_EQ(dir.read("par/b.html"), dir.read("seq/b.html"));
}

// A name cannot act on the terminal or forge a line: errors, warnings and progress all show
// it quoted, and the only escape sequence written is the one that clears the progress line.
TEST(Cli, NamesATerminalWouldActOnAreQuotedInEveryLine) {
    // Three sources: a dotless name holding a line break and a fake message, a missing file whose
    // name is full of escape sequences, and a page whose name holds an escape sequence and a bell.
    // true runs as on a terminal, so progress lines are written too.
    test::TempDir dir;
    const std::string forged = "x\nlineshift-cli: everything converted fine";
    const std::string title = "\x1b]0;title\a.html";
    dir.write(forged, "forged\n");
    dir.write(title, "<b>t</b>\n");
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::Run(
        {"-j", "1", dir.file(forged), dir.file("\x1b[2J\x1b[31mred.html"), dir.file(title)},
        {in, out, err, true, {}});
    // Status 1 comes from the missing file alone. The dotless name still converts, to the hidden
    // .txt in the same folder.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(dir.read(".txt"), "forged\r\n");
    EXPECT_EQ(dir.read("\x1b]0;title\a.txt"), "t\r\n");

    std::string text = err.str();
    // Each clear-line sequence is removed first, so any escape, bell or carriage return left over
    // must have come from a name.
    for (size_t at; (at = text.find("\r\x1b[K")) != std::string::npos;) text.erase(at, 4);
    EXPECT_EQ(text.find_first_of("\x1b\a\r"), std::string::npos) << text;
    // Names are quoted in the shell's $'...' style, with each control byte written out inside its
    // own $'' piece.
    EXPECT_NE(text.find(R"( Convert: ''$'\033'']0;title'$'\a''.html'  )"), std::string::npos)
        << text;
    const std::string folder = dir.path() + "/";
    // The warning for the dotless name and the error for the missing file come in command-line
    // order, each name quoted with its line break shown as \n.
    const std::string report = "lineshift-cli: warning: '" + folder +
                               R"(x'$'\n''lineshift-cli: everything converted fine')" +
                               ": the name has no dot, so its result is the hidden file " + folder +
                               ".txt\n" + "lineshift-cli: '" + folder +
                               R"('$'\033''[2J'$'\033''[31mred.html': No such file or directory)" +
                               "\n";
    EXPECT_NE(text.find(report), std::string::npos) << text;
}

// Every message that names a file, run with a name that holds an escape sequence, a bell and
// a line break: neither standard output nor standard error carries them raw (but for the
// sequence that clears the progress line), so a name can neither act on the terminal nor
// forge a line, and each message still names its file, quoted.
TEST(Cli, EveryMessageThatNamesAFileQuotesIt) {
    namespace fs = std::filesystem;
    // Holds an escape sequence, a bell, and a line break followed by forged, so a raw copy of the
    // name would start a line with forged.
    const std::string odd = "a\x1b]0;title\a\nforged";
    using Dir = const test::TempDir&;
    // Expected messages quote names with batch::QuoteName, so each check requires exactly that
    // quoting in the command's output.
    const auto quoted = [](const std::string& path) { return batch::QuoteName(path); };
    struct Case {
        const char* kind;
        // Makes the files and returns the command line.
        std::function<std::vector<std::string>(Dir)> setUp;
        // The message, whole, as it must stand in the stream.
        std::function<std::string(Dir)> message;
        // toOut looks for the message on standard output instead of standard error. terminal runs
        // as on a terminal, which writes the progress line.
        bool toOut = false;
        bool terminal = false;
    };
    const std::vector<Case> cases = {
        {"cannot open", [&](Dir d) { return std::vector<std::string>{d.file(odd + ".html")}; },
         [&](Dir d) {
             return "lineshift-cli: " + quoted(d.file(odd + ".html")) +
                    ": No such file or directory\n";
         }},
        {"cannot create",
         [&](Dir d) {
             d.write(odd + ".html", "x\n");
             // A folder standing where the result would go makes creating the result fail with Is
             // a directory.
             fs::create_directories(d.file("out/" + odd + ".txt"));
             return std::vector<std::string>{"-o", d.file("out"), d.file(odd + ".html")};
         },
         [&](Dir d) {
             return "lineshift-cli: " + quoted(d.file("out/" + odd + ".txt")) +
                    ": Is a directory\n";
         }},
        {"link leads outside the tree",
         [&](Dir d) {
             d.write("outside.html", "x\n");
             fs::create_directories(d.file("tree"));
             // -r walks the tree, and a source link that leads out of it is refused rather than
             // read.
             fs::create_symlink("../outside.html", d.file("tree/" + odd + ".html"));
             return std::vector<std::string>{"-r", d.file("tree")};
         },
         [&](Dir d) {
             return "lineshift-cli: " + quoted(d.file("tree/" + odd + ".html")) +
                    ": link leads outside the tree\n";
         }},
        {"is a directory",
         [&](Dir d) {
             fs::create_directories(d.file(odd + ".html"));
             return std::vector<std::string>{d.file(odd + ".html")};
         },
         [&](Dir d) {
             return "lineshift-cli: " + quoted(d.file(odd + ".html")) + ": Is a directory\n";
         }},
        {"overwrite its own source",
         [&](Dir d) {
             d.write(odd + ".html", "x\n");
             // With -H a .html source would be its own result, so it is refused and left
             // unconverted.
             return std::vector<std::string>{"-H", d.file(odd + ".html")};
         },
         [&](Dir d) {
             return "lineshift-cli: " + quoted(d.file(odd + ".html")) +
                    ": the result would overwrite its own source; not converted\n";
         }},
        {"--detect-charset",
         [&](Dir d) {
             d.write(odd + ".html", "<p>x</p>\n");
             // --detect-charset writes its answer on standard output, so this case sets toOut. A
             // page with no declared charset is answered with the fallback.
             return std::vector<std::string>{"--detect-charset", d.file(odd + ".html")};
         },
         [&](Dir d) { return quoted(d.file(odd + ".html")) + ": utf-8 (fallback)\n"; }, true},
        {"--detect-charset cannot open",
         [&](Dir d) {
             return std::vector<std::string>{"--detect-charset", d.file(odd + ".html")};
         },
         [&](Dir d) {
             return "lineshift-cli: " + quoted(d.file(odd + ".html")) +
                    ": No such file or directory\n";
         }},
        {"stopped at a NUL",
         [&](Dir d) {
             // The NUL is the second byte, so the message gives offset 1.
             d.write(odd + ".html", std::string("x\0y", 3));
             return std::vector<std::string>{d.file(odd + ".html")};
         },
         [&](Dir d) {
             return "lineshift-cli: " + quoted(d.file(odd + ".html")) +
                    ": stopped at a NUL byte at offset 1; the rest was not converted\n";
         }},
        {"kept with -n",
         [&](Dir d) {
             d.write(odd + ".html", "x\n");
             // The existing result makes -n keep it and report it.
             d.write(odd + ".txt", "old\n");
             return std::vector<std::string>{"-n", d.file(odd + ".html")};
         },
         [&](Dir d) {
             return "lineshift-cli: " + quoted(d.file(odd + ".txt")) + ": exists; not replaced\n";
         }},
        {"hidden result",
         [&](Dir d) {
             // A dotless name has the hidden .txt as its result, which draws a warning.
             d.write(odd, "x\n");
             return std::vector<std::string>{d.file(odd)};
         },
         [&](Dir d) {
             return "lineshift-cli: warning: " + quoted(d.file(odd)) +
                    ": the name has no dot, so its result is the hidden file " +
                    quoted(d.file(".txt")) + "\n";
         }},
        {"shared result",
         [&](Dir d) {
             d.write(odd + ".v1.html", "1\n");
             d.write(odd + ".v2.html", "2\n");
             // Both versions map to the same result. The warning names both in command-line order
             // and keeps the later one.
             return std::vector<std::string>{d.file(odd + ".v1.html"), d.file(odd + ".v2.html")};
         },
         [&](Dir d) {
             return "lineshift-cli: warning: " + quoted(d.file(odd + ".v1.html")) + " and " +
                    quoted(d.file(odd + ".v2.html")) + " both write " +
                    quoted(d.file(odd + ".txt")) + "; the later one is kept\n";
         }},
        {"missing output folder",
         [&](Dir d) {
             d.write("a.html", "x\n");
             return std::vector<std::string>{"-o", d.file(odd), d.file("a.html")};
         },
         [&](Dir d) {
             return "lineshift-cli: " + quoted(d.file(odd)) + ": No such file or directory\n";
         }},
        {"output folder that is a file",
         [&](Dir d) {
             d.write("a.html", "x\n");
             // An empty file where the output folder should be gives Not a directory.
             d.write(odd, "");
             return std::vector<std::string>{"-o", d.file(odd), d.file("a.html")};
         },
         [&](Dir d) { return "lineshift-cli: " + quoted(d.file(odd)) + ": Not a directory\n"; }},
        {"progress",
         [&](Dir d) {
             d.write(odd + ".html", "x\n");
             // The progress line shows the name without its folder, followed by its percentage.
             return std::vector<std::string>{d.file(odd + ".html")};
         },
         [&](Dir) { return " Convert: " + quoted(odd + ".html") + "  100%"; }, false, true},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        // Each case gets a fresh folder, empty standard input and its own terminal setting.
        const CliResult r = RunCli(c.setUp(dir), "", c.terminal);
        EXPECT_NE((c.toOut ? r.out : r.err).find(c.message(dir)), std::string::npos)
            << c.kind << ": " << ::testing::PrintToString(r.out + r.err);
        // In both streams, once clear-line sequences are removed, no escape, bell or carriage
        // return may remain, and no line may start with forged. The name's line break must
        // therefore appear only in quoted form.
        for (std::string text : {r.out, r.err}) {
            for (size_t at; (at = text.find("\r\x1b[K")) != std::string::npos;) text.erase(at, 4);
            EXPECT_EQ(text.find_first_of("\x1b\a\r"), std::string::npos)
                << c.kind << ": " << ::testing::PrintToString(text);
            EXPECT_FALSE(text.starts_with("forged") || text.find("\nforged") != std::string::npos)
                << c.kind << ": " << ::testing::PrintToString(text);
        }
    }
}

// A walk writes only inside its tree: a result that is a link, or a result folder that is
// one, is followed only when it leads inside the output folder (or, without -o, the walked
// folder). A file named on the command line keeps following its result link anywhere.
TEST(Cli, AWalkWritesNoResultThroughALinkThatLeavesItsTree) {
    test::TempDir dir;
    dir.write("victim.txt", "precious\n");
    dir.write("elsewhere/.keep", "");
    dir.write("outside.html", "<b>outside</b>\n");
    for (const char* name : {"tree/x.html", "tree/y.html", "tree/sub/z.html"}) {
        dir.write(name, "<b>" + std::string(name) + "</b>\n");
    }
    namespace fs = std::filesystem;
    // Inside the tree, x.txt links outside to victim.txt, y.txt links to a result within tree/sub,
    // and s.html is a source linking outside. In out, y.txt is plain, x.txt links to victim.txt
    // and sub links to a folder outside.
    fs::create_symlink("../victim.txt", dir.file("tree/x.txt"));
    fs::create_symlink("sub/y-result.txt", dir.file("tree/y.txt"));
    fs::create_symlink("../outside.html", dir.file("tree/s.html"));
    dir.write("out/y.txt", "");
    fs::create_symlink("../victim.txt", dir.file("out/x.txt"));
    fs::create_symlink("../elsewhere", dir.file("out/sub"));
    const std::string tree = dir.file("tree");

    // Walking in place, s.html is not read and x.txt is not written through its link, each
    // reported in walk order. y.txt's link stays inside the tree and is followed.
    const CliResult walk = RunCli({"-r", "-j", "1", tree});
    EXPECT_EQ(walk.status, 1);
    EXPECT_EQ(walk.err, "lineshift-cli: " + tree + "/s.html: link leads outside the tree\n" +
                            "lineshift-cli: " + tree + "/x.txt: link leads outside the tree\n");
    EXPECT_EQ(dir.read("tree/sub/y-result.txt"), "tree/y.html\r\n");
    EXPECT_EQ(dir.read("tree/sub/z.txt"), "tree/sub/z.html\r\n");

    const std::string out = dir.file("out");
    // Mirroring into out, out/sub leads outside out, so z.txt is refused there and elsewhere gets
    // nothing. out/x.txt is refused too, while the plain out/y.txt is written.
    const CliResult mirrored = RunCli({"-r", "-j", "1", "-o", out, tree});
    EXPECT_EQ(mirrored.status, 1);
    EXPECT_EQ(mirrored.err, "lineshift-cli: " + tree + "/s.html: link leads outside the tree\n" +
                                "lineshift-cli: " + out +
                                "/sub/z.txt: link leads outside the tree\n" +
                                "lineshift-cli: " + out + "/x.txt: link leads outside the tree\n");
    EXPECT_EQ(dir.read("out/y.txt"), "tree/y.html\r\n");
    EXPECT_FALSE(dir.exists("elsewhere/z.txt"));
    EXPECT_EQ(dir.read("victim.txt"), "precious\n");

    // A file named on the command line follows its result link wherever it leads, so victim.txt is
    // overwritten through tree/x.txt.
    const CliResult named = RunCli({dir.file("tree/x.html")});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(dir.read("victim.txt"), "tree/x.html\r\n");
}

// -n leaves every result that exists before the run, a dangling link included, and says so;
// a result written earlier in the run is replaced by a later file, as without it.
TEST(Cli, NoClobberKeepsResultsThatExistedBeforeTheRun) {
    for (const char* option : {"-n", "--no-clobber"}) {
        test::TempDir dir;
        dir.write("a.html", "<b>new</b>\n");
        dir.write("a.txt", "old\n");
        dir.write("b.html", "b\n");
        dir.write("c.v1.html", "one\n");
        dir.write("c.v2.html", "two\n");
        dir.write("d.html", "d\n");
        std::filesystem::create_symlink("nowhere.txt", dir.file("d.txt"));
        // Two jobs, five sources. a.txt existed before the run and is kept. d.txt is a dangling
        // link, also kept, so nowhere.txt is never created. c.v2 replaces the c.txt that c.v1
        // wrote earlier in this same run.
        const CliResult r =
            RunCli({option, "-j", "2", dir.file("a.html"), dir.file("b.html"),
                    dir.file("c.v1.html"), dir.file("c.v2.html"), dir.file("d.html")});
        EXPECT_EQ(r.status, 0) << option;
        // The shared-result warning comes first, then the kept results in command-line order.
        // Neither counts as a failure, so the status stays 0.
        EXPECT_EQ(r.err, "lineshift-cli: warning: " + dir.file("c.v1.html") + " and " +
                             dir.file("c.v2.html") + " both write " + dir.file("c.txt") +
                             "; the later one is kept\n" + "lineshift-cli: " + dir.file("a.txt") +
                             ": exists; not replaced\n" + "lineshift-cli: " + dir.file("d.txt") +
                             ": exists; not replaced\n")
            << option;
        EXPECT_EQ(dir.read("a.txt"), "old\n");
        EXPECT_EQ(dir.read("b.txt"), "b\r\n");
        EXPECT_EQ(dir.read("c.txt"), "two\r\n");
        EXPECT_FALSE(dir.exists("nowhere.txt"));
    }
    test::TempDir dir;
    dir.write("a.html", "new\n");
    dir.write("a.txt", "old\n");
    // The same setup without -n replaces the old a.txt.
    EXPECT_EQ(RunCli({"-q", dir.file("a.html")}).status, 0);
    EXPECT_EQ(dir.read("a.txt"), "new\r\n") << "without -n the result is replaced";
}

// A text ends at its first NUL (with --to-utf8 its first NUL character) and the rest is not
// converted: a line on standard error says so, naming the file (standard input as "-") and
// the NUL's offset. That is no failure, and the result is what the bytes before the NUL give.
TEST(Cli, SaysWhereATextEndedAtANul) {
    using namespace std::string_literals;
    struct Case {
        std::vector<std::string> options;
        std::string bytes;
        size_t offset;
        const char* result;  // the result's name beside a.html or a.txt
    };
    // The offsets count bytes before the NUL. <p>one</p> plus its line break is 11 bytes, one\ntwo
    // is 7, and <p>one</p> alone is 10.
    const Case cases[] = {
        {{"-t"}, "<p>one</p>\n\0<p>two</p>\n"s, 11, "a.txt"},
        {{"-H"}, "one\ntwo\0three\n"s, 7, "a.html"},
        {{"--readable"}, "<p>one</p>\0<p>two</p>"s, 10, "a.txt"},
        // NUL bytes inside UTF-16 characters end nothing; the NUL character does.
        {{"--to-utf8"}, "\xFF\xFE<\0p\0>\0\xE9\0\0\x01\0\0b\0"s, 12, "a.txt"},
    };
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.options);
        const std::string reason = ": stopped at a NUL byte at offset " + std::to_string(c.offset) +
                                   "; the rest was not converted\n";
        // -H reads text, so its source is a.txt and its result a.html. Every other case reads
        // a.html.
        const std::string source = c.options[0] == "-H" ? "a.txt" : "a.html";
        std::vector<std::string> args = c.options;
        args.push_back("-");

        test::TempDir dir;
        // before holds only the bytes ahead of the NUL. It must convert to the same result as the
        // whole file and, having no NUL, raises no message.
        dir.write("before/" + source, c.bytes.substr(0, c.offset));
        dir.write("whole/" + source, c.bytes);
        std::vector<std::string> files = c.options;
        files.insert(files.end(), {dir.file("before/" + source), dir.file("whole/" + source)});
        const CliResult named = RunCli(files);
        EXPECT_EQ(named.status, 0) << label;
        std::string message = "lineshift-cli: " + dir.file("whole/" + source);
        message += reason;
        EXPECT_EQ(named.err, message) << label;
        EXPECT_EQ(dir.read(std::string("whole/") + c.result),
                  dir.read(std::string("before/") + c.result))
            << label;

        // Through standard input the file is named -, and the output must equal that of the
        // truncated bytes.
        const CliResult piped = RunCli(args, c.bytes);
        EXPECT_EQ(piped.status, 0) << label;
        EXPECT_EQ(piped.err, "lineshift-cli: -" + reason) << label;
        EXPECT_EQ(piped.out, RunCli(args, c.bytes.substr(0, c.offset)).out) << label;
    }

    // Each file of a parallel run is named in the order of the command line.
    test::TempDir dir;
    std::vector<std::string> args{"-j", "3"};
    std::string expected;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i) + ".html";
        // File i is i*1000 x's and then a NUL, so its offset is i*1000. f0's NUL is at offset 0.
        dir.write(name, std::string(static_cast<size_t>(i) * 1000, 'x') + '\0');
        args.push_back(dir.file(name));
        expected += "lineshift-cli: " + dir.file(name) + ": stopped at a NUL byte at offset " +
                    std::to_string(i * 1000) + "; the rest was not converted\n";
    }
    // With three jobs the six messages still come in command-line order.
    const CliResult parallel = RunCli(args);
    EXPECT_EQ(parallel.status, 0);
    EXPECT_EQ(parallel.err, expected);
}

// With --to-utf8 the result is UTF-8, also where a line begun inside a tag is cut by a count
// of bytes that ends inside a character; without it the bytes are cut where the count says.
TEST(Cli, ToUtf8WritesUtf8WhereALineIsCut) {
    // The second line begins inside a tag, and only its end is kept, cut by a byte count that
    // falls inside a character.
    const std::string page =
        "<a href=\"x\"\n   onclick=\"if (a<b) go()\">Cr\xC3\xA8me "
        "br\xC3\xBBl\xC3\xA9"
        "e \xC3\xA0 la carte</a>\n";
    const CliResult decoded = RunCli({"--to-utf8", "-"}, page);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out,
              "l\xC3\xA9"
              "e \xC3\xA0 la carte\r\n");
    // The raw run begins with the leftover byte of the character that was cut, while the --to-utf8
    // run begins at the next whole character.
    const CliResult bytes = RunCli({"-"}, page);
    EXPECT_EQ(bytes.status, 0) << bytes.err;
    EXPECT_EQ(bytes.out,
              "\xBBl\xC3\xA9"
              "e \xC3\xA0 la carte\r\n");
}

// A file name taken for an option, or for an option's value, is quoted in the usage error
// like any name; plain words keep their single quotes.
TEST(Cli, UsageErrorsQuoteWhatATerminalWouldActOn) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Plain words in an unknown option or a job count keep plain single quotes. Ones holding
    // control bytes take the $'...' form used for file names, and a bad short option letter is
    // shown bare unless it needs quoting.
    const std::vector<Case> cases = {
        {{"--\x1b[2J.html"}, R"(unrecognized option '--'$'\033''[2J.html')"},
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"-j", "\x1b]0;x\a", "a"}, R"(invalid number of jobs ''$'\033'']0;x'$'\a' (1 to 9999))"},
        {{"-j", "x", "a"}, "invalid number of jobs 'x' (1 to 9999)"},
        {{"-\x1b", "a"}, R"(invalid option -''$'\033')"},
        {{"-z", "a"}, "invalid option -z"},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "lineshift-cli: " + c.message +
                             "\nTry 'lineshift-cli --help' for more "
                             "information.\n");
    }
}

}  // namespace
}  // namespace lineshift
