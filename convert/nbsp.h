#pragma once

#include <string_view>

namespace lineshift {

// The reference the HTML stripper removes from its output (Nbsp::Remove).
inline constexpr std::string_view kNbsp = "&nbsp;";

// Removes "&nbsp;" from the bytes [begin, end) until none is left, including ones formed by
// earlier removals. Returns the new end. Only the ";" of each candidate needs a look.
char* RemoveNbsp(char* begin, char* end);

}  // namespace lineshift
