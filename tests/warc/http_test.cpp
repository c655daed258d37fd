// HTTP responses as WARC records hold them: what is a page, how its body is decoded.
#include "warc/http.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/warc/warc_builder.h"

namespace lineshift {
namespace {

using test::HttpResponse;
using warc::HttpKind;

// A complete document that every Html case built on it expects back byte for byte once transfer
// and content encodings are undone; it is 54 bytes long.
const std::string kPage = "<!DOCTYPE html><html><body><p>Hello.</p></body></html>";

// Frames `body` as HTTP chunked data in pieces of `size` bytes, each headed by its length in
// lowercase hex plus `extension`, so Chunked("abcdefg", 5) gives
// "5\r\nabcde\r\n2\r\nfg\r\n0\r\n\r\n". The closing zero chunk never carries the extension, and
// `size` must be above zero for a non-empty body, since `at` advances by it.
std::string Chunked(const std::string& body, size_t size, const std::string& extension = "") {
    std::string out;
    for (size_t at = 0; at < body.size(); at += size) {
        const std::string piece = body.substr(at, size);
        char length[32];
        std::snprintf(length, sizeof length, "%zx", piece.size());
        out.append(length).append(extension).append("\r\n").append(piece).append("\r\n");
    }
    return out + "0\r\n\r\n";
}

// `body` in gzip with a wrong check sum.
std::string BadCheckSum(const std::string& body) {
    std::string gzip = test::Gzip(body);
    // A gzip member ends with a four-byte CRC-32 and a four-byte length, so the sixth byte from
    // the end lies in the CRC. Flipping its low bit leaves the deflate data readable and spoils
    // only the final check.
    gzip[gzip.size() - 6] = static_cast<char>(gzip[gzip.size() - 6] ^ 1);
    return gzip;
}

TEST(WarcHttp, ReadsPagesAndDecodesTheirBodies) {
    struct Case {
        const char* name;
        std::string block;
        HttpKind kind;
        std::string body;     // for Html
        std::string charset;  // for Html
    };
    // The charset is expected as written in the header, with quotes dropped but case kept
    // (KOI8-R). In "chunked, cut short", chunks of 8 take 13 bytes each ("8\r\n", eight bytes,
    // "\r\n"), so 30 bytes hold two whole chunks, a third size line and one data byte. That is 17
    // body bytes, still read as Html. Sniffed bodies keep their leading whitespace. <abbr> and a
    // PDF stay Other, while a bad gzip check sum, a non-hex chunk size and the unknown br coding
    // are Damaged.
    const Case cases[] = {
        {"html with a charset",
         HttpResponse("Content-Type: text/html; charset=windows-1251\r\n", kPage), HttpKind::Html,
         kPage, "windows-1251"},
        {"quoted charset, any case",
         HttpResponse("content-type: TEXT/HTML ; Charset=\"KOI8-R\"\r\n", kPage), HttpKind::Html,
         kPage, "KOI8-R"},
        {"xhtml", HttpResponse("Content-Type: application/xhtml+xml\r\n", kPage), HttpKind::Html,
         kPage, ""},
        {"chunked",
         HttpResponse("Content-Type: text/html\r\nTransfer-Encoding: chunked\r\n",
                      Chunked(kPage, 5)),
         HttpKind::Html, kPage, ""},
        {"chunked with extensions",
         HttpResponse("Content-Type: text/html\r\nTransfer-Encoding: chunked\r\n",
                      Chunked(kPage, 16, ";name=value")),
         HttpKind::Html, kPage, ""},
        {"chunked, cut short",
         HttpResponse("Content-Type: text/html\r\nTransfer-Encoding: chunked\r\n",
                      Chunked(kPage, 8).substr(0, 30)),
         HttpKind::Html, kPage.substr(0, 17), ""},
        {"gzip",
         HttpResponse("Content-Type: text/html\r\nContent-Encoding: gzip\r\n", test::Gzip(kPage)),
         HttpKind::Html, kPage, ""},
        {"x-gzip",
         HttpResponse("Content-Type: text/html\r\nContent-Encoding: x-gzip\r\n", test::Gzip(kPage)),
         HttpKind::Html, kPage, ""},
        {"deflate as zlib data",
         HttpResponse("Content-Type: text/html\r\nContent-Encoding: deflate\r\n",
                      test::Zlib(kPage)),
         HttpKind::Html, kPage, ""},
        {"deflate as raw data",
         HttpResponse("Content-Type: text/html\r\nContent-Encoding: deflate\r\n",
                      test::RawDeflate(kPage)),
         HttpKind::Html, kPage, ""},
        {"chunked gzip",
         HttpResponse(
             "Content-Type: text/html\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n",
             Chunked(test::Gzip(kPage), 9)),
         HttpKind::Html, kPage, ""},
        {"no type, sniffed as a doctype", HttpResponse("", "\r\n  " + kPage), HttpKind::Html,
         "\r\n  " + kPage, ""},
        {"no type, sniffed as <p>", HttpResponse("", "<P>Hi</p>"), HttpKind::Html, "<P>Hi</p>", ""},
        {"no type, sniffed as a comment", HttpResponse("", "<!-- x --><b>b</b>"), HttpKind::Html,
         "<!-- x --><b>b</b>", ""},
        {"no type, <abbr> is not sniffed", HttpResponse("", "<abbr>x</abbr>"), HttpKind::Other, "",
         ""},
        {"no type, a PDF", HttpResponse("", "%PDF-1.4"), HttpKind::Other, "", ""},
        {"an image", HttpResponse("Content-Type: image/png\r\n", kPage), HttpKind::Other, "", ""},
        {"plain text", HttpResponse("Content-Type: text/plain\r\n", kPage), HttpKind::Other, "",
         ""},
        {"no HTTP response", "GET / HTTP/1.1\r\n\r\n", HttpKind::Other, "", ""},
        {"damaged gzip",
         HttpResponse("Content-Type: text/html\r\nContent-Encoding: gzip\r\n", BadCheckSum(kPage)),
         HttpKind::Damaged, "", ""},
        {"bad chunk size",
         HttpResponse("Content-Type: text/html\r\nTransfer-Encoding: chunked\r\n",
                      "zz\r\nabc\r\n0\r\n\r\n"),
         HttpKind::Damaged, "", ""},
        {"unknown content encoding",
         HttpResponse("Content-Type: text/html\r\nContent-Encoding: br\r\n", kPage),
         HttpKind::Damaged, "", ""},
    };
    // The kind must match, with page.problem printed if it does not. Body and charset are checked
    // only for Html, a Damaged kind must come with a non-empty problem, and Other checks nothing
    // more.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `storage` and `page` are new for each case, so nothing decoded in one case reaches the
        // next.
        std::string storage;
        warc::HttpPage page;
        ASSERT_EQ(warc::ReadHttpResponse(c.block, storage, page), c.kind) << page.problem;
        if (c.kind == HttpKind::Html) {
            EXPECT_EQ(page.body, c.body);
            EXPECT_EQ(page.charsetLabel, c.charset);
        }
        if (c.kind == HttpKind::Damaged) {
            EXPECT_FALSE(page.problem.empty());
        }
    }
}

}  // namespace
}  // namespace lineshift
