#pragma once

#include <string>

namespace lineshift::test {

// The script and style dropping rule read plainly, over the whole page at once: for
// comparison only.
std::string ReferenceDrop(const std::string& page);

}  // namespace lineshift::test
