#include "convert/html_tokenizer.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace lineshift {
namespace {

// Writes down what the tokenizer hands over: "[text]" (pieces joined), "@name=value", a tag
// as "<name>", "</name>", "<name/>" ("+" before ">" when its attributes were asked for),
// "!" for a comment and "$" for the end, apart by "|". It asks for the attributes of "a"
// and "img", reads script and title as raw text and allows CDATA inside svg.
class RecordingSink : public TokenSink {
public:
    void Text(std::string_view text) override {
        EXPECT_FALSE(text.empty());
        if (!m_inText) Add("[");
        m_tokens.append(text);
        m_inText = true;
    }
    AfterTag Tag(const TagToken& tag) override {
        Add(std::string(tag.end ? "</" : "<") + std::string(tag.name) +
            (tag.selfClosing ? "/" : "") + (tag.attributes ? "+" : "") + ">");
        if (tag.name == "svg" && !tag.selfClosing) m_svgDepth += tag.end ? -1 : 1;
        if (tag.end) return AfterTag::Data;
        if (tag.name == "script" || tag.name == "title") return AfterTag::RawText;
        return tag.name == "plaintext" ? AfterTag::Plaintext : AfterTag::Data;
    }
    bool WantsAttributes(std::string_view name) override { return name == "a" || name == "img"; }
    void Attribute(std::string_view name, std::string_view value) override {
        Add("@" + std::string(name) + "=" + std::string(value));
    }
    void Comment() override { Add("!"); }
    bool CDataAllowed() const override { return m_svgDepth > 0; }
    void End() override { Add("$"); }

    const std::string& Tokens() const { return m_tokens; }

private:
    void Add(const std::string& token) {
        if (m_inText) m_tokens += "]";
        m_inText = false;
        if (!m_tokens.empty()) m_tokens += "|";
        m_tokens += token;
    }

    std::string m_tokens;
    bool m_inText = false;
    int m_svgDepth = 0;
};

std::string TokensOf(std::string_view page, size_t blockSize) {
    RecordingSink sink;
    HtmlTokenizer tokenizer(sink);
    for (size_t at = 0; at < page.size(); at += blockSize) {
        tokenizer.Feed(page.substr(at, blockSize));
    }
    tokenizer.Finish();
    return sink.Tokens();
}

std::string TokensCutAt(std::string_view page, size_t at) {
    RecordingSink sink;
    HtmlTokenizer tokenizer(sink);
    tokenizer.Feed(page.substr(0, at));
    tokenizer.Feed(page.substr(at));
    tokenizer.Finish();
    return sink.Tokens();
}

struct TokenCase {
    std::string page;
    std::string tokens;
};

void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.page);
}

class TokenCases : public ::testing::TestWithParam<TokenCase> {};

// The same tokens for the page in one piece, byte by byte and cut in two anywhere.
TEST_P(TokenCases, AreTheSameWhereverThePageIsCut) {
    const TokenCase& c = GetParam();
    ASSERT_EQ(TokensOf(c.page, c.page.size() + 1), c.tokens);
    ASSERT_EQ(TokensOf(c.page, 1), c.tokens);
    for (size_t at = 1; at < c.page.size(); ++at) {
        ASSERT_EQ(TokensCutAt(c.page, at), c.tokens) << "cut at " << at;
    }
}

const std::string kLongValue(HtmlTokenizer::kValueLimit + 10, 'v');

INSTANTIATE_TEST_SUITE_P(
    Pages, TokenCases,
    ::testing::Values(
        TokenCase{"a<b>c</b>d", "[a]|<b>|[c]|</b>|[d]|$"},
        TokenCase{"<A HREF=\"x y\" Title='q' Flag>t</A >",
                  "@href=x y|@title=q|@flag=|<a+>|[t]|</a>|$"},
        TokenCase{"<a b c=d e = \"f\" g>", "@b=|@c=d|@e=f|@g=|<a+>|$"},
        // An unquoted value runs to a blank or ">", a "/" in it included.
        TokenCase{"<img src=a/b alt=c/>", "@src=a/b|@alt=c/|<img+>|$"},
        TokenCase{"<img/><br/><br />x<p/ ><i x=1>", "<img/+>|<br/>|<br/>|[x]|<p/>|<i>|$"},
        // Attributes of end tags are read but never asked for.
        TokenCase{"</a href=x>", "</a>|$"},
        TokenCase{"<a title=\"" + kLongValue + "\">",
                  "@title=" + kLongValue.substr(0, HtmlTokenizer::kValueLimit) + "|<a+>|$"},
        TokenCase{"<abcdefghijklmnopqrstuvwxyz>", "<abcdefghijklmnopq>|$"},
        TokenCase{"<!--x-->a<!---->b<!-->c<!x>d<?pi?>e</ x>f</>g<!DOCTYPE html>",
                  "!|[a]|!|[b]|!|[c]|!|[d]|!|[e]|!|[fg]|!|$"},
        TokenCase{"<!-- a -- b --!>c<!-- never closed <p>", "!|[c]|$"},
        TokenCase{"a < b <3 <", "[a < b <3 <]|$"}, TokenCase{"x</", "[x</]|$"},
        TokenCase{"<script>x</scrip</SCRIPT y=1>z", "<script>|[x</scrip]|</script>|[z]|$"},
        TokenCase{"<script>a</scriptx>b</script/>c", "<script>|[a</scriptx>b]|</script>|[c]|$"},
        TokenCase{"<title>a</tit", "<title>|[a</tit]|$"},
        TokenCase{"<title>a</title", "<title>|[a</title]|$"},
        TokenCase{"<title><!--a--></title\tclass=x>", "<title>|[<!--a-->]|</title>|$"},
        TokenCase{"<![CDATA[x]]><svg><![CDATA[a]b]]]>c</svg>", "!|<svg>|[a]b]c]|</svg>|$"},
        TokenCase{"<svg/><![CDATA[x]]>y", "<svg/>|!|[y]|$"},
        TokenCase{"<svg><![CDATA[x]]", "<svg>|[x]]]|$"},
        TokenCase{"<svg><![CDATA[x]", "<svg>|[x]]|$"},
        TokenCase{"<plaintext></plaintext><b>", "<plaintext>|[</plaintext><b>]|$"},
        TokenCase{"<p", "$"}, TokenCase{"", "$"}));

// A piece of markup after a run of text long enough to put each of its bytes (the "<", a
// name's end, "=", a quote, a blank, ">") at every place of a 16- and a 64-byte window:
// the text is `pad` times the byte `fill`, and the tokens are the text's and then `tokens`.
struct PlacedCase {
    std::string markup;
    std::string tokens;
    char fill = 'x';
};

void PrintTo(const PlacedCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.markup) << " after " << ::testing::PrintToString(c.fill);
}

class PlacedCases : public ::testing::TestWithParam<PlacedCase> {};

// The same tokens wherever the markup starts, for the page in one piece and cut in two
// anywhere: a reader that classifies the bytes a window at a time sees each byte at the
// window's last place, its first and across its end, and blocks that end there.
TEST_P(PlacedCases, AreTheSameWhereverTheMarkupLies) {
    const PlacedCase& c = GetParam();
    for (size_t pad = 1; pad <= 140; ++pad) {
        const std::string page = std::string(pad, c.fill) + c.markup;
        const std::string tokens = "[" + std::string(pad, c.fill) + "]|" + c.tokens;
        ASSERT_EQ(TokensOf(page, page.size()), tokens) << "after " << pad;
        for (const size_t block : {size_t{16}, size_t{63}, size_t{64}, size_t{65}}) {
            ASSERT_EQ(TokensOf(page, block), tokens) << "after " << pad << ", blocks of " << block;
        }
        for (size_t at = 1; at < page.size(); ++at) {
            ASSERT_EQ(TokensCutAt(page, at), tokens) << "after " << pad << ", cut at " << at;
        }
    }
}

const std::string kLongUrl = "https://example.org/" + std::string(80, 'u') + "/page.html";

INSTANTIATE_TEST_SUITE_P(
    Windows, PlacedCases,
    ::testing::Values(
        PlacedCase{"<p>a</p>", "<p>|[a]|</p>|$"},
        PlacedCase{"<DIV Class=\"c d\" ID='e>f'>g</Div >", "<div>|[g]|</div>|$"},
        PlacedCase{"<a HREF=\"" + kLongUrl + "\" title='t \"q\"'>x</a>",
                   "@href=" + kLongUrl + "|@title=t \"q\"|<a+>|[x]|</a>|$"},
        PlacedCase{"<img\tsrc=\"s\"\nalt=\"a>b\"/><br/>", "@src=s|@alt=a>b|<img/+>|<br/>|$"},
        PlacedCase{"<a b=\"=\" c='/' d=e/ f>", "@b==|@c=/|@d=e/|@f=|<a+>|$"},
        PlacedCase{"<span\f\r data-x=1 hidden>\xC3\xA9</span>", "<span>|[\xC3\xA9]|</span>|$"},
        PlacedCase{"<abcdefghijklmnopqrstuvwxyz title=\"x\">y", "<abcdefghijklmnopq>|[y]|$"},
        PlacedCase{"<a Abcdefghijklmnopqrstuvwxyz=1>", "@abcdefghijklmnopq=1|<a+>|$"},
        PlacedCase{"<i>< p><!--<b>--><?x?></ p></><p", "<i>|[< p>]|!|!|!|$"},
        PlacedCase{"<script>a<b>\"</script>c", "<script>|[a<b>\"]|</script>|[c]|$"},
        PlacedCase{"<p>\xE9<i>\xFF</i>", "<p>|[\xE9]|<i>|[\xFF]|</i>|$", '\xE9'},
        PlacedCase{"<b>\xC3\xA9 \xE2\x80\x94</b>", "<b>|[\xC3\xA9 \xE2\x80\x94]|</b>|$", ' '}));

}  // namespace
}  // namespace lineshift
