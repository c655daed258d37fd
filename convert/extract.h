#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/charset.h"
#include "convert/stream.h"

namespace lineshift {

// A page held in memory, converted to text, with what the page says of itself.
struct PageText {
    // The converted text as a file's conversion writes it (CR LF line ends). With the main
    // content, its first line is the title.
    std::string text;
    // With the main content: the title (the text's first line, without its CR LF) and where
    // the text after it starts. Otherwise empty and 0.
    std::string title;
    size_t bodyStart = 0;
    // The lang attribute of the page's <html>; empty when it has none.
    std::string lang;
    // The encoding the page was read in, and why (see DetectCharset).
    CharsetChoice charset;
    // With the main content asked for, the page was longer than its limit and given whole.
    bool wholePage = false;

    std::string_view Body() const { return std::string_view(text).substr(bodyStart); }
};

// Converts `page` as ConvertBuffer does with `options` (HTML to text, decoded to UTF-8: the
// readable text or the main content) and reads its language and encoding from its first
// bytes, as the conversion chose it.
PageText ExtractPage(std::string_view page, const ConvertOptions& options, ConversionState& state);

}  // namespace lineshift
