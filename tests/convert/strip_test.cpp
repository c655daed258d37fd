/*
 * Checks StripLine and ConvertHtmlToText against fixed expectations. Each line case runs the fast
 * stripper and the literal reference passes from the same starting open-tag flag, and both must
 * give the same text and ending flag. The list cases run ConvertHtmlToText from a closed flag. A
 * million random lines built from tag and entity fragments then compare the two strippers from
 * both flags.
 */
#include "convert/strip.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reference/reference_strip.h"
#include "tests/support/random_text.h"

namespace lineshift {
namespace {

struct LineCase {
    std::string in;
    // Open-tag flag the line is entered with: 0 outside a tag, 1 inside a tag left open earlier,
    // as "<unclosed" shows by ending at 1.
    int insideBefore;
    std::string out;
    int insideAfter;
};

class StripLineCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(StripLineCases, MatchesTheRulesAndTheLiteralPasses) {
    const LineCase& c = GetParam();
    int inside = c.insideBefore;
    EXPECT_EQ(StripLine(c.in, inside), c.out);
    EXPECT_EQ(inside, c.insideAfter);

    int referenceInside = c.insideBefore;
    EXPECT_EQ(test::ReferenceStripLine(c.in, referenceInside), c.out);
    EXPECT_EQ(referenceInside, c.insideAfter);
}

// Entity cases pinned here: "&nb<i>sp;" comes out empty because the entity that forms once the tag
// is gone is removed too. "&nb&nbsp;sp;x" gives "x" the same way. "&NBSP;" and "&nbsp" without a
// semicolon stay. An empty line leaves a set flag set.
INSTANTIATE_TEST_SUITE_P(
    Lines, StripLineCases,
    ::testing::Values(
        LineCase{"<p>Hello <b>world</b></p>", 0, "Hello world", 0},
        LineCase{"<a href=x>link</a> tail", 0, "link tail", 0}, LineCase{"x > y", 0, " y", 0},
        LineCase{"1 < 2 and 3 > 2", 0, "1  2", 0}, LineCase{"a<b>c>d", 0, "d", 0},
        LineCase{"a>b<c>d", 0, "a>b<c>d", 0}, LineCase{"<<b>>text", 0, "text", 0},
        LineCase{"a>b>c", 0, "c", 0}, LineCase{"5 > 3 <b>bold</b>", 0, "5 > 3 <b>bold</b>", 0},
        LineCase{"5 > 3 <b>bold</b>", 1, " 3 bold", 0},
        LineCase{"a > b &nbsp;<i>", 0, "a > b <i>", 0}, LineCase{"a &nbsp;&nbsp; b", 0, "a  b", 0},
        LineCase{"&NBSP;x&nbsp", 0, "&NBSP;x&nbsp", 0}, LineCase{"&nb&nbsp;sp;x", 0, "x", 0},
        LineCase{"&nb<i>sp;", 0, "", 0}, LineCase{"no tags here", 0, "no tags here", 0},
        LineCase{"  ", 0, "  ", 0}, LineCase{"", 1, "", 1}, LineCase{"<unclosed", 0, "", 1},
        LineCase{"abc <span", 1, "abc ", 1}, LineCase{"plain", 1, "plain", 1},
        LineCase{"abc>defgh", 1, "h", 0}, LineCase{"World>", 1, "", 0},
        LineCase{"x<b>y>z", 1, "", 0}, LineCase{"title=z>Text", 1, "", 0}));

struct ListCase {
    LineList in;
    LineList out;
    int insideAfter;
};

class ConvertHtmlToTextCases : public ::testing::TestWithParam<ListCase> {};

TEST_P(ConvertHtmlToTextCases, StripsEveryLineAndDropsEmptyOnes) {
    const ListCase& c = GetParam();
    LineList lines = c.in;
    int inside = 0;
    // Strips the list in place from a closed flag. Lines left empty are dropped, while a
    // blanks-only line such as "  " is kept.
    ConvertHtmlToText(lines, inside);
    EXPECT_EQ(lines, c.out);
    EXPECT_EQ(inside, c.insideAfter);
}

// In the "<img" case the middle line "alt=y" has no '>', so it passes unchanged while the flag
// stays set. "title=z>Text" then ends the tag and comes out empty.
INSTANTIATE_TEST_SUITE_P(
    Lists, ConvertHtmlToTextCases,
    ::testing::Values(
        ListCase{{"<div", "class=x>text</div>"}, {"text"}, 0},
        ListCase{{"<div", "abc>defgh"}, {"h"}, 0}, ListCase{{"<div", "x<b>y>z"}, {}, 0},
        ListCase{{"<img", "alt=y", "title=z>Text"}, {"alt=y"}, 0},
        ListCase{{"<div", "abc <span"}, {"abc "}, 1}, ListCase{{"", "  ", "<br>"}, {"  "}, 0},
        ListCase{{"Hello", "<b", "World>", "x"}, {"Hello", "x"}, 0}, ListCase{{}, {}, 0}));

TEST(StripLine, AFlagSetOnAnEarlierLineIsUsedByTheNextLine) {
    int inside = 1;
    LineList lines{"Hello", "World>", "x"};
    // Entered with the flag set, "Hello" passes unchanged and keeps the flag. "World>" is then
    // read as the end of a tag, comes out empty and is dropped, and the flag is clear again before
    // "x".
    ConvertHtmlToText(lines, inside);
    EXPECT_EQ(lines, (LineList{"Hello", "x"}));
    EXPECT_EQ(inside, 0);
}

// The fast stripper must agree with the literal passes on every line, whatever its shape.
TEST(StripLine, AgreesWithTheLiteralPassesOnRandomLines) {
    const std::vector<std::string> pieces{"<",    ">",   "<", ">",  "&", "nbsp;", "&nbsp;",
                                          "&nb",  "sp;", " ", "\t", "a", "b",     "<b>",
                                          "</i>", "x>y", ";", "n",  "p", "s"};
    test::RandomText random(20261215);
    for (int i = 0; i < 1'000'000; ++i) {
        const std::string line = random.Join(pieces, 12);
        for (int start = 0; start <= 1; ++start) {
            int fast = start;
            int reference = start;
            std::string got = StripLine(line, fast);
            std::string want = test::ReferenceStripLine(line, reference);
            // ASSERT stops at the first mismatch, so one bad shape reports once instead of across
            // a million lines.
            ASSERT_EQ(got, want) << "line \"" << line << "\" entered with InsideTag " << start;
            ASSERT_EQ(fast, reference)
                << "line \"" << line << "\" entered with InsideTag " << start;
        }
    }
}

}  // namespace
}  // namespace lineshift
