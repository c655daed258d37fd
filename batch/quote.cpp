/*
 * Quotes file names for messages in two passes. The first walks the name sequence by sequence and
 * returns it unchanged when every sequence is printable UTF-8. Otherwise the second builds the
 * shell-escape form, switching between a plain single-quoted span and $'...' spans as bytes to
 * escape come and go.
 */
#include "batch/quote.h"

#include <cstddef>

namespace lineshift::batch {
namespace {

// The length of the valid UTF-8 sequence at the start of `s` that is not a control
// character, or 0 when the first byte must be escaped.
size_t PrintableLength(std::string_view s) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    // Bytes below 0x20 and DEL are escaped; any other ASCII byte is one printable character.
    if (lead < 0x20 || lead == 0x7f) return 0;
    if (lead < 0x80) return 1;
    size_t length;
    char32_t code;
    // Leads 0xc0, 0xc1 and those above 0xf4 reach the else branch and are escaped, so two-byte
    // sequences need no overlong check below.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the name escapes its lead byte.
    if (s.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0u) != 0x80) return 0;
        // For example e2 82 ac: code starts at 0x2, becomes 0x82, then 0x20ac, a printable
        // three-byte character.
        code = (code << 6) | (byte(i) & 0x3fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    // C1 controls arrive as c2 80 to c2 9f and are escaped like ASCII controls.
    const bool c1Control = code >= 0x80 && code <= 0x9f;
    if (overlong || surrogate || c1Control || code > 0x10ffff) return 0;
    return length;
}

void AppendEscape(std::string& out, unsigned char c) {
    out += '\\';
    switch (c) {
        case '\a':
            out += 'a';
            return;
        case '\b':
            out += 'b';
            return;
        case '\f':
            out += 'f';
            return;
        case '\n':
            out += 'n';
            return;
        case '\r':
            out += 'r';
            return;
        case '\t':
            out += 't';
            return;
        case '\v':
            out += 'v';
            return;
        default:
            // Three octal digits cover every byte: 0x1b gives 0, 3, 3, written \033; 0xff gives
            // \377.
            out += static_cast<char>('0' + (c >> 6));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
    }
}

}  // namespace

std::string QuoteName(std::string_view name) {
    bool plain = true;
    // Stops at the first byte to escape; each printable sequence moves on by its whole length.
    for (size_t i = 0; i < name.size() && plain;) {
        const size_t length = PrintableLength(name.substr(i));
        plain = length != 0;
        i += length;
    }
    if (plain) return std::string(name);

    // Inside single quotes everything is literal but the quote itself; each run of bytes to
    // escape closes them and opens $'...', which the next plain byte closes again.
    std::string out = "'";
    bool escaping = false;
    for (size_t i = 0; i < name.size();) {
        const size_t length = PrintableLength(name.substr(i));
        if (length == 0) {
            // Closes the open single quote and opens $'.
            if (!escaping) out += "'$'";
            escaping = true;
            AppendEscape(out, static_cast<unsigned char>(name[i]));
            // Only the first byte of a bad sequence is escaped; the bytes after it are judged
            // afresh.
            ++i;
            continue;
        }
        if (name[i] == '\'') {
            // Works from either kind of span: the quote closes it, \' gives a literal quote, and a
            // plain span reopens.
            out += "'\\''";
            escaping = false;
        } else {
            // For example a, newline, b becomes 'a'$'\n''b'.
            if (escaping) out += "''";
            escaping = false;
            out.append(name.substr(i, length));
        }
        i += length;
    }
    // Closes whichever span is open, so a name ending in escaped bytes ends inside $'...'.
    out += '\'';
    return out;
}

}  // namespace lineshift::batch
