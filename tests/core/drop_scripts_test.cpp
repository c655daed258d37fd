#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/drop_scripts.h"

namespace lineshift {
namespace {

using Lines = std::vector<std::string>;

struct DropCase {
    Lines in;
    Lines out;
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.in);
}

class ScriptDropperCases : public ::testing::TestWithParam<DropCase> {};

TEST_P(ScriptDropperCases, RemovesScriptsAndStylesAcrossLines) {
    ScriptDropper dropper;
    Lines out;
    for (const std::string& line : GetParam().in) out.push_back(dropper.FilterLine(line));
    EXPECT_EQ(out, GetParam().out);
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

TEST(ScriptDropper, TellsWhetherAScriptIsStillOpen) {
    ScriptDropper dropper;
    EXPECT_EQ(dropper.FilterLine("a<style>"), "a");
    EXPECT_TRUE(dropper.Inside());
    EXPECT_EQ(dropper.FilterLine("</style>b"), "b");
    EXPECT_FALSE(dropper.Inside());
}

}  // namespace
}  // namespace lineshift
