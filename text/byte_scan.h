#pragma once

// Byte classification 64 bytes at a time, in each vector width an x86-64 processor may have,
// chosen once by what the processor running us has. Every width gives the same bits as the
// plain byte loop, which is also what other processors run.
//
// A scanner written once as a template over the width runs in a function compiled for that
// width through WithWidth:
//
//     WithWidth(width, [&](auto tag) __attribute__((always_inline)) {
//         using Scan = typename decltype(tag)::Scan;
//         const auto [lt, gt] = Scan::template Match<ByteSet<'<'>, ByteSet<'>'>>(p);
//         ...
//     });
//
// The body must be inlined (always_inline) into WithWidth's per-width function, and so must
// any template it calls that uses Scan, so that the classification lands in code built for
// the width. Header-only: the file layer uses it as well as the converters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define LINESHIFT_X86_64 1
#define LINESHIFT_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt,pclmul")))
#define LINESHIFT_TARGET_AVX512 \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt,pclmul")))
#endif

namespace lineshift {

enum class VectorWidth : std::uint8_t { Plain, Sse2, Avx2, Avx512 };

inline constexpr std::array<VectorWidth, 4> kAllWidths = {VectorWidth::Plain, VectorWidth::Sse2,
                                                          VectorWidth::Avx2, VectorWidth::Avx512};

// "plain", "sse2", "avx2", "avx512bw": what the benchmarks and the tests call each width.
// The widest also asks for AVX-512 VBMI2 (byte compression), which every processor with
// AVX-512BW since 2019 has.
constexpr std::string_view WidthName(VectorWidth width) {
    switch (width) {
        case VectorWidth::Plain:
            return "plain";
        case VectorWidth::Sse2:
            return "sse2";
        case VectorWidth::Avx2:
            return "avx2";
        case VectorWidth::Avx512:
            return "avx512bw";
    }
    return "?";
}

// Whether this processor can run `width`.
inline bool WidthSupported(VectorWidth width) {
#if defined(LINESHIFT_X86_64)
    __builtin_cpu_init();  // may run in a static constructor before the library set it up
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
                      __builtin_cpu_supports("pclmul");
    switch (width) {
        case VectorWidth::Plain:
        case VectorWidth::Sse2:
            return true;  // part of x86-64 itself
        case VectorWidth::Avx2:
            return avx2;
        case VectorWidth::Avx512:
            return avx2 && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
    }
    return false;
#else
    return width == VectorWidth::Plain;
#endif
}

// The widest width this processor has, found once.
inline VectorWidth ChosenWidth() {
    static const VectorWidth chosen = [] {
        for (size_t i = kAllWidths.size(); i-- > 0;) {
            if (WidthSupported(kAllWidths[i])) return kAllWidths[i];
        }
        return VectorWidth::Plain;
    }();
    return chosen;
}

// The widths this processor can run, narrowest (plain) first.
inline std::vector<VectorWidth> SupportedWidths() {
    std::vector<VectorWidth> widths;
    for (VectorWidth w : kAllWidths) {
        if (WidthSupported(w)) widths.push_back(w);
    }
    return widths;
}

// A set of bytes to look for.
template <char... kBytes>
struct ByteSet {
    static constexpr bool Has(char c) { return ((c == kBytes) || ...); }
};

// Scan64<W>::Match<Sets...>(p) reads the 64 bytes at `p` and gives, for each set, a mask with
// bit k set when byte k belongs to it; HighBits(p) the same for the bytes that are not ASCII
// (0x80 and above). Where kCompresses, Compress(p, keep, out) writes the
// bytes of the 64 at `p` whose bit is set in `keep` to `out`, packed, and returns how many
// they are; it may write all 64 bytes at `out`. PrefixXor(x) sets each bit where an odd
// number of the bits of `x` up to and including it are set.
template <VectorWidth W>
struct Scan64;

// PrefixXor in six shift-and-xor steps, for the widths without a carry-less multiply.
inline std::uint64_t PrefixXorByShifts(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

template <>
struct Scan64<VectorWidth::Plain> {
    static constexpr bool kCompresses = false;
    static std::uint64_t PrefixXor(std::uint64_t x) { return PrefixXorByShifts(x); }
    static std::uint64_t HighBits(const char* p) {
        std::uint64_t high = 0;
        for (int k = 0; k < 64; ++k) {
            high |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[k]) >> 7) << k;
        }
        return high;
    }
    template <class... Sets>
    static std::array<std::uint64_t, sizeof...(Sets)> Match(const char* p) {
        std::array<std::uint64_t, sizeof...(Sets)> masks{};
        for (int k = 0; k < 64; ++k) {
            size_t s = 0;
            ((masks[s++] |= static_cast<std::uint64_t>(Sets::Has(p[k])) << k), ...);
        }
        return masks;
    }
};

#if defined(LINESHIFT_X86_64)
template <>
struct Scan64<VectorWidth::Sse2> {
    static constexpr bool kCompresses = false;
    static std::uint64_t PrefixXor(std::uint64_t x) { return PrefixXorByShifts(x); }
    static std::uint64_t HighBits(const char* p) {
        std::uint64_t high = 0;
        for (size_t k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            high |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v)))
                    << (16 * k);
        }
        return high;
    }
    template <char... kBytes>
    static __m128i Hit(__m128i v, ByteSet<kBytes...>) {
        __m128i hit = _mm_setzero_si128();
        ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(kBytes)))), ...);
        return hit;
    }
    template <class... Sets>
    static std::array<std::uint64_t, sizeof...(Sets)> Match(const char* p) {
        std::array<std::uint64_t, sizeof...(Sets)> masks{};
        for (size_t k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            size_t s = 0;
            ((masks[s++] |= static_cast<std::uint64_t>(
                                static_cast<std::uint32_t>(_mm_movemask_epi8(Hit(v, Sets{}))))
                            << (16 * k)),
             ...);
        }
        return masks;
    }
};

template <>
struct Scan64<VectorWidth::Avx2> {
    static constexpr bool kCompresses = false;
    // The carry-less product of `x` and all ones: one instruction for the six steps.
    LINESHIFT_TARGET_AVX2 static std::uint64_t PrefixXor(std::uint64_t x) {
        const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)),
                                                     _mm_set1_epi8(-1), 0);
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
    }
    LINESHIFT_TARGET_AVX2 static std::uint64_t HighBits(const char* p) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(lo)) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi)))
                   << 32;
    }
    template <char... kBytes>
    LINESHIFT_TARGET_AVX2 static __m256i Hit(__m256i v, ByteSet<kBytes...>) {
        __m256i hit = _mm256_setzero_si256();
        ((hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kBytes)))), ...);
        return hit;
    }
    template <class... Sets>
    LINESHIFT_TARGET_AVX2 static std::array<std::uint64_t, sizeof...(Sets)> Match(const char* p) {
        std::array<std::uint64_t, sizeof...(Sets)> masks{};
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        size_t s = 0;
        ((masks[s++] = static_cast<std::uint32_t>(_mm256_movemask_epi8(Hit(lo, Sets{}))) |
                       static_cast<std::uint64_t>(
                           static_cast<std::uint32_t>(_mm256_movemask_epi8(Hit(hi, Sets{}))))
                           << 32),
         ...);
        return masks;
    }
};

template <>
struct Scan64<VectorWidth::Avx512> {
    template <char... kBytes>
    LINESHIFT_TARGET_AVX512 static __mmask64 Hit(__m512i v, ByteSet<kBytes...>) {
        __mmask64 hit = 0;
        ((hit |= _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kBytes))), ...);
        return hit;
    }
    template <class... Sets>
    LINESHIFT_TARGET_AVX512 static std::array<std::uint64_t, sizeof...(Sets)> Match(const char* p) {
        const __m512i v = _mm512_loadu_si512(p);
        return {static_cast<std::uint64_t>(Hit(v, Sets{}))...};
    }
    LINESHIFT_TARGET_AVX512 static std::uint64_t HighBits(const char* p) {
        return static_cast<std::uint64_t>(_mm512_movepi8_mask(_mm512_loadu_si512(p)));
    }
    // The carry-less product of `x` and all ones: one instruction for the six steps.
    LINESHIFT_TARGET_AVX512 static std::uint64_t PrefixXor(std::uint64_t x) {
        const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)),
                                                     _mm_set1_epi8(-1), 0);
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
    }
    static constexpr bool kCompresses = true;
    LINESHIFT_TARGET_AVX512 static size_t Compress(const char* p, std::uint64_t keep, char* out) {
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, _mm512_loadu_si512(p)));
        return static_cast<size_t>(__builtin_popcountll(keep));
    }
};
#endif

template <VectorWidth W>
struct WidthTag {
    static constexpr VectorWidth kWidth = W;
    using Scan = Scan64<W>;
};

namespace detail {

template <class F>
decltype(auto) OnPlain(F& body) {
    return body(WidthTag<VectorWidth::Plain>{});
}

#if defined(LINESHIFT_X86_64)
template <class F>
decltype(auto) OnSse2(F& body) {
    return body(WidthTag<VectorWidth::Sse2>{});
}

template <class F>
LINESHIFT_TARGET_AVX2 decltype(auto) OnAvx2(F& body) {
    return body(WidthTag<VectorWidth::Avx2>{});
}

template <class F>
LINESHIFT_TARGET_AVX512 decltype(auto) OnAvx512(F& body) {
    return body(WidthTag<VectorWidth::Avx512>{});
}
#endif

}  // namespace detail

// Runs `body(WidthTag<W>{})` in a function compiled for the width `width`. The caller makes
// sure the processor has it (ChosenWidth, SupportedWidths); a width this build lacks runs
// plain.
template <class F>
decltype(auto) WithWidth(VectorWidth width, F&& body) {
    switch (width) {
#if defined(LINESHIFT_X86_64)
        case VectorWidth::Avx512:
            return detail::OnAvx512(body);
        case VectorWidth::Avx2:
            return detail::OnAvx2(body);
        case VectorWidth::Sse2:
            return detail::OnSse2(body);
#endif
        default:
            return detail::OnPlain(body);
    }
}

// The first byte of `data` that belongs to `Set`, or npos: a memchr for a set of bytes.
template <class Set>
size_t FindFirstOf(std::string_view data, VectorWidth width = ChosenWidth()) {
    return WithWidth(
        width, [data](auto tag) __attribute__((always_inline)) {
            using Scan = typename decltype(tag)::Scan;
            const char* const p = data.data();
            const size_t n = data.size();
            size_t i = 0;
            for (; i + 64 <= n; i += 64) {
                if (const std::uint64_t hit = Scan::template Match<Set>(p + i)[0]) {
                    return i + static_cast<size_t>(__builtin_ctzll(hit));
                }
            }
            for (; i < n; ++i) {
                if (Set::Has(p[i])) return i;
            }
            return std::string_view::npos;
        });
}

#if defined(LINESHIFT_X86_64)
namespace detail {

// Scan64<Avx512>::Match<Sets...> over the first `n` (below 64) bytes at `p`, through a masked
// load, which reads nothing past them.
template <class... Sets>
LINESHIFT_TARGET_AVX512 inline std::array<std::uint64_t, sizeof...(Sets)> MatchPartAvx512(
    const char* p, size_t n) {
    const std::uint64_t valid = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n));
    const __m512i v = _mm512_maskz_loadu_epi8(valid, p);
    return {(static_cast<std::uint64_t>(Scan64<VectorWidth::Avx512>::Hit(v, Sets{})) & valid)...};
}

}  // namespace detail
#endif

// Whether the sanitizers watch every read: they would take the reads of MatchPart past a
// text's ends for the faults they look for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LINESHIFT_READS_WATCHED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LINESHIFT_READS_WATCHED 1
#endif
#endif

namespace detail {

// The smallest page x86-64 maps; every larger one is a multiple of it.
inline constexpr std::uintptr_t kSmallestPage = 4096;

// Scan::Match<Sets...> (SSE2 or AVX2) over the `n` (1 to 63) bytes at `p`, read in place: the
// 64 bytes from `p` when they lie in p's page, else the 64 that end where the text does,
// which then lie in the pages of its first and last bytes. Either way the load touches only
// pages the text itself is in, so it cannot fault; the bits of the bytes around the text are
// cleared or shifted out.
template <class Scan, class... Sets>
__attribute__((always_inline)) inline std::array<std::uint64_t, sizeof...(Sets)> MatchInPlace(
    const char* p, size_t n) {
    const std::uintptr_t inPage = reinterpret_cast<std::uintptr_t>(p) & (kSmallestPage - 1);
    if (inPage <= kSmallestPage - 64) {
        std::array<std::uint64_t, sizeof...(Sets)> masks = Scan::template Match<Sets...>(p);
        const std::uint64_t valid = (std::uint64_t{1} << n) - 1;
        for (std::uint64_t& mask : masks) mask &= valid;
        return masks;
    }
    // Here p is among its page's last 63 bytes, so the 64 bytes up to p + n start in that page.
    std::array<std::uint64_t, sizeof...(Sets)> masks = Scan::template Match<Sets...>(
        reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + n - 64));
    for (std::uint64_t& mask : masks) mask >>= 64 - n;
    return masks;
}

}  // namespace detail

// Scan::Match<Sets...> over the `n` bytes at `p`, fewer than 64: the bits from `n` up are
// clear. The short text a 64-byte scan leaves at the end is classified the same way, with
// no loop over its bytes: AVX-512 reads just those bytes through a masked load, SSE2 and AVX2
// a whole 64 that holds them without leaving their pages (see MatchInPlace), the plain width
// (and any width under a sanitizer) a copy of them.
template <class Scan, class... Sets>
__attribute__((always_inline)) inline std::array<std::uint64_t, sizeof...(Sets)> MatchPart(
    const char* p, size_t n) {
#if defined(LINESHIFT_X86_64)
    if constexpr (std::is_same_v<Scan, Scan64<VectorWidth::Avx512>>) {
        return detail::MatchPartAvx512<Sets...>(p, n);
    }
#if !defined(LINESHIFT_READS_WATCHED)
    if constexpr (std::is_same_v<Scan, Scan64<VectorWidth::Avx2>> ||
                  std::is_same_v<Scan, Scan64<VectorWidth::Sse2>>) {
        if (n == 0) return {};
        return detail::MatchInPlace<Scan, Sets...>(p, n);
    }
#endif
#endif
    char padded[64];
    std::memcpy(padded, p, n);
    std::memset(padded + n, 0, sizeof padded - n);
    const std::uint64_t valid = (std::uint64_t{1} << n) - 1;
    std::array<std::uint64_t, sizeof...(Sets)> masks = Scan::template Match<Sets...>(padded);
    for (std::uint64_t& mask : masks) mask &= valid;
    return masks;
}

// How many of the bytes at `p`, at most `n` and at most 16, belong to `Set` before the first
// that does not: a text's leading blanks, say, found without a loop over them. With SSE2,
// which every x86-64 processor has, the 16 bytes from `p` are classified at once where they
// are the text's own or lie in p's page (see MatchInPlace); otherwise a byte at a time.
template <class Set>
size_t LeadingOf16(const char* p, size_t n) {
    const size_t most = n < 16 ? n : 16;
#if defined(LINESHIFT_X86_64) && !defined(LINESHIFT_READS_WATCHED)
    if (most == 16 || (n > 0 && (reinterpret_cast<std::uintptr_t>(p) &
                                 (detail::kSmallestPage - 1)) <= detail::kSmallestPage - 16)) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto in =
            static_cast<unsigned>(_mm_movemask_epi8(Scan64<VectorWidth::Sse2>::Hit(v, Set{})));
        const auto others = static_cast<size_t>(__builtin_ctz(~in));
        return others < most ? others : most;
    }
#endif
    size_t count = 0;
    while (count < most && Set::Has(p[count])) ++count;
    return count;
}

#if defined(LINESHIFT_X86_64)
namespace detail {

// Copies the first `n` (up to 64) bytes at `from` to `to` through masked moves.
LINESHIFT_TARGET_AVX512 inline void CopyPartAvx512(char* to, const char* from, size_t n) {
    const std::uint64_t valid = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n));
    _mm512_mask_storeu_epi8(to, valid, _mm512_maskz_loadu_epi8(valid, from));
}

}  // namespace detail
#endif

// Copies the `n` bytes at `from` to `to`, as memcpy does: a short copy (up to 64 bytes) in the
// width of Scan is one masked move with AVX-512, where a call of memcpy would cost more than
// the bytes.
template <class Scan>
__attribute__((always_inline)) inline void CopyShort(char* to, const char* from, size_t n) {
#if defined(LINESHIFT_X86_64)
    if constexpr (std::is_same_v<Scan, Scan64<VectorWidth::Avx512>>) {
        if (n <= 64) {
            detail::CopyPartAvx512(to, from, n);
            return;
        }
    }
#endif
    std::memcpy(to, from, n);
}

}  // namespace lineshift
