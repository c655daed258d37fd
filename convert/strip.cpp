// HtmlToText taking blocks and lines; its pass over a block is in strip_pass.cpp.

#include "convert/strip.h"

namespace lineshift {

HtmlToText::HtmlToText(int& InsideTag, OutputBuffer& out, Nbsp nbsp, VectorWidth width)
    : m_insideTag(InsideTag),
      m_out(out),
      m_width(width),
      m_removeNbsp(nbsp == Nbsp::Remove),
      m_entry(InsideTag == 1) {}

void HtmlToText::Feed(std::string_view block) {
    const size_t n = block.size();
    // Each byte gives at most two (a one-byte line and its CR LF from two), and the copies may
    // write a whole vector past the output's end.
    char* end = m_out.Reserve(2 * n + 128);
    RunLines<false>(block.data(), n, end);
    m_out.SetEnd(end);
}

size_t HtmlToText::FeedUpToNul(std::string_view block) {
    const size_t n = block.size();
    char* end = m_out.Reserve(2 * n + 128);
    const size_t nul = RunLines<true>(block.data(), n, end);
    m_out.SetEnd(end);
    return nul;
}

void HtmlToText::Finish() {
    if (m_lineStart == m_offset) return;
    // A line break after the last byte ends the last line.
    static const char kBreak = '\n';
    const std::uint64_t offset = m_offset;
    char* end = m_out.Reserve(64);
    RunLines<false>(&kBreak, 1, end);
    m_out.SetEnd(end);
    m_offset = offset;
}

void HtmlToText::DropFinished() {
    m_out.DropFront(m_lineOut);
    m_lineOut = 0;
}

size_t StripLineBytes(char* data, size_t length, int& InsideTag, Nbsp nbsp, VectorWidth width) {
    if (length == 0) return 0;
    OutputBuffer unused;
    HtmlToText stripper(InsideTag, unused, nbsp, width);
    return stripper.StripInPlace(data, length);
}

std::string StripLine(std::string_view line, int& InsideTag) {
    std::string s(line);
    s.resize(StripLineBytes(s.data(), s.size(), InsideTag));
    return s;
}

void ConvertHtmlToText(LineList& lines, int& InsideTag) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::span<char> line = lines.Edit(i);
        lines.SetLength(i, StripLineBytes(line.data(), line.size(), InsideTag));
    }
    lines.RemoveEmpty();
}

}  // namespace lineshift
