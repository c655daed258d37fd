#include "convert/drop_scripts.h"

#include <cstdint>
#include <cstring>

#include "text/ascii.h"
#include "text/find_byte.h"

namespace lineshift {
namespace {

constexpr std::string_view kScript = "script";
constexpr std::string_view kStyle = "style";

enum class Match { Yes, No, Unknown };

// Whether the tag name `name` stands at `at` of `data` (any letter case) and ends there:
// what follows is ">", a blank, "/" or a line break. Unknown when the data ends first and
// more may follow; at the very end of the page the name ends with it.
Match TagNameAt(std::string_view data, size_t at, std::string_view name, bool last) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (at + i == data.size()) return last ? Match::No : Match::Unknown;
        if (AsciiLower(data[at + i]) != name[i]) return Match::No;
    }
    if (at + name.size() == data.size()) return last ? Match::Yes : Match::Unknown;
    const char next = data[at + name.size()];
    const bool ends = next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\f' ||
                      next == '\r' || next == '\n';
    return ends ? Match::Yes : Match::No;
}

size_t Find(std::string_view data, size_t from, char c) {
    if (from >= data.size()) return std::string_view::npos;
    const char* end = data.data() + data.size();
    const char* hit = FindByte(data.data() + from, end, c);
    return hit == end ? std::string_view::npos : static_cast<size_t>(hit - data.data());
}

// Whether the "<" at `i` may start "<script" or "<style": "scr" or "sty" follows in either
// case, or as much of either as the data holds.
bool MayStartTag(const char* d, size_t n, size_t i) {
    if (d[i] != '<') return false;
    bool script = true;
    bool style = true;
    for (size_t k = 1; k <= 3; ++k) {
        if (i + k == n) break;
        const char c = static_cast<char>(d[i + k] | 0x20);
        script = script && c == "scr"[k - 1];
        style = style && c == "sty"[k - 1];
    }
    return script || style;
}

// The first "<" from `from` on that may start "<script" or "<style". Pages hold a "<" every
// few dozen bytes, many of them "<span", so the bytes are looked at 64 at a time rather than
// stopping at each "<".
template <class Scan>
__attribute__((always_inline)) inline size_t FindTagStart(std::string_view data, size_t from) {
    const char* d = data.data();
    const size_t n = data.size();
    size_t i = from;
    for (; i + 67 <= n; i += 64) {
        const std::uint64_t lt = Scan::template Match<ByteSet<'<'>>(d + i)[0];
        if (!lt) continue;
        const std::uint64_t s = Scan::template Match<ByteSet<'s', 'S'>>(d + i + 1)[0];
        if (!(lt & s)) continue;
        const auto [c, t] = Scan::template Match<ByteSet<'c', 'C'>, ByteSet<'t', 'T'>>(d + i + 2);
        const auto [r, y] = Scan::template Match<ByteSet<'r', 'R'>, ByteSet<'y', 'Y'>>(d + i + 3);
        if (const std::uint64_t hit = lt & s & ((c & r) | (t & y))) {
            return i + static_cast<size_t>(__builtin_ctzll(hit));
        }
    }
    for (; i < n; ++i) {
        if (MayStartTag(d, n, i)) return i;
    }
    return std::string_view::npos;
}

// The line breaks of a removed stretch stay, so every line keeps its place.
void KeepBreaks(std::string_view removed, std::string& out) {
    if (!std::memchr(removed.data(), '\r', removed.size())) {
        // Line feeds only, the usual case: count them.
        const char* p = removed.data();
        const char* end = p + removed.size();
        while ((p = FindByte(p, end, '\n')) != end) {
            out += '\n';
            ++p;
        }
        return;
    }
    for (char c : removed) {
        if (c == '\r' || c == '\n') out += c;
    }
}

}  // namespace

void ScriptDropper::Feed(std::string_view block, std::string& out) {
    if (m_held.empty()) {
        Run(block, false, out);
        return;
    }
    m_joined.assign(m_held);
    m_joined.append(block);
    m_held.clear();
    Run(m_joined, false, out);
}

void ScriptDropper::Finish(std::string& out) {
    m_joined.swap(m_held);
    m_held.clear();
    Run(m_joined, true, out);
}

void ScriptDropper::Run(std::string_view data, bool last, std::string& out) {
    WithWidth(
        m_width, [&](auto tag) __attribute__((always_inline)) {
            RunWith<typename decltype(tag)::Scan>(data, last, out);
        });
}

// One reading loop over every state of the dropper, kept whole so that its state stays in
// registers across the vector scans.
template <class Scan>
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
__attribute__((always_inline)) inline void ScriptDropper::RunWith(std::string_view data, bool last,
                                                                  std::string& out) {
    size_t pos = 0;
    while (pos < data.size()) {
        if (m_state == State::Text) {
            size_t lt = pos;
            Match match = Match::No;
            for (; (lt = FindTagStart<Scan>(data, lt)) != std::string_view::npos; ++lt) {
                match = TagNameAt(data, lt + 1, kScript, last);
                if (match == Match::Yes) {
                    m_state = State::Script;
                    break;
                }
                if (match == Match::No) match = TagNameAt(data, lt + 1, kStyle, last);
                if (match == Match::Yes) m_state = State::Style;
                if (match != Match::No) break;
            }
            out.append(data.substr(pos, lt - pos));
            if (match == Match::Unknown) {
                m_held.assign(data.substr(lt));
                return;
            }
            if (match == Match::No) return;
            pos = lt + 1;
        } else if (m_state == State::EndTag) {
            const size_t gt = Find(data, pos, '>');
            KeepBreaks(data.substr(pos, gt - pos), out);
            if (gt == std::string_view::npos) return;
            pos = gt + 1;
            m_state = State::Text;
        } else {
            const std::string_view name = m_state == State::Script ? kScript : kStyle;
            size_t lt = pos;
            Match match = Match::No;
            for (; (lt = Find(data, lt, '<')) != std::string_view::npos; ++lt) {
                if (lt + 1 == data.size()) {
                    match = last ? Match::No : Match::Unknown;
                } else if (data[lt + 1] == '/') {
                    match = TagNameAt(data, lt + 2, name, last);
                }
                if (match != Match::No) break;
            }
            KeepBreaks(data.substr(pos, lt - pos), out);
            if (match == Match::Unknown) {
                m_held.assign(data.substr(lt));
                return;
            }
            if (match == Match::No) return;
            pos = lt + 2 + name.size();
            m_state = State::EndTag;
        }
    }
}

}  // namespace lineshift
