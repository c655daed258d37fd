#pragma once

#include <cstddef>
#include <functional>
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
    // Called while a long line is written, each time the output holds kDrainBytes or more: it
    // is to hand the output on and clear it, so that a line is held once, not twice.
    using Drain = std::function<void()>;
    static constexpr size_t kDrainBytes = 256 << 10;

    // With `decodeEntities`, character references in the text are read (see
    // AppendDecodedEntities) before a line is written. Without `drain` the output holds the
    // whole text.
    TextLayout(OutputBuffer& out, bool decodeEntities, Drain drain = {});
    // Hands its buffers on to the next layout of the thread.
    ~TextLayout() override;
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // With true the page is UTF-8: an attribute value the tokenizer cut short loses the part
    // of a character at its end (see LayoutReader::SetUtf8).
    void SetUtf8(bool utf8) { m_utf8 = utf8; }

    void Text(std::string_view text) override;
    AfterTag Tag(const TagToken& tag) override;
    // The same, for a sink that has looked the tag's kind up already.
    AfterTag Tag(const TagToken& tag, TagKind kind);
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

    AfterTag LayOutTag(const TagToken& tag, TagKind kind);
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
    // Writes the line a piece at a time (its decoded pieces, when references are read),
    // leaving out the blanks at the ends of a line that is not preformatted.
    void WritePiece(std::string_view piece);
    void WriteSpaces(size_t count);
    void Emit(std::string_view bytes);

    OutputBuffer& m_out;
    bool m_decodeEntities;
    bool m_utf8 = false;
    Drain m_drain;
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

    // The line being built, and the length of its list prefix. A long line grows in place
    // (see OutputBuffer).
    OutputBuffer m_line;
    size_t m_prefixLength = 0;
    bool m_space = false;  // blanks met since the last text of the line

    // The line being written: a piece of it decoded, whether anything of it was written, and
    // the blanks held back after that (written only when more text follows them).
    std::string m_decoded;
    bool m_trimmed = false;
    bool m_written = false;
    size_t m_heldSpaces = 0;
};

}  // namespace lineshift
