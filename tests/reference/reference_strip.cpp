/*
 * Removes tags from one line the slow, literal way. Each of up to length passes finds the first
 * "<" and ">" and then does one of three things: deletes from "<" to ">", or deletes from "<" to
 * the end and sets insideTag, or deletes up to ">" when a tag is still open or no "<" came first.
 * A pass may then delete one "&nbsp;". Pos and Delete count positions from 1, with 0 meaning not
 * found.
 */
#include "tests/reference/reference_strip.h"

#include <cstddef>

namespace lineshift::test {
namespace {

// Out-of-range starts and counts of zero or less change nothing, and a count that runs past the
// end is cut back. For example, "abc" with p 2 and count 9 becomes count 2 and leaves "a".
void Delete(std::string& s, std::ptrdiff_t p, std::ptrdiff_t count) {
    const auto len = static_cast<std::ptrdiff_t>(s.size());
    if (p < 1 || p > len || count <= 0) return;
    if (count > len - p + 1) count = len - p + 1;
    s.erase(static_cast<size_t>(p - 1), static_cast<size_t>(count));
}

std::ptrdiff_t Pos(const std::string& needle, const std::string& s) {
    size_t at = s.find(needle);
    return at == std::string::npos ? 0 : static_cast<std::ptrdiff_t>(at) + 1;
}

}  // namespace

std::string ReferenceStripLine(std::string s, int& insideTag, bool removeNbsp) {
    const auto length = static_cast<std::ptrdiff_t>(s.size());
    for (std::ptrdiff_t pass = 0; pass < length; ++pass) {
        const std::ptrdiff_t lt = Pos("<", s);
        const std::ptrdiff_t gt = Pos(">", s);
        // When ">" stands before "<", gt - lt + 1 is zero or less, so this deletes nothing.
        if (lt != 0 && gt != 0) Delete(s, lt, gt - lt + 1);
        if (lt != 0 && gt == 0) {
            // The count comes from the line's starting length, and Delete cuts it to what is left.
            Delete(s, lt, length - lt + 1);
            insideTag = 1;
        }
        if (gt != 0 && insideTag == 1) {
            Delete(s, 1, gt);
            insideTag = 0;
        }
        if (lt == 0 && gt != 0) Delete(s, 1, gt);
        if (!removeNbsp) continue;
        if (std::ptrdiff_t nb = Pos("&nbsp;", s); nb != 0) Delete(s, nb, 6);
    }
    return s;
}

}  // namespace lineshift::test
