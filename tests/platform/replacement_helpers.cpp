/*
 * Lists a folder's entry names and reads the process's file-creation mask.
 */
#include "tests/platform/replacement_helpers.h"

#include <sys/stat.h>

#include <filesystem>

namespace lineshift::test {

namespace fs = std::filesystem;

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.insert(item.path().filename().string());
    }
    return names;
}

mode_t Umask() {
    // umask only reads by replacing, so the old mask is put straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace lineshift::test
