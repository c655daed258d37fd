// The pages of response records: their encoding, as browsers choose it with the HTTP header,
// and what is said of them.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "convert/extract.h"
#include "convert/steps.h"
#include "tests/warc/warc_builder.h"
#include "warc/page_reader.h"

namespace lineshift {
namespace {

using test::HttpResponse;
using test::WarcRecord;

std::optional<warc::Page> OnlyPage(const std::string& headers, const std::string& body,
                                   bool main = false) {
    const std::string archive =
        WarcRecord("response", "http://example.org/", "<urn:uuid:1>", HttpResponse(headers, body));
    warc::PageReader reader;
    reader.OpenBytes(archive);
    OptionalSteps steps;
    if (main) {
        TurnOnMain(steps);
    } else {
        TurnOnReadable(steps);
    }
    std::optional<warc::Page> page = reader.Next(steps);
    EXPECT_FALSE(reader.Next(steps));
    EXPECT_TRUE(reader.TakeProblems().empty());
    return page;
}

TEST(WarcPages, TheHttpCharsetNamesTheEncodingUnlessABomDoes) {
    const std::string cyrillic = "\xcf\xf0\xe8\xe2\xe5\xf2";  // "Привет" in windows-1251
    const std::string utf8 = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
    // Each case names the charset expected, the rule that chose it ("http", "bom", "meta" or
    // "fallback") and a word the page text must hold; every case expects `utf8` there, whether the
    // body carried `cyrillic` or `utf8`. CP1251 in quotes comes out as windows-1251, a BOM wins
    // over the header, and the unknown label bogus leaves the utf-8 fallback in force.
    const struct {
        const char* name;
        std::string headers;
        std::string body;
        const char* charset;
        const char* source;
        std::string word;
    } cases[] = {
        {"header only", "Content-Type: text/html; charset=windows-1251\r\n",
         "<p>" + cyrillic + "</p>", "windows-1251", "http", utf8},
        {"header over the page's meta", "Content-Type: text/html; charset=windows-1251\r\n",
         "<meta charset=koi8-r><p>" + cyrillic + "</p>", "windows-1251", "http", utf8},
        {"a label as browsers read it", "Content-Type: text/html; charset=\"CP1251\"\r\n",
         "<p>" + cyrillic + "</p>", "windows-1251", "http", utf8},
        {"BOM over the header", "Content-Type: text/html; charset=windows-1251\r\n",
         "\xef\xbb\xbf<p>" + utf8 + "</p>", "utf-8", "bom", utf8},
        {"meta without a header charset", "Content-Type: text/html\r\n",
         "<meta charset=windows-1251><p>" + cyrillic + "</p>", "windows-1251", "meta", utf8},
        {"an unknown header label counts as none", "Content-Type: text/html; charset=bogus\r\n",
         "<p>" + utf8 + "</p>", "utf-8", "fallback", utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<warc::Page> page = OnlyPage(c.headers, c.body);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->charset, c.charset);
        EXPECT_EQ(page->charsetSource, c.source);
        EXPECT_NE(page->text.find(c.word), std::string::npos) << page->text;
    }
}

// The page's title, language and text are the main content extractor's (ExtractPage), with
// LF line ends, the title line apart from the body.
TEST(WarcPages, MainContentGivesTitleLanguageAndBody) {
    const std::string paragraph =
        "This is the article's text, long enough to count as running text, with commas, "
        "clauses, and more words after them.";
    // The lang attribute de-AT must reach the page unchanged, and the two copies of `paragraph`
    // inside <article> are the text the body is checked for.
    const std::string body =
        "<html lang=\"de-AT\"><head><title>The title | Site</title></head><body>"
        "<nav><a href=/>Home</a> <a href=/x>Other</a></nav><article><h1>The title</h1><p>" +
        paragraph + "</p><p>" + paragraph + "</p></article><footer>(c) us</footer></body></html>";
    const std::optional<warc::Page> page = OnlyPage("Content-Type: text/html\r\n", body, true);
    ASSERT_TRUE(page);
    // The same body is run through ExtractPage with the main step on, so the reader's title,
    // language and body are compared with the extractor's rather than with fixed text.
    ConvertOptions options;
    TurnOnMain(options.steps);
    ConversionState state;
    const PageText extracted = ExtractPage(body, options, state);
    // Without this, two empty titles would let the equality below pass.
    ASSERT_FALSE(extracted.title.empty());
    EXPECT_EQ(page->title, extracted.title);
    EXPECT_EQ(page->lang, "de-AT");
    EXPECT_EQ(page->lang, extracted.lang);
    EXPECT_EQ(page->url, "http://example.org/");
    EXPECT_EQ(page->recordId, "<urn:uuid:1>");
    EXPECT_EQ(page->date, "2024-05-01T12:00:00Z");
    // page->text holds the title, one LF, then the body, which starts at bodyStart.
    EXPECT_EQ(page->text.substr(0, page->bodyStart), extracted.title + "\n");
    std::string text = std::string(extracted.Body());
    // ToLineFeeds gives the extractor's text LF line ends so it can be compared with page->Body(),
    // and each paragraph must end in a LF.
    warc::ToLineFeeds(text);
    EXPECT_EQ(page->Body(), text);
    EXPECT_NE(text.find(paragraph + "\n"), std::string::npos);
}

}  // namespace
}  // namespace lineshift
