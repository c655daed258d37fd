#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/drop_scripts.h"
#include "convert/linelist.h"

namespace lineshift {

// The optional steps of HTML to text, off by default: the window's rules alone.
struct TextOptions {
    bool decodeEntities = false;  // read character references after stripping
    bool dropScripts = false;     // remove scripts and style sheets before stripping
};

// Turns the lines of one page into text, one line at a time: scripts and style sheets go
// first, then the line rules strip the mark-up, then character references are read. One
// object per page, since a script or a tag may run on from one line into the next.
class HtmlTextLines {
public:
    explicit HtmlTextLines(TextOptions options) : m_options(options) {}

    // Converts the `length` bytes at `data`, which it may edit, and returns the text line,
    // valid until the next call. An empty result is a line to drop.
    std::string_view Convert(char* data, size_t length, int& InsideTag);

private:
    TextOptions m_options;
    ScriptDropper m_dropper;
    std::string m_decoded;
};

// ConvertHtmlToText with the optional steps.
void ConvertHtmlToText(LineList& lines, int& InsideTag, TextOptions options);

}  // namespace lineshift
