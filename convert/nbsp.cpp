/*
 * Strips every "&nbsp;" in place: it copies the bytes up to and including each ";" forward, then
 * checks whether the bytes written so far end in the reference.
 */
#include "convert/nbsp.h"

#include <cstddef>
#include <cstring>

#include "text/find_byte.h"

namespace lineshift {

char* RemoveNbsp(char* begin, char* end) {
    char* amp = FindByte(begin, end, '&');
    if (amp == end) return end;
    char* w = amp;
    const char* r = amp;
    while (r < end) {
        const char* semi = FindByte(r, end, ';');
        const char* upTo = semi == end ? end : semi + 1;
        const auto count = static_cast<size_t>(upTo - r);
        if (w != r) std::memmove(w, r, count);
        w += count;
        r = upTo;
        // The check looks at the written bytes, not the input, so "&nb&nbsp;sp;" first loses its
        // inner reference and then the "&nbsp;" that its two halves now form.
        if (semi != end && w - begin >= static_cast<std::ptrdiff_t>(kNbsp.size()) &&
            std::memcmp(w - kNbsp.size(), kNbsp.data(), kNbsp.size()) == 0) {
            w -= kNbsp.size();
        }
    }
    return w;
}

}  // namespace lineshift
