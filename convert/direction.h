#pragma once

#include <string>
#include <string_view>

namespace lineshift {

// The two ways a file is converted.
enum class Direction { HtmlToText, TextToHtml };

// The part of a queue entry in front of its first "."; empty without a "." at all.
std::string BaseName(std::string_view entry);

// ".txt" for text, ".html" for pages.
std::string_view TargetExtension(Direction direction);

// The name the result of converting `entry` gets: its base name and the direction's extension.
std::string TargetName(std::string_view entry, Direction direction);

// The file-name patterns of the direction's sources, as the window's file list takes them:
// "*.htm;*.html;*.shtm;*.shtml" for HTML to text, "*.txt" for text to HTML.
std::string_view SourceMask(Direction direction);

// Whether the source patterns of `direction` (SourceMask) match the file `name`, letter case
// ignored.
bool IsSourceName(std::string_view name, Direction direction);

}  // namespace lineshift
