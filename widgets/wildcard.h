#pragma once

#include <QByteArray>
#include <QString>

namespace lineshift::widgets {

// Matches a file name against a pattern with "*" (any run) and "?" (any one character),
// ignoring letter case. A pattern ending in ".*" also matches names without that dot, so
// "*.*" matches every name.
bool WildcardMatch(const QString& pattern, const QString& name);

// True when `text` holds "*" or "?".
bool HasWildcard(const QByteArray& text);

}  // namespace lineshift::widgets
