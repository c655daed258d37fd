#pragma once

#include <string>
#include <string_view>

#include "convert/linelist.h"

namespace lineshift {

// Strips tag mark-up from one HTML line. `InsideTag` is 1 while a "<" met on an earlier line
// has not been closed by a ">"; it is read and updated here.
std::string StripLine(std::string_view line, int& InsideTag);

// What stripping does with "&nbsp;": the window's rules remove it; a caller that decodes
// character references afterwards keeps it, to turn it into a space.
enum class Nbsp { Remove, Keep };

// The same, editing the `length` bytes at `data` in place; returns the stripped length.
// Runs in time linear in the line's length.
size_t StripLineBytes(char* data, size_t length, int& InsideTag, Nbsp nbsp = Nbsp::Remove);

// Strips every line of `lines` in order and drops the lines that end up empty.
void ConvertHtmlToText(LineList& lines, int& InsideTag);

}  // namespace lineshift
