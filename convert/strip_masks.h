#pragma once

// What the HTML stripper sees of 64 bytes at a time: the bytes that matter to it, one bit per
// byte. Templates over a width's Scan, inlined into the code built for that width (see
// text/byte_scan.h); only the stripper's pass (strip_pass.cpp) uses them.

#include <cstdint>
#include <utility>

#include "text/byte_scan.h"

namespace lineshift::strip {

// The bytes that matter to the stripper, one at a time.
inline bool IsSpecial(char c) {
    return c == '<' || c == '>' || c == '&' || c == '\r' || c == '\n';
}

struct Masks {
    std::uint64_t all;     // the bytes that matter: "<", ">", "&" and, between lines, CR and LF
    std::uint64_t breaks;  // CR and LF
    std::uint64_t gt;      // ">"
    std::uint64_t lt;      // "<"
    std::uint64_t amp;     // "&"
};

// Classifies the 64 bytes at `p`, one bit per byte.
template <bool kLines, class Scan>
__attribute__((always_inline)) inline Masks Classify(const char* p) {
    if constexpr (kLines) {
        const auto [gt, breaks, lt, amp] =
            Scan::template Match<ByteSet<'>'>, ByteSet<'\r', '\n'>, ByteSet<'<'>, ByteSet<'&'>>(p);
        return {gt | breaks | lt | amp, breaks, gt, lt, amp};
    } else {
        const auto [gt, other] = Scan::template Match<ByteSet<'>'>, ByteSet<'<', '&'>>(p);
        return {gt | other, 0, gt, 0, 0};
    }
}

// Classify, and the NULs of the 64 bytes as a mask of their own.
template <bool kLines, class Scan>
__attribute__((always_inline)) inline std::pair<Masks, std::uint64_t> ClassifyWithNul(
    const char* p) {
    if constexpr (kLines) {
        const auto [gt, breaks, lt, amp, nul] =
            Scan::template Match<ByteSet<'>'>, ByteSet<'\r', '\n'>, ByteSet<'<'>, ByteSet<'&'>,
                                 ByteSet<'\0'>>(p);
        return {{gt | breaks | lt | amp, breaks, gt, lt, amp}, nul};
    } else {
        const auto [gt, other, nul] =
            Scan::template Match<ByteSet<'>'>, ByteSet<'<', '&'>, ByteSet<'\0'>>(p);
        return {{gt | other, 0, gt, 0, 0}, nul};
    }
}

}  // namespace lineshift::strip
