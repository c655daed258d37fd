#pragma once

#include <string>
#include <string_view>

namespace lineshift::platform {

// The folder part of `path`: "." when it names no folder, "/" for a file at the root.
std::string FolderOf(std::string_view path);

// The part of `path` behind its last separator.
std::string NameOf(std::string_view path);

// `path` without the separators that end it; the root "/" stays as it is.
std::string_view WithoutTrailingSeparators(std::string_view path);

// `folder` with a separator at its end, added unless one is there already; "" becomes "/".
std::string WithTrailingSeparator(std::string folder);

// `c` with an ASCII capital made small; every other byte stays. Names, labels and tags are
// compared ignoring letter case this way, whatever their encoding.
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` ends in `suffix`, the ASCII letters of `text` taken as small ones; `suffix`
// is written in small letters.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix);

}  // namespace lineshift::platform
