/*
 * Splits and normalizes '/'-separated paths as strings, without touching the file system. The
 * view-returning functions point into the caller's path or a string literal; FolderOf and NameOf
 * copy those views so their result outlives the argument.
 */
#include "platform/path.h"

namespace lineshift::platform {

std::string FolderOf(std::string_view path) {
    return std::string(FolderPart(path));
}

std::string_view FolderPart(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(std::string_view path) {
    return std::string(NamePart(path));
}

std::string_view NamePart(std::string_view path) {
    const size_t slash = path.rfind('/');
    // A path ending in '/' has an empty name: "a/b/" gives "".
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view WithoutTrailingSeparators(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::string WithTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace lineshift::platform
