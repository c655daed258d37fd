#include "convert/drop_scripts.h"

#include <cstring>

namespace lineshift {
namespace {

constexpr std::string_view kScript = "script";
constexpr std::string_view kStyle = "style";

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `name` stands at `at` (any letter case) and ends a tag name there: what follows is
// ">", a blank, "/", or the end of the line (a line break is a blank too).
bool TagNameAt(const char* d, size_t n, size_t at, std::string_view name) {
    if (n - at < name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (Lower(d[at + i]) != name[i]) return false;
    }
    if (at + name.size() == n) return true;
    const char next = d[at + name.size()];
    return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\f' ||
           next == '\r' || next == '\n';
}

const char* FindByte(const char* d, size_t n, size_t from, char c) {
    return from < n ? static_cast<const char*>(std::memchr(d + from, c, n - from)) : nullptr;
}

}  // namespace

size_t ScriptDropper::FilterLine(char* d, size_t n) {
    size_t r = 0;  // next byte to read
    size_t w = 0;  // end of the bytes kept
    while (r < n) {
        if (m_state == State::Text) {
            size_t at = r;
            const char* lt;
            while ((lt = FindByte(d, n, at, '<'))) {
                const size_t p = static_cast<size_t>(lt - d);
                if (TagNameAt(d, n, p + 1, kScript)) {
                    m_state = State::Script;
                } else if (TagNameAt(d, n, p + 1, kStyle)) {
                    m_state = State::Style;
                } else {
                    at = p + 1;
                    continue;
                }
                std::memmove(d + w, d + r, p - r);
                w += p - r;
                r = p + 1;
                break;
            }
            if (!lt) {
                std::memmove(d + w, d + r, n - r);
                w += n - r;
                r = n;
            }
        } else if (m_state == State::EndTag) {
            const char* gt = FindByte(d, n, r, '>');
            if (!gt) return w;
            r = static_cast<size_t>(gt - d) + 1;
            m_state = State::Text;
        } else {
            const std::string_view name = m_state == State::Script ? kScript : kStyle;
            size_t at = r;
            const char* lt;
            while ((lt = FindByte(d, n, at, '<'))) {
                const size_t p = static_cast<size_t>(lt - d);
                if (p + 1 < n && d[p + 1] == '/' && TagNameAt(d, n, p + 2, name)) break;
                at = p + 1;
            }
            if (!lt) return w;
            r = static_cast<size_t>(lt - d) + 2 + name.size();
            m_state = State::EndTag;
        }
    }
    return w;
}

std::string ScriptDropper::FilterLine(std::string_view line) {
    std::string s(line);
    s.resize(FilterLine(s.data(), s.size()));
    return s;
}

}  // namespace lineshift
