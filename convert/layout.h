#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/output.h"

namespace lineshift {

// Reads a page the way a browser's tokenizer does and lays its text out in lines the way a
// text browser shows it: every block (paragraph, heading, list item, table row...) on lines
// of its own, table cells apart by a tab, list items led by "• " (a deeper list by "□ ",
// "☆ "..., an ordered list by the item's number), an image by its alternative text, runs of blanks
// collapsed to one space and lines trimmed, but for the preformatted text of "pre", "listing",
// "textarea" and "xmp", whose lines stay as written. Comments, the doctype, scripts, style sheets,
// templates and the head (all but its title) give nothing. Empty lines are dropped; each line is
// appended to the output followed by CR LF. The page may come in blocks of any size, cut anywhere;
// only the line being built and a few bytes of the tag being read are held.
class LayoutReader {
public:
    // With `decodeEntities`, character references in the text are read (see
    // AppendDecodedEntities) before a line is written.
    LayoutReader(OutputBuffer& out, bool decodeEntities);

    void Feed(std::string_view block);
    // Ends the page: an unclosed comment or tag gives nothing, the last line is written.
    void Finish();

private:
    enum class State : std::uint8_t {
        Data,
        TagOpen,
        EndTagOpen,
        TagName,
        BeforeAttrName,
        AttrName,
        AfterAttrName,
        BeforeAttrValue,
        AttrValueDq,
        AttrValueSq,
        AttrValueUnq,
        MarkupOpen,
        CommentStart,
        CommentStartDash,
        Comment,
        CommentEndDash,
        CommentEnd,
        CommentEndBang,
        Bogus,
        CData,
        CDataBracket,
        CDataEnd,
        RawText,
        Plaintext,
    };

    const char* Step(const char* p, const char* end);
    const char* RawText(const char* p, const char* end);
    void EmitTag();
    void EnterRawText(bool keep);
    void StartAttribute(char first);
    void EndAttribute();
    void ShowInput();

    void Text(const char* p, size_t n);
    void PreText(const char* p, size_t n);
    bool Suppressed() const { return (m_inHead && !m_inTitle) || m_templateDepth > 0 || m_rawDrop; }
    bool LineHasText() const { return m_line.size() > m_prefixLength; }
    // Ends the line at a block's edge; a line that holds no more than its list prefix stays
    // open, so that "<li><p>text" gives one line.
    void BreakLine();
    void EndItem();
    void WriteLine();

    OutputBuffer& m_out;
    bool m_decodeEntities;
    State m_state = State::Data;

    // The tag being read.
    std::string m_tagName;
    bool m_endTag = false;
    bool m_selfClosing = false;
    std::string m_markup;  // the bytes after "<!" until it is known what they start
    // The attributes are read only for an image, whose alternative text is shown.
    bool m_wantAttributes = false;
    std::string m_attrName;
    std::string m_attrValue;
    std::string m_alt;
    bool m_hasSource = false;
    std::string m_inputType;  // of a form field
    std::string m_inputValue;
    bool m_checked = false;

    // Raw text (script, style, title, textarea...): the name of the element it ends with and
    // how much of "</name" was matched so far.
    std::string m_rawName;
    size_t m_rawMatch = 0;
    bool m_rawDrop = false;

    // Where the text stands.
    bool m_inHead = false;
    bool m_inTitle = false;
    int m_templateDepth = 0;
    int m_preDepth = 0;
    int m_foreignDepth = 0;    // inside svg or math
    bool m_lastCr = false;     // preformatted text: the last byte was a CR
    std::vector<int> m_lists;  // open lists: 0 for unordered, else the next number

    // The line being built, and the length of its list prefix.
    std::string m_line;
    size_t m_prefixLength = 0;
    bool m_space = false;  // blanks met since the last text of the line
    std::string m_decoded;
};

}  // namespace lineshift
