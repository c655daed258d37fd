#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lineshift {

// A start or end tag as the tokenizer read it.
struct TagToken {
    std::string_view name;  // in small letters; cut after HtmlTokenizer::kNameLimit + 1 bytes
    bool end = false;
    bool selfClosing = false;  // the tag ends in "/>"
    bool attributes = false;   // the sink asked for its attributes (Attribute) and got them
};

// What the tokenizer reads after a tag.
enum class AfterTag : std::uint8_t {
    Data,       // markup, as usual
    RawText,    // text up to the end tag of the element just started: script, title, textarea...
    Plaintext,  // text to the end of the page
};

// What a page is made of, in the order of the page, handed over by HtmlTokenizer.
class TokenSink {
public:
    virtual ~TokenSink() = default;

    // Text between tags, the text of a raw-text element or a CDATA section, or markup read as
    // text (a "<" that starts no tag); a text may come in pieces, cut anywhere, never empty.
    virtual void Text(std::string_view text) = 0;
    // A tag; the answer says how the bytes behind it are read. Whether raw text is shown or
    // dropped is the sink's business: the tokenizer hands it over as Text either way.
    virtual AfterTag Tag(const TagToken& tag) = 0;
    // Asked when the name of a start tag ends with a blank or "/": whether its attributes are
    // wanted. A yes brings an Attribute for each of them before Tag.
    virtual bool WantsAttributes(std::string_view /*name*/) { return false; }
    // An attribute: its name in small letters (cut like a tag's), its value as written, cut
    // after HtmlTokenizer::kValueLimit bytes.
    virtual void Attribute(std::string_view /*name*/, std::string_view /*value*/) {}
    // A comment, a doctype or other markup that shows nothing ("<!x>", "<?x>", "</ x>") ended.
    virtual void Comment() {}
    // Whether "<![CDATA[" starts a CDATA section here (inside svg or math) rather than a
    // bogus comment.
    virtual bool CDataAllowed() const = 0;
    // The page ended; what the tokenizer held back as text was handed over before.
    virtual void End() = 0;
};

// Reads a page the way a browser's tokenizer does and hands its tokens to a sink. The page
// may come in blocks of any size, cut anywhere: the tokens are the same, and only a few bytes
// of the tag being read are held, whatever the input.
class HtmlTokenizer {
public:
    // Longer tag and attribute names are cut: no element or attribute known is this long.
    static constexpr size_t kNameLimit = 16;
    // Attribute values longer than this are cut.
    static constexpr size_t kValueLimit = 4096;

    explicit HtmlTokenizer(TokenSink& sink);
    // Hands its strings on to the next tokenizer of the thread.
    ~HtmlTokenizer();
    HtmlTokenizer(const HtmlTokenizer&) = delete;
    HtmlTokenizer& operator=(const HtmlTokenizer&) = delete;

    void Feed(std::string_view block);
    // Ends the page: the bytes of an unfinished "<", "</", "]]" or raw end tag are text, an
    // unclosed comment or tag gives nothing; then the sink's End.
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
    // Reads [p, end) step by step, in the vector width of Scan (see text/byte_scan.h).
    template <class Scan>
    void Steps(const char* p, const char* end);
    // Each reads from `p` (before `end`) in the state it is named after; returns where it
    // stopped, after at least one byte, or at `p` having changed the state. Steps alone calls
    // them; the inline ones (built into Steps), the templates (which look for a byte in the
    // width of Scan) and the states less often met are defined in html_tokenizer.cpp, the
    // markup that "<!" starts in html_tokenizer_markup.cpp.
    template <class Scan>
    const char* Data(const char* p, const char* end);
    inline const char* TagOpen(const char* p, const char* end);
    inline const char* EndTagOpen(const char* p, const char* end);
    inline const char* TagName(const char* p, const char* end);
    template <class Scan>
    const char* BeforeAttrName(const char* p, const char* end);
    const char* AttrName(const char* p, const char* end);
    const char* AfterAttrName(const char* p, const char* end);
    const char* BeforeAttrValue(const char* p, const char* end);
    const char* AttrValueUnq(const char* p, const char* end);
    const char* RawText(const char* p, const char* end);
    const char* Plaintext(const char* p, const char* end);
    const char* MarkupOpen(const char* p, const char* end);
    const char* CommentStart(const char* p, const char* end);
    const char* CommentStartDash(const char* p, const char* end);
    const char* Comment(const char* p, const char* end);
    const char* CommentEndDash(const char* p, const char* end);
    const char* CommentEnd(const char* p, const char* end);
    const char* CommentEndBang(const char* p, const char* end);
    const char* Bogus(const char* p, const char* end);
    const char* CData(const char* p, const char* end);
    const char* CDataBracket(const char* p, const char* end);
    const char* CDataEnd(const char* p, const char* end);

    void EmitText(const char* p, const char* stop);
    void EndComment();
    inline void StartTag(char first, bool endTag);
    inline void StartAttributes(bool selfClosing);
    inline void StartAttribute(char first);
    inline void AppendValue(const char* p, const char* stop);
    inline void EndAttribute();
    // Ends an attribute whose value ends with the bytes [p, stop), as AppendValue and
    // EndAttribute do, without copying a value that lies whole in them.
    inline void EndValue(const char* p, const char* stop);
    // Attribute value (double-quoted or single-quoted), up to `quote`.
    const char* QuotedValue(const char* p, const char* end, char quote);
    void EndRawText(char c);
    void EmitTag();
    // What Finish hands over as text in the current state.
    std::string_view Pending() const;

    // A tag's or an attribute's name in small letters, cut after kNameLimit + 1 bytes, held
    // in place: reading a tag allocates nothing.
    class Name {
    public:
        std::string_view View() const { return {m_bytes.data(), m_size}; }
        bool Empty() const { return m_size == 0; }
        void Clear() { m_size = 0; }
        // Replaces the name by `bytes` (cut as a name is).
        void Assign(std::string_view bytes);
        // Appends the bytes [p, stop) in small letters, as far as the name has room.
        inline void AppendLower(const char* p, const char* stop);
        // Appends the bytes from `p` up to the first that `ends` holds (or `end`), as
        // AppendLower does; returns where it stopped.
        inline const char* ReadLower(const char* p, const char* end,
                                     const std::array<bool, 256>& ends);

    private:
        std::array<char, kNameLimit + 1> m_bytes{};
        size_t m_size = 0;
    };

    TokenSink& m_sink;
    State m_state = State::Data;

    // The tag being read.
    Name m_tagName;
    bool m_endTag = false;
    bool m_selfClosing = false;
    bool m_wantAttributes = false;
    Name m_attrName;
    std::string m_attrValue;
    std::string m_markup;  // the bytes after "<!" until it is known what they start

    // Raw text: "</" and the name of the element it ends with, and how much of that was
    // matched so far.
    std::string m_rawEnd;
    size_t m_rawMatch = 0;
};

}  // namespace lineshift
