#include "tests/reference/reference_drop.h"

#include <cctype>
#include <string_view>

namespace lineshift::test {

// The rules written plainly as one reading of the text, on purpose: the dropper is checked
// against this, so it must be easy to read against the rules, not fast.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
std::string ReferenceDrop(const std::string& t) {
    auto nameAt = [&](size_t at, std::string_view name) {
        if (at > t.size() || t.size() - at < name.size()) return false;
        for (size_t k = 0; k < name.size(); ++k) {
            if (std::tolower(static_cast<unsigned char>(t[at + k])) != name[k]) return false;
        }
        const size_t after = at + name.size();
        return after == t.size() ||
               std::string_view(">/ \t\f\r\n").find(t[after]) != std::string_view::npos;
    };
    std::string out;
    for (size_t i = 0; i < t.size();) {
        std::string_view name;
        if (t[i] == '<' && nameAt(i + 1, "script")) name = "script";
        if (t[i] == '<' && nameAt(i + 1, "style")) name = "style";
        if (name.empty()) {
            out += t[i++];
            continue;
        }
        size_t end = t.size();
        for (size_t k = i + 1; k + 1 < t.size(); ++k) {
            if (t[k] == '<' && t[k + 1] == '/' && nameAt(k + 2, name)) {
                const size_t gt = t.find('>', k + 2 + name.size());
                end = gt == std::string::npos ? t.size() : gt + 1;
                break;
            }
        }
        for (; i < end; ++i) {
            if (t[i] == '\r' || t[i] == '\n') out += t[i];
        }
    }
    return out;
}

}  // namespace lineshift::test
