#include "convert/layout.h"

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>

#include "convert/entities.h"
#include "text/ascii.h"
#include "text/find_byte.h"

namespace lineshift {
namespace {

// What an element does to the layout.
enum class Kind : std::uint8_t {
    Inline,
    Block,
    Break,
    Rule,
    Item,
    UnorderedList,
    OrderedList,
    Cell,
    Pre,       // pre, listing
    Textarea,  // raw text shown as written
    Xmp,
    Title,
    Hidden,  // raw text never shown: script, style, iframe...
    Plaintext,
    Template,
    Head,
    Body,
    HeadOnly,  // elements that may stand in the head without ending it
    Foreign,
    Image,
    Input,
    Superscript,
    Subscript,
};

const std::unordered_map<std::string_view, Kind>& Kinds() {
    static const std::unordered_map<std::string_view, Kind> kinds = [] {
        std::unordered_map<std::string_view, Kind> k;
        for (std::string_view name :
             {"address",    "article", "aside",  "blockquote", "body",     "caption", "center",
              "dd",         "details", "dialog", "div",        "dl",       "dt",      "fieldset",
              "figcaption", "figure",  "footer", "form",       "frameset", "h1",      "h2",
              "h3",         "h4",      "h5",     "h6",         "header",   "hgroup",  "html",
              "legend",     "main",    "nav",    "optgroup",   "option",   "p",       "section",
              "summary",    "table",   "tbody",  "tfoot",      "thead",    "tr",      "search",
              "frame",      "select"}) {
            k.emplace(name, Kind::Block);
        }
        k["br"] = Kind::Break;
        k["hr"] = Kind::Rule;
        k["li"] = Kind::Item;
        k["ul"] = Kind::UnorderedList;
        k["menu"] = Kind::UnorderedList;
        k["dir"] = Kind::UnorderedList;
        k["ol"] = Kind::OrderedList;
        k["td"] = Kind::Cell;
        k["th"] = Kind::Cell;
        k["pre"] = Kind::Pre;
        k["listing"] = Kind::Pre;
        k["textarea"] = Kind::Textarea;
        k["xmp"] = Kind::Xmp;
        k["title"] = Kind::Title;
        for (std::string_view name : {"script", "style", "iframe", "noembed", "noframes"}) {
            k.emplace(name, Kind::Hidden);
        }
        k["plaintext"] = Kind::Plaintext;
        k["template"] = Kind::Template;
        k["head"] = Kind::Head;
        k["body"] = Kind::Body;
        for (std::string_view name :
             {"meta", "link", "base", "basefont", "bgsound", "noscript", "html"}) {
            k[name] = Kind::HeadOnly;
        }
        k["img"] = Kind::Image;
        k["input"] = Kind::Input;
        k["sup"] = Kind::Superscript;
        k["sub"] = Kind::Subscript;
        k["svg"] = Kind::Foreign;
        k["math"] = Kind::Foreign;
        return k;
    }();
    return kinds;
}

// The names above in a small open-addressed table: a tag's kind is looked up for every tag,
// and a general hash map costs more than the rest of reading the tag.
class KindTable {
public:
    KindTable() {
        for (const auto& [name, kind] : Kinds()) {
            size_t i = Slot(name);
            while (m_slots[i].length != 0) i = (i + 1) % kSlots;
            std::memcpy(m_slots[i].name, name.data(), name.size());
            m_slots[i].length = static_cast<std::uint8_t>(name.size());
            m_slots[i].kind = kind;
        }
    }

    Kind Find(std::string_view name) const {
        if (name.empty() || name.size() > kLongest) return Kind::Inline;
        for (size_t i = Slot(name);; i = (i + 1) % kSlots) {
            const Entry& e = m_slots[i];
            if (e.length == 0) return Kind::Inline;
            if (e.length == name.size() && std::memcmp(e.name, name.data(), name.size()) == 0) {
                return e.kind;
            }
        }
    }

private:
    static constexpr size_t kSlots = 512;
    static constexpr size_t kLongest = 15;
    struct Entry {
        char name[kLongest + 1] = {};
        std::uint8_t length = 0;
        Kind kind = Kind::Inline;
    };

    static size_t Slot(std::string_view name) {
        size_t h = name.size();
        h = h * 131 + static_cast<unsigned char>(name.front());
        h = h * 131 + static_cast<unsigned char>(name.back());
        h = h * 131 + static_cast<unsigned char>(name[name.size() / 2]);
        return h % kSlots;
    }

    std::array<Entry, kSlots> m_slots{};
};

Kind KindOf(std::string_view name) {
    static const KindTable table;
    return table.Find(name);
}

constexpr std::array<bool, 256> MakeBlanks() {
    std::array<bool, 256> t{};
    t[' '] = t['\t'] = t['\n'] = t['\r'] = t['\f'] = true;
    return t;
}
constexpr std::array<bool, 256> kBlank = MakeBlanks();

bool IsBlank(char c) {
    return kBlank[static_cast<unsigned char>(c)];
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Longer names are no element this reader knows.
constexpr size_t kNameLimit = 16;
// Deeper lists are laid out like the deepest one kept.
constexpr size_t kListLimit = 256;

// The marks of list items, by the depth of their list, as a text browser draws them.
constexpr std::string_view kBullets[] = {"\xE2\x80\xA2 ", "\xE2\x96\xA1 ", "\xE2\x98\x86 ",
                                         "\xE2\x97\x8B ", "\xE2\x96\xA0 ", "\xE2\x98\x85 ",
                                         "\xE2\x97\x8E "};
// Attribute values longer than this are cut (only an image's text is kept).
constexpr size_t kValueLimit = 4096;
constexpr std::string_view kRule = "----------";

}  // namespace

LayoutReader::LayoutReader(OutputBuffer& out, bool decodeEntities)
    : m_out(out), m_decodeEntities(decodeEntities) {}

void LayoutReader::Feed(std::string_view block) {
    const char* p = block.data();
    const char* end = p + block.size();
    while (p < end) p = Step(p, end);
}

// Reads from `p` in the current state; returns where it stopped (after at least one byte).
const char* LayoutReader::Step(const char* p, const char* end) {
    const char c = *p;
    switch (m_state) {
        case State::Data: {
            const char* lt = FindByte(p, end, '<');
            Text(p, static_cast<size_t>(lt - p));
            if (lt == end) return end;
            m_state = State::TagOpen;
            return lt + 1;
        }
        case State::TagOpen:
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
                m_state = State::TagName;
                m_tagName.assign(1, AsciiLower(c));
                m_endTag = false;
                m_selfClosing = false;
                m_wantAttributes = false;
                return p + 1;
            }
            if (c == '?') {
                m_state = State::Bogus;
                return p + 1;
            }
            Text("<", 1);
            m_state = State::Data;
            return p;
        case State::EndTagOpen:
            if (IsLetter(c)) {
                m_state = State::TagName;
                m_tagName.assign(1, AsciiLower(c));
                m_endTag = true;
                m_selfClosing = false;
                m_wantAttributes = false;
                return p + 1;
            }
            if (c == '>') {
                m_state = State::Data;
                return p + 1;
            }
            m_state = State::Bogus;
            return p;
        case State::TagName:
            for (; p < end; ++p) {
                const char d = *p;
                if (IsBlank(d) || d == '/') {
                    m_state = State::BeforeAttrName;
                    m_selfClosing = d == '/';
                    m_wantAttributes = !m_endTag && (m_tagName == "img" || m_tagName == "input");
                    m_alt.clear();
                    m_hasSource = false;
                    m_inputType.clear();
                    m_inputValue.clear();
                    m_checked = false;
                    m_attrName.clear();
                    return p + 1;
                }
                if (d == '>') {
                    EmitTag();
                    return p + 1;
                }
                if (m_tagName.size() <= kNameLimit) m_tagName += AsciiLower(d);
            }
            return end;
        case State::BeforeAttrName:
            if (IsBlank(c)) return p + 1;
            if (c == '/') {
                m_selfClosing = true;
                return p + 1;
            }
            if (c == '>') {
                EmitTag();
                return p + 1;
            }
            m_selfClosing = false;
            m_state = State::AttrName;
            StartAttribute(c);
            return p + 1;
        case State::AttrName:
            for (; p < end; ++p) {
                const char d = *p;
                if (IsBlank(d)) {
                    m_state = State::AfterAttrName;
                    return p + 1;
                }
                if (d == '/') {
                    EndAttribute();
                    m_state = State::BeforeAttrName;
                    m_selfClosing = true;
                    return p + 1;
                }
                if (d == '=') {
                    m_state = State::BeforeAttrValue;
                    return p + 1;
                }
                if (d == '>') {
                    EndAttribute();
                    EmitTag();
                    return p + 1;
                }
                if (m_wantAttributes && m_attrName.size() <= kNameLimit)
                    m_attrName += AsciiLower(d);
            }
            return end;
        case State::AfterAttrName:
            if (IsBlank(c)) return p + 1;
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
        case State::BeforeAttrValue:
            if (IsBlank(c)) return p + 1;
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
        case State::AttrValueDq:
        case State::AttrValueSq: {
            const char quote = m_state == State::AttrValueDq ? '"' : '\'';
            const char* q = FindByte(p, end, quote);
            if (m_wantAttributes && m_attrValue.size() < kValueLimit) {
                m_attrValue.append(
                    p, std::min(static_cast<size_t>(q - p), kValueLimit - m_attrValue.size()));
            }
            if (q == end) return end;
            EndAttribute();
            m_state = State::BeforeAttrName;
            return q + 1;
        }
        case State::AttrValueUnq:
            for (const char* start = p; p <= end; ++p) {
                if (p == end || IsBlank(*p) || *p == '>') {
                    if (m_wantAttributes && m_attrValue.size() < kValueLimit) {
                        m_attrValue.append(start, std::min(static_cast<size_t>(p - start),
                                                           kValueLimit - m_attrValue.size()));
                    }
                    if (p == end) return end;
                    EndAttribute();
                    if (*p == '>') {
                        EmitTag();
                    } else {
                        m_state = State::BeforeAttrName;
                    }
                    return p + 1;
                }
            }
            return end;
        case State::MarkupOpen: {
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
            for (size_t i = 0; doctype && i < m.size(); ++i)
                doctype = AsciiLower(m[i]) == kDoctype[i];
            if (doctype) {
                if (m.size() == kDoctype.size()) m_state = State::Bogus;
                return p + 1;
            }
            if (kCData.starts_with(m)) {
                if (m.size() == kCData.size()) {
                    m_state = m_foreignDepth > 0 ? State::CData : State::Bogus;
                }
                return p + 1;
            }
            // A bogus comment; only the last byte read can have ended it.
            m_state = c == '>' ? State::Data : State::Bogus;
            return p + 1;
        }
        case State::CommentStart:
            if (c == '-') {
                m_state = State::CommentStartDash;
                return p + 1;
            }
            if (c == '>') {
                m_state = State::Data;
                return p + 1;
            }
            m_state = State::Comment;
            return p;
        case State::CommentStartDash:
            if (c == '-') {
                m_state = State::CommentEnd;
                return p + 1;
            }
            if (c == '>') {
                m_state = State::Data;
                return p + 1;
            }
            m_state = State::Comment;
            return p;
        case State::Comment: {
            const char* dash = FindByte(p, end, '-');
            if (dash == end) return end;
            m_state = State::CommentEndDash;
            return dash + 1;
        }
        case State::CommentEndDash:
            m_state = c == '-' ? State::CommentEnd : State::Comment;
            return c == '-' ? p + 1 : p;
        case State::CommentEnd:
            if (c == '>') {
                m_state = State::Data;
                return p + 1;
            }
            if (c == '!') {
                m_state = State::CommentEndBang;
                return p + 1;
            }
            if (c == '-') return p + 1;
            m_state = State::Comment;
            return p;
        case State::CommentEndBang:
            if (c == '-') {
                m_state = State::CommentEndDash;
                return p + 1;
            }
            if (c == '>') {
                m_state = State::Data;
                return p + 1;
            }
            m_state = State::Comment;
            return p;
        case State::Bogus: {
            const char* gt = FindByte(p, end, '>');
            if (gt == end) return end;
            m_state = State::Data;
            return gt + 1;
        }
        case State::CData: {
            const char* bracket = FindByte(p, end, ']');
            Text(p, static_cast<size_t>(bracket - p));
            if (bracket == end) return end;
            m_state = State::CDataBracket;
            return bracket + 1;
        }
        case State::CDataBracket:
            if (c == ']') {
                m_state = State::CDataEnd;
                return p + 1;
            }
            Text("]", 1);
            m_state = State::CData;
            return p;
        case State::CDataEnd:
            if (c == ']') {
                Text("]", 1);
                return p + 1;
            }
            if (c == '>') {
                m_state = State::Data;
                return p + 1;
            }
            Text("]]", 2);
            m_state = State::CData;
            return p;
        case State::RawText:
            return RawText(p, end);
        case State::Plaintext:
            Text(p, static_cast<size_t>(end - p));
            return end;
    }
    return end;
}

// Raw text runs to "</" and its element's name, followed by a blank, "/" or ">".
const char* LayoutReader::RawText(const char* p, const char* end) {
    if (m_rawMatch == 0) {
        const char* lt = FindByte(p, end, '<');
        Text(p, static_cast<size_t>(lt - p));
        if (lt == end) return end;
        m_rawMatch = 1;
        return lt + 1;
    }
    const char c = *p;
    const size_t full = 2 + m_rawName.size();
    bool matched;
    if (m_rawMatch == 1) {
        matched = c == '/';
    } else if (m_rawMatch < full) {
        matched = AsciiLower(c) == m_rawName[m_rawMatch - 2];
    } else if (IsBlank(c) || c == '/' || c == '>') {
        // The end tag: its attributes are read like any tag's.
        m_rawMatch = 0;
        m_rawDrop = false;
        m_tagName = m_rawName;
        m_endTag = true;
        m_selfClosing = false;
        m_wantAttributes = false;
        if (c == '>') {
            m_state = State::Data;
            EmitTag();
        } else {
            m_state = State::BeforeAttrName;
        }
        return p + 1;
    } else {
        matched = false;
    }
    if (matched) {
        ++m_rawMatch;
        return p + 1;
    }
    // Not the end: what was matched is text.
    const std::string seen = "</" + m_rawName;
    Text(seen.data(), m_rawMatch);
    m_rawMatch = 0;
    return p;
}

// A form field shows as a text browser draws it: "[value]" for a text field or a button,
// "[ ]" or "[*]" for a check box, "( )" or "(*)" for a radio button; a hidden one not at all.
void LayoutReader::ShowInput() {
    const std::string_view type = m_inputType;
    std::string shown;
    if (type == "hidden" || type == "image" || type == "file") return;
    if (type == "checkbox") {
        shown = m_checked ? "[*]" : "[ ]";
    } else if (type == "radio") {
        shown = m_checked ? "(*)" : "( )";
    } else if (type == "submit" || type == "reset" || type == "button") {
        shown = "[" +
                (m_inputValue.empty() ? std::string(type == "reset"    ? "Reset"
                                                    : type == "submit" ? "Submit"
                                                                       : "")
                                      : m_inputValue) +
                "]";
    } else {
        shown = "[" + (type == "password" ? std::string(m_inputValue.size(), '*') : m_inputValue) +
                " ]";
    }
    Text(shown.data(), shown.size());
}

void LayoutReader::StartAttribute(char first) {
    if (!m_wantAttributes) return;
    m_attrName.assign(1, AsciiLower(first));
    m_attrValue.clear();
}

void LayoutReader::EndAttribute() {
    if (!m_wantAttributes || m_attrName.empty()) return;
    if (m_attrName == "alt") m_alt = m_attrValue;
    if (m_attrName == "src") m_hasSource = true;
    if (m_attrName == "type") {
        m_inputType = m_attrValue;
        for (char& c : m_inputType) c = AsciiLower(c);
    }
    if (m_attrName == "value") m_inputValue = m_attrValue;
    if (m_attrName == "checked") m_checked = true;
    m_attrName.clear();
    m_attrValue.clear();
}

void LayoutReader::EnterRawText(bool keep) {
    m_state = State::RawText;
    m_rawName = m_tagName;
    m_rawMatch = 0;
    m_rawDrop = !keep;
}

void LayoutReader::EmitTag() {
    m_state = State::Data;
    const Kind kind = KindOf(m_tagName);
    const bool start = !m_endTag;
    if (start && m_inHead && kind != Kind::HeadOnly && kind != Kind::Title &&
        kind != Kind::Hidden && kind != Kind::Template && kind != Kind::Head) {
        m_inHead = false;
    }
    switch (kind) {
        case Kind::Inline:
        case Kind::HeadOnly:
            return;
        case Kind::Head:
            m_inHead = start;
            return;
        case Kind::Body:
            m_inHead = false;
            BreakLine();
            return;
        case Kind::Block:
        case Kind::Break:
            BreakLine();
            return;
        case Kind::Rule:
            BreakLine();
            if (!Suppressed()) {
                m_line.append(kRule);
                BreakLine();
            }
            return;
        case Kind::Item:
            EndItem();
            m_line.clear();
            m_prefixLength = 0;
            m_space = false;
            if (start && !Suppressed()) {
                if (!m_lists.empty() && m_lists.back() > 0) {
                    m_line = std::to_string(m_lists.back()++) + ". ";
                } else {
                    const size_t depth = m_lists.empty() ? 0 : m_lists.size() - 1;
                    m_line = kBullets[depth % std::size(kBullets)];
                }
                m_prefixLength = m_line.size();
            }
            return;
        case Kind::UnorderedList:
        case Kind::OrderedList:
            EndItem();
            if (start) {
                if (m_lists.size() < kListLimit) {
                    m_lists.push_back(kind == Kind::OrderedList ? 1 : 0);
                }
            } else if (!m_lists.empty()) {
                m_lists.pop_back();
            }
            return;
        case Kind::Cell:
            if (start && LineHasText() && m_line.back() != '\t') {
                while (LineHasText() && m_line.back() == ' ') m_line.pop_back();
                m_line += '\t';
                m_space = false;
            }
            return;
        case Kind::Pre:
            BreakLine();
            if (start) {
                ++m_preDepth;
            } else if (m_preDepth > 0) {
                --m_preDepth;
            }
            m_lastCr = false;
            return;
        case Kind::Textarea:
        case Kind::Xmp:
            BreakLine();
            if (start) {
                ++m_preDepth;
                EnterRawText(true);
            } else if (m_preDepth > 0) {
                --m_preDepth;
            }
            m_lastCr = false;
            return;
        case Kind::Title:
            if (m_foreignDepth > 0) return;
            BreakLine();
            m_inTitle = start;
            if (start) EnterRawText(true);
            return;
        case Kind::Hidden:
            if (start) EnterRawText(false);
            return;
        case Kind::Plaintext:
            if (!start) return;
            BreakLine();
            ++m_preDepth;
            m_state = State::Plaintext;
            return;
        case Kind::Template:
            if (start) {
                ++m_templateDepth;
            } else if (m_templateDepth > 0) {
                --m_templateDepth;
            }
            return;
        case Kind::Image:
            // An image shows its alternative text, as a text browser shows it.
            if (start && m_wantAttributes && m_hasSource && !m_alt.empty()) {
                Text(m_alt.data(), m_alt.size());
            }
            m_inputType.clear();
            return;
        case Kind::Input:
            if (start && m_wantAttributes) ShowInput();
            if (start && !m_wantAttributes) Text("[ ]", 3);
            m_inputType.clear();
            m_inputValue.clear();
            m_checked = false;
            return;
        case Kind::Superscript:
            if (start) Text("^", 1);
            return;
        case Kind::Subscript:
            Text(start ? "[" : "]", 1);
            return;
        case Kind::Foreign:
            if (start && !m_selfClosing) {
                ++m_foreignDepth;
            } else if (!start && m_foreignDepth > 0) {
                --m_foreignDepth;
            }
            return;
    }
}

void LayoutReader::Text(const char* p, size_t n) {
    if (n == 0 || Suppressed()) return;
    if (m_preDepth > 0) {
        PreText(p, n);
        return;
    }
    const char* end = p + n;
    while (p < end) {
        if (IsBlank(*p)) {
            m_space = true;
            while (++p < end && IsBlank(*p)) {
            }
            if (p == end) break;
        }
        // Words apart by single spaces need no collapsing: they are copied in one piece.
        const char* word = p;
        while (p < end) {
            if (!IsBlank(*p)) {
                ++p;
            } else if (*p == ' ' && p + 1 < end && !IsBlank(p[1])) {
                p += 2;
            } else {
                break;
            }
        }
        if (m_space && LineHasText() && m_line.back() != ' ' && m_line.back() != '\t') {
            m_line += ' ';
        }
        m_space = false;
        m_line.append(word, static_cast<size_t>(p - word));
    }
}

// Preformatted text keeps its blanks; its line breaks (CR LF, CR or LF) end lines.
void LayoutReader::PreText(const char* p, size_t n) {
    const char* end = p + n;
    while (p < end) {
        if (m_lastCr && *p == '\n') {
            m_lastCr = false;
            ++p;
            continue;
        }
        m_lastCr = false;
        const char* stop = p;
        while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
        m_line.append(p, static_cast<size_t>(stop - p));
        if (stop == end) return;
        m_lastCr = *stop == '\r';
        WriteLine();
        p = stop + 1;
    }
}

// An item that ends with nothing in it still shows its mark.
void LayoutReader::EndItem() {
    if (m_prefixLength > 0 && !LineHasText()) {
        WriteLine();
    } else {
        BreakLine();
    }
}

void LayoutReader::BreakLine() {
    if (!LineHasText()) return;
    WriteLine();
}

void LayoutReader::WriteLine() {
    std::string_view line = m_line;
    const bool pre = m_preDepth > 0;
    if (m_decodeEntities && line.find('&') != std::string_view::npos) {
        m_decoded.clear();
        AppendDecodedEntities(line, m_decoded);
        line = m_decoded;
    }
    if (!pre) {
        // A decoded "&nbsp;" may leave blanks at either end.
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    if (!line.empty()) {
        m_out.Append(line);
        m_out.Append("\r\n");
    }
    m_line.clear();
    m_prefixLength = 0;
    m_space = false;
}

void LayoutReader::Finish() {
    switch (m_state) {
        case State::TagOpen:
            Text("<", 1);
            break;
        case State::EndTagOpen:
            Text("</", 2);
            break;
        case State::CDataBracket:
            Text("]", 1);
            break;
        case State::CDataEnd:
            Text("]]", 2);
            break;
        case State::RawText:
            if (m_rawMatch > 0) {
                const std::string seen = "</" + m_rawName;
                Text(seen.data(), m_rawMatch);
            }
            break;
        default:
            break;
    }
    BreakLine();
    m_state = State::Data;
}

}  // namespace lineshift
