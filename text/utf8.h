#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/byte_scan.h"

namespace lineshift {

// What a stretch of bytes starts with, read as UTF-8: characters in their shortest form, no
// surrogates, nothing above U+10FFFF.
enum class Utf8Kind : std::uint8_t {
    Valid,    // a whole character
    Cut,      // the valid start of a character that the stretch's end cuts short
    Invalid,  // bytes that are no character
};

struct Utf8Sequence {
    Utf8Kind kind;
    // Valid: the character's 1 to 4 bytes. Cut: every byte up to the end. Invalid: the
    // longest valid start of a character, or 1 when the first byte starts none; a decoder
    // replaces these bytes by one U+FFFD and reads on behind them.
    size_t length;
};

// The sequence at the start of `bytes`, which must not be empty.
Utf8Sequence ReadUtf8(std::string_view bytes);

struct Utf8Prefix {
    size_t valid;  // the bytes of the whole characters at the start
    size_t cut;    // the Cut sequence that follows them to the end; 0 when none does
    // ValidUtf8PrefixToNul: the prefix ends at a NUL byte, at offset `valid`.
    bool nul = false;
};

// The valid UTF-8 at the start of `bytes`: `valid + cut` is the size of `bytes` exactly when
// nothing in it is invalid. `width` is the vector width the bytes are read in; every width
// gives the same answer.
Utf8Prefix ValidUtf8Prefix(std::string_view bytes, VectorWidth width = ChosenWidth());

// The same, but a NUL byte (a valid character) ends the prefix, and nothing behind it is read:
// for text that ends at its first NUL, which is then found in the same pass.
Utf8Prefix ValidUtf8PrefixToNul(std::string_view bytes, VectorWidth width = ChosenWidth());

}  // namespace lineshift
