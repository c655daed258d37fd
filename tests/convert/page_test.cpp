/*
 * Checks the fixed HTML template that ConvertTextToHtml writes into a LineList. The base name
 * fills the title and the centered heading, the caption fills the keyword, description and
 * generator tags, and each source line follows as a "<br>" line copied without escaping. The
 * charset in the Content-Type tag comes from an optional last argument.
 */
#include "convert/page.h"

#include <gtest/gtest.h>

namespace lineshift {
namespace {

TEST(ConvertTextToHtml, WritesTheWholeTemplate) {
    // The output list starts with a stale line, so the expected result shows that the call
    // replaces the list rather than appending to it.
    LineList page{"stale line from an earlier page"};
    const LineList source{"a", "", "x < y & z"};
    ConvertTextToHtml(source, "notes", "Cap 1.0", page);
    const LineList expected{
        "<HTML>",
        "<HEAD>",
        "<meta http-equiv='Content-Type' content='text/html; charset=windows-1251'>",
        "<TITLE>notes</TITLE>",
        // One long line, written in two pieces.
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "<META name=\"keywords\" content=\"Cap 1.0, text converter, html to text converter, "
        "text to html converter, convert html, convert tex, \">",
        "<META name=\"description\" content=\"Converted with Cap 1.0\">",
        "<META HTTP-EQUIV='pragma' CONTENT='no-cache'>",
        "<META HTTP-EQUIV='cache-control' CONTENT='no-cache'>",
        "<META HTTP-EQUIV='expires' CONTENT='0'>",
        "<META NAME='robots' CONTENT='ALL,INDEX,FOLLOW'>",
        "<META NAME='resource-type' CONTENT='document'>",
        "<META NAME='revisit-after' CONTENT='7 days'>",
        "<META name=\"generator\" content=\"Cap 1.0\">",
        "</HEAD>",
        "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#0000FF\" VLINK=\"#800080\">",
        "",
        "<h2 align=center>notes</h2>",
        "",
        "<br>a",
        "<br>",
        "<br>x < y & z",
        "",
        "</BODY>",
        "</HTML>",
    };
    EXPECT_EQ(page, expected);
    EXPECT_EQ(source, (LineList{"a", "", "x < y & z"})) << "the source is left as it was";
}

TEST(ConvertTextToHtml, EmptySourceAndEmptyBaseName) {
    LineList page;
    ConvertTextToHtml({}, "", "C", page);
    // With no source lines the template is 21 lines, and each source line adds one "<br>" line:
    // the three lines above give 24, and one line gives 22.
    ASSERT_EQ(page.size(), 21u);
    EXPECT_EQ(page[3], "<TITLE></TITLE>");
    EXPECT_EQ(page[16], "<h2 align=center></h2>");
    EXPECT_EQ(page[17], "");
    EXPECT_EQ(page[18], "");
    EXPECT_EQ(page[19], "</BODY>");
    EXPECT_EQ(page[20], "</HTML>");
}

TEST(ConvertTextToHtml, NamesTheChosenCharset) {
    LineList page;
    // The fifth argument replaces the charset that the four-argument call writes, windows-1251
    // above.
    ConvertTextToHtml({"x"}, "b", "C", page, "utf-8");
    EXPECT_EQ(page[2], "<meta http-equiv='Content-Type' content='text/html; charset=utf-8'>");
    EXPECT_EQ(page.size(), 22u);
}

}  // namespace
}  // namespace lineshift
