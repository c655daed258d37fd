#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "convert/html_tokenizer.h"
#include "convert/main_content.h"
#include "convert/output.h"
#include "convert/text_layout.h"

namespace lineshift {

// Reads a page the way a browser's tokenizer does and lays its text out in lines the way a
// text browser shows it: every block (paragraph, heading, list item, table row...) on lines
// of its own, table cells apart by a tab, list items led by "• " (a deeper list by "□ ",
// "☆ "..., an ordered list by the item's number), an image by its alternative text, runs of blanks
// collapsed to one space and lines trimmed, but for the preformatted text of "pre", "listing",
// "textarea" and "xmp", whose lines stay as written. Comments, the doctype, scripts, style sheets,
// templates and the head (all but its title) give nothing. Empty lines are dropped; each line is
// appended to the output followed by CR LF. The page may come in blocks of any size, cut anywhere;
// only the line being built and a few bytes of the tag being read are held, and with a drain the
// output of a long line is handed on as it is written.
//
// HtmlTokenizer reads the tokens, TextLayout lays them out.
class LayoutReader {
public:
    // With `decodeEntities`, character references in the text are read (see
    // AppendDecodedEntities) before a line is written. `drain` hands on the output while a
    // long line is written (see TextLayout::Drain). With `mainContent`, only the page's main
    // content is written, at the end (see MainContent); a page longer than `mainLimit` bytes
    // is laid out whole instead.
    LayoutReader(OutputBuffer& out, bool decodeEntities, TextLayout::Drain drain = {},
                 bool mainContent = false, std::uint64_t mainLimit = 0);
    // The tokenizer holds on to the layout.
    LayoutReader(const LayoutReader&) = delete;
    LayoutReader& operator=(const LayoutReader&) = delete;

    // With true the page is UTF-8 (decoded to it): where a rule cuts its text, as the
    // tokenizer cuts a long attribute value, the cut falls between characters. Bytes not known
    // to be UTF-8 are cut where the rule says.
    void SetUtf8(bool utf8);

    void Feed(std::string_view block);
    // Ends the page: an unclosed comment or tag gives nothing, the last line is written.
    void Finish();

    // True when the main content was asked for, but the page was longer than its limit.
    bool WholePage() const { return m_main && m_main->GaveUp(); }

private:
    TextLayout m_layout;
    std::unique_ptr<MainContent> m_main;
    HtmlTokenizer m_tokenizer;
    std::uint64_t m_mainLimit;
    std::uint64_t m_fed = 0;
};

}  // namespace lineshift
