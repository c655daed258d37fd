#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lineshift {

// Appends `line` to `out` with its character references replaced by their UTF-8 bytes, the
// way HTML5 reads references in text: the named references of HTML5 (with or without the
// ";" where a name may go without it, the longest name that matches), and decimal and
// hexadecimal ones ("&#8212;", "&#x2014;", the ";" optional). A number of 0, above 0x10FFFF
// or in the surrogate range gives U+FFFD; 0x80 to 0x9F give the windows-1252 characters;
// every other number gives its own code point. "&nbsp;" (and "&nbsp") gives a plain space,
// so words it separates stay apart in the text. Anything that is not a reference is copied
// as it stands. Linear in the line's length.
void AppendDecodedEntities(std::string_view line, std::string& out);

// Decodes part of `line` as AppendDecodedEntities decodes the whole, appending it to `out`:
// from `pos`, which is where an earlier part stopped (0 for the first), until at least `count`
// bytes are read, or the line's end. It stops between two references or plain bytes, never
// inside a reference, and returns where. The parts of a line, one after another, give the
// bytes of the whole line decoded at once, so a long line is decoded a little at a time.
size_t AppendDecodedEntitiesPart(std::string_view line, size_t pos, size_t count, std::string& out);

std::string DecodeEntities(std::string_view line);

}  // namespace lineshift
