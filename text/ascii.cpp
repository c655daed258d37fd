/*
 * Checks whether a text ends in a suffix, ignoring ASCII letter case.
 */
#include "text/ascii.h"

#include <algorithm>

namespace lineshift {

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    // Only the text's bytes are lowered, so a suffix that holds a capital letter never matches.
    return std::equal(tail.begin(), tail.end(), suffix.begin(),
                      [](char a, char b) { return AsciiLower(a) == b; });
}

}  // namespace lineshift
