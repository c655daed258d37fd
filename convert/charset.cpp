#include "convert/charset.h"

#include <algorithm>
#include <array>

#include "text/ascii.h"
#include "text/utf8.h"

namespace lineshift {
namespace {

struct Label {
    std::string_view label;
    std::string_view name;
};

// Every label browsers know, with the encoding it names.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", "utf-8"},
    {"unicode11utf8", "utf-8"},
    {"unicode20utf8", "utf-8"},
    {"utf-8", "utf-8"},
    {"utf8", "utf-8"},
    {"x-unicode20utf8", "utf-8"},
    {"866", "ibm866"},
    {"cp866", "ibm866"},
    {"csibm866", "ibm866"},
    {"ibm866", "ibm866"},
    {"csisolatin2", "iso-8859-2"},
    {"iso-8859-2", "iso-8859-2"},
    {"iso-ir-101", "iso-8859-2"},
    {"iso8859-2", "iso-8859-2"},
    {"iso88592", "iso-8859-2"},
    {"iso_8859-2", "iso-8859-2"},
    {"iso_8859-2:1987", "iso-8859-2"},
    {"l2", "iso-8859-2"},
    {"latin2", "iso-8859-2"},
    {"csisolatin3", "iso-8859-3"},
    {"iso-8859-3", "iso-8859-3"},
    {"iso-ir-109", "iso-8859-3"},
    {"iso8859-3", "iso-8859-3"},
    {"iso88593", "iso-8859-3"},
    {"iso_8859-3", "iso-8859-3"},
    {"iso_8859-3:1988", "iso-8859-3"},
    {"l3", "iso-8859-3"},
    {"latin3", "iso-8859-3"},
    {"csisolatin4", "iso-8859-4"},
    {"iso-8859-4", "iso-8859-4"},
    {"iso-ir-110", "iso-8859-4"},
    {"iso8859-4", "iso-8859-4"},
    {"iso88594", "iso-8859-4"},
    {"iso_8859-4", "iso-8859-4"},
    {"iso_8859-4:1988", "iso-8859-4"},
    {"l4", "iso-8859-4"},
    {"latin4", "iso-8859-4"},
    {"csisolatincyrillic", "iso-8859-5"},
    {"cyrillic", "iso-8859-5"},
    {"iso-8859-5", "iso-8859-5"},
    {"iso-ir-144", "iso-8859-5"},
    {"iso8859-5", "iso-8859-5"},
    {"iso88595", "iso-8859-5"},
    {"iso_8859-5", "iso-8859-5"},
    {"iso_8859-5:1988", "iso-8859-5"},
    {"arabic", "iso-8859-6"},
    {"asmo-708", "iso-8859-6"},
    {"csiso88596e", "iso-8859-6"},
    {"csiso88596i", "iso-8859-6"},
    {"csisolatinarabic", "iso-8859-6"},
    {"ecma-114", "iso-8859-6"},
    {"iso-8859-6", "iso-8859-6"},
    {"iso-8859-6-e", "iso-8859-6"},
    {"iso-8859-6-i", "iso-8859-6"},
    {"iso-ir-127", "iso-8859-6"},
    {"iso8859-6", "iso-8859-6"},
    {"iso88596", "iso-8859-6"},
    {"iso_8859-6", "iso-8859-6"},
    {"iso_8859-6:1987", "iso-8859-6"},
    {"csisolatingreek", "iso-8859-7"},
    {"ecma-118", "iso-8859-7"},
    {"elot_928", "iso-8859-7"},
    {"greek", "iso-8859-7"},
    {"greek8", "iso-8859-7"},
    {"iso-8859-7", "iso-8859-7"},
    {"iso-ir-126", "iso-8859-7"},
    {"iso8859-7", "iso-8859-7"},
    {"iso88597", "iso-8859-7"},
    {"iso_8859-7", "iso-8859-7"},
    {"iso_8859-7:1987", "iso-8859-7"},
    {"sun_eu_greek", "iso-8859-7"},
    {"csiso88598e", "iso-8859-8"},
    {"csisolatinhebrew", "iso-8859-8"},
    {"hebrew", "iso-8859-8"},
    {"iso-8859-8", "iso-8859-8"},
    {"iso-8859-8-e", "iso-8859-8"},
    {"iso-ir-138", "iso-8859-8"},
    {"iso8859-8", "iso-8859-8"},
    {"iso88598", "iso-8859-8"},
    {"iso_8859-8", "iso-8859-8"},
    {"iso_8859-8:1988", "iso-8859-8"},
    {"visual", "iso-8859-8"},
    {"csiso88598i", "iso-8859-8-i"},
    {"iso-8859-8-i", "iso-8859-8-i"},
    {"logical", "iso-8859-8-i"},
    {"csisolatin6", "iso-8859-10"},
    {"iso-8859-10", "iso-8859-10"},
    {"iso-ir-157", "iso-8859-10"},
    {"iso8859-10", "iso-8859-10"},
    {"iso885910", "iso-8859-10"},
    {"l6", "iso-8859-10"},
    {"latin6", "iso-8859-10"},
    {"iso-8859-13", "iso-8859-13"},
    {"iso8859-13", "iso-8859-13"},
    {"iso885913", "iso-8859-13"},
    {"iso-8859-14", "iso-8859-14"},
    {"iso8859-14", "iso-8859-14"},
    {"iso885914", "iso-8859-14"},
    {"csisolatin9", "iso-8859-15"},
    {"iso-8859-15", "iso-8859-15"},
    {"iso8859-15", "iso-8859-15"},
    {"iso885915", "iso-8859-15"},
    {"iso_8859-15", "iso-8859-15"},
    {"l9", "iso-8859-15"},
    {"iso-8859-16", "iso-8859-16"},
    {"cskoi8r", "koi8-r"},
    {"koi", "koi8-r"},
    {"koi8", "koi8-r"},
    {"koi8-r", "koi8-r"},
    {"koi8_r", "koi8-r"},
    {"koi8-ru", "koi8-u"},
    {"koi8-u", "koi8-u"},
    {"csmacintosh", "macintosh"},
    {"mac", "macintosh"},
    {"macintosh", "macintosh"},
    {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"},
    {"iso-8859-11", "windows-874"},
    {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"},
    {"tis-620", "windows-874"},
    {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"},
    {"windows-1250", "windows-1250"},
    {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},
    {"windows-1251", "windows-1251"},
    {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"ascii", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso-ir-100", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"},
    {"windows-1253", "windows-1253"},
    {"x-cp1253", "windows-1253"},
    {"cp1254", "windows-1254"},
    {"csisolatin5", "windows-1254"},
    {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"},
    {"iso8859-9", "windows-1254"},
    {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"},
    {"l5", "windows-1254"},
    {"latin5", "windows-1254"},
    {"windows-1254", "windows-1254"},
    {"x-cp1254", "windows-1254"},
    {"cp1255", "windows-1255"},
    {"windows-1255", "windows-1255"},
    {"x-cp1255", "windows-1255"},
    {"cp1256", "windows-1256"},
    {"windows-1256", "windows-1256"},
    {"x-cp1256", "windows-1256"},
    {"cp1257", "windows-1257"},
    {"windows-1257", "windows-1257"},
    {"x-cp1257", "windows-1257"},
    {"cp1258", "windows-1258"},
    {"windows-1258", "windows-1258"},
    {"x-cp1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"chinese", "gbk"},
    {"csgb2312", "gbk"},
    {"csiso58gb231280", "gbk"},
    {"gb2312", "gbk"},
    {"gb_2312", "gbk"},
    {"gb_2312-80", "gbk"},
    {"gbk", "gbk"},
    {"iso-ir-58", "gbk"},
    {"x-gbk", "gbk"},
    {"gb18030", "gb18030"},
    {"big5", "big5"},
    {"big5-hkscs", "big5"},
    {"cn-big5", "big5"},
    {"csbig5", "big5"},
    {"x-x-big5", "big5"},
    {"cseucpkdfmtjapanese", "euc-jp"},
    {"euc-jp", "euc-jp"},
    {"x-euc-jp", "euc-jp"},
    {"csiso2022jp", "iso-2022-jp"},
    {"iso-2022-jp", "iso-2022-jp"},
    {"csshiftjis", "shift_jis"},
    {"ms932", "shift_jis"},
    {"ms_kanji", "shift_jis"},
    {"shift-jis", "shift_jis"},
    {"shift_jis", "shift_jis"},
    {"sjis", "shift_jis"},
    {"windows-31j", "shift_jis"},
    {"x-sjis", "shift_jis"},
    {"cseuckr", "euc-kr"},
    {"csksc56011987", "euc-kr"},
    {"euc-kr", "euc-kr"},
    {"iso-ir-149", "euc-kr"},
    {"korean", "euc-kr"},
    {"ks_c_5601-1987", "euc-kr"},
    {"ks_c_5601-1989", "euc-kr"},
    {"ksc5601", "euc-kr"},
    {"ksc_5601", "euc-kr"},
    {"windows-949", "euc-kr"},
    {"csiso2022kr", "replacement"},
    {"hz-gb-2312", "replacement"},
    {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"},
    {"iso-2022-kr", "replacement"},
    {"replacement", "replacement"},
    {"unicodefffe", "utf-16be"},
    {"utf-16be", "utf-16be"},
    {"csunicode", "utf-16le"},
    {"iso-10646-ucs-2", "utf-16le"},
    {"ucs-2", "utf-16le"},
    {"unicode", "utf-16le"},
    {"unicodefeff", "utf-16le"},
    {"utf-16", "utf-16le"},
    {"utf-16le", "utf-16le"},
    {"x-user-defined", "x-user-defined"},
};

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
    // Reads one attribute; false when there is none (a ">" or the end of the bytes).
    bool GetAttribute(Attribute& a);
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
    for (size_t i = m_pos + 2; i + 2 < m_b.size(); ++i) {
        if (m_b[i] == '-' && m_b[i + 1] == '-' && m_b[i + 2] == '>') {
            m_pos = i + 2;
            return true;
        }
    }
    return false;
}

bool Prescan::GetAttribute(Attribute& a) {
    a.name.clear();
    a.value.clear();
    while (!AtEnd() && (IsBlank(Byte()) || Byte() == '/')) ++m_pos;
    if (AtEnd()) return m_outOfBytes = true, false;
    if (Byte() == '>') return false;
    // The name.
    for (;;) {
        if (AtEnd()) return m_outOfBytes = true, false;
        const char c = m_b[m_pos];
        if (c == '=' && !a.name.empty()) {
            ++m_pos;
            break;
        }
        if (IsBlank(static_cast<unsigned char>(c))) {
            while (!AtEnd() && IsBlank(Byte())) ++m_pos;
            if (AtEnd()) return m_outOfBytes = true, false;
            if (Byte() != '=') return true;
            ++m_pos;
            break;
        }
        if (c == '/' || c == '>') return true;
        a.name += AsciiLower(c);
        ++m_pos;
    }
    // The value.
    while (!AtEnd() && IsBlank(Byte())) ++m_pos;
    if (AtEnd()) return m_outOfBytes = true, false;
    const char first = m_b[m_pos];
    if (first == '"' || first == '\'') {
        const size_t close = m_b.find(first, m_pos + 1);
        if (close == std::string_view::npos) return m_outOfBytes = true, false;
        for (size_t i = m_pos + 1; i < close; ++i) a.value += AsciiLower(m_b[i]);
        m_pos = close + 1;
        return true;
    }
    if (first == '>') return true;
    for (;;) {
        if (AtEnd()) return m_outOfBytes = true, false;
        const char c = m_b[m_pos];
        if (IsBlank(static_cast<unsigned char>(c)) || c == '>') return true;
        a.value += AsciiLower(c);
        ++m_pos;
    }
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

std::string Prescan::Meta() {
    std::array<std::string, 3> seen;  // http-equiv, content, charset met so far
    std::array<bool, 3> met{};
    bool gotPragma = false;
    int needPragma = -1;  // unknown
    std::string charset;
    Attribute a;
    while (GetAttribute(a)) {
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
    Attribute a;
    while (GetAttribute(a)) {
    }
    return !m_outOfBytes;
}

std::string Prescan::Run() {
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (; m_pos < m_b.size(); ++m_pos) {
        if (m_b[m_pos] != '<') continue;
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

std::string EncodingForLabel(std::string_view label) {
    while (!label.empty() && IsBlank(static_cast<unsigned char>(label.front()))) {
        label.remove_prefix(1);
    }
    while (!label.empty() && IsBlank(static_cast<unsigned char>(label.back()))) {
        label.remove_suffix(1);
    }
    if (label.empty() || label.size() > 20) return {};
    std::string lower(label);
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
    for (const Label& l : kLabels) {
        if (l.label == lower) return std::string(l.name);
    }
    return {};
}

bool IsKnownCharsetLabel(std::string_view label) {
    return !EncodingForLabel(label).empty();
}

size_t ByteOrderMarkLength(std::string_view head) {
    if (head.starts_with("\xEF\xBB\xBF")) return 3;
    if (head.starts_with("\xFE\xFF") || head.starts_with("\xFF\xFE")) return 2;
    return 0;
}

std::string PrescanForCharset(std::string_view head) {
    return Prescan(head.substr(0, std::min(head.size(), kPrescanBytes))).Run();
}

bool IsValidUtf8Head(std::string_view bytes) {
    // A sequence cut by the end of the head counts as valid.
    const Utf8Prefix prefix = ValidUtf8Prefix(bytes);
    return prefix.valid + prefix.cut == bytes.size();
}

CharsetChoice DetectCharset(std::string_view head, std::string_view fromLabel,
                            std::string_view fallbackLabel) {
    if (head.starts_with("\xEF\xBB\xBF")) return {"utf-8", "bom"};
    if (head.starts_with("\xFE\xFF")) return {"utf-16be", "bom"};
    if (head.starts_with("\xFF\xFE")) return {"utf-16le", "bom"};
    if (std::string name = EncodingForLabel(fromLabel); !name.empty()) return {name, "option"};
    if (std::string name = PrescanForCharset(head); !name.empty()) return {name, "meta"};
    if (std::string name = EncodingForLabel(fallbackLabel); !name.empty()) {
        return {name, "fallback"};
    }
    return {IsValidUtf8Head(head) ? "utf-8" : "windows-1252", "fallback"};
}

}  // namespace lineshift
