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

}  // namespace lineshift
