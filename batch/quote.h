#pragma once

#include <string>
#include <string_view>

namespace lineshift::batch {

// A file name as messages show it. A name that holds a control character (bytes 0 to 31,
// 127, or a C1 control written in UTF-8) or bytes that are not valid UTF-8 is written in
// the shell-escape quoting of GNU coreutils (`ls --quoting-style=shell-escape`): the name in
// single quotes, each such run of bytes as $'...' with C escapes (\n, \t, ...) or three
// octal digits, a single quote as '\''. So a name can neither move the cursor, change the
// terminal nor forge a line, and pasted into a shell it names the file. Any other name,
// spaces and quotes included, is written as it is.
std::string QuoteName(std::string_view name);

}  // namespace lineshift::batch
