#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/linelist.h"
#include "convert/output.h"
#include "text/byte_scan.h"

namespace lineshift {

inline constexpr std::string_view kDefaultCharset = "windows-1251";

// The lines of the page template in front of the text lines and behind them.
std::vector<std::string> PageHeadLines(std::string_view baseName, std::string_view caption,
                                       std::string_view charset);
std::vector<std::string> PageTailLines();

// Fills `PageLines` with the page template around `SourceLines`, one "<br>" per text line.
// The text is copied byte for byte, without escaping. `charset` goes into the content-type
// line of the page.
void ConvertTextToHtml(const LineList& SourceLines, std::string_view baseName,
                       std::string_view caption, LineList& PageLines,
                       std::string_view charset = kDefaultCharset);

// The text-to-HTML converter: the page head, then one "<br>" line per text line as the source
// comes in blocks of any size (a line ends at CR LF, a lone CR or a lone LF), then the tail.
// Every line ends with CR LF. Runs of empty lines are written 64 source bytes at a time.
class TextToHtml {
public:
    // `width` chooses the vector width the line breaks are found in; every width gives the
    // same page.
    explicit TextToHtml(OutputBuffer& out, VectorWidth width = ChosenWidth())
        : m_out(out), m_width(width) {}

    void Begin(std::string_view baseName, std::string_view caption, std::string_view charset);
    void Feed(std::string_view block);
    void Finish();

private:
    template <class Scan>
    void FeedWith(std::string_view block);

    OutputBuffer& m_out;
    VectorWidth m_width;
    bool m_lineOpen = false;  // "<br>" and part of the current line are written
    bool m_afterCr = false;   // the last byte was a CR that ended a line
};

}  // namespace lineshift
