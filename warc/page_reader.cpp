/*
 * Pulls records from a RecordReader, keeps the response records whose HTTP payload is HTML and
 * turns each into a Page with ExtractPage. One ConversionState and one decoding buffer serve every
 * page. Damaged HTML joins the problem list of unreadable records.
 */
#include "warc/page_reader.h"

#include "convert/charset.h"
#include "convert/extract.h"
#include "warc/http.h"

namespace lineshift::warc {

PageReader::PageReader(const std::string& path) {
    m_reader.Open(path);
}

void ToLineFeeds(std::string& text) {
    size_t out = text.find("\r\n");
    if (out == std::string::npos) return;
    // Compacts in place from the first CR LF: each CR before an LF is passed over and the rest
    // move down, so "a\r\nb" becomes "a\nb"; a lone CR stays.
    for (size_t in = out; in < text.size(); ++in) {
        if (text[in] == '\r' && in + 1 < text.size() && text[in + 1] == '\n') continue;
        text[out++] = text[in];
    }
    text.resize(out);
}

std::optional<Page> PageReader::Next(const OptionalSteps& steps) {
    Record record;
    while (m_reader.Next(record)) {
        ++m_records;
        if (record.type != "response") continue;
        HttpPage http;
        // http.body can point into m_storage, which the next record reuses.
        const HttpKind kind = ReadHttpResponse(record.block, m_storage, http);
        if (kind == HttpKind::Other) continue;
        if (kind == HttpKind::Damaged) {
            // Reported as the records that cannot be read are.
            m_reader.ReportProblem({record.offset, http.problem});
            continue;
        }
        ConvertOptions options;
        options.direction = Direction::HtmlToText;
        options.steps = steps;
        const std::string declared = EncodingForLabel(http.charsetLabel);
        // A charset from the HTTP header overrides fromCharset for this page only; `steps` itself
        // is copied, not changed.
        if (!declared.empty()) options.steps.fromCharset = declared;
        PageText text = ExtractPage(http.body, options, m_state);
        Page page;
        page.url = std::move(record.targetUri);
        page.date = std::move(record.date);
        page.recordId = std::move(record.recordId);
        // The title line's CR LF becomes one byte.
        page.bodyStart =
            text.bodyStart > text.title.size() ? text.title.size() + 1 : text.bodyStart;
        page.title = std::move(text.title);
        page.lang = std::move(text.lang);
        page.charset = std::move(text.charset.name);
        // A charset the converter took from that option came from the header here.
        page.charsetSource = !declared.empty() && text.charset.source == "option"
                                 ? "http"
                                 : std::move(text.charset.source);
        page.text = std::move(text.text);
        ToLineFeeds(page.text);
        page.wholePage = text.wholePage;
        page.offset = record.offset;
        return page;
    }
    return std::nullopt;
}

}  // namespace lineshift::warc
