#pragma once

#include <string>
#include <string_view>

namespace lineshift {

// Appends `line` to `out` with "&", "<" and ">" written as "&amp;", "&lt;" and "&gt;", so a
// page shows the text as typed.
void AppendEscaped(std::string_view line, std::string& out);

std::string EscapeText(std::string_view line);

}  // namespace lineshift
