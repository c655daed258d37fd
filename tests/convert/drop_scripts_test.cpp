#include "convert/drop_scripts.h"

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reference/reference_drop.h"
#include "tests/support/random_text.h"

namespace lineshift {
namespace {

using test::ReferenceDrop;

using Lines = std::vector<std::string>;

struct DropCase {
    Lines in;
    Lines out;
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.in);
}

std::string Join(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Runs the dropper over `text` handed over in blocks of `blockSize` bytes.
std::string Drop(const std::string& text, size_t blockSize) {
    ScriptDropper dropper;
    std::string out;
    for (size_t at = 0; at < text.size(); at += blockSize) {
        dropper.Feed(std::string_view(text).substr(at, blockSize), out);
    }
    dropper.Finish(out);
    return out;
}

class ScriptDropperCases : public ::testing::TestWithParam<DropCase> {};

TEST_P(ScriptDropperCases, RemovesScriptsAndStylesAcrossLinesInBlocksOfAnySize) {
    const std::string in = Join(GetParam().in);
    const std::string expected = Join(GetParam().out);
    for (size_t blockSize = 1; blockSize <= in.size(); ++blockSize) {
        ASSERT_EQ(Drop(in, blockSize), expected) << "blocks of " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ScriptDropperCases,
    ::testing::Values(
        DropCase{{"<p>a<script>if (a < b) x();</script>b</p>"}, {"<p>ab</p>"}},
        DropCase{{"a<style>p { color: red; }</style>b<SCRIPT>1</Script>c"}, {"abc"}},
        DropCase{{"head<script type=\"text/javascript\">", "var a = 1;", "", "</script>tail"},
                 {"head", "", "", "tail"}},
        // "</scr" + "ipt>" in a script's text, on one line or two, does not end it.
        DropCase{{"<script>document.write('</scr' + 'ipt>');</script>x"}, {"x"}},
        DropCase{{"<script>", "w('</scr", "ipt>');", "</script>after"}, {"", "", "", "after"}},
        // Tag names that only start like script or style.
        DropCase{{"<scripture>text</scripture>", "<styles>", "<scr", "ipt>x"},
                 {"<scripture>text</scripture>", "<styles>", "<scr", "ipt>x"}},
        // A tag name ends at ">", a blank, "/" or the line's end.
        DropCase{{"<style", "media=print>", "p {}", "</STYLE >y"}, {"", "", "", "y"}},
        DropCase{{"<script/>x</script>y", "<style\tid=a>z</style/>w"}, {"y", "w"}},
        // The end tag runs to its ">", also on the next line.
        DropCase{{"<script>x</script", "id=1>y"}, {"", "y"}},
        // Only the matching end tag closes.
        DropCase{{"<style>a</script>b</style>c", "<script>d</style>e</script>f"}, {"c", "f"}},
        // A stray end tag is left to the stripper.
        DropCase{{"a</script>b"}, {"a</script>b"}},
        // An unclosed script removes the rest of the page.
        DropCase{{"before<script src=a.js/>", "<p>text</p>", "more"}, {"before", "", ""}}));

TEST(ScriptDropper, AgreesWithThePlainRuleOnRandomPagesInRandomBlocks) {
    const std::vector<std::string> pieces{
        "<script>",  "<SCRIPT ",    "</script>", "</ScRiPt", "</scr", "ipt>",      "<style/",
        "</style >", "<scripture>", "<st",       "<s",       "<sty",  "x",         "\n",
        "\r\n",      "<",           ">",         "/",        " ",     "abcdefghij"};
    test::RandomText random(20261215);
    for (int i = 0; i < 20'000; ++i) {
        const std::string page = random.Join(pieces, 40);
        const size_t blockSize = random.Between(1, 64);
        ASSERT_EQ(Drop(page, blockSize), ReferenceDrop(page))
            << ::testing::PrintToString(page) << " in blocks of " << blockSize;
    }
}

TEST(ScriptDropper, TellsWhetherAScriptIsStillOpenAndEndsThePageWithWhatItHeld) {
    ScriptDropper dropper;
    std::string out;
    dropper.Feed("a<style>\r\n", out);
    EXPECT_TRUE(dropper.Inside());
    dropper.Feed("</style>b<scr", out);
    EXPECT_FALSE(dropper.Inside());
    EXPECT_EQ(out, "a\r\nb") << "a possible \"<script\" waits for the next block";
    dropper.Finish(out);
    EXPECT_EQ(out, "a\r\nb<scr");

    ScriptDropper atTheEnd;
    out.clear();
    atTheEnd.Feed("c<script", out);
    atTheEnd.Finish(out);
    EXPECT_EQ(out, "c");
    EXPECT_TRUE(atTheEnd.Inside());
}

}  // namespace
}  // namespace lineshift
