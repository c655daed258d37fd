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
#include "text/utf8.h"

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

// The rules that cut a line begun inside a tag by a count of bytes (the first 2 gt - lt + 2
// of them; or gt + 1, and gt + 1 more with no "<" on the line) may cut inside a character. In
// text decoded to UTF-8 the rest of that character goes with the cut; undecoded bytes are cut
// where the count says. Every case starts inside the tag "<a" opens on the first line.
TEST(OptionalSteps, ToUtf8CutsLinesBetweenCharacters) {
    struct Case {
        const char* name;
        std::string line;
        std::string bytes;  // without --to-utf8
        std::string utf8;   // with it
    };
    const Case cases[] = {
        {"the example",
         "   onclick=\"if (a<b) go()\">Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e \xC3\xA0 la carte</a>",
         "\xBBl\xC3\xA9"
         "e \xC3\xA0 la carte\r\n",
         "l\xC3\xA9"
         "e \xC3\xA0 la carte\r\n"},
        // "x<y>": 7 bytes go, 3 of the text behind the ">".
        {"two bytes, one cut off", "x<y>ab\xC3\xA9-rest", "\xA9-rest\r\n", "-rest\r\n"},
        {"three bytes, one cut off", "x<y>ab\xE2\x82\xAC-rest", "\x82\xAC-rest\r\n", "-rest\r\n"},
        {"three bytes, two cut off", "x<y>a\xE2\x82\xAC-rest", "\xAC-rest\r\n", "-rest\r\n"},
        {"four bytes, one cut off", "x<y>ab\xF0\x9F\x98\x80z", "\x9F\x98\x80z\r\n", "z\r\n"},
        {"four bytes, two cut off", "x<y>a\xF0\x9F\x98\x80z", "\x98\x80z\r\n", "z\r\n"},
        {"four bytes, three cut off", "x<y>\xF0\x9F\x98\x80z", "\x80z\r\n", "z\r\n"},
        {"a cut between characters", "x<y>abc\xC3\xA9z", "\xC3\xA9z\r\n", "\xC3\xA9z\r\n"},
        {"nothing left but a piece", "x<y>ab\xC3\xA9", "\xA9\r\n", ""},
        // "xy>" and no "<" behind: 3 bytes go, and 3 more of the text.
        {"no lt, two bytes", "xy>ab\xC3\xA9-rest", "\xA9-rest\r\n", "-rest\r\n"},
        {"no lt, three bytes", "xy>a\xE2\x82\xAC-rest", "\xAC-rest\r\n", "-rest\r\n"},
        {"no lt, four bytes", "xy>\xF0\x9F\x98\x80z", "\x80z\r\n", "z\r\n"},
    };
    for (const Case& c : cases) {
        const std::string page = "<a href=\"x\"\n" + c.line + "\n<p>next</p>\n";
        ConvertOptions options = TextOptions(false, false);
        for (const bool toUtf8 : {false, true}) {
            options.steps.toUtf8 = toUtf8;
            const std::string want = (toUtf8 ? c.utf8 : c.bytes) + "next\r\n";
            for (size_t blockSize = 1; blockSize <= page.size(); ++blockSize) {
                ASSERT_EQ(Streamed(page, options, blockSize), want)
                    << c.name << (toUtf8 ? " decoded" : "") << ", blocks of " << blockSize;
            }
        }
    }
}

// Random UTF-8 pages whose lines start inside tags, with characters of every length: decoded
// to UTF-8 (which leaves them as they are), the text is UTF-8, and it is the text of the
// undecoded bytes with each line rid of the continuation bytes a cut left at its start (and
// the lines that leaves empty dropped).
TEST(OptionalSteps, ToUtf8TextIsUtf8OnRandomPages) {
    const std::vector<std::string> pieces{"<a\n",
                                          "<",
                                          ">",
                                          "x<y>",
                                          "\n",
                                          "\r\n",
                                          "a",
                                          "bc",
                                          " ",
                                          "<b>",
                                          "</b>",
                                          "<p",
                                          "&nbsp;",
                                          "&eacute;",
                                          "\xC3\xA9",
                                          "\xE2\x82\xAC",
                                          "\xF0\x9F\x98\x80"};
    test::RandomText random(8);
    for (int i = 0; i < 3'000; ++i) {
        const std::string page = random.Join(pieces, 40);
        const size_t blockSize = random.Between(1, 50);
        for (const bool steps : {false, true}) {
            ConvertOptions options = TextOptions(steps, steps);
            const std::string bytes = Streamed(page, options, blockSize);
            options.steps.toUtf8 = true;
            options.steps.fromCharset = "utf-8";
            const std::string text = Streamed(page, options, blockSize);
            ASSERT_EQ(ValidUtf8Prefix(text).valid, text.size())
                << ::testing::PrintToString(page) << " in blocks of " << blockSize;
            std::string expected;
            for (size_t at = 0; at < bytes.size();) {
                const size_t end = bytes.find("\r\n", at);
                size_t start = at;
                while (start < end && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) {
                    ++start;
                }
                if (start < end) expected += bytes.substr(start, end + 2 - start);
                at = end + 2;
            }
            ASSERT_EQ(text, expected)
                << ::testing::PrintToString(page) << " in blocks of " << blockSize;
        }
    }
}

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
