#include "text/utf8.h"

#include <cstring>

#include "text/byte_scan.h"

namespace lineshift {

Utf8Sequence ReadUtf8(std::string_view bytes) {
    const auto* const p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    const unsigned char c = *p;
    if (c < 0x80) return {Utf8Kind::Valid, 1};
    int more = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        if (c == 0xE0) low = 0xA0;   // shorter forms
        if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        if (c == 0xF0) low = 0x90;   // shorter forms
        if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return {Utf8Kind::Invalid, 1};
    }
    const unsigned char* q = p + 1;
    for (int i = 0; i < more; ++i, ++q) {
        if (q == end) return {Utf8Kind::Cut, bytes.size()};
        if (*q < low || *q > high) return {Utf8Kind::Invalid, static_cast<size_t>(q - p)};
        low = 0x80;
        high = 0xBF;
    }
    return {Utf8Kind::Valid, static_cast<size_t>(q - p)};
}

namespace {

// Whether the eight bytes at `p` are ASCII and, with kToNul, hold no NUL.
template <bool kToNul>
bool PlainEight(const char* p) {
    std::uint64_t eight;
    std::memcpy(&eight, p, 8);
    const bool zero = ((eight - 0x0101010101010101ull) & ~eight & 0x8080808080808080ull) != 0;
    return (eight & 0x8080808080808080ull) == 0 && !(kToNul && zero);
}

// Stops<W>::Bits<kToNul>(p): bit k set when byte k of the 64 at `p` is not ASCII or, with
// kToNul, is NUL: as a signed byte, below 1. The 64 bytes are first looked at together,
// which is all that a run of ASCII costs.
template <VectorWidth W>
struct Stops {
    template <bool kToNul>
    static std::uint64_t Bits(const char* p) {
        std::uint64_t bits = 0;
        for (int k = 0; k < 64; ++k) {
            const auto c = static_cast<signed char>(p[k]);
            bits |= static_cast<std::uint64_t>(kToNul ? c < 1 : c < 0) << k;
        }
        return bits;
    }
};

#if defined(LINESHIFT_X86_64)
template <>
struct Stops<VectorWidth::Sse2> {
    template <bool kToNul>
    static __m128i Stop(__m128i v) {
        return kToNul ? _mm_cmpgt_epi8(_mm_set1_epi8(1), v) : v;
    }
    template <bool kToNul>
    static std::uint64_t Bits(const char* p) {
        __m128i v[4];
        for (size_t k = 0; k < 4; ++k) {
            v[k] = Stop<kToNul>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)));
        }
        const __m128i any = _mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]));
        if (_mm_movemask_epi8(any) == 0) return 0;
        std::uint64_t bits = 0;
        for (size_t k = 0; k < 4; ++k) {
            bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v[k])))
                    << (16 * k);
        }
        return bits;
    }
};

template <>
struct Stops<VectorWidth::Avx2> {
    template <bool kToNul>
    LINESHIFT_TARGET_AVX2 static std::uint64_t Bits(const char* p) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i one = _mm256_set1_epi8(1);
        // The smaller of each pair of bytes, signed, is below 1 when either is.
        const __m256i any =
            kToNul ? _mm256_cmpgt_epi8(one, _mm256_min_epi8(lo, hi)) : _mm256_or_si256(lo, hi);
        if (_mm256_movemask_epi8(any) == 0) return 0;
        const __m256i stopLo = kToNul ? _mm256_cmpgt_epi8(one, lo) : lo;
        const __m256i stopHi = kToNul ? _mm256_cmpgt_epi8(one, hi) : hi;
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(stopLo)) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(stopHi)))
                   << 32;
    }
};

template <>
struct Stops<VectorWidth::Avx512> {
    template <bool kToNul>
    LINESHIFT_TARGET_AVX512 static std::uint64_t Bits(const char* p) {
        const __m512i v = _mm512_loadu_si512(p);
        return static_cast<std::uint64_t>(kToNul ? _mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(1))
                                                 : _mm512_movepi8_mask(v));
    }
};
#endif

// ValidUtf8Prefix, and with kToNul ValidUtf8PrefixToNul. ASCII is skipped 64 bytes at a time
// in the vector width `width` (Stops), then 8 at a time; each other character is read by
// ReadUtf8. With kToNul a NUL stops the skips as a byte that is not ASCII does.
template <bool kToNul>
Utf8Prefix ValidPrefix(std::string_view bytes, VectorWidth width) {
    return WithWidth(
        width, [bytes](auto tag) __attribute__((always_inline))->Utf8Prefix {
            const char* const start = bytes.data();
            const char* const end = start + bytes.size();
            const char* p = start;
            while (p < end) {
                if (end - p >= 64) {
                    const std::uint64_t stop =
                        Stops<decltype(tag)::kWidth>::template Bits<kToNul>(p);
                    if (stop == 0) {
                        p += 64;
                        continue;
                    }
                    p += __builtin_ctzll(stop);
                } else if (end - p >= 8 && PlainEight<kToNul>(p)) {
                    p += 8;
                    continue;
                }
                if (static_cast<unsigned char>(*p) < 0x80) {
                    if (kToNul && *p == '\0') return {static_cast<size_t>(p - start), 0, true};
                    ++p;
                    continue;
                }
                const Utf8Sequence s = ReadUtf8(std::string_view(p, static_cast<size_t>(end - p)));
                if (s.kind == Utf8Kind::Invalid) break;
                if (s.kind == Utf8Kind::Cut) return {static_cast<size_t>(p - start), s.length};
                p += s.length;
            }
            return {static_cast<size_t>(p - start), 0};
        });
}

}  // namespace

Utf8Prefix ValidUtf8Prefix(std::string_view bytes, VectorWidth width) {
    return ValidPrefix<false>(bytes, width);
}

Utf8Prefix ValidUtf8PrefixToNul(std::string_view bytes, VectorWidth width) {
    return ValidPrefix<true>(bytes, width);
}

}  // namespace lineshift
