#pragma once

#include <QString>

namespace lineshift::platform {

// Matches a file name against a pattern with "*" (any run) and "?" (any one character),
// ignoring letter case. A pattern ending in ".*" also matches names without that dot, so
// "*.*" matches every name.
bool WildcardMatch(const QString& pattern, const QString& name);

inline bool HasWildcard(const QString& text) {
    return text.contains('*') || text.contains('?');
}

}  // namespace lineshift::platform
