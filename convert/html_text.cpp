/*
 * Strips the mark-up from a page's lines, one line at a time, with scripts dropped and character
 * references read when asked. A single HtmlTextLines and InsideTag run across all lines, so a
 * script or tag spanning lines is handled.
 */
#include "convert/html_text.h"

#include "convert/entities.h"
#include "convert/strip.h"

namespace lineshift {

std::string_view HtmlTextLines::Convert(char* data, size_t length, int& InsideTag) {
    // The dropper runs before stripping, while the tags it looks for are still in the line.
    if (m_options.dropScripts) length = m_dropper.FilterLine(data, length);
    length = StripLineBytes(data, length, InsideTag,
                            m_options.decodeEntities ? Nbsp::Keep : Nbsp::Remove);
    // Without decoding, the result points into the caller's bytes; m_decoded is reused, so a
    // decoded line lasts only until the next call.
    if (!m_options.decodeEntities || length == 0) return {data, length};
    m_decoded.clear();
    AppendDecodedEntities({data, length}, m_decoded);
    return m_decoded;
}

void ConvertHtmlToText(LineList& lines, int& InsideTag, TextOptions options) {
    if (!options.decodeEntities && !options.dropScripts) {
        ConvertHtmlToText(lines, InsideTag);
        return;
    }
    HtmlTextLines converter(options);
    LineList text;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::span<char> line = lines.Edit(i);
        const std::string_view result = converter.Convert(line.data(), line.size(), InsideTag);
        // Lines that convert to nothing are dropped from the page.
        if (!result.empty()) text.push_back(result);
    }
    lines = std::move(text);
}

}  // namespace lineshift
