#pragma once

#include <string_view>

#include "convert/linelist.h"

namespace lineshift {

inline constexpr std::string_view kDefaultCharset = "windows-1251";

// Fills `PageLines` with the page template around `SourceLines`, one "<br>" per text line.
// The text is copied byte for byte, without escaping. `charset` goes into the content-type
// line of the page.
void ConvertTextToHtml(const LineList& SourceLines, std::string_view baseName,
                       std::string_view caption, LineList& PageLines,
                       std::string_view charset = kDefaultCharset);

}  // namespace lineshift
