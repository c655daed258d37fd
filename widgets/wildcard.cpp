/*
 * Matches names against "*" and "?" patterns, ignoring case, and checks raw text for either
 * wildcard; WildcardMatch tries the whole pattern first, then again with a trailing ".*" removed.
 */
#include "widgets/wildcard.h"

namespace lineshift::widgets {
namespace {

bool Same(QChar a, QChar b) {
    return a == b || a.toCaseFolded() == b.toCaseFolded();
}

// Greedy matching with one backtrack point: linear in practice, never exponential.
bool Match(QStringView pattern, QStringView name) {
    // starP holds the last "*" seen, and starN holds the name position where that star's match
    // currently ends.
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == u'?' || (pattern[p] != u'*' && Same(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            // On a mismatch after a star, the star absorbs one more name character and matching
            // resumes just after the star.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

}  // namespace

bool WildcardMatch(const QString& pattern, const QString& name) {
    if (Match(pattern, name)) return true;
    // For example, "*.*" chopped to "*" matches "README", which has no dot.
    return pattern.endsWith(QLatin1String(".*")) && Match(QStringView(pattern).chopped(2), name);
}

bool HasWildcard(const QByteArray& text) {
    return text.contains('*') || text.contains('?');
}

}  // namespace lineshift::widgets
