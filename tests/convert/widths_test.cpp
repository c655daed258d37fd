// The converters that classify bytes in vectors, in every vector width: each gives what the
// literal rules give.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "convert/drop_scripts.h"
#include "convert/linelist.h"
#include "convert/page.h"
#include "convert/strip.h"
#include "tests/reference/reference_drop.h"
#include "tests/reference/reference_strip.h"
#include "tests/support/random_text.h"
#include "text/byte_scan.h"

namespace lineshift {
namespace {

// Every width runs against the literal rules; widths the processor lacks are skipped.
class Widths : public ::testing::TestWithParam<VectorWidth> {
protected:
    void SetUp() override {
        // Skipping in SetUp stops the test before its body, so a width this processor cannot run
        // reports as skipped rather than failed.
        if (!WidthSupported(GetParam())) {
            GTEST_SKIP() << "this processor has no " << WidthName(GetParam());
        }
    }
};

// The lines of `text` (ending at CR LF, a lone CR or a lone LF), stripped by the literal
// passes with the open-tag flag carried along; empty results dropped, CR LF after each.
std::string LiteralText(const std::string& text, int& insideTag, bool removeNbsp) {
    std::string out;
    std::string line;
    // Strips the collected line with the shared flag, so a tag left open on one line carries into
    // the next. The result is written with CR LF only when something is left.
    auto end = [&] {
        std::string stripped = test::ReferenceStripLine(line, insideTag, removeNbsp);
        if (!stripped.empty()) out += stripped + "\r\n";
        line.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // A CR followed by LF ends one line, not two. "\n\r" instead ends two lines, and the
            // empty one between yields nothing.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            end();
        } else {
            line += text[i];
        }
    }
    // A last line without a break is still stripped. An empty one is skipped: an empty line writes
    // nothing and leaves the flag as it was.
    if (!line.empty()) end();
    return out;
}

// Random pages are cut into blocks, so tags, entities and CR LF pairs can be split across Feed
// calls. The output and the ending flag must match the literal line-by-line passes.
TEST_P(Widths, StripPagesInBlocksLikeTheLiteralPasses) {
    const std::vector<std::string> pieces{"<",
                                          ">",
                                          "<b>",
                                          "</i>",
                                          "&",
                                          "nbsp;",
                                          "&nbsp;",
                                          "&nb",
                                          "sp;",
                                          " ",
                                          "a",
                                          "xy",
                                          "\r",
                                          "\n",
                                          "\r\n",
                                          "\n\r",
                                          ">z",
                                          "<p",
                                          "\xff",
                                          "text of an ordinary length, more than a few words",
                                          "<a href=\"x.html\" class=\"reference internal\">"};
    test::RandomText random(2412);
    for (int round = 0; round < 3000; ++round) {
        const std::string page = random.Join(pieces, 80);
        // The last block of a page may be shorter, since substr stops at the end of the page.
        const size_t blockSize = random.Between(1, 300);
        // The flag alternates with round parity and removeNbsp is false every third round. So over
        // each six rounds all four pairings of starting flag and entity handling occur.
        const int start = round % 2;
        const bool removeNbsp = round % 3 != 0;
        int insideTag = start;
        OutputBuffer out;
        // The stripper is handed insideTag and out. The check after Finish reads insideTag, so the
        // ending flag has to reach the caller's variable.
        HtmlToText stripper(insideTag, out, removeNbsp ? Nbsp::Remove : Nbsp::Keep, GetParam());
        for (size_t at = 0; at < page.size(); at += blockSize) {
            stripper.Feed(std::string_view(page).substr(at, blockSize));
        }
        // Finish must write a last line that has no break, matching the final end() call in
        // LiteralText.
        stripper.Finish();
        int literalInside = start;
        ASSERT_EQ(std::string(out.data(), out.size()), LiteralText(page, literalInside, removeNbsp))
            << ::testing::PrintToString(page) << " in blocks of " << blockSize;
        ASSERT_EQ(insideTag, literalInside) << ::testing::PrintToString(page);
    }
}

// Pages whose 64-byte chunks are taken whole: each chunk starting outside or inside a tag,
// and breaks in them ending lines with output, lines left empty, and lines whose output began
// in a chunk before. Fed whole and in blocks that cut chunks anywhere.
TEST_P(Widths, StripWholeChunksLikeTheLiteralPasses) {
    struct Case {
        const char* name;
        std::string unit;  // repeated to make the page
    };
    // Units repeat until the page reaches 1000 bytes, which puts each pattern at many offsets
    // against 64-byte boundaries. The tag cases open '<' at byte 60 or 62 with a body longer than
    // 64 bytes, so that tag is still open when the next chunk starts.
    const std::vector<Case> cases{
        {"short lines of text", "text\n"},
        {"lines that tags leave empty", "<br>\n<b></b>\n\n"},
        {"a line's output begun a chunk before", std::string(100, 'w') + "\n"},
        {"a tag across every chunk boundary",
         std::string(60, 'x') + "<span class=\"" + std::string(70, 'c') + "\">word</span>\n"},
        {"a tag across a boundary ending a line",
         std::string(62, ' ') + "<i" + std::string(70, 'i') + ">\n" + std::string(3, 'z')},
        {"indented lines of markup", "    <li><a href=\"x.html\">next</a> |</li>\n  \n"},
        {"an empty line after every tag", "<p>\n\n</p>\n\r\n"},
        {"kept spaces with entities", "  a&nbsp;b &gt; c&amp;d\n"},
    };
    for (const Case& c : cases) {
        std::string page;
        while (page.size() < 1000) page += c.unit;
        // Block sizes: the whole page in one Feed, blocks equal to the 64-byte chunk, 100-byte
        // blocks that fall off chunk boundaries, and 7-byte blocks that split short tags and
        // entities.
        for (const size_t blockSize : {page.size(), size_t{64}, size_t{100}, size_t{7}}) {
            for (const bool removeNbsp : {true, false}) {
                int insideTag = 0;
                OutputBuffer out;
                HtmlToText stripper(insideTag, out, removeNbsp ? Nbsp::Remove : Nbsp::Keep,
                                    GetParam());
                for (size_t at = 0; at < page.size(); at += blockSize) {
                    stripper.Feed(std::string_view(page).substr(at, blockSize));
                }
                stripper.Finish();
                int literalInside = 0;
                // EXPECT rather than ASSERT, so every case, block size and entity setting reports
                // its own result.
                EXPECT_EQ(std::string(out.data(), out.size()),
                          LiteralText(page, literalInside, removeNbsp))
                    << c.name << " in blocks of " << blockSize;
                EXPECT_EQ(insideTag, literalInside) << c.name;
            }
        }
    }
}

// Checks the in-place entry point on one line. StripLineBytes rewrites the buffer and returns the
// new length, and resize drops the bytes past it.
TEST_P(Widths, StripOneLineInPlaceLikeTheLiteralPasses) {
    const std::vector<std::string> pieces{"<",
                                          ">",
                                          "<b>",
                                          "</i>",
                                          "&",
                                          "&nbsp;",
                                          "&nb",
                                          "sp;",
                                          "x>y",
                                          " ",
                                          "a",
                                          ";",
                                          "text of some length"};
    test::RandomText random(64);
    for (int round = 0; round < 20'000; ++round) {
        std::string line = random.Join(pieces, 30);
        const int start = round % 2;
        int literalInside = start;
        // The two-argument reference removes &nbsp;, as the entity cases in the strip tests show,
        // so it pairs with Nbsp::Remove below.
        const std::string want = test::ReferenceStripLine(line, literalInside);
        int insideTag = start;
        line.resize(StripLineBytes(line.data(), line.size(), insideTag, Nbsp::Remove, GetParam()));
        ASSERT_EQ(line, want);
        ASSERT_EQ(insideTag, literalInside);
    }
}

// Block-fed TextToHtml must write byte for byte what the line-list conversion makes from the whole
// text, wherever the block edges fall.
TEST_P(Widths, WritePagesInBlocksLikeTheWholeFileRun) {
    // A run of 70 newlines is longer than 64 bytes, so a long stretch of empty lines crosses block
    // and chunk edges. Lone CR, lone LF, CR LF and "\n\r" cover each break form.
    const std::vector<std::string> pieces{"\r",
                                          "\n",
                                          "\r\n",
                                          "\n\r",
                                          std::string(70, '\n'),
                                          "line ",
                                          "x",
                                          "<b>",
                                          "a longer line of text"};
    test::RandomText random(77);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = random.Join(pieces, 60);
        const size_t blockSize = random.Between(1, 200);
        OutputBuffer out;
        TextToHtml page(out, GetParam());
        // Begin is called before the first Feed, with the same name, caption and charset given to
        // ConvertTextToHtml below, so both outputs start alike.
        page.Begin("name", "caption", "utf-8");
        for (size_t at = 0; at < text.size(); at += blockSize) {
            page.Feed(std::string_view(text).substr(at, blockSize));
        }
        page.Finish();
        // The whole-file run over a line list, which classifies no bytes in vectors.
        LineList lines;
        LineList whole;
        // SplitLines and JoinLines turn the text into the list the reference converts and back
        // into one string to compare.
        SplitLines(std::string(text), lines);
        ConvertTextToHtml(lines, "name", "caption", whole, "utf-8");
        ASSERT_EQ(std::string(out.data(), out.size()), JoinLines(whole))
            << ::testing::PrintToString(text) << " in blocks of " << blockSize;
    }
}

// ScriptDropper, fed random blocks with its output appended to out, must give what ReferenceDrop
// gives for the whole page.
TEST_P(Widths, DropScriptsInBlocksLikeThePlainRule) {
    // The pieces mix letter case ("<SCRIPT ", "</ScRiPt"), split closers ("</scr" then "ipt>"),
    // names that begin like script or style ("<scripture>", "<st", "<sty") and bare brackets. So a
    // block edge can fall anywhere inside a tag name.
    const std::vector<std::string> pieces{
        "<script>",  "<SCRIPT ",    "</script>", "</ScRiPt", "</scr", "ipt>",       "<style/",
        "</style >", "<scripture>", "<st",       "<s",       "<sty",  "<Sty ",      "x",
        "\n",        "\r\n",        "<",         ">",        "/",     "abcdefghij", "<span>"};
    test::RandomText random(2026);
    for (int round = 0; round < 5000; ++round) {
        const std::string page = random.Join(pieces, 60);
        const size_t blockSize = random.Between(1, 200);
        ScriptDropper dropper(GetParam());
        std::string out;
        for (size_t at = 0; at < page.size(); at += blockSize) {
            dropper.Feed(std::string_view(page).substr(at, blockSize), out);
        }
        // Finish is given out as well, so anything it writes after the last block lands in the
        // same string.
        dropper.Finish(out);
        ASSERT_EQ(out, test::ReferenceDrop(page))
            << ::testing::PrintToString(page) << " in blocks of " << blockSize;
    }
}

// One instance per entry of kAllWidths, named by WidthName; SetUp skips the widths this processor
// lacks.
INSTANTIATE_TEST_SUITE_P(Every, Widths, ::testing::ValuesIn(kAllWidths),
                         [](const ::testing::TestParamInfo<VectorWidth>& row) {
                             return std::string(WidthName(row.param));
                         });

}  // namespace
}  // namespace lineshift
