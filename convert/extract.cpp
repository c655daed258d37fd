/*
 * Converts a page held in memory through ConvertBuffer, gathering every piece it writes into one
 * text, and reads the encoding and language from the page's first bytes. With the main content
 * asked for, the text's first CR LF line is split off as the title.
 */
#include "convert/extract.h"

#include "convert/main_content.h"

namespace lineshift {

PageText ExtractPage(std::string_view page, const ConvertOptions& options, ConversionState& state) {
    PageText result;
    // substr takes the whole page when it is shorter than kCharsetHeadBytes.
    const std::string_view head = page.substr(0, kCharsetHeadBytes);
    result.charset = DetectCharset(head, options.steps.fromCharset, options.steps.fallbackCharset,
                                   options.steps.mainContent);
    result.lang = PageLanguage(head);
    const ConvertResult converted =
        ConvertBuffer(page, options, state, [&result](std::string_view piece) {
            result.text.append(piece);
            return true;
        });
    result.wholePage = converted.wholePage;
    if (options.steps.mainContent) {
        const size_t end = result.text.find("\r\n");
        // With no CR LF the whole text is the title and Body is empty; for "Ab\r\nCd", end is 2
        // and bodyStart 4.
        if (end == std::string::npos) {
            result.title = result.text;
            result.bodyStart = result.text.size();
        } else {
            result.title = result.text.substr(0, end);
            result.bodyStart = end + 2;
        }
    }
    return result;
}

}  // namespace lineshift
