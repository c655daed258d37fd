#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/html_tokenizer.h"
#include "convert/output.h"
#include "convert/tag_kinds.h"

namespace lineshift {

// Lays the tokens of a page out in lines the way a text browser shows it (see LayoutReader):
// each line is appended to the output followed by CR LF.
class TextLayout final : public TokenSink {
public:
    // With `decodeEntities`, character references in the text are read (see
    // AppendDecodedEntities) before a line is written.
    TextLayout(OutputBuffer& out, bool decodeEntities);

    // With true the page is UTF-8: an attribute value the tokenizer cut short loses the part
    // of a character at its end (see LayoutReader::SetUtf8).
    void SetUtf8(bool utf8) { m_utf8 = utf8; }

    void Text(std::string_view text) override;
    AfterTag Tag(const TagToken& tag) override;
    // Only an image's and a form field's attributes are read.
    bool WantsAttributes(std::string_view name) override;
    void Attribute(std::string_view name, std::string_view value) override;
    bool CDataAllowed() const override { return m_foreignDepth > 0; }
    // Writes the last line.
    void End() override { BreakLine(); }

private:
    // The attributes of the image or form field being read.
    struct Attributes {
        std::string alt;
        bool hasSource = false;
        std::string type;  // in small letters
        std::string value;
        bool checked = false;
    };

    void LayOutBlock(TagKind kind, bool start);
    void ShowInline(TagKind kind, const TagToken& tag);
    AfterTag ShownAsWritten(bool start);
    AfterTag Title(bool start);
    AfterTag Plaintext(bool start);
    void Rule();
    void Item(bool start);
    void List(bool ordered, bool start);
    void Cell();
    void Pre(bool start);
    void Image(const TagToken& tag);
    void ShowInput();

    void PreText(std::string_view text);
    bool Suppressed() const { return (m_inHead && !m_inTitle) || m_templateDepth > 0 || m_rawDrop; }
    bool LineHasText() const { return m_line.size() > m_prefixLength; }
    // Ends the line at a block's edge; a line that holds no more than its list prefix stays
    // open, so that "<li><p>text" gives one line.
    void BreakLine();
    void EndItem();
    void WriteLine();

    OutputBuffer& m_out;
    bool m_decodeEntities;
    bool m_utf8 = false;
    Attributes m_attributes;

    // Where the text stands.
    bool m_rawDrop = false;  // in raw text that is never shown (script, style...)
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
