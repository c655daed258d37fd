/*
 * Hands each distinct folder string to the platform's removal once, in list order; differently
 * spelled paths count as distinct.
 */
#include "batch/leftovers.h"

#include <set>

#include "platform/hidden_names.h"

namespace lineshift::batch {

void RemoveLeftovers(const std::vector<std::string>& folders) {
    std::set<std::string> done;
    for (const std::string& folder : folders) {
        if (done.insert(folder).second) platform::RemoveLeftovers(folder);
    }
}

}  // namespace lineshift::batch
