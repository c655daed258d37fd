/*
 * Checks that every vector width the processor supports gives the same results as the plain byte
 * loop and the literal reference passes. Byte classification and first-of-set search are compared
 * directly. The HTML stripper, the text-to-HTML writer and the script dropper get random pages cut
 * into random block sizes, and their output is compared with a whole-page run or a reference rule,
 * so any state carried across a block's end is exercised. Widths the processor lacks are skipped
 * in SetUp.
 */
#include "convert/byte_scan.h"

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

namespace lineshift {
namespace {

// Every width runs against the plain byte loop and the literal rules; widths the processor
// lacks are skipped.
class Widths : public ::testing::TestWithParam<VectorWidth> {
protected:
    void SetUp() override {
        if (!WidthSupported(GetParam())) {
            GTEST_SKIP() << "this processor has no " << WidthName(GetParam());
        }
    }
};

using Sets = std::array<std::uint64_t, 5>;

// Classifies the bytes at p against five byte sets through the scanner that WithWidth picks for
// `width`, returning all five results as one array so two widths can be compared with a single
// ASSERT_EQ.
Sets Match(VectorWidth width, const char* p) {
    return WithWidth(
        width, [p](auto tag) __attribute__((always_inline)) {
            // The tag's type carries the scanner, and `template` is needed because Match is a
            // member template of a dependent type.
            return decltype(tag)::Scan::template Match<ByteSet<'<', '>'>, ByteSet<'\0'>,
                                                       ByteSet<'\r', '\n', '&'>, ByteSet<'\xff'>,
                                                       ByteSet<'s', 'S', '\x80', '\x7f'>>(p);
        });
}

TEST_P(Widths, ClassifyEveryByteLikeThePlainLoop) {
    test::RandomText random(1215);
    // Bytes near the ones looked for, high bytes (signed as a char) and the looked-for ones.
    const std::string alphabet("<>\0\r\n&\xff\x80\x7fsSrR;=?\x01\x0e\x7e\x81\xfe", 21);
    for (int round = 0; round < 20'000; ++round) {
        // 71 bytes is 64 plus the largest start offset of 7, so a 64-byte window stays inside the
        // string, e.g. round 13 starts at 5 and reads bytes 5 to 68.
        const std::string bytes = random.Bytes(alphabet, 64 + 7);
        const size_t at = static_cast<size_t>(round % 8);  // unaligned starts too
        ASSERT_EQ(Match(GetParam(), bytes.data() + at),
                  Match(VectorWidth::Plain, bytes.data() + at))
            << ::testing::PrintToString(bytes.substr(at, 64));
    }
}

TEST_P(Widths, FindTheFirstOfASetWhereverItStands) {
    // Lengths on both sides of 64 and 128 put the NUL in a first block, a later block or a short
    // tail.
    for (size_t length : {0, 1, 63, 64, 65, 127, 128, 200}) {
        for (size_t at = 0; at <= length; ++at) {
            std::string bytes(length, 'x');
            if (at < length) bytes[at] = '\0';
            // The '>' comes three bytes after the NUL, so the two-byte set must still report the
            // NUL's position and not a later match.
            if (at + 3 < length) bytes[at + 3] = '>';
            // When at equals length no NUL was written, and no '>' either, so both searches must
            // find nothing.
            const size_t want = at < length ? at : std::string_view::npos;
            ASSERT_EQ((FindFirstOf<ByteSet<'\0'>>(bytes, GetParam())), want)
                << "length " << length << ", NUL at " << at;
            ASSERT_EQ((FindFirstOf<ByteSet<'>', '\0'>>(bytes, GetParam())), want)
                << "length " << length << ", NUL at " << at;
        }
    }
}

// The lines of `text` (ending at CR LF, a lone CR or a lone LF), stripped by the literal
// passes with the open-tag flag carried along; empty results dropped, CR LF after each.
std::string LiteralText(const std::string& text, int& insideTag, bool removeNbsp) {
    std::string out;
    std::string line;
    // Strips the gathered line with the open-tag flag carried over from earlier lines by
    // reference, and drops lines that strip to nothing.
    auto end = [&] {
        std::string stripped = test::ReferenceStripLine(line, insideTag, removeNbsp);
        if (!stripped.empty()) out += stripped + "\r\n";
        line.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // CR LF counts as one ending; "\n\r" counts as two, and the empty line between them is
            // dropped by end().
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            end();
        } else {
            line += text[i];
        }
    }
    // A last line with no line ending is still stripped, but an empty remainder adds nothing.
    if (!line.empty()) end();
    return out;
}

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
        const size_t blockSize = random.Between(1, 300);
        // Alternate rounds start inside a tag, so a page that opens mid-tag is covered.
        const int start = round % 2;
        // Every third round keeps no-break spaces, the others remove them.
        const bool removeNbsp = round % 3 != 0;
        int insideTag = start;
        OutputBuffer out;
        HtmlToText stripper(insideTag, out, removeNbsp ? Nbsp::Remove : Nbsp::Keep, GetParam());
        // Blocks of 1 to 300 bytes cut pages anywhere, including inside "&nbsp;", a tag or a CR LF
        // pair.
        for (size_t at = 0; at < page.size(); at += blockSize) {
            stripper.Feed(std::string_view(page).substr(at, blockSize));
        }
        stripper.Finish();
        int literalInside = start;
        ASSERT_EQ(std::string(out.data(), out.size()), LiteralText(page, literalInside, removeNbsp))
            << ::testing::PrintToString(page) << " in blocks of " << blockSize;
        // The open-tag flag left after Finish must match the literal one as well as the text.
        ASSERT_EQ(insideTag, literalInside) << ::testing::PrintToString(page);
    }
}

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
        const std::string want = test::ReferenceStripLine(line, literalInside);
        int insideTag = start;
        // StripLineBytes strips in place and returns the new length, and resize drops the leftover
        // tail.
        line.resize(StripLineBytes(line.data(), line.size(), insideTag, Nbsp::Remove, GetParam()));
        ASSERT_EQ(line, want);
        ASSERT_EQ(insideTag, literalInside);
    }
}

TEST_P(Widths, WritePagesInBlocksLikeTheWholeFileRun) {
    // The run of 70 line feeds is longer than 64 bytes, so a run of line endings can span more
    // than one vector block.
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
        page.Begin("name", "caption", "utf-8");
        for (size_t at = 0; at < text.size(); at += blockSize) {
            page.Feed(std::string_view(text).substr(at, blockSize));
        }
        page.Finish();
        // The whole-file run over a line list, which classifies no bytes in vectors.
        LineList lines;
        LineList whole;
        // SplitLines gets a copy of the text, and JoinLines turns the converted line list back
        // into bytes for the comparison.
        SplitLines(std::string(text), lines);
        ConvertTextToHtml(lines, "name", "caption", whole, "utf-8");
        ASSERT_EQ(std::string(out.data(), out.size()), JoinLines(whole))
            << ::testing::PrintToString(text) << " in blocks of " << blockSize;
    }
}

TEST_P(Widths, DropScriptsInBlocksLikeThePlainRule) {
    // Pieces such as "</scr" with "ipt>", "<st" and "<sty" let a tag name be cut by a block's end
    // or only look like script or style.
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
        dropper.Finish(out);
        ASSERT_EQ(out, test::ReferenceDrop(page))
            << ::testing::PrintToString(page) << " in blocks of " << blockSize;
    }
}

// Each width's test names carry the name WidthName gives it.
INSTANTIATE_TEST_SUITE_P(Every, Widths, ::testing::ValuesIn(kAllWidths),
                         [](const ::testing::TestParamInfo<VectorWidth>& info) {
                             return std::string(WidthName(info.param));
                         });

}  // namespace
}  // namespace lineshift
