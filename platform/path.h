#pragma once

#include <string>
#include <string_view>

namespace lineshift::platform {

// The folder part of `path`: "." when it names no folder, "/" for a file at the root.
std::string FolderOf(std::string_view path);
// The same as a view of `path` (or of a constant), for a caller that keeps no copy.
std::string_view FolderPart(std::string_view path);

// The part of `path` behind its last separator.
std::string NameOf(std::string_view path);
// The same as a view of `path`.
std::string_view NamePart(std::string_view path);

// `path` without the separators that end it; the root "/" stays as it is.
std::string_view WithoutTrailingSeparators(std::string_view path);

// `folder` with a separator at its end, added unless one is there already; "" becomes "/".
std::string WithTrailingSeparator(std::string folder);

}  // namespace lineshift::platform
