// The markup that "<!" and "<?" start: comments, the doctype, bogus comments and CDATA
// sections.

#include <string_view>

#include "convert/html_tokenizer.h"
#include "text/ascii.h"
#include "text/find_byte.h"

namespace lineshift {

void HtmlTokenizer::EndComment() {
    m_state = State::Data;
    m_sink.Comment();
}

// Markup declaration open, after "<!": a comment ("--"), a doctype, a CDATA section, or a
// bogus comment, known once enough bytes are read.
const char* HtmlTokenizer::MarkupOpen(const char* p, const char* /*end*/) {
    const char c = *p;
    m_markup += c;
    const std::string_view m = m_markup;
    if (m == "--") {
        m_state = State::CommentStart;
        return p + 1;
    }
    if (m == "-") return p + 1;
    constexpr std::string_view kDoctype = "doctype";
    constexpr std::string_view kCData = "[CDATA[";
    bool doctype = m.size() <= kDoctype.size();
    for (size_t i = 0; doctype && i < m.size(); ++i) doctype = AsciiLower(m[i]) == kDoctype[i];
    if (doctype) {
        if (m.size() == kDoctype.size()) m_state = State::Bogus;
        return p + 1;
    }
    if (kCData.starts_with(m)) {
        if (m.size() == kCData.size()) {
            m_state = m_sink.CDataAllowed() ? State::CData : State::Bogus;
        }
        return p + 1;
    }
    // A bogus comment; only the last byte read can have ended it.
    if (c == '>') {
        EndComment();
    } else {
        m_state = State::Bogus;
    }
    return p + 1;
}

// Comment start, after "<!--".
const char* HtmlTokenizer::CommentStart(const char* p, const char* /*end*/) {
    if (*p == '-') {
        m_state = State::CommentStartDash;
        return p + 1;
    }
    if (*p == '>') {
        EndComment();
        return p + 1;
    }
    m_state = State::Comment;
    return p;
}

// Comment start dash, after "<!---".
const char* HtmlTokenizer::CommentStartDash(const char* p, const char* /*end*/) {
    if (*p == '-') {
        m_state = State::CommentEnd;
        return p + 1;
    }
    if (*p == '>') {
        EndComment();
        return p + 1;
    }
    m_state = State::Comment;
    return p;
}

// Comment: up to a "-".
const char* HtmlTokenizer::Comment(const char* p, const char* end) {
    const char* dash = FindByte(p, end, '-');
    if (dash == end) return end;
    m_state = State::CommentEndDash;
    return dash + 1;
}

// Comment end dash, after a "-" in a comment.
const char* HtmlTokenizer::CommentEndDash(const char* p, const char* /*end*/) {
    if (*p == '-') {
        m_state = State::CommentEnd;
        return p + 1;
    }
    m_state = State::Comment;
    return p;
}

// Comment end, after "--".
const char* HtmlTokenizer::CommentEnd(const char* p, const char* /*end*/) {
    if (*p == '>') {
        EndComment();
        return p + 1;
    }
    if (*p == '!') {
        m_state = State::CommentEndBang;
        return p + 1;
    }
    if (*p == '-') return p + 1;
    m_state = State::Comment;
    return p;
}

// Comment end bang, after "--!".
const char* HtmlTokenizer::CommentEndBang(const char* p, const char* /*end*/) {
    if (*p == '-') {
        m_state = State::CommentEndDash;
        return p + 1;
    }
    if (*p == '>') {
        EndComment();
        return p + 1;
    }
    m_state = State::Comment;
    return p;
}

// Bogus comment (and the doctype): up to a ">".
const char* HtmlTokenizer::Bogus(const char* p, const char* end) {
    const char* gt = FindByte(p, end, '>');
    if (gt == end) return end;
    EndComment();
    return gt + 1;
}

// CDATA section: text up to a "]".
const char* HtmlTokenizer::CData(const char* p, const char* end) {
    const char* bracket = FindByte(p, end, ']');
    EmitText(p, bracket);
    if (bracket == end) return end;
    m_state = State::CDataBracket;
    return bracket + 1;
}

// CDATA section bracket, after "]".
const char* HtmlTokenizer::CDataBracket(const char* p, const char* /*end*/) {
    if (*p == ']') {
        m_state = State::CDataEnd;
        return p + 1;
    }
    m_sink.Text("]");
    m_state = State::CData;
    return p;
}

// CDATA section end, after "]]": more brackets are text, ">" ends the section.
const char* HtmlTokenizer::CDataEnd(const char* p, const char* /*end*/) {
    if (*p == ']') {
        m_sink.Text("]");
        return p + 1;
    }
    if (*p == '>') {
        m_state = State::Data;
        return p + 1;
    }
    m_sink.Text("]]");
    m_state = State::CData;
    return p;
}

}  // namespace lineshift
