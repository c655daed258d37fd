#include <gtest/gtest.h>

#include "convert/html_text.h"

namespace lineshift {
namespace {

struct PageCase {
    TextOptions options;
    LineList in;
    LineList out;
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << "decode " << c.options.decodeEntities << ", drop " << c.options.dropScripts << ": "
        << c.in;
}

const LineList kPage{
    "<html><head><title>Caf&eacute; &amp; Bar</title>",
    "<style>",
    "body { color: red; }",
    "</style>",
    "<script>if (a < b && c > d) go(\"</scr\" + \"ipt>\");</script>",
    "</head><body>",
    "<p>HTML pages&nbsp;line by line &#8212; fast</p>",
    "<p>5 &lt; 6 &amp;amp; &copy 2024</p>",
    "</body></html>",
};

class HtmlTextCases : public ::testing::TestWithParam<PageCase> {};

TEST_P(HtmlTextCases, RunsTheOptionalStepsAroundTheLineRules) {
    LineList lines = GetParam().in;
    int inside = 0;
    ConvertHtmlToText(lines, inside, GetParam().options);
    EXPECT_EQ(lines, GetParam().out);
    EXPECT_EQ(inside, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HtmlTextCases,
    ::testing::Values(
        // Without options the window's rules: script and style text stay, references too.
        PageCase{{},
                 kPage,
                 {"Caf&eacute; &amp; Bar", "body { color: red; }", "if (a  d) go(\"\");",
                  "HTML pagesline by line &#8212; fast", "5 &lt; 6 &amp;amp; &copy 2024"}},
        PageCase{{true, true},
                 kPage,
                 {"Caf\xC3\xA9 & Bar", "HTML pages line by line \xE2\x80\x94 fast",
                  "5 < 6 &amp; \xC2\xA9 2024"}},
        PageCase{{false, true},
                 kPage,
                 {"Caf&eacute; &amp; Bar", "HTML pagesline by line &#8212; fast",
                  "5 &lt; 6 &amp;amp; &copy 2024"}},
        // Decoded text is not stripped again; a line of "&nbsp;" keeps its space.
        PageCase{{true, false},
                 {"&lt;b&gt;bold&lt;/b&gt;", "<p>&nbsp;</p>", "<br>", "a&nb<i>sp;b"},
                 {"<b>bold</b>", " ", "a b"}},
        // A script that runs to the end of the page takes the rest with it.
        PageCase{{true, true}, {"text", "<script>", "x = 1;", "<p>more</p>"}, {"text"}}));

}  // namespace
}  // namespace lineshift
