#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lineshift {

// How many bytes at the start of a page are read to choose its encoding: the prescan for a
// declaration looks at the first 1,024 of them, the "auto" fallback at all of them.
inline constexpr size_t kPrescanBytes = 1024;
inline constexpr size_t kCharsetHeadBytes = 64 << 10;

// The encoding chosen for a page: its name as browsers name it (lower case: "utf-8",
// "windows-1252", "shift_jis"...) and where it came from: "bom", "option", "meta",
// "content" (see DetectCharset) or "fallback".
struct CharsetChoice {
    std::string name;
    std::string source;
};

// The encoding a label names, the way browsers read labels (surrounding blanks ignored,
// any letter case: "latin1", "ISO-8859-1" and "ascii" name windows-1252, "utf8" names utf-8).
// Empty when the label names no encoding.
std::string EncodingForLabel(std::string_view label);

bool IsKnownCharsetLabel(std::string_view label);

// The length of the byte-order mark at the start of `head` (3 for UTF-8, 2 for UTF-16), or 0.
size_t ByteOrderMarkLength(std::string_view head);

// The encoding a page declares in a <meta> among the first `limit` bytes of `head` (1,024 as
// browsers look), found the way browsers prescan a page (comments and other tags skipped,
// attributes read with their quoting rules); empty when none is found. A declared UTF-16
// means UTF-8.
std::string PrescanForCharset(std::string_view head, size_t limit = kPrescanBytes);

// Chooses the encoding of a page from its first bytes: a byte-order mark; else the encoding
// `fromLabel` names, when not empty; else the page's own declaration; else the one
// `fallbackLabel` names, where "auto" means UTF-8 when `head` is valid UTF-8 (a sequence cut
// by the end of `head` counts as valid) and windows-1252 otherwise. An unknown label counts
// as none given. When reading for the main content (`mainContent`), a declaration anywhere in
// `head` counts when none stands in its first 1,024 bytes, as a browser changes the encoding
// when it meets one while the encoding is still a guess; and a page that declares another
// encoding but whose bytes are valid UTF-8 beyond ASCII is read as UTF-8 (source "content"):
// it was saved as UTF-8 with its old declaration left in.
CharsetChoice DetectCharset(std::string_view head, std::string_view fromLabel,
                            std::string_view fallbackLabel, bool mainContent = false);

// True when `bytes` is valid UTF-8, but for a sequence cut short by its end.
bool IsValidUtf8Head(std::string_view bytes);

}  // namespace lineshift
