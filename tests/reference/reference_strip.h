#pragma once

#include <string>

namespace lineshift::test {

// StripLine done the slow, literal way: one pass per character of the line, each pass finding
// the first "<" and ">" and deleting by their positions (see the .cpp). Quadratic; for
// comparison only.
// Without `removeNbsp` the passes leave "&nbsp;" in place.
std::string ReferenceStripLine(std::string line, int& insideTag, bool removeNbsp = true);

}  // namespace lineshift::test
