/*
 * Checks the HTML-to-text layout step end to end by running pages through the converter and
 * comparing the text it writes, CRLF line ends included. The readable options add UTF-8
 * conversion, reference decoding and script dropping; the other options leave layout alone with
 * the raw bytes. Most checks feed one page in blocks of many sizes and require the same output as
 * one large block, so any state carried across a block's end must not change the result. Further
 * tests collapse random runs of blanks, cut long attribute values at a fixed byte count, bound
 * each piece handed to the output, and compare random pages fed in random blocks.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/stream.h"
#include "convert/text_layout.h"
#include "tests/convert/streamed.h"
#include "tests/support/random_text.h"
#include "text/utf8.h"

namespace lineshift {
namespace {

// With readable false only layout runs, so a test can show what layout alone makes of undecoded
// bytes and unread references; true adds the three steps most cases expect.
ConvertOptions LayoutOptions(bool readable) {
    ConvertOptions options;
    options.direction = Direction::HtmlToText;
    options.steps.layout = true;
    if (readable) {
        options.steps.toUtf8 = true;
        options.steps.decodeEntities = true;
        options.steps.dropScripts = true;
    }
    return options;
}

using test::Streamed;

// One page and the exact text the readable layout must give for it, CRLF after every line
// included.
struct LayoutCase {
    std::string in;
    std::string out;
};

// Lets gtest name a failing case by its page rather than by the struct's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.in);
}

class LayoutCases : public ::testing::TestWithParam<LayoutCase> {};

// Every case holds in blocks of every size, so a tag, comment or reference cut by a block's
// end reads the same as a whole one.
TEST_P(LayoutCases, LaysOutThePageInBlocksOfAnySize) {
    const LayoutCase& c = GetParam();
    const ConvertOptions options = LayoutOptions(true);
    // The third argument is the block size; 1 << 20 bytes is more than any page here, so this is
    // the page read in one piece.
    ASSERT_EQ(Streamed(c.in, options, 1 << 20), c.out);
    // Sizes run from 1 to one less than the page's length, so block ends fall inside tags,
    // comments and references at every offset; size 1 alone already cuts between every pair of
    // bytes.
    for (size_t blockSize = 1; blockSize < c.in.size(); ++blockSize) {
        ASSERT_EQ(Streamed(c.in, options, blockSize), c.out) << "blocks of " << blockSize;
    }
}

// Prefix of an outer list item as the cases expect it; kInner prefixes items one list deeper, and
// an empty item shows kBullet without its trailing space, since blanks at a line's end go.
const std::string kBullet = "\xE2\x80\xA2 ";
const std::string kInner = "\xE2\x96\xA1 ";

// Each case pairs a page with its text: blocks become lines, table cells are split by a tab,
// comments, scripts, styles and head matter vanish, an unfinished tag at the end ("tail <b") is
// dropped, while a lone "<" stays as text.
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, LayoutCases,
    ::testing::Values(
        // The minified page a line stripper reads wrongly.
        LayoutCase{"<ul><li>one</li><li>two</li></ul><table><tr><td>a</td><td>b</td></tr>"
                   "</table><p>Hello&nbsp;<b>world</b></p><!-- x > y --> z",
                   kBullet + "one\r\n" + kBullet + "two\r\na\tb\r\nHello world\r\nz\r\n"},
        LayoutCase{"<a title=\"a > b\" href='x>y'>link</a> tail", "link tail\r\n"},
        LayoutCase{"<p>a<!-- a > b -->b</p>", "ab\r\n"},
        LayoutCase{"<p>kept</p><!-- never closed <p>lost</p>", "kept\r\n"},
        LayoutCase{"<!---->a<!-->b<!--->c<!-- x --!>d", "abcd\r\n"},
        LayoutCase{"<p>one</p >two</P\n>three", "one\r\ntwo\r\nthree\r\n"},
        LayoutCase{"<DIV>Upper</DIV><Br/>case<BR>tags", "Upper\r\ncase\r\ntags\r\n"},
        LayoutCase{"a<br/>b<br />c", "a\r\nb\r\nc\r\n"},
        LayoutCase{"<!DOCTYPE html><html><head><title>T &amp; U</title>"
                   "<meta charset=utf-8><link rel=x><style>p{}</style></head>"
                   "<body><p>body</p></body></html>",
                   "T & U\r\nbody\r\n"},
        LayoutCase{"<script>if (a</b) x = '</p>';</script >after<style>a>b{}</style>", "after\r\n"},
        LayoutCase{"<script>a</scriptx>b</script>c", "c\r\n"},
        LayoutCase{"<template><p>inert</p></template><noscript>shown</noscript>", "shown\r\n"},
        LayoutCase{"<textarea>  <b>as</b>\n  written</textarea>", "  <b>as</b>\r\n  written\r\n"},
        LayoutCase{"<title>a</titl</title>b", "a</titl\r\nb\r\n"},
        LayoutCase{"<ul><li>one<ul><li>inner</li><li>two</li></ul></li><li>three</ul>",
                   kBullet + "one\r\n" + kInner + "inner\r\n" + kInner + "two\r\n" + kBullet +
                       "three\r\n"},
        LayoutCase{"<ul><li></li><li>a<li></ul><ol><li></ol>",
                   "\xE2\x80\xA2\r\n" + kBullet + "a\r\n\xE2\x80\xA2\r\n1.\r\n"},
        LayoutCase{"<form><input type=text name=q value=v><input type=submit value=Go>"
                   "<input type=CHECKBOX checked> Logo<input type=hidden value=h><input></form>",
                   "[v ][Go][*] Logo[ ]\r\n"},
        LayoutCase{"<ol><li>x<ul><li>y<ul><li>z</ul></ul></ol>",
                   "1. x\r\n" + kInner + "y\r\n\xE2\x98\x86 z\r\n"},
        LayoutCase{"<p>a<img src=i.png alt='A &amp; B'>b<img alt=none>"
                   "<IMG SRC=\"j\" ALT=\"c\"/><img src=k alt=\"\">x<sup>2</sup> H<sub>2</sub>O",
                   "aA & Bbcx^2 H[2]O\r\n"},
        LayoutCase{"<ol><li>first<li><p>second</p></ol>", "1. first\r\n2. second\r\n"},
        LayoutCase{"<table><tr><th>a</th><td> b </td><td>c</td></tr><tr><td>d</table>",
                   "a\tb\tc\r\nd\r\n"},
        LayoutCase{"<pre>\n  lead\n\n\tx  y\r\n</pre>after", "  lead\r\n\tx  y\r\nafter\r\n"},
        LayoutCase{"<p>  many \t\r\n blanks\fhere  </p>", "many blanks here\r\n"},
        LayoutCase{"<h1>Head</h1>text<hr>more", "Head\r\ntext\r\n----------\r\nmore\r\n"},
        LayoutCase{"a < b and c <3 d </ e <? pi ?> f <!x> g", "a < b and c <3 d f g\r\n"},
        LayoutCase{"<![CDATA[x]]>y<svg><![CDATA[in]]]>z</svg>", "yin]z\r\n"},
        LayoutCase{"<p>5 &lt; 6 &#8212; &eacute;</p>", "5 < 6 \xE2\x80\x94 \xC3\xA9\r\n"},
        LayoutCase{"<p>&nbsp;</p><p>&nbsp;x&nbsp;</p>", "x\r\n"}, LayoutCase{"tail <b", "tail\r\n"},
        LayoutCase{"tail <", "tail <\r\n"}, LayoutCase{"", ""}));

// Text is read many bytes at a time: however its blanks fall, each run of them between words
// becomes one space and none stays at a line's ends.
TEST(Layout, CollapsesBlanksWhereverTheyStandInLongText) {
    // A fixed seed makes the 2,000 texts the same on every run, so a failure repeats.
    test::RandomText random(1217);
    const ConvertOptions options = LayoutOptions(false);
    for (int round = 0; round < 2'000; ++round) {
        // Two letters mixed with the five blank bytes; lengths run from 40 to 239 bytes (40 +
        // round % 200), so blank runs land at many places of the text.
        const std::string text = random.Bytes("ab  \t\n\r\f", 40 + round % 200);
        std::string words;
        // Builds the expected words the plain way: split at each run of blanks and join the words
        // with one space.
        for (size_t at = 0; at < text.size();) {
            const size_t start = text.find_first_not_of(" \t\n\r\f", at);
            if (start == std::string::npos) break;
            // find_first_of gives npos for the last word; min turns that into text.size(), so
            // substr takes the word to the end.
            const size_t stop = std::min(text.find_first_of(" \t\n\r\f", start), text.size());
            if (!words.empty()) words += ' ';
            words += text.substr(start, stop - start);
            at = stop;
        }
        // A text of blanks only makes no line at all, not an empty line with CRLF.
        const std::string want = words.empty() ? "" : words + "\r\n";
        ASSERT_EQ(Streamed("<p>" + text + "</p>", options, 1 << 20), want)
            << ::testing::PrintToString(text);
    }
}

// Without --to-utf8 and references the bytes pass as they are.
TEST(Layout, KeepsBytesAndReferencesWithoutTheOtherSteps) {
    // Layout alone passes the lone high byte and the &amp; reference through unchanged; 3-byte
    // blocks cut the reference, and it still comes out as written.
    const ConvertOptions options = LayoutOptions(false);
    EXPECT_EQ(Streamed("<p>caf\xE9 &amp;</p>", options, 3), "caf\xE9 &amp;\r\n");
}

// An attribute value longer than the tokenizer keeps is cut after its first 4096 bytes. In a
// page decoded to UTF-8 the piece of a character the cut leaves at its end goes; undecoded
// bytes are cut where the count says.
TEST(Layout, ToUtf8CutsLongAttributeValuesBetweenCharacters) {
    struct Case {
        size_t before;          // letters in front of the character
        std::string character;  // behind them, cut or not
        size_t kept;            // of its bytes, without --to-utf8
    };
    // Each row sets a 2-, 3- or 4-byte character so that its bytes meet the 4096-byte limit; for
    // example 4094 letters and a 3-byte character leave 2 of its bytes inside the limit.
    const Case cases[] = {
        {4095, "\xC3\xA9", 1},         {4094, "\xC3\xA9", 2},         {4095, "\xE2\x82\xAC", 1},
        {4094, "\xE2\x82\xAC", 2},     {4093, "\xE2\x82\xAC", 3},     {4095, "\xF0\x9F\x98\x80", 1},
        {4093, "\xF0\x9F\x98\x80", 3}, {4092, "\xF0\x9F\x98\x80", 4},
    };
    for (const Case& c : cases) {
        const std::string letters(c.before, 'a');
        const std::string page = "<p><img src=x alt=\"" + letters + c.character + "tail\"></p>";
        // Undecoded, the value is cut at the count: letters plus kept bytes, 4096 bytes in every
        // row, e.g. 4095 + 1 or 4092 + 4.
        const std::string cut = letters + c.character.substr(0, c.kept);
        // Decoded, a partly kept character is dropped whole; only where all its bytes fit (4092
        // letters and a 4-byte character) does it stay. With 4093 letters the undecoded text keeps
        // 3 of its bytes, the decoded one none.
        const std::string whole = c.kept == c.character.size() ? cut : letters;
        // Blocks of 5 bytes spread the long value over many Feed calls; the cut must not depend on
        // that.
        for (const size_t blockSize : {size_t{5}, size_t{1} << 20}) {
            EXPECT_EQ(Streamed(page, LayoutOptions(false), blockSize), cut + "\r\n")
                << c.before << " letters, blocks of " << blockSize;
            EXPECT_EQ(Streamed(page, LayoutOptions(true), blockSize), whole + "\r\n")
                << c.before << " letters decoded, blocks of " << blockSize;
        }
    }
}

// A line longer than the pieces it is written in gives the bytes it gave whole: blanks at its
// ends dropped (also decoded ones that fall at a piece's edge, or make up whole pieces),
// preformatted blanks kept, a reference cut by a piece's end read whole. The output is handed
// on while the line is written, never the whole line at once.
TEST(Layout, ALongLineIsWrittenAPieceAtATime) {
    // The pages below are several drain pieces long, so one line spans many of the pieces the
    // layout writes.
    const size_t piece = TextLayout::kDrainBytes;
    const std::string spaces = std::string(4 * piece + 7, ' ');
    std::string decodedSpaces;
    // Each &#32; decodes to a space, so these blanks exist only after decoding; 3 * piece of them
    // fill whole pieces.
    for (size_t i = 0; i < 3 * piece; ++i) decodedSpaces += "&#32;";
    std::string words;
    std::string wordsText;
    // Grows the line until it passes 8 pieces; wordsText holds what it must give, &amp; read as
    // "&" and &nbsp; as a space between "c" and the next "ab".
    while (words.size() < 8 * piece) {
        words += "ab &amp; c&nbsp;";
        wordsText += "ab & c ";
    }
    // The last &nbsp; ends the line, where blanks are dropped, so its space goes from the expected
    // text.
    wordsText.pop_back();
    struct Case {
        const char* name;
        std::string page;
        std::string text;
    };
    // Blanks from references inside a line are kept one for one (3 * piece spaces between x and
    // y), yet at a line's ends they go like literal ones; the &eacute; case starts its 8-byte
    // reference 3 bytes before a piece's end.
    const std::vector<Case> cases = {
        {"decoded blanks at both ends", "<p>" + decodedSpaces + "x" + decodedSpaces + "</p>",
         "x\r\n"},
        {"decoded blanks alone", "<p>" + decodedSpaces + decodedSpaces + "</p><p>y", "y\r\n"},
        {"decoded blanks inside", "<p>x" + decodedSpaces + "y</p>",
         "x" + std::string(3 * piece, ' ') + "y\r\n"},
        {"words and references", "<p>" + words + "</p>", wordsText + "\r\n"},
        {"a reference at a piece's end",
         "<p>" + std::string(piece - 3, 'a') + "&eacute;" + std::string(piece, 'b'),
         std::string(piece - 3, 'a') + "\xC3\xA9" + std::string(piece, 'b') + "\r\n"},
        {"preformatted blanks", "<pre>" + spaces + "x" + spaces + "</pre>",
         spaces + "x" + spaces + "\r\n"},
        {"no references", "<p>" + spaces + std::string(8 * piece, 'z') + spaces,
         std::string(8 * piece, 'z') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionState state;
        std::string out;
        size_t largest = 0;
        // ConvertBuffer is given the whole page at once and calls the lambda for each piece
        // written; returning true lets it go on, and written must be set for the run to count.
        ASSERT_TRUE(ConvertBuffer(c.page, LayoutOptions(true), state,
                                  [&out, &largest](std::string_view bytes) {
                                      out.append(bytes);
                                      // largest records the biggest single piece handed to the
                                      // output.
                                      largest = std::max(largest, bytes.size());
                                      return true;
                                  })
                        .written);
        EXPECT_EQ(out, c.text);
        // No piece over two drain sizes: the output goes out while the line grows, not as one
        // write when it ends.
        EXPECT_LE(largest, 2 * piece);
    }
}

// A made-up page from pieces that try the tokenizer's states, picked by `random`.
std::string RandomPage(test::RandomText& random) {
    // Fragments that open or close comments, raw-text elements, CDATA, svg and references at
    // random places, with a bare "<", ">" and "</", and both a UTF-8 pair and a lone high byte.
    static const std::vector<std::string> pieces = {
        "<p>",        "</p>",        "<li>",       "<ul>",        "</ul>",        "<ol>",
        "<td>",       "<tr>",        "<table>",    "<br/>",       "<hr>",         "<pre>",
        "</pre>",     "<!-- c -->",  "<!--",       "-->",         "<script>",     "</script>",
        "<style>",    "</style >",   "<title>",    "</title>",    "<a href='>'>", "<b x=\"<\">",
        " ",          "\n",          "\r\n",       "\t",          "word",         "&amp;",
        "&nbsp;",     "&#233;",      "<",          ">",           "</",           "<!DOCTYPE x>",
        "<![CDATA[",  "]]>",         "<svg>",      "</svg>",      "<head>",       "</head>",
        "<template>", "</template>", "<textarea>", "</textarea>", "\xC3\xA9",     "\xE9"};
    return random.Join(pieces, 200);
}

TEST(Layout, RandomPagesReadTheSameInRandomBlocks) {
    // A fixed seed makes the 300 pages and their block sizes the same on every run.
    test::RandomText random(20251215);
    for (int round = 0; round < 300; ++round) {
        const std::string page = RandomPage(random);
        for (bool readable : {false, true}) {
            const ConvertOptions options = LayoutOptions(readable);
            // The page read in one block is the result every random cutting must match.
            const std::string whole = Streamed(page, options, 1 << 20);
            ConversionState state;
            std::string out;
            // The converter is driven by hand so that each Feed gets a different size, drawn by
            // Between(1, 17) and clipped by min to the bytes left.
            StreamConverter converter(options, state, [&out](std::string_view piece) {
                out.append(piece);
                return true;
            });
            for (size_t at = 0; at < page.size();) {
                const size_t n = std::min(random.Between(1, 17), page.size() - at);
                ASSERT_TRUE(converter.Feed(std::string_view(page).substr(at, n)));
                at += n;
            }
            // Finish comes after the last Feed; only then is out complete and comparable with
            // whole.
            ASSERT_TRUE(converter.Finish());
            ASSERT_EQ(out, whole) << ::testing::PrintToString(page);
            // Decoded to UTF-8, the text is UTF-8 whatever the page held.
            if (readable) {
                // The valid prefix equals the whole length only if no byte of the text breaks
                // UTF-8.
                ASSERT_EQ(ValidUtf8Prefix(whole).valid, whole.size())
                    << ::testing::PrintToString(page);
            }
        }
    }
}

}  // namespace
}  // namespace lineshift
