#pragma once

#include <string_view>

namespace lineshift {

// `c` with an ASCII capital made small; every other byte stays. Names, labels and tags are
// compared ignoring letter case this way, whatever their encoding.
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `c` is a blank as HTML reads it ("ASCII whitespace"): space, tab, line feed, form
// feed or carriage return.
constexpr bool IsAsciiWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Whether `text` ends in `suffix`, the ASCII letters of `text` taken as small ones; `suffix`
// is written in small letters.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix);

}  // namespace lineshift
