#pragma once

#include <string>

namespace lineshift::test {

// The line rules run literally: one pass per character of the line, each pass finding the
// first "<" and ">" and deleting by the counts the rules give. Quadratic; for comparison only.
// Without `removeNbsp` the passes leave "&nbsp;" in place.
std::string ReferenceStripLine(std::string line, int& insideTag, bool removeNbsp = true);

}  // namespace lineshift::test
