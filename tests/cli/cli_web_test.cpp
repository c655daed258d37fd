// lineshift-cli's options beyond the window: folder trees (-r), the optional steps and the
// command line's charset.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "build_info.h"
#include "convert/linelist.h"
#include "convert/page.h"
#include "tests/cli/run_cli.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

namespace fs = std::filesystem;

using test::CliResult;
using test::RunCli;

// Every file below `root`, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& root) {
    // A set keeps the names sorted and unique, so a comparison does not depend on the order the
    // walk visits entries in.
    std::set<std::string> files;
    // Without follow_directory_symlink the iterator does not descend into linked folders, and
    // folders are not inserted, so a tree holding only empty folders gives an empty set.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Paths are made relative to `root` so the expected sets do not depend on where the
        // temporary folder lives.
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

// A small site: pages in upper and lower case, a subfolder two deep, entries the walk must
// leave alone (hidden ones, a link to a folder, names the filter does not list).
class CliTree : public ::testing::Test {
protected:
    // Each file holds its own path inside a paragraph, so a result can be traced to its source:
    // "site/OLD.HTM" holds "<p>site/OLD.HTM</p>\n", which comes out as "site/OLD.HTM\r\n".
    void SetUp() override {
        for (const char* name : {"site/index.html", "site/OLD.HTM", "site/news/a.shtml",
                                 "site/news/2026/b.htm", "site/notes.txt", "site/news/c.TXT",
                                 "site/.draft.html", "site/.git/d.html", "site/e.htmlx"}) {
            m_dir.write(name, std::string("<p>") + name + "</p>\n");
        }
        // The link's target is relative to its own folder, so site/loop leads to site/news; a walk
        // that followed it would reach the news pages a second time.
        fs::create_directory_symlink("news", m_dir.file("site/loop"));
        // The output folder exists before any run, so -o has a target and tests without -o can
        // check that it stays empty.
        fs::create_directory(m_dir.file("out"));
    }

    test::TempDir m_dir;
};

TEST_F(CliTree, MirrorsTheTreeInsideTheOutputFolderFileByFile) {
    // Only the four page names (.html, .HTM, .shtml, .htm) are converted; the text files, the
    // hidden entries, e.htmlx and the link give no result, and each result keeps its stem and its
    // place in the tree.
    const CliResult r = RunCli({"-r", "-q", "-o", m_dir.file("out"), m_dir.file("site")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FilesBelow(m_dir.file("out")),
              (std::set<std::string>{"index.txt", "OLD.txt", "news/a.txt", "news/2026/b.txt"}));
    // Tags are removed and every line ends in CRLF.
    EXPECT_EQ(m_dir.read("out/index.txt"), "site/index.html\r\n");
    EXPECT_EQ(m_dir.read("out/OLD.txt"), "site/OLD.HTM\r\n");
    EXPECT_EQ(m_dir.read("out/news/a.txt"), "site/news/a.shtml\r\n");
    EXPECT_EQ(m_dir.read("out/news/2026/b.txt"), "site/news/2026/b.htm\r\n");
}

TEST_F(CliTree, WithoutAnOutputFolderEachResultGoesBesideItsSource) {
    // With -H the walk picks the opposite names: notes.txt and c.TXT are converted and no page
    // gains a second extension.
    const CliResult r = RunCli({"-H", "--recursive", m_dir.file("site")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(m_dir.exists("site/notes.html"));
    EXPECT_TRUE(m_dir.exists("site/news/c.html"));
    // Each line of the text gets a <br> before it, and without --escape the text's own markup goes
    // into the page unchanged.
    EXPECT_NE(m_dir.read("site/news/c.html").find("<br><p>site/news/c.TXT</p>\r\n"),
              std::string::npos);
    EXPECT_FALSE(m_dir.exists("site/index.html.html"));
    EXPECT_EQ(FilesBelow(m_dir.file("out")), std::set<std::string>{});
    // The link to a folder was not followed: nothing was written through it twice.
    EXPECT_EQ(FilesBelow(m_dir.file("site/news")),
              (std::set<std::string>{"a.shtml", "c.TXT", "c.html", "2026/b.htm"}));
}

TEST_F(CliTree, ProgressCountsTheFilesOfTheWholeTree) {
    // The third argument makes the message stream count as a terminal; with four pages in the
    // tree, each finished file adds 25%.
    const CliResult r =
        RunCli({"-r", "-j", "1", "-o", m_dir.file("out"), m_dir.file("site")}, "", true);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* step : {" 25%", " 50%", " 75%", " 100%"}) {
        EXPECT_NE(r.err.find(step), std::string::npos) << step << " in " << r.err;
    }
}

TEST_F(CliTree, AFolderWithoutRecursiveIsAnErrorAndTheOtherFilesStillConvert) {
    // The folder given without -r is reported and makes the status 1, but the file after it on the
    // command line is still converted.
    const CliResult r = RunCli({"-q", m_dir.file("site"), m_dir.file("site/index.html")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lineshift-cli: " + m_dir.file("site") + ": Is a directory\n");
    EXPECT_TRUE(m_dir.exists("site/index.txt"));
    // Without -r the folder's contents are not touched.
    EXPECT_FALSE(m_dir.exists("site/news/a.txt"));
}

TEST_F(CliTree, AResultFolderThatCannotBeMadeFailsOnlyItsFiles) {
    // A plain file where the news folder would go makes creating that result folder fail.
    m_dir.write("out/news", "a file where the folder would go");
    const CliResult r = RunCli({"-r", "-q", "-o", m_dir.file("out"), m_dir.file("site")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(m_dir.file("out/news")), std::string::npos) << r.err;
    // Files outside the failed folder are converted anyway, and the file that blocked it keeps its
    // bytes.
    EXPECT_TRUE(m_dir.exists("out/index.txt"));
    EXPECT_EQ(m_dir.read("out/news"), "a file where the folder would go");
}

TEST(CliSteps, ReadableTextFromARealLookingPage) {
    test::TempDir dir;
    dir.write("page.html",
              "<html><head><title>Caf&eacute; &amp; more</title>\n"
              "<style type=\"text/css\">\n  p > b { color: red; }\n</style>\n"
              "<script>if (a < b) { document.write(\"</scr\" + \"ipt>\"); }</script>\n"
              "</head><body><p>Tea&nbsp;&amp;&nbsp;cake &#8212; &euro;4</p>\n"
              "<p>&lt;br&gt; &notit; &#0;</p></body></html>\n");
    // The expected text shows the style and script bodies dropped, including the script's quoted
    // closing tag, entities decoded to UTF-8, &nbsp; read as a plain space, &lt;br&gt; left as
    // literal text, &notit; read as &not followed by "it;", and &#0; as the replacement character.
    const CliResult r =
        RunCli({"-t", "--decode-entities", "--drop-scripts", dir.file("page.html")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("page.txt"),
              "Caf\xC3\xA9 & more\r\nTea & cake \xE2\x80\x94 \xE2\x82\xAC"
              "4\r\n"
              "<br> \xC2\xAC"
              "it; \xEF\xBF\xBD\r\n");

    // Standard input takes the same steps.
    const CliResult piped =
        RunCli({"--drop-scripts", "--decode-entities", "-"}, "a<style>x</style>b&amp;c\n");
    // The order of the two options does not matter: the style body is dropped and &amp; decoded,
    // so "a<style>x</style>b&amp;c" gives "ab&c".
    EXPECT_EQ(piped.out, "ab&c\r\n");
}

TEST(CliSteps, EscapedPagesAndTheCharsetDefault) {
    test::TempDir dir;
    dir.write("c.txt", "#include <stdio.h>\n&amp;\n");
    // --escape turns <, > and & into entities, so the text "&amp;" appears as "&amp;amp;".
    ASSERT_EQ(RunCli({"-H", "--escape", dir.file("c.txt")}).status, 0);
    const std::string page = dir.read("c.html");
    // With no --charset the page's meta tag names utf-8.
    EXPECT_NE(page.find("charset=utf-8'>"), std::string::npos);
    EXPECT_NE(page.find("<br>#include &lt;stdio.h&gt;\r\n<br>&amp;amp;\r\n"), std::string::npos);

    // windows-1251 named on the command line gives the window's page, byte for byte.
    ASSERT_EQ(RunCli({"-H", "--charset", "windows-1251", dir.file("c.txt")}).status, 0);
    // The file's two lines without their line ends, as the window would hold them before
    // converting.
    LineList source{"#include <stdio.h>", "&amp;"};
    LineList windowPage;
    // The title is the file's stem "c"; the whole written file must equal these lines once joined.
    ConvertTextToHtml(source, "c", build::kCaption, windowPage);
    EXPECT_EQ(dir.read("c.html"), JoinLines(windowPage));
}

TEST(CliSteps, EachStepBelongsToItsDirection) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-H", "--decode-entities", "a"},
                                               {"-H", "--drop-scripts", "a"},
                                               {"--escape", "a"},
                                               {"-t", "--escape", "a"}}) {
        const CliResult r = RunCli(args);
        // A step taken with the wrong direction is a usage error, with status 2.
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("needs -"), std::string::npos) << r.err;
    }
}

// The message names the first step, in a fixed order, that the direction does not take, and
// the direction it needs; labels without decoding come after the steps.
TEST(CliSteps, TheMessageNamesTheStepAndTheDirectionItNeeds) {
    // Expected when --from or --fallback-charset is given with neither --to-utf8 nor
    // --detect-charset.
    const std::string labels = "--from and --fallback-charset need --to-utf8 or --detect-charset";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The rows pin the order: --drop-scripts is reported before --layout and --to-utf8, --readable
    // is reported as --decode-entities, -t is the direction taken when none is named, and a step
    // error wins over the labels error.
    const Case cases[] = {
        {{"-H", "--decode-entities", "a"}, "--decode-entities needs -t"},
        {{"-H", "--drop-scripts", "a"}, "--drop-scripts needs -t"},
        {{"-t", "--escape", "a"}, "--escape needs -H"},
        {{"-H", "--layout", "a"}, "--layout needs -t"},
        {{"-H", "--to-utf8", "a"}, "--to-utf8 needs -t"},
        {{"-H", "--readable", "a"}, "--decode-entities needs -t"},
        {{"-H", "--to-utf8", "--layout", "--drop-scripts", "a"}, "--drop-scripts needs -t"},
        {{"--layout", "--escape", "a"}, "--escape needs -H"},
        {{"-H", "--to-utf8", "--from=latin1", "a"}, "--to-utf8 needs -t"},
        {{"-H", "--from=latin1", "a"}, labels},
        {{"--fallback-charset=koi8-r", "a"}, labels},
        {{"--layout", "--from=latin1", "--fallback-charset=auto", "a"}, labels},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
        // Only the first line of the messages is compared.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "lineshift-cli: " + c.message)
            << ::testing::PrintToString(c.args);
    }
}

// The readable-text options: files and standard input in UTF-8, labels checked before any file
// is read, and the encoding a file would be read in.
TEST(CliReadable, ConvertsFilesAndStandardInputToReadableUtf8) {
    test::TempDir dir;
    // The list item becomes a bullet and a space, and &mdash; ends up on a line of its own.
    dir.write("shop.html", "<meta charset=windows-1251><ul><li>\xd7\xe0\xe9</li></ul>&mdash;");
    // The length is given because the UTF-16 bytes hold zero bytes, which would end a plain C
    // string.
    dir.write("u16.html", std::string("\xff\xfe<\0p\0>\0\xe9\0", 10));
    CliResult r = RunCli({"--readable", dir.file("shop.html"), dir.file("u16.html")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("shop.txt"), "\xE2\x80\xA2 \xD0\xA7\xD0\xB0\xD0\xB9\r\n\xE2\x80\x94\r\n");
    EXPECT_EQ(dir.read("u16.txt"), "\xC3\xA9\r\n");

    // The byte read as latin1 comes out as UTF-8, while &amp; stays because entities are not
    // decoded without --decode-entities.
    r = RunCli({"--layout", "--to-utf8", "--from=latin1", "-"}, "<p>caf\xe9 &amp;</p>");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "caf\xC3\xA9 &amp;\r\n");
}

TEST(CliReadable, DetectCharsetTellsTheEncodingAndWhy) {
    test::TempDir dir;
    dir.write("a.html", "<meta charset=koi8-r>");
    dir.write("b.html", "caf\xe9!");
    dir.write("c.html", "\xef\xbb\xbf<meta charset=koi8-r>");
    const std::string a = dir.file("a.html");
    const std::string b = dir.file("b.html");
    const std::string c = dir.file("c.html");
    CliResult r = RunCli({"--detect-charset", a, b, c, dir.file("missing.html")});
    EXPECT_EQ(r.status, 1);
    // One line per file on standard output names the encoding and its reason; a byte order mark
    // wins over the meta tag in c.html.
    EXPECT_EQ(r.out,
              a + ": koi8-r (meta)\n" + b + ": windows-1252 (fallback)\n" + c + ": utf-8 (bom)\n");
    // The missing file is reported on the message stream and makes the status 1, while the others
    // are still reported.
    EXPECT_NE(r.err.find("missing.html: No such file or directory"), std::string::npos) << r.err;
    r = RunCli({"--detect-charset", "--from=sjis", "--fallback-charset=latin2", a, b});
    // --from wins over the meta tag and the fallback, and the reason becomes "option".
    EXPECT_EQ(r.out, a + ": shift_jis (option)\n" + b + ": shift_jis (option)\n");
    r = RunCli({"--detect-charset", "--fallback-charset=latin2", b});
    // The fallback is used only where neither a byte order mark nor a meta tag names the encoding.
    EXPECT_EQ(r.out, b + ": iso-8859-2 (fallback)\n");
    // --detect-charset only reports: no result file is written.
    EXPECT_FALSE(fs::exists(dir.file("a.txt")));
}

TEST(CliReadable, BadLabelsAndDirectionsAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--readable", "--from=utf-7", "a"}, "unknown charset label 'utf-7' for --from"},
        {{"--to-utf8", "--fallback-charset=nope", "a"}, "unknown charset label 'nope'"},
        {{"--readable", "--from=auto", "a"}, "unknown charset label 'auto'"},
        {{"--from=latin1", "a"}, "need --to-utf8 or --detect-charset"},
        {{"-H", "--layout", "a"}, "--layout needs -t"},
        {{"-H", "--to-utf8", "a"}, "--to-utf8 needs -t"},
        {{"-H", "--readable", "a"}, "needs -t"},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// --main keeps a page's article, from a file or standard input, with the same bytes; a page
// longer than --main-max-size is converted whole, as --readable, and a warning names it.
TEST(CliMain, KeepsTheArticleAndConvertsALongerPageWhole) {
    test::TempDir dir;
    std::string page =
        "<title>News | Site</title><nav><ul><li><a href=/a>Home</a></li>"
        "<li><a href=/b>Sport</a></li></ul></nav><article>";
    for (int i = 0; i < 4; ++i) {
        page += "<p>Paragraph " + std::to_string(i) +
                " of the article, with commas, clauses and words enough to be read.</p>";
    }
    page += "</article>";
    dir.write("page.html", page);
    const CliResult file = RunCli({"--main", dir.file("page.html")});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.err, "");
    const std::string text = dir.read("page.txt");
    // The title keeps only its text before the bar, and the article follows it.
    EXPECT_TRUE(text.starts_with("News\r\nParagraph 0 of the article")) << text;
    // The navigation links are dropped.
    EXPECT_EQ(text.find("Sport"), std::string::npos) << text;
    EXPECT_EQ(RunCli({"--main", "-"}, page).out, text);

    // The page is several hundred bytes, more than 100, so it is converted whole: the status stays
    // 0 and a warning names the source "-".
    const CliResult whole = RunCli({"--main", "--main-max-size=100", "-"}, page);
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.out, RunCli({"--readable", "-"}, page).out);
    EXPECT_EQ(whole.err,
              "lineshift-cli: -: larger than --main-max-size (100 bytes); converted "
              "whole, as --readable\n");
    // Zero, trailing letters, a unit with no number and a number too large to hold are each
    // rejected as a usage error.
    for (const char* size : {"0", "1x", "K", "99999999999999"}) {
        const CliResult wrong = RunCli({"--main", std::string("--main-max-size=") + size, "-"});
        EXPECT_EQ(wrong.status, 2) << size;
        EXPECT_NE(wrong.err.find("invalid size"), std::string::npos) << wrong.err;
    }
    // A size with the K unit is accepted, and the page, under 1K, keeps only its article.
    EXPECT_EQ(RunCli({"--main", "--main-max-size=1K", "-"}, page).out, text);
}

}  // namespace
}  // namespace lineshift
