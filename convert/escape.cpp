/*
 * Escapes a line's three HTML-special bytes, appending each run of plain bytes between them at
 * once.
 */
#include "convert/escape.h"

namespace lineshift {

void AppendEscaped(std::string_view line, std::string& out) {
    size_t from = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Every other byte, quotes included, passes unchanged; "a<b" becomes "a&lt;b".
        if (c != '&' && c != '<' && c != '>') continue;
        out.append(line.data() + from, i - from);
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;";
        from = i + 1;
    }
    // The tail after the last special byte, or the whole line when there is none.
    out.append(line.data() + from, line.size() - from);
}

std::string EscapeText(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    AppendEscaped(line, out);
    return out;
}

}  // namespace lineshift
