#pragma once

#include <cstdint>
#include <string_view>

#include "text/byte_scan.h"

// How much text a piece of a page holds, as the main content's blocks are weighed.
namespace lineshift {

struct TextCount {
    std::uint32_t chars = 0;   // not blanks, not the continuations of characters
    std::uint32_t commas = 0;  // commas, full-width ones and ideographic ones
};

// Counts `text` 16 bytes at a time in the compiler's portable vectors (SSE2 on x86-64); a
// piece shorter than 16 bytes, as most of a page's texts are, is read as one vector too.
TextCount CountText(std::string_view text);
// The same in the width `width`, which this processor has: a piece of 32 bytes or more is
// counted 32 bytes at a time where the width is AVX2 or wider.
TextCount CountText(std::string_view text, VectorWidth width);

// The same count a byte at a time: the reference CountText is checked against.
TextCount PlainCountText(std::string_view text);

}  // namespace lineshift
