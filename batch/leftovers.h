#pragma once

#include <string>
#include <vector>

namespace lineshift::batch {

// Removes from each of `folders` (each once, however often it is named) the hidden temporary
// files that earlier runs of this user left when they were killed.
void RemoveLeftovers(const std::vector<std::string>& folders);

}  // namespace lineshift::batch
