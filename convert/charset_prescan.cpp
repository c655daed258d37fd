// The prescan of a page's first bytes for the encoding a <meta> declares.

#include <algorithm>
#include <array>
#include <string>

#include "convert/charset.h"
#include "text/ascii.h"

namespace lineshift {
namespace {

// HTML's blanks: tab, LF, FF, CR and space.
bool IsBlank(unsigned char c) {
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiLower(text[i]) != prefix[i]) return false;
    }
    return true;
}

// Appends `bytes` to `out` in small letters: in one piece, not a byte at a time.
void AppendLower(std::string_view bytes, std::string& out) {
    const size_t from = out.size();
    out.append(bytes);
    for (size_t i = from; i < out.size(); ++i) out[i] = AsciiLower(out[i]);
}

// The prescan of a page's first bytes. Running out of bytes anywhere ends it with nothing.
class Prescan {
public:
    explicit Prescan(std::string_view bytes) : m_b(bytes) {}

    std::string Run();

private:
    struct Attribute {
        std::string name;
        std::string value;
    };

    bool AtEnd() const { return m_pos >= m_b.size(); }
    unsigned char Byte() const { return static_cast<unsigned char>(m_b[m_pos]); }
    // Moves to the first ">" after a "<" met at `from`, whose "-->" may share the "--"
    // of "<!--".
    bool SkipComment();
    bool SkipTo(char c);
    // Reads one attribute into `a`, or passes over it when `a` is null (the attributes of
    // other tags than <meta>, which nothing reads); false when there is none (a ">" or the
    // end of the bytes).
    bool GetAttribute(Attribute* a);
    std::string Meta();
    bool SkipTag();

    std::string_view m_b;
    size_t m_pos = 0;
    bool m_outOfBytes = false;
};

bool Prescan::SkipTo(char c) {
    const size_t found = m_b.find(c, m_pos);
    if (found == std::string_view::npos) return false;
    m_pos = found;
    return true;
}

bool Prescan::SkipComment() {
    // m_pos is at "<!--"; the "-->" may reuse its dashes ("<!-->").
    const size_t end = m_b.find("-->", m_pos + 2);
    if (end == std::string_view::npos) return false;
    m_pos = end + 2;
    return true;
}

// The attribute rules of the HTML prescan step by step, as the standard writes them.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool Prescan::GetAttribute(Attribute* a) {
    if (a != nullptr) {
        a->name.clear();
        a->value.clear();
    }
    while (!AtEnd() && (IsBlank(Byte()) || Byte() == '/')) ++m_pos;
    if (AtEnd()) return m_outOfBytes = true, false;
    if (Byte() == '>') return false;
    // The name, up to a blank, "/", ">" or an "=" after its first byte; appended whole.
    const size_t nameStart = m_pos;
    while (!AtEnd()) {
        const unsigned char c = Byte();
        if ((c == '=' && m_pos != nameStart) || IsBlank(c) || c == '/' || c == '>') break;
        ++m_pos;
    }
    if (a != nullptr) AppendLower(m_b.substr(nameStart, m_pos - nameStart), a->name);
    if (AtEnd()) return m_outOfBytes = true, false;
    if (IsBlank(Byte())) {
        while (!AtEnd() && IsBlank(Byte())) ++m_pos;
        if (AtEnd()) return m_outOfBytes = true, false;
        if (Byte() != '=') return true;
    } else if (Byte() != '=') {
        return true;  // "/" or ">"
    }
    ++m_pos;
    // The value.
    while (!AtEnd() && IsBlank(Byte())) ++m_pos;
    if (AtEnd()) return m_outOfBytes = true, false;
    const char first = m_b[m_pos];
    if (first == '"' || first == '\'') {
        const size_t close = m_b.find(first, m_pos + 1);
        if (close == std::string_view::npos) return m_outOfBytes = true, false;
        if (a != nullptr) AppendLower(m_b.substr(m_pos + 1, close - m_pos - 1), a->value);
        m_pos = close + 1;
        return true;
    }
    if (first == '>') return true;
    const size_t valueStart = m_pos;
    while (!AtEnd() && !IsBlank(Byte()) && Byte() != '>') ++m_pos;
    if (a != nullptr) AppendLower(m_b.substr(valueStart, m_pos - valueStart), a->value);
    if (AtEnd()) return m_outOfBytes = true, false;
    return true;
}

// The encoding named after "charset=" in a <meta content> value, or empty.
std::string CharsetFromContent(std::string_view s) {
    size_t pos = 0;
    for (;;) {
        size_t found = std::string_view::npos;
        for (size_t i = pos; i + 7 <= s.size(); ++i) {
            if (StartsWithNoCase(s.substr(i), "charset")) {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos) return {};
        pos = found + 7;
        while (pos < s.size() && IsBlank(static_cast<unsigned char>(s[pos]))) ++pos;
        if (pos < s.size() && s[pos] == '=') break;
    }
    ++pos;
    while (pos < s.size() && IsBlank(static_cast<unsigned char>(s[pos]))) ++pos;
    if (pos >= s.size()) return {};
    if (s[pos] == '"' || s[pos] == '\'') {
        const size_t close = s.find(s[pos], pos + 1);
        if (close == std::string_view::npos) return {};
        return std::string(s.substr(pos + 1, close - pos - 1));
    }
    size_t end = pos;
    while (end < s.size() && !IsBlank(static_cast<unsigned char>(s[end])) && s[end] != ';') ++end;
    return std::string(s.substr(pos, end - pos));
}

// The <meta> rules of the prescan in their order: which attributes count, and when.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
std::string Prescan::Meta() {
    std::array<std::string, 3> seen;  // http-equiv, content, charset met so far
    std::array<bool, 3> met{};
    bool gotPragma = false;
    int needPragma = -1;  // unknown
    std::string charset;
    Attribute a;
    while (GetAttribute(&a)) {
        int index = a.name == "http-equiv" ? 0
                    : a.name == "content"  ? 1
                    : a.name == "charset"  ? 2
                                           : -1;
        if (index < 0) continue;
        if (met[static_cast<size_t>(index)]) continue;  // only the first of a name counts
        met[static_cast<size_t>(index)] = true;
        if (index == 0) {
            if (a.value == "content-type") gotPragma = true;
        } else if (index == 1) {
            if (charset.empty()) {
                const std::string name = EncodingForLabel(CharsetFromContent(a.value));
                if (!name.empty()) {
                    charset = name;
                    needPragma = 1;
                }
            }
        } else {
            charset = EncodingForLabel(a.value);
            needPragma = 0;
        }
    }
    if (m_outOfBytes) return {};
    if (needPragma < 0 || (needPragma == 1 && !gotPragma) || charset.empty()) return {};
    if (charset == "utf-16be" || charset == "utf-16le") return "utf-8";
    if (charset == "x-user-defined") return "windows-1252";
    return charset;
}

bool Prescan::SkipTag() {
    // m_pos is on the tag's name: it runs to a blank or ">", then attributes follow.
    while (!AtEnd() && !IsBlank(Byte()) && Byte() != '>') ++m_pos;
    while (GetAttribute(nullptr)) {
    }
    return !m_outOfBytes;
}

// The prescan's loop over the kinds of markup it skips, in the standard's order.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
std::string Prescan::Run() {
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (; m_pos < m_b.size(); ++m_pos) {
        m_pos = m_b.find('<', m_pos);
        if (m_pos == std::string_view::npos) break;
        const std::string_view rest = m_b.substr(m_pos);
        if (rest.starts_with("<!--")) {
            if (!SkipComment()) return {};
        } else if (StartsWithNoCase(rest, "<meta") && rest.size() > 5 &&
                   (IsBlank(static_cast<unsigned char>(rest[5])) || rest[5] == '/')) {
            m_pos += 6;
            std::string found = Meta();
            if (m_outOfBytes) return {};
            if (!found.empty()) return found;
        } else if ((rest.size() > 1 && isLetter(rest[1])) ||
                   (rest.size() > 2 && rest[1] == '/' && isLetter(rest[2]))) {
            m_pos += rest[1] == '/' ? 2 : 1;
            if (!SkipTag()) return {};
        } else if (rest.starts_with("<!") || rest.starts_with("</") || rest.starts_with("<?")) {
            if (!SkipTo('>')) return {};
        }
        if (AtEnd()) break;
    }
    return {};
}

}  // namespace

std::string PrescanForCharset(std::string_view head, size_t limit) {
    return Prescan(head.substr(0, std::min(head.size(), limit))).Run();
}

}  // namespace lineshift
