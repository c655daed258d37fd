#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/drop_scripts.h"
#include "convert/entities.h"
#include "convert/linelist.h"
#include "convert/stream.h"
#include "convert/strip.h"
#include "tests/convert/streamed.h"
#include "tests/support/random_text.h"

namespace lineshift {
namespace {

ConvertOptions TextOptions(bool dropScripts, bool decodeEntities) {
    ConvertOptions options;
    options.direction = Direction::HtmlToText;
    options.steps.dropScripts = dropScripts;
    options.steps.decodeEntities = decodeEntities;
    return options;
}

using test::Streamed;

struct PageCase {
    bool dropScripts;
    bool decodeEntities;
    std::string in;
    std::string out;
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << "drop " << c.dropScripts << ", decode " << c.decodeEntities << ": "
        << ::testing::PrintToString(c.in);
}

const std::string kPage =
    "<html><head><title>Caf&eacute; &amp; Bar</title>\r\n"
    "<style>\r\n"
    "body { color: red; }\r\n"
    "</style>\r\n"
    "<script>if (a < b && c > d) go(\"</scr\" + \"ipt>\");</script>\r\n"
    "</head><body>\r\n"
    "<p>HTML pages&nbsp;line by line &#8212; fast</p>\r\n"
    "<p>5 &lt; 6 &amp;amp; &copy 2024 &#0;&#x110000;</p>\r\n"
    "</body></html>\r\n";

class OptionalStepCases : public ::testing::TestWithParam<PageCase> {};

TEST_P(OptionalStepCases, RunAroundTheLineRulesInBlocksOfAnySize) {
    const PageCase& c = GetParam();
    const ConvertOptions options = TextOptions(c.dropScripts, c.decodeEntities);
    for (size_t blockSize = 1; blockSize <= c.in.size(); ++blockSize) {
        ASSERT_EQ(Streamed(c.in, options, blockSize), c.out) << "blocks of " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, OptionalStepCases,
    ::testing::Values(
        // Without the steps, the window's rules: script and style text stay, references too.
        PageCase{false, false, kPage,
                 "Caf&eacute; &amp; Bar\r\nbody { color: red; }\r\nif (a  d) go(\"\");\r\n"
                 "HTML pagesline by line &#8212; fast\r\n"
                 "5 &lt; 6 &amp;amp; &copy 2024 &#0;&#x110000;\r\n"},
        PageCase{true, true, kPage,
                 "Caf\xC3\xA9 & Bar\r\nHTML pages line by line \xE2\x80\x94 fast\r\n"
                 "5 < 6 &amp; \xC2\xA9 2024 \xEF\xBF\xBD\xEF\xBF\xBD\r\n"},
        PageCase{true, false, kPage,
                 "Caf&eacute; &amp; Bar\r\nHTML pagesline by line &#8212; fast\r\n"
                 "5 &lt; 6 &amp;amp; &copy 2024 &#0;&#x110000;\r\n"},
        // Decoded text is not stripped again; "&nbsp;" keeps its space, also when a tag
        // split it; a reference split by a tag is read once the tag is gone.
        PageCase{false, true,
                 "&lt;b&gt;bold&lt;/b&gt;\n<p>&nbsp;</p>\n<br>\na&nb<i>sp;b &am<b>p;\n",
                 "<b>bold</b>\r\n \r\na b &\r\n"},
        // A script that runs to the end of the page takes the rest with it.
        PageCase{true, true, "text\n<script>\nx = 1;\n<p>more</p>", "text\r\n"},
        // "<scripture>" is no script; a "<style" at the very end has nothing to remove.
        PageCase{true, false, "<scripture>a</scripture>\nb<style", "a\r\nb\r\n"}));

// The steps one line at a time, as plainly as they read: scripts out of the whole page, then
// each line stripped keeping "&nbsp;", empty lines dropped, references read.
std::string LineByLine(const std::string& bytes) {
    ScriptDropper dropper;
    std::string page;
    dropper.Feed(bytes, page);
    dropper.Finish(page);
    LineList lines;
    SplitLines(std::move(page), lines);
    std::string out;
    int inside = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line(lines[i]);
        line.resize(StripLineBytes(line.data(), line.size(), inside, Nbsp::Keep));
        if (line.empty()) continue;
        out += DecodeEntities(line) + "\r\n";
    }
    return out;
}

TEST(OptionalSteps, StreamingAgreesWithTheStepsLineByLineOnRandomPages) {
    const std::vector<std::string> pieces{
        "<script>", "</script>", "<STYLE>", "</style>", "</scr", "ipt>", "<b>", "<",
        ">",        "&amp;",     "&nbsp;",  "&nb",      "sp;",   "&#",   "65;", "&notit;",
        "&",        "\n",        "\r\n",    "\r",       "text ", "x"};
    test::RandomText random(20261215);
    const ConvertOptions options = TextOptions(true, true);
    for (int i = 0; i < 3'000; ++i) {
        const std::string page = random.Join(pieces, 60);
        const size_t blockSize = random.Between(1, 80);
        ASSERT_EQ(Streamed(page, options, blockSize), LineByLine(page))
            << ::testing::PrintToString(page) << " in blocks of " << blockSize;
    }
}

TEST(OptionalSteps, EscapedPagesShowTheTextAsTyped) {
    ConvertOptions options;
    options.direction = Direction::TextToHtml;
    options.baseName = "notes";
    options.caption = "Cap";
    options.charset = "utf-8";
    const std::string text = "#include <stdio.h>\n&amp; a && b > c\n\nplain\n";
    const std::string body =
        "<h2 align=center>notes</h2>\r\n\r\n<br>#include &lt;stdio.h&gt;\r\n"
        "<br>&amp;amp; a &amp;&amp; b &gt; c\r\n<br>\r\n<br>plain\r\n\r\n</BODY>\r\n</HTML>\r\n";
    for (size_t blockSize = 1; blockSize <= text.size(); ++blockSize) {
        options.steps.escape = true;
        const std::string escaped = Streamed(text, options, blockSize);
        ASSERT_TRUE(escaped.ends_with(body)) << escaped;
        EXPECT_NE(escaped.find("charset=utf-8'>\r\n<TITLE>notes</TITLE>"), std::string::npos);
        options.steps.escape = false;
        ASSERT_NE(Streamed(text, options, blockSize).find("<br>#include <stdio.h>\r\n"),
                  std::string::npos)
            << "without --escape the text is copied as it is";
    }
}

}  // namespace
}  // namespace lineshift
