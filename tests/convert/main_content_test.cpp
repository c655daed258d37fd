// The main content of small pages: what is kept, what is left out, and the title line.
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/steps.h"
#include "convert/stream.h"
#include "tests/convert/streamed.h"

namespace lineshift {
namespace {

// true turns on the main-content steps with TurnOnMain; false the readable ones, whose output a
// case without text of its own must equal.
ConvertOptions MainOptions(bool main) {
    ConvertOptions options;
    options.direction = Direction::HtmlToText;
    if (main) {
        TurnOnMain(options.steps);
    } else {
        TurnOnReadable(options.steps);
    }
    return options;
}

// A paragraph of running text, different for each `n`.
std::string Sentence(int n) {
    // The number makes every sentence different, so the expected text shows which paragraphs were
    // kept and in what order.
    return "Sentence " + std::to_string(n) +
           " of the story, with commas, clauses and enough words to read as running text.";
}

// Paragraphs and Lines go together: for the same from and count, the sentences as <p> elements and
// as the CRLF lines layout makes of them; the newline after each </p> is a blank between blocks
// that gives no line.
std::string Paragraphs(int from, int count) {
    std::string html;
    for (int i = from; i < from + count; ++i) html += "<p>" + Sentence(i) + "</p>\n";
    return html;
}

std::string Lines(int from, int count) {
    std::string text;
    for (int i = from; i < from + count; ++i) text += Sentence(i) + "\r\n";
    return text;
}

// A list whose items are only links, e.g. name "menu" and i 2 give <li><a href="/menu2">menu link
// 2</a></li>, so the list's text is all link text.
std::string LinkList(const std::string& name, int count) {
    std::string html = "<ul>";
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        html.append("<li><a href=\"/").append(name).append(number).append("\">");
        html.append(name).append(" link ").append(number).append("</a></li>");
    }
    return html + "</ul>\n";
}

// Items of a list of sources, long and full of commas.
std::string References(int count) {
    std::string html;
    for (int i = 0; i < count; ++i) {
        html += "<li>Writer A, Writer B, Writer C, et al. A study of words, number " +
                std::to_string(i) + ", in print. The Journal, 2001;3:14-20.</li>";
    }
    return html;
}

// A table of contents: `count` sections of one part each, every entry a link.
std::string Contents(int count) {
    std::string html = "<ul>";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        html.append("<li><a href=#s").append(n).append(">Section ").append(n);
        html.append("</a><ul><li><a href=#s").append(n).append(".1>Part ").append(n);
        html.append(".1</a></li></ul></li>");
    }
    return html + "</ul>";
}

// The text Contents(count) must give: per section an outer item's line and a deeper item's line,
// with the prefixes the layout tests call kBullet and kInner.
std::string ContentsLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text.append("\xE2\x80\xA2 Section ").append(n).append("\r\n\xE2\x96\xA1 Part ");
        text.append(n).append(".1\r\n");
    }
    return text;
}

struct MainCase {
    const char* name;
    std::string page;
    std::string text;  // --main's; empty: the same as --readable's
};

// Names a failing case by its name, not by its long page.
void PrintTo(const MainCase& c, std::ostream* os) {
    *os << c.name;
}

class MainCases : public ::testing::TestWithParam<MainCase> {};

// Every case is checked twice, the page whole and in 7-byte blocks, and both must give the same
// text.
TEST_P(MainCases, KeepsTheArticleAndLeavesOutThePageAroundIt) {
    const MainCase& c = GetParam();
    // An empty text means --main must leave the page as --readable lays it out, as for the home
    // page of link lists, the empty page and the text without blocks.
    const std::string expected =
        c.text.empty() ? test::Streamed(c.page, MainOptions(false), 1 << 20) : c.text;
    EXPECT_EQ(test::Streamed(c.page, MainOptions(true), 1 << 20), expected);
    // The page may come in blocks of any size.
    EXPECT_EQ(test::Streamed(c.page, MainOptions(true), 7), expected);
}

// Prefix of an outer list item's line.
const std::string kBullet = "\xE2\x80\xA2 ";

// Each case is a small page made from the helpers and the text --main must give: mostly a heading
// line, taken from the h1 or from the page's title without its site part, then the article's
// lines, with menus, asides, footers, comments, credits, hidden parts and notices left out.
INSTANTIATE_TEST_SUITE_P(
    Pages, MainCases,
    ::testing::Values(
        MainCase{"an article between a nav, an aside and a footer",
                 "<html><head><title>Story | Site</title></head><body><nav>" + LinkList("menu", 6) +
                     "</nav><article><h1>The story</h1>" + Paragraphs(1, 4) +
                     "</article><aside><p>" + Sentence(90) + "</p></aside><footer><p>" +
                     Sentence(91) + "</p></footer></body></html>",
                 "The story\r\n" + Lines(1, 4)},
        MainCase{"no semantic elements: the densest block",
                 "<title>Plain page</title><div id=top>" + LinkList("menu", 8) +
                     "</div><div class=x><div>" + Paragraphs(1, 5) + "</div></div><div>" +
                     LinkList("more", 8) + "</div>",
                 "Plain page\r\n" + Lines(1, 5)},
        MainCase{"comments under the article",
                 "<h1>Title</h1><div class=post>" + Paragraphs(1, 4) +
                     "</div><div class=comments><h2>3 comments</h2>" + Paragraphs(50, 6) + "</div>",
                 "Title\r\n" + Lines(1, 4)},
        MainCase{"replies nested in each other under the article, each counted once",
                 "<div class=main><h1>Title</h1>" + Paragraphs(1, 4) +
                     "<div class=comments><div class=comment>" + Paragraphs(50, 1) +
                     "<div class=comment>" + Paragraphs(51, 1) + "<div class=comment>" +
                     Paragraphs(52, 1) + "</div></div></div></div></div>",
                 "Title\r\n" + Lines(1, 4)},
        MainCase{"a thread whose replies are most of the page: they are its content",
                 "<div class=main><h1>Question</h1>" + Paragraphs(1, 1) +
                     "<div class=comments><div class=comment>" + Paragraphs(50, 3) +
                     "</div><div class=comment>" + Paragraphs(53, 3) + "</div></div></div>",
                 "Question\r\n" + Lines(1, 1) + Lines(50, 6)},
        MainCase{"a layout table: the column of links beside the text left out",
                 "<title>Trip</title><table><tr><td><a href=/a>Home</a><br><a href=/b>Trips</a>"
                 "<br></td><td>" +
                     Sentence(1) + "<br><br>" + Sentence(2) + "<br><br>" + Sentence(3) +
                     "<br><br>" + Sentence(4) + "</td></tr></table>",
                 "Trip\r\n" + Lines(1, 4)},
        MainCase{"a list and a table inside the article",
                 "<article><h1>Facts</h1>" + Paragraphs(1, 3) +
                     "<ul><li>first point</li><li>second point</li></ul><table><tr><td>a</td>"
                     "<td>1</td></tr><tr><td>b</td><td>2</td></tr></table>" +
                     Paragraphs(4, 1) + "</article>" + LinkList("menu", 6),
                 "Facts\r\n" + Lines(1, 3) + kBullet + "first point\r\n" + kBullet +
                     "second point\r\na\t1\r\nb\t2\r\n" + Lines(4, 1)},
        MainCase{
            "references whose titles are links, and a list of links in the article",
            "<article><h1>Cited</h1>" + Paragraphs(1, 3) +
                "<ol><li><a href=/1>A paper on words</a>. Journal. 2001.</li>"
                "<li><a href=/2>Another paper on the same words</a>. The Press, 2004.</li></ol>" +
                LinkList("see", 4) + "</article>",
            "Cited\r\n" + Lines(1, 3) +
                "1. A paper on words. Journal. 2001.\r\n2. Another paper on the same words. The "
                "Press, 2004.\r\n"},
        MainCase{"advertisements' labels in the article, alone on their lines",
                 "<article><h1>Ads</h1>" + Paragraphs(1, 2) +
                     "<div><span>ADVERTISEMENT</span></div><p>Anzeige</p>" + Paragraphs(3, 1) +
                     "<p>Publicit\xC3\xA9</p><p>Advertising pays, they said.</p>" +
                     Paragraphs(4, 1) + "</article>",
                 "Ads\r\n" + Lines(1, 3) + "Advertising pays, they said.\r\n" + Lines(4, 1)},
        MainCase{"a list of references that outscores the article it stands under",
                 "<title>Study | Journal</title><nav>" + LinkList("menu", 40) +
                     "</nav><div class=wrap><div class=abstract>" + Paragraphs(1, 4) +
                     "</div></div><div class=article__references><ol>" + References(6) +
                     "</ol></div>",
                 "Study\r\n" + Lines(1, 4)},
        MainCase{"short lines after the article's last paragraph",
                 "<article><h1>Ends</h1>" + Paragraphs(1, 3) +
                     "<p>Be there or be square!</p><p>Share this</p><p>Print</p><h2>More from "
                     "us</h2><p>Sign up for the letter that brings you the week.</p></article>",
                 "Ends\r\n" + Lines(1, 3) + "Be there or be square!\r\n"},
        MainCase{"a lone h1 above the text",
                 "<title>Other | Site</title><header><h1>The heading</h1></header><div>" +
                     LinkList("menu", 5) + "</div><div class=body>" + Paragraphs(1, 4) + "</div>",
                 "The heading\r\n" + Lines(1, 4)},
        MainCase{"a standfirst between the heading above and the article",
                 "<header><h1>The heading</h1><p>Photo: the harbour</p><p>" + Sentence(1) +
                     "</p></header><nav>" + LinkList("menu", 3) + "</nav><div class=body>" +
                     Paragraphs(2, 4) + "</div>",
                 "The heading\r\n" + Lines(1, 5)},
        MainCase{"the page's title without the site's name",
                 "<title>A long story told | The Site</title><div>" + Paragraphs(1, 4) + "</div>",
                 "A long story told\r\n" + Lines(1, 4)},
        MainCase{"hidden blocks",
                 "<h1>Shown</h1><div>" + Paragraphs(1, 3) + "<div hidden>" + Sentence(70) +
                     "</div><p aria-hidden=true>" + Sentence(71) +
                     "</p><div style=\"display: none\">" + Sentence(72) + "</div>" +
                     Paragraphs(4, 1) + "</div>",
                 "Shown\r\n" + Lines(1, 4)},
        MainCase{"a figure's caption and the photo's credit",
                 "<article><h1>Pictured</h1>" + Paragraphs(1, 2) +
                     "<figure><img src=a.jpg><figcaption>The harbour at dawn</figcaption>"
                     "</figure><p class=image-credit>Photo: A. Person</p>" +
                     Paragraphs(3, 2) + "</article>",
                 "Pictured\r\n" + Lines(1, 4)},
        MainCase{"photos' credits on their own lines, a heading that only looks like one",
                 "<article><h1>Credited</h1>" + Paragraphs(1, 2) +
                     "<img src=a.jpg><p>Foto: A. Person</p><img src=b.jpg><p>(Image: Agency)</p>"
                     "<h2>Photos: the best of the year</h2>" +
                     Paragraphs(3, 2) + "</article>",
                 "Credited\r\n" + Lines(1, 2) + "Photos: the best of the year\r\n" + Lines(3, 2)},
        MainCase{"a gallery and a player inside the article, a script's hook kept",
                 "<article><h1>Shown</h1>" + Paragraphs(1, 2) + "<div class=\"grid-gallery\">" +
                     Paragraphs(60, 6) + "</div><div class=\"js-lightbox-gallery\">" +
                     Paragraphs(3, 1) + "</div><div class=audio-player>" + Paragraphs(70, 2) +
                     "</div>" + Paragraphs(4, 1) + "</article>",
                 "Shown\r\n" + Lines(1, 4)},
        MainCase{"soft hyphens, which no reader sees",
                 "<article><h1>Hy\xC2\xADphens</h1>" + Paragraphs(1, 2) +
                     "<p>Some\xC2\xADwhere in a sen&shy;tence, hyphens may break words.</p>"
                     "<p>\xC2\xAD&shy;</p>" +
                     Paragraphs(3, 2) + "</article>",
                 "Hyphens\r\n" + Lines(1, 2) +
                     "Somewhere in a sentence, hyphens may break words.\r\n" + Lines(3, 2)},
        MainCase{"a table whose rows start with a link",
                 "<article><h1>Films</h1>" + Paragraphs(1, 2) +
                     "<table><tr><td><a href=/a>Film A</a></td><td>1947</td><td>" + Sentence(3) +
                     "</td></tr><tr><td><a href=/b>Film B</a></td><td>1964</td><td>" + Sentence(4) +
                     "</td></tr></table></article>",
                 "Films\r\n" + Lines(1, 2) + "Film A\t1947\t" + Lines(3, 1) + "Film B\t1964\t" +
                     Lines(4, 1)},
        MainCase{"related stories inside the article, whatever their length",
                 "<body class=\"layout--related\"><article><h1>Related</h1>" + Paragraphs(1, 3) +
                     "<div class=jp-relatedposts>" + Paragraphs(80, 5) + "</div></article></body>",
                 "Related\r\n" + Lines(1, 3)},
        MainCase{"a cookie notice longer than the article",
                 "<div class=cookie-notice><div class=notice-body>" + Paragraphs(40, 5) +
                     "</div></div><main><h1>Short</h1>" + Paragraphs(1, 3) + "</main>",
                 "Short\r\n" + Lines(1, 3)},
        MainCase{"the page's title again over the text",
                 "<title>Energy for all | Site</title><div><div class=title>Energy for all</div>" +
                     Paragraphs(1, 3) + "</div>",
                 "Energy for all\r\n" + Lines(1, 3)},
        MainCase{"hidden inline elements, to their own end or their block's",
                 "<h1>Shown</h1><div>" + Paragraphs(1, 2) +
                     "<p>Seen <span hidden>unseen <span>nested</span> still</span>and "
                     "<em aria-hidden=true>gone</em>kept, <span style=\"display:none\"><math>"
                     "<mi>x</mi></math></span>here.</p><p>One <b hidden>open to the end.</p>" +
                     Paragraphs(3, 1) + "</div>",
                 "Shown\r\n" + Lines(1, 2) + "Seen and kept, here.\r\nOne\r\n" + Lines(3, 1)},
        MainCase{"images, whose alternative text is no part of the article",
                 "<h1>Shown</h1><div>" + Paragraphs(1, 2) +
                     "<p>A photo <img src=g.png alt=\"The harbour at dawn\"> of the harbour, "
                     "<img src=f.png alt=\"{x}\" aria-hidden=true>taken early.</p></div>",
                 "Shown\r\n" + Lines(1, 2) + "A photo of the harbour, taken early.\r\n"},
        MainCase{"datelines before the lead paragraph and after it",
                 "<article><h1>Dated</h1><p>May 4, 2019</p>" + Paragraphs(1, 1) +
                     "<p>Bern, 17.08.2007 - a speech given at the meeting of the cities, 18 "
                     "August 2007</p><p>23.06.2016 at 16:14 - A. Writer</p>" +
                     Paragraphs(2, 1) + "<p>Posted 12:30</p>" + Paragraphs(3, 1) + "</article>",
                 "Dated\r\n" + Lines(1, 1) +
                     "Bern, 17.08.2007 - a speech given at the meeting of the cities, 18 August "
                     "2007\r\n" +
                     Lines(2, 1) + "Posted 12:30\r\n" + Lines(3, 1)},
        MainCase{"a kicker and a path above the article's heading",
                 "<article><div><a href=/>Home</a> / <a href=/p>Politics</a></div><p>Politics</p>"
                 "<h1>The vote</h1>" +
                     Paragraphs(1, 3) + "</article>",
                 "The vote\r\n" + Lines(1, 3)},
        MainCase{"an icon's title inside svg, which is no page title",
                 "<title>Trip | Site</title><header><svg><title/><path d=M0/></svg>" +
                     LinkList("menu", 4) + "</header><div class=body><h1>The trip</h1>" +
                     Paragraphs(1, 3) + "</div>",
                 "The trip\r\n" + Lines(1, 3)},
        MainCase{"a link left open in the header, ended by the next link",
                 "<header><span><a href=/login>Sign in</span><p><a href=/x>Close</a></p></header>"
                 "<div class=body><h1>Open link</h1>" +
                     Paragraphs(1, 3) + "</div>" + LinkList("more", 6),
                 "Open link\r\n" + Lines(1, 3)},
        MainCase{"a home page of link lists is given whole",
                 "<title>Home</title><h1>Welcome</h1>" + LinkList("news", 10) +
                     LinkList("sport", 10) + "<p>Short words.</p>",
                 ""},
        MainCase{"a table of contents with a note under it: its links are the page",
                 "<title>Contents | Docs</title><div class=page><nav>" + LinkList("menu", 4) +
                     "</nav><div class=body><h1>Contents</h1>" + Contents(120) +
                     "</div><div class=footer>The pages are licensed under the licence of the "
                     "docs, version 2, and their examples under a licence of their own, as the "
                     "history of the project tells, with commas.</div></div>",
                 "Contents\r\n" + ContentsLines(120)},
        MainCase{"an empty page", "", ""},
        MainCase{"text without blocks", "just text, no tags at all", ""}),
    [](const ::testing::TestParamInfo<MainCase>& param) {
        // gtest takes only letters, digits and underscores in a test's name, so only the
        // alphanumeric bytes of the case's name are kept; the cast keeps isalnum from getting a
        // negative char.
        std::string name;
        for (const char c : std::string(param.param.name)) {
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        }
        return name;
    });

// While the encoding is a guess (no byte-order mark, no label given, no declaration in the
// first 1,024 bytes), a declaration met later in the page's head decides it for the main
// content, as a browser changes the encoding when it meets one; the readable text keeps the
// first 1,024 bytes' rule.
TEST(MainContent, ALateMetaCharsetDecidesTheEncoding) {
    // The comment is 2,007 bytes, so the meta declaration after it lies beyond the first 1,024
    // bytes.
    const std::string comment = "<!--" + std::string(2000, '-') + "-->";
    // "Привет, мир" in windows-1251, in a paragraph long enough to be the page's article.
    const std::string words = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0";
    std::string paragraph;
    // Twelve copies in each of two paragraphs make enough text for the div to be picked as the
    // article.
    for (int i = 0; i < 12; ++i) paragraph += words + ", ";
    const std::string page = comment + "<meta charset=windows-1251><title>T</title><div><p>" +
                             paragraph + "</p><p>" + paragraph + "</p></div>";
    const std::string text = test::Streamed(page, MainOptions(true), 1 << 20);
    // The searched bytes are the first word and its comma as UTF-8; they appear only if the late
    // declaration was used for the conversion.
    EXPECT_NE(text.find("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "), std::string::npos)
        << text;
    const std::string readable = test::Streamed(page, MainOptions(false), 1 << 20);
    // The readable run keeps the guessed encoding, so even the first two letters of that word must
    // not turn up in UTF-8.
    EXPECT_EQ(readable.find("\xD0\x9F\xD1\x80"), std::string::npos) << readable;
}

// A page's buffers are kept for the next page on the same thread: the next page starts from
// nothing all the same, after a page with many more blocks and lines, one whose laid-out text
// is more than is kept, and one too long to be held.
TEST(MainContent, ReadsEachPageAfreshAfterAnother) {
    // A small page with an article, read alone, gives the text every later read of it must match;
    // its value is checked first.
    const std::string page = "<title>Small</title><div>" + LinkList("menu", 4) + "</div><article>" +
                             Paragraphs(1, 4) + "</article>";
    const std::string alone = test::Streamed(page, MainOptions(true), 1 << 20);
    ASSERT_EQ(alone, "Small\r\n" + Lines(1, 4));
    std::string many = "<title>Many</title>";
    // 300 divs that are never closed, each with a section of two paragraphs: far more blocks and
    // lines than the small page.
    for (int i = 0; i < 300; ++i) many += "<div><section>" + Paragraphs(i, 2) + "</section>";
    std::string large = "<div>";
    while (large.size() < (size_t{3} << 20)) large += Paragraphs(1, 20);
    ConvertOptions holdsLittle = MainOptions(true);
    // A limit of 1 << 16 bytes, far under the large page's size.
    holdsLittle.steps.mainMaxSize = 1 << 16;
    for (const auto& [before, options] :
         {std::pair{many, MainOptions(true)}, std::pair{large, MainOptions(true)},
          std::pair{large, holdsLittle}}) {
        // Its output is not checked; the run is there to leave the thread's buffers as such a page
        // leaves them.
        test::Streamed(before, options, 1 << 20);
        // The small page must read as it did alone, whole and in 7-byte blocks, after each of the
        // three runs.
        EXPECT_EQ(test::Streamed(page, MainOptions(true), 1 << 20), alone);
        EXPECT_EQ(test::Streamed(page, MainOptions(true), 7), alone);
    }
}

// The bytes the allocator has handed out, in its heap and in blocks mapped apart.
size_t InUse() {
    // mallinfo2 is glibc's form with size_t counts; uordblks is the bytes in use in the heap,
    // hblkhd the bytes in blocks mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Hands out a page a block at a time, and notes the most memory in use when each block is
// asked for: the run has then read what came before it.
class SamplingPage : public std::streambuf {
public:
    // Holds only a view, so the page's string must outlive this buffer and the stream reading it.
    explicit SamplingPage(std::string_view page) : m_page(page) {}
    size_t Peak() const { return m_peak; }

protected:
    int_type underflow() override {
        m_peak = std::max(m_peak, InUse());
        // The peak is sampled even on the last call, when all bytes are out, so the memory held
        // after the whole page is read counts too.
        if (m_at == m_page.size()) return traits_type::eof();
        // Blocks of at most 64 KiB; the last one takes what is left.
        const size_t n = std::min(m_page.size() - m_at, size_t{1} << 16);
        // setg takes char*, so the const bytes of the view are handed out as the get area.
        char* begin = const_cast<char*>(m_page.data() + m_at);
        setg(begin, begin, begin + n);
        m_at += n;
        // underflow returns the next byte without using it up; gptr still points at begin.
        return traits_type::to_int_type(*begin);
    }

private:
    // m_at counts the bytes handed out so far, m_peak the most InUse has shown at any request.
    std::string_view m_page;
    size_t m_at = 0;
    size_t m_peak = 0;
};

// A page of little but tags ("<li>a" over and over) would make a block and a line of every few
// bytes, each costing several times its bytes in the tree: such a page is laid out whole, as
// it comes, and what the run holds stays within a few times the page.
TEST(MainContent, HoldsNoTreeLargerThanThePage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep no count of the bytes in use";
#else
    // A short article, then a list that is never closed.
    std::string page = "<title>Items</title><article>" + Paragraphs(1, 4) + "</article><ul>";
    const std::string item = "<li>a";
    // The page is allocated once here, before `before` is taken, so its 12 MiB are counted before
    // the run starts and not in the rise.
    page.reserve(page.size() + (size_t{12} << 20));
    while (page.size() < (size_t{12} << 20)) page += item;
    SamplingPage sampling(page);
    std::istream in(&sampling);
    ConversionState state;
    // Taken after the page and the stream exist, so only what the run allocates raises the peak
    // above it.
    const size_t before = InUse();
    size_t written = 0;
    // ConvertStream reads the istream to its end; the lambda only counts the bytes written and
    // keeps none.
    const ConvertResult result =
        ConvertStream(in, MainOptions(true), state, [&](std::string_view piece) {
            written += piece.size();
            return true;
        });
    EXPECT_TRUE(result.written);
    EXPECT_FALSE(result.wholePage);  // no limit was passed: no warning
    // The run may hold up to the page's size plus 32 MiB above where it started, about 44 MiB for
    // this 12 MiB page.
    EXPECT_LE(sampling.Peak() - before, page.size() + (size_t{32} << 20));
    // All the page's text: the article and every item.
    EXPECT_EQ(written, test::Streamed(page, MainOptions(false), 1 << 20).size());
#endif
}

}  // namespace
}  // namespace lineshift
