#include "convert/html_tokenizer.h"

#include <algorithm>
#include <array>
#include <string>

#include "text/ascii.h"
#include "text/byte_scan.h"
#include "text/find_byte.h"

namespace lineshift {
namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The bytes that end a tag's name: a blank, "/" or ">".
constexpr std::array<bool, 256> kEndsTagName = [] {
    std::array<bool, 256> ends{};
    for (const char c : {' ', '\t', '\n', '\f', '\r', '/', '>'}) {
        ends[static_cast<unsigned char>(c)] = true;
    }
    return ends;
}();

// The bytes that end an attribute's name: those and "=".
constexpr std::array<bool, 256> kEndsAttrName = [] {
    std::array<bool, 256> ends = kEndsTagName;
    ends['='] = true;
    return ends;
}();

// The first byte of [p, end) that `ends` holds, or `end`.
const char* FindEnd(const char* p, const char* end, const std::array<bool, 256>& ends) {
    while (p < end && !ends[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

// The first `C` in [p, end), or `end`, in the width of Scan. What the tokenizer looks for (the
// "<" after a text, the quote that ends a value) is most often a few bytes away: the bytes are
// classified 64 at a time, and the short end in one partial step, where a call of memchr costs
// more than the short runs take.
template <class Scan, char C>
__attribute__((always_inline)) inline const char* FindNear(const char* p, const char* end) {
    for (; end - p >= 64; p += 64) {
        if (const std::uint64_t hit = Scan::template Match<ByteSet<C>>(p)[0]) {
            return p + __builtin_ctzll(hit);
        }
    }
    if (p == end) return end;
    const std::uint64_t hit = MatchPart<Scan, ByteSet<C>>(p, static_cast<size_t>(end - p))[0];
    return hit ? p + __builtin_ctzll(hit) : end;
}

// The same for the quote `quote`.
template <class Scan>
__attribute__((always_inline)) inline const char* FindQuote(const char* p, const char* end,
                                                            char quote) {
    return quote == '"' ? FindNear<Scan, '"'>(p, end) : FindNear<Scan, '\''>(p, end);
}

// The strings of a tokenizer that ended, kept for the next one on the same thread: a worker
// reads its files one after another, and each would otherwise grow its own from nothing.
struct SpareStrings {
    std::string attrValue;
    std::string markup;
    std::string rawEnd;
};
thread_local SpareStrings t_spare;

}  // namespace

HtmlTokenizer::HtmlTokenizer(TokenSink& sink) : m_sink(sink) {
    m_attrValue.swap(t_spare.attrValue);
    m_attrValue.clear();
    m_markup.swap(t_spare.markup);
    m_markup.clear();
    m_rawEnd.swap(t_spare.rawEnd);
    m_rawEnd.clear();
}

HtmlTokenizer::~HtmlTokenizer() {
    // None grows past kValueLimit and a few bytes, so each is kept as it is.
    m_attrValue.swap(t_spare.attrValue);
    m_markup.swap(t_spare.markup);
    m_rawEnd.swap(t_spare.rawEnd);
}

// The width is chosen once a block: the steps that look for a byte further away ("<", a quote)
// are built for each width, with the loop below, into one function (see WithWidth).
void HtmlTokenizer::Feed(std::string_view block) {
    WithWidth(
        ChosenWidth(), [ this, block ](auto tag) __attribute__((always_inline)) {
            using Scan = typename decltype(tag)::Scan;
            Steps<Scan>(block.data(), block.data() + block.size());
        });
}

// Reads the block a step at a time, each in the current state by the function named after it.
// Those of this file are inline, so that the compiler builds them into this one loop, as if
// written in one piece: most of them read a byte or two at a time.
template <class Scan>
__attribute__((always_inline)) inline void HtmlTokenizer::Steps(const char* p, const char* end) {
    while (p < end) {
        // The path most bytes take, text, a tag (or an end tag) and its attributes, back to
        // text, goes from step to step in the order of a page: one well-predicted branch a
        // step where the switch below would jump through one place for all of them.
        if (m_state == State::Data && (p = Data<Scan>(p, end)) == end) break;
        if (m_state == State::TagOpen && (p = TagOpen(p, end)) == end) break;
        if (m_state == State::EndTagOpen && (p = EndTagOpen(p, end)) == end) break;
        if (m_state == State::TagName && (p = TagName(p, end)) == end) break;
        if (m_state == State::BeforeAttrName && (p = BeforeAttrName<Scan>(p, end)) == end) {
            break;
        }
        // clang-format off
        switch (m_state) {
            // Read by the steps above, from the top of the loop: built into it once.
            case State::Data:
            case State::TagOpen:
            case State::EndTagOpen:
            case State::TagName:
            case State::BeforeAttrName: continue;
            case State::AttrName: p = AttrName(p, end); break;
            case State::AfterAttrName: p = AfterAttrName(p, end); break;
            case State::BeforeAttrValue: p = BeforeAttrValue(p, end); break;
            case State::AttrValueDq: p = QuotedValue(p, end, '"'); break;
            case State::AttrValueSq: p = QuotedValue(p, end, '\''); break;
            case State::AttrValueUnq: p = AttrValueUnq(p, end); break;
            case State::MarkupOpen: p = MarkupOpen(p, end); break;
            case State::CommentStart: p = CommentStart(p, end); break;
            case State::CommentStartDash: p = CommentStartDash(p, end); break;
            case State::Comment: p = Comment(p, end); break;
            case State::CommentEndDash: p = CommentEndDash(p, end); break;
            case State::CommentEnd: p = CommentEnd(p, end); break;
            case State::CommentEndBang: p = CommentEndBang(p, end); break;
            case State::Bogus: p = Bogus(p, end); break;
            case State::CData: p = CData(p, end); break;
            case State::CDataBracket: p = CDataBracket(p, end); break;
            case State::CDataEnd: p = CDataEnd(p, end); break;
            case State::RawText: p = RawText(p, end); break;
            case State::Plaintext: p = Plaintext(p, end); break;
        }
        // clang-format on
    }
}

void HtmlTokenizer::Finish() {
    if (const std::string_view pending = Pending(); !pending.empty()) m_sink.Text(pending);
    m_sink.End();
    m_state = State::Data;
}

std::string_view HtmlTokenizer::Pending() const {
    switch (m_state) {
        case State::TagOpen:
            return "<";
        case State::EndTagOpen:
            return "</";
        case State::CDataBracket:
            return "]";
        case State::CDataEnd:
            return "]]";
        case State::RawText:
            return std::string_view(m_rawEnd).substr(0, m_rawMatch);
        default:
            return {};
    }
}

void HtmlTokenizer::EmitText(const char* p, const char* stop) {
    if (stop != p) m_sink.Text(std::string_view(p, static_cast<size_t>(stop - p)));
}

// Data: text up to a "<".
template <class Scan>
__attribute__((always_inline)) inline const char* HtmlTokenizer::Data(const char* p,
                                                                      const char* end) {
    // Nearly half the tags of a page follow another with no text between them.
    const char* lt = *p == '<' ? p : FindNear<Scan, '<'>(p, end);
    // EmitText, built in: this is the text of nearly every token.
    if (lt != p) m_sink.Text(std::string_view(p, static_cast<size_t>(lt - p)));
    if (lt == end) return end;
    m_state = State::TagOpen;
    return lt + 1;
}

// Tag open, after "<": a tag, an end tag, markup ("<!"), a processing instruction read as a
// bogus comment, or a "<" that is text.
inline const char* HtmlTokenizer::TagOpen(const char* p, const char* /*end*/) {
    const char c = *p;
    if (c == '!') {
        m_state = State::MarkupOpen;
        m_markup.clear();
        return p + 1;
    }
    if (c == '/') {
        m_state = State::EndTagOpen;
        return p + 1;
    }
    if (IsLetter(c)) {
        StartTag(c, false);
        return p + 1;
    }
    if (c == '?') {
        m_state = State::Bogus;
        return p + 1;
    }
    m_sink.Text("<");
    m_state = State::Data;
    return p;
}

// End tag open, after "</": "</>" gives nothing, "</" and no letter a bogus comment.
inline const char* HtmlTokenizer::EndTagOpen(const char* p, const char* /*end*/) {
    const char c = *p;
    if (IsLetter(c)) {
        StartTag(c, true);
        return p + 1;
    }
    if (c == '>') {
        m_state = State::Data;
        return p + 1;
    }
    m_state = State::Bogus;
    return p;
}

void HtmlTokenizer::Name::Assign(std::string_view bytes) {
    m_size = std::min(bytes.size(), m_bytes.size());
    std::copy_n(bytes.data(), m_size, m_bytes.data());
}

inline const char* HtmlTokenizer::Name::ReadLower(const char* p, const char* end,
                                                  const std::array<bool, 256>& ends) {
    // The size is held in a register: each byte stored could otherwise be the member's own.
    size_t size = m_size;
    for (; p < end; ++p) {
        const char c = *p;
        if (ends[static_cast<unsigned char>(c)]) break;
        if (size < m_bytes.size()) m_bytes[size++] = AsciiLower(c);
    }
    m_size = size;
    return p;
}

inline void HtmlTokenizer::Name::AppendLower(const char* p, const char* stop) {
    const size_t count = std::min(static_cast<size_t>(stop - p), m_bytes.size() - m_size);
    for (size_t i = 0; i < count; ++i) m_bytes[m_size + i] = AsciiLower(p[i]);
    m_size += count;
}

inline void HtmlTokenizer::StartTag(char first, bool endTag) {
    m_state = State::TagName;
    m_tagName.Clear();
    m_tagName.AppendLower(&first, &first + 1);
    m_endTag = endTag;
    m_selfClosing = false;
    m_wantAttributes = false;
}

// Tag name.
inline const char* HtmlTokenizer::TagName(const char* p, const char* end) {
    const char* const stop = m_tagName.ReadLower(p, end, kEndsTagName);
    if (stop == end) return end;
    if (*stop == '>') {
        EmitTag();
    } else {
        StartAttributes(*stop == '/');
    }
    return stop + 1;
}

inline void HtmlTokenizer::StartAttributes(bool selfClosing) {
    m_state = State::BeforeAttrName;
    m_selfClosing = selfClosing;
    m_wantAttributes = !m_endTag && m_sink.WantsAttributes(m_tagName.View());
    m_attrName.Clear();
}

// Before attribute name.
// The attributes most tags have, name="value" or name='value' apart by blanks, are read here
// one after another in one step, each state left as the steps of its own would leave it;
// anything else goes back to those steps, in the state reached.
template <class Scan>
__attribute__((always_inline)) inline const char* HtmlTokenizer::BeforeAttrName(const char* p,
                                                                                const char* end) {
    while (p < end) {
        const char c = *p;
        if (IsAsciiWhitespace(c)) {
            ++p;
            continue;
        }
        if (c == '/') {
            m_selfClosing = true;
            ++p;
            continue;
        }
        if (c == '>') {
            EmitTag();
            return p + 1;
        }
        m_selfClosing = false;
        StartAttribute(c);
        // The attribute's name.
        const char* const stop = m_wantAttributes ? m_attrName.ReadLower(p + 1, end, kEndsAttrName)
                                                  : FindEnd(p + 1, end, kEndsAttrName);
        if (stop == end || *stop != '=' || stop + 1 == end || (stop[1] != '"' && stop[1] != '\'')) {
            m_state = State::AttrName;
            return AttrName(stop, end);
        }
        // Its quoted value.
        const char quote = stop[1];
        const char* const value = stop + 2;
        const char* const close = FindQuote<Scan>(value, end, quote);
        if (close == end) {
            AppendValue(value, close);
            m_state = quote == '"' ? State::AttrValueDq : State::AttrValueSq;
            return end;
        }
        EndValue(value, close);
        p = close + 1;
    }
    return end;
}

// Attribute name.
const char* HtmlTokenizer::AttrName(const char* p, const char* end) {
    const char* const stop = m_wantAttributes ? m_attrName.ReadLower(p, end, kEndsAttrName)
                                              : FindEnd(p, end, kEndsAttrName);
    if (stop == end) return end;
    const char d = *stop;
    if (IsAsciiWhitespace(d)) {
        m_state = State::AfterAttrName;
    } else if (d == '/') {
        EndAttribute();
        m_state = State::BeforeAttrName;
        m_selfClosing = true;
    } else if (d == '=') {
        m_state = State::BeforeAttrValue;
    } else {
        EndAttribute();
        EmitTag();
    }
    return stop + 1;
}

// After attribute name: "=" or the next attribute.
const char* HtmlTokenizer::AfterAttrName(const char* p, const char* /*end*/) {
    const char c = *p;
    if (IsAsciiWhitespace(c)) return p + 1;
    if (c == '=') {
        m_state = State::BeforeAttrValue;
        return p + 1;
    }
    EndAttribute();
    if (c == '/') {
        m_state = State::BeforeAttrName;
        m_selfClosing = true;
        return p + 1;
    }
    if (c == '>') {
        EmitTag();
        return p + 1;
    }
    m_state = State::AttrName;
    StartAttribute(c);
    return p + 1;
}

// Before attribute value.
const char* HtmlTokenizer::BeforeAttrValue(const char* p, const char* /*end*/) {
    const char c = *p;
    if (IsAsciiWhitespace(c)) return p + 1;
    if (c == '"') {
        m_state = State::AttrValueDq;
        return p + 1;
    }
    if (c == '\'') {
        m_state = State::AttrValueSq;
        return p + 1;
    }
    if (c == '>') {
        EndAttribute();
        EmitTag();
        return p + 1;
    }
    m_state = State::AttrValueUnq;
    if (m_wantAttributes) m_attrValue.assign(1, c);
    return p + 1;
}

// Attribute value, double-quoted or single-quoted (`quote`): read here only when a value goes
// on into the next block, or follows "=" and a blank; BeforeAttrName reads the others.
const char* HtmlTokenizer::QuotedValue(const char* p, const char* end, char quote) {
    const char* q = FindByte(p, end, quote);
    if (q == end) {
        AppendValue(p, q);
        return end;
    }
    EndValue(p, q);
    m_state = State::BeforeAttrName;
    return q + 1;
}

// Attribute value (unquoted), up to a blank or ">".
const char* HtmlTokenizer::AttrValueUnq(const char* p, const char* end) {
    const char* stop =
        std::find_if(p, end, [](char c) { return IsAsciiWhitespace(c) || c == '>'; });
    AppendValue(p, stop);
    if (stop == end) return end;
    EndAttribute();
    if (*stop == '>') {
        EmitTag();
    } else {
        m_state = State::BeforeAttrName;
    }
    return stop + 1;
}

inline void HtmlTokenizer::StartAttribute(char first) {
    if (!m_wantAttributes) return;
    m_attrName.Clear();
    m_attrName.AppendLower(&first, &first + 1);
    m_attrValue.clear();
}

inline void HtmlTokenizer::AppendValue(const char* p, const char* stop) {
    if (!m_wantAttributes || m_attrValue.size() >= kValueLimit) return;
    m_attrValue.append(p,
                       std::min(static_cast<size_t>(stop - p), kValueLimit - m_attrValue.size()));
}

inline void HtmlTokenizer::EndValue(const char* p, const char* stop) {
    if (m_wantAttributes && m_attrValue.empty() && !m_attrName.Empty()) {
        // The whole value lies in the block: the sink reads it where it stands.
        const size_t size = std::min(static_cast<size_t>(stop - p), kValueLimit);
        m_sink.Attribute(m_attrName.View(), std::string_view(p, size));
        m_attrName.Clear();
        return;
    }
    AppendValue(p, stop);
    EndAttribute();
}

inline void HtmlTokenizer::EndAttribute() {
    if (!m_wantAttributes || m_attrName.Empty()) return;
    m_sink.Attribute(m_attrName.View(), m_attrValue);
    m_attrName.Clear();
    m_attrValue.clear();
}

// Raw text: text up to "</" and its element's name, in any letter case, followed by a blank,
// "/" or ">". A partial match is text.
const char* HtmlTokenizer::RawText(const char* p, const char* end) {
    if (m_rawMatch == 0) {
        const char* lt = FindByte(p, end, '<');
        EmitText(p, lt);
        if (lt == end) return end;
        m_rawMatch = 1;
        return lt + 1;
    }
    const char c = *p;
    if (m_rawMatch < m_rawEnd.size()) {
        if (AsciiLower(c) == m_rawEnd[m_rawMatch]) {
            ++m_rawMatch;
            return p + 1;
        }
    } else if (IsAsciiWhitespace(c) || c == '/' || c == '>') {
        EndRawText(c);
        return p + 1;
    }
    m_sink.Text(std::string_view(m_rawEnd).substr(0, m_rawMatch));
    m_rawMatch = 0;
    return p;
}

// The end tag of raw text: its attributes are read like any tag's.
void HtmlTokenizer::EndRawText(char c) {
    m_rawMatch = 0;
    m_tagName.Assign(std::string_view(m_rawEnd).substr(2));
    m_endTag = true;
    m_selfClosing = false;
    m_wantAttributes = false;
    if (c == '>') {
        EmitTag();
    } else {
        m_state = State::BeforeAttrName;
    }
}

// Plaintext: everything to the end of the page is text.
const char* HtmlTokenizer::Plaintext(const char* p, const char* end) {
    EmitText(p, end);
    return end;
}

void HtmlTokenizer::EmitTag() {
    switch (m_sink.Tag({m_tagName.View(), m_endTag, m_selfClosing, m_wantAttributes})) {
        case AfterTag::Data:
            m_state = State::Data;
            return;
        case AfterTag::RawText:
            m_state = State::RawText;
            m_rawEnd.assign("</");
            m_rawEnd += m_tagName.View();
            m_rawMatch = 0;
            return;
        case AfterTag::Plaintext:
            m_state = State::Plaintext;
            return;
    }
}

}  // namespace lineshift
